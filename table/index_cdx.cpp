// FoxPro's compact indexes: an .IDX holds one, a .CDX several, found
// through its header, itself a compact index whose keys are the tags'
// names and whose record numbers are their headers' offsets. Each is a B+
// tree of 512-byte nodes named by their byte offsets; an interior node
// holds (key, record, node below) entries, big-endian; a leaf packs each
// entry's record number and how much of its key it shares with the one
// before into a few bytes at its front, and the rest of the keys at its
// back. Only the record numbers are taken: the order is the leaves'.
#include <algorithm>
#include <array>

#include "table/bytes.h"
#include "table/index_internal.h"

namespace table {

namespace {

inline constexpr std::uint32_t NodeSize = 512;
inline constexpr std::uint32_t HeaderSize = 1024;

// An index header (a tag's, or the file's directory of tags).
inline constexpr std::size_t RootAt = 0x00;
inline constexpr std::size_t KeyLengthAt = 0x0C;
inline constexpr std::size_t OptionsAt = 0x0E;
inline constexpr std::size_t DescendingAt = 0x1F6;
inline constexpr std::size_t ConditionLengthAt = 0x1FA;
inline constexpr std::size_t ExpressionLengthAt = 0x1FE;
inline constexpr std::size_t PoolAt = 0x200;
inline constexpr std::size_t PoolBytes = 512;

inline constexpr std::uint8_t UniqueOption = 0x01;
inline constexpr std::uint8_t ConditionOption = 0x08;
inline constexpr std::uint8_t CompactOption = 0x20;
inline constexpr std::uint8_t CompoundOption = 0x40;
inline constexpr std::uint8_t DirectoryOption = 0x80;

// A node: attributes, key count, siblings.
inline constexpr std::uint16_t LeafAttribute = 0x02;
// Bit 0x04 is set beside these by some writers (their root leaves).
inline constexpr std::uint16_t KnownAttributes = 0x07;
inline constexpr std::size_t CountAt = 2;
inline constexpr std::size_t InteriorEntriesAt = 12;
inline constexpr std::size_t InteriorEntryOverhead = 8;

// A leaf's packing.
inline constexpr std::size_t RecordMaskAt = 0x0E;
inline constexpr std::size_t DuplicateMaskAt = 0x12;
inline constexpr std::size_t TrailMaskAt = 0x13;
inline constexpr std::size_t RecordBitsAt = 0x14;
inline constexpr std::size_t DuplicateBitsAt = 0x15;
inline constexpr std::size_t TrailBitsAt = 0x16;
inline constexpr std::size_t EntryBytesAt = 0x17;
inline constexpr std::size_t LeafEntriesAt = 0x18;
inline constexpr std::size_t MaxEntryBytes = 8;
inline constexpr unsigned MaxCountBits = 8;
inline constexpr unsigned MaxRecordBits = 32;

// Tag names in the directory: 10 characters, padded.
inline constexpr std::size_t MaxTagNameLength = 10;
// The directory is small: a few levels and pages at most.
inline constexpr std::size_t MaxDirectoryDepth = 4;
inline constexpr std::size_t MaxDirectoryPages = 64;

std::array<std::uint8_t, HeaderSize> Header;
std::array<std::uint8_t, NodeSize> Page;
// The directory's leaf keys (tag names), and its node being decoded.
std::array<std::uint8_t, MaxNodeEntries * MaxTagNameLength> NameKeys;
IndexNode DirectoryNode;
std::array<std::uint32_t, MaxDirectoryPages> DirectoryPages;
std::size_t DirectoryPageCount = 0;

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.remove_suffix(1);
    return s;
}

std::uint32_t Mask(unsigned bits) {
    return bits >= MaxRecordBits ? ~std::uint32_t{0} : (std::uint32_t{1} << bits) - 1;
}

// Decodes the leaf in Page at At: its record numbers into Node (checked
// against the table when Records says so: the directory's are offsets),
// and when Keys is not empty each key into it, KeyLength bytes each.
bool DecodeLeaf(std::uint8_t file, std::int64_t at, std::uint16_t keyLength, bool records,
                IndexNode& node, std::span<std::uint8_t> keys, IndexMessage& message) {
    const auto where = static_cast<unsigned long long>(at);
    const std::uint16_t count = Le16(Page, CountAt);
    const std::uint32_t recordMask = Le32(Page, RecordMaskAt);
    const unsigned recordBits = Page[RecordBitsAt];
    const unsigned duplicateBits = Page[DuplicateBitsAt];
    const unsigned trailBits = Page[TrailBitsAt];
    const std::size_t entryBytes = Page[EntryBytesAt];
    if (entryBytes == 0 || entryBytes > MaxEntryBytes || recordBits == 0 ||
        recordBits > MaxRecordBits || duplicateBits > MaxCountBits || trailBits > MaxCountBits ||
        recordBits + duplicateBits + trailBits > 8 * entryBytes || recordMask != Mask(recordBits) ||
        Page[DuplicateMaskAt] != Mask(duplicateBits) || Page[TrailMaskAt] != Mask(trailBits))
        return IndexFail(message, file,
                         "leaf 0x%llx packs its entries in a way that does not add up", where);
    const std::size_t entriesEnd = LeafEntriesAt + std::size_t{count} * entryBytes;
    if (entriesEnd > NodeSize || count > MaxNodeEntries)
        return IndexFail(message, file, "leaf 0x%llx holds %u keys, more than a node has room for",
                         where, count);
    std::size_t keyEnd = NodeSize;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t v = 0;
        for (std::size_t b = entryBytes; b > 0; --b)
            v = (v << 8) | Page[LeafEntriesAt + i * entryBytes + b - 1];
        const auto record = static_cast<std::uint32_t>(v & recordMask);
        const auto duplicate = static_cast<std::size_t>((v >> recordBits) & Mask(duplicateBits));
        const auto trail =
            static_cast<std::size_t>((v >> (recordBits + duplicateBits)) & Mask(trailBits));
        if (duplicate + trail > keyLength)
            return IndexFail(message, file,
                             "key %zu of leaf 0x%llx is longer than the key length %u", i + 1,
                             where, keyLength);
        const std::size_t fresh = keyLength - duplicate - trail;
        if (keyEnd < entriesEnd + fresh)
            return IndexFail(message, file, "the keys of leaf 0x%llx run into its entries", where);
        keyEnd -= fresh;
        if (records && !CheckRecordNumber(file, at, record, message))
            return false;
        node.Records[i] = static_cast<std::int32_t>(record);
        if (keys.empty())
            continue;
        std::uint8_t* key = keys.data() + i * keyLength;
        if (i == 0)
            std::fill_n(key, duplicate, std::uint8_t{' '});
        else
            std::copy_n(key - keyLength, duplicate, key);
        std::copy_n(Page.data() + keyEnd, fresh, key + duplicate);
        std::fill_n(key + duplicate + fresh, trail, std::uint8_t{' '});
    }
    node.Leaf = true;
    node.Count = count;
    node.Children = 0;
    return true;
}

// Reads the node at At into Node (and, for a leaf, its keys into Keys when
// not empty).
bool ReadNode(std::uint8_t file, std::int64_t at, std::uint16_t keyLength, bool records,
              IndexNode& node, std::span<std::uint8_t> keys, IndexMessage& message) {
    const auto where = static_cast<unsigned long long>(at);
    if (!ReadIndexBytes(file, at, Page, message))
        return false;
    const std::uint16_t attributes = Le16(Page, 0);
    if ((attributes & ~KnownAttributes) != 0)
        return IndexFail(message, file, "page 0x%llx is not a node (attributes 0x%04x)", where,
                         attributes);
    if ((attributes & LeafAttribute) != 0)
        return DecodeLeaf(file, at, keyLength, records, node, keys, message);
    const std::uint16_t count = Le16(Page, CountAt);
    const std::size_t entry = std::size_t{keyLength} + InteriorEntryOverhead;
    if (count == 0)
        return IndexFail(message, file, "interior page 0x%llx holds no keys", where);
    if (InteriorEntriesAt + count * entry > NodeSize)
        return IndexFail(message, file, "page 0x%llx holds %u keys, more than a node has room for",
                         where, count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t child = Be32(Page, InteriorEntriesAt + i * entry + keyLength + 4);
        if (!CheckNodeAddress(file, child, NodeSize, NodeSize, message))
            return false;
        node.ChildPages[i] = child / IndexUnit;
    }
    node.Leaf = false;
    node.Count = 0;
    node.Children = count;
    return true;
}

// Reads the index header at At (a tag's) into a layout and a tag named
// Name; false with Message when it is damaged.
bool ReadTagHeader(std::uint8_t file, std::int64_t at, IndexFormat format, std::string_view name,
                   IndexMessage& message) {
    const auto where = static_cast<unsigned long long>(at);
    if (at % NodeSize != 0 || (at != 0 && at < HeaderSize) ||
        at > IndexFiles[file].Size - HeaderSize)
        return IndexFail(message, file,
                         "the header of tag %.*s at 0x%llx is past the end of the file",
                         static_cast<int>(name.size()), name.data(), where);
    if (!ReadIndexBytes(file, at, Header, message))
        return false;
    const std::uint8_t options = Header[OptionsAt];
    if ((options & CompactOption) == 0)
        return IndexFail(message, file,
                         "the index at 0x%llx is not a compact one (options 0x%02x): not read",
                         where, options);
    TagLayout layout;
    layout.Format = format;
    layout.File = file;
    layout.NodeSize = NodeSize;
    layout.KeyLength = Le16(Header, KeyLengthAt);
    if (layout.KeyLength == 0 ||
        InteriorEntriesAt + layout.KeyLength + InteriorEntryOverhead > NodeSize)
        return IndexFail(message, file, "the index at 0x%llx has key length %u", where,
                         layout.KeyLength);
    const std::uint32_t root = Le32(Header, RootAt);
    if (!CheckNodeAddress(file, root, NodeSize, NodeSize, message))
        return false;
    layout.Root = root / IndexUnit;
    const std::size_t expressionLength = Le16(Header, ExpressionLengthAt);
    const std::size_t conditionLength = Le16(Header, ConditionLengthAt);
    if (expressionLength + conditionLength > PoolBytes)
        return IndexFail(message, file, "the expressions of the index at 0x%llx overrun their room",
                         where);
    const std::span<const std::uint8_t> pool = std::span(Header).subspan(PoolAt, PoolBytes);
    IndexTag tag;
    tag.Name.Assign(name);
    tag.File.Assign(IndexFiles[file].Leaf.View());
    tag.Expression.Assign(Trimmed(UpToNul(pool.first(expressionLength))));
    tag.Condition.Assign(Trimmed(UpToNul(pool.subspan(expressionLength, conditionLength))));
    tag.Unique = (options & UniqueOption) != 0;
    tag.Descending = Le16(Header, DescendingAt) != 0;
    layout.Conditional = (options & ConditionOption) != 0 || !tag.Condition.Empty();
    AddIndexTag(tag, layout);
    return true;
}

// Walks the directory's node at At, Depth levels down, adding its tags.
bool ReadDirectory(std::uint8_t file, std::int64_t at, std::uint16_t keyLength, std::size_t depth,
                   IndexMessage& message) {
    const auto page = static_cast<std::uint32_t>(at / IndexUnit);
    auto* seen = DirectoryPages.begin() + DirectoryPageCount;
    if (std::find(DirectoryPages.begin(), seen, page) != seen)
        return IndexFail(message, file, "page 0x%llx of the tags' directory is reached twice",
                         static_cast<unsigned long long>(at));
    if (depth > MaxDirectoryDepth || DirectoryPageCount == MaxDirectoryPages)
        return IndexFail(message, file,
                         "the tags' directory is larger than a directory of tags can be");
    DirectoryPages[DirectoryPageCount++] = page;
    if (!ReadNode(file, at, keyLength, false, DirectoryNode, NameKeys, message))
        return false;
    if (!DirectoryNode.Leaf) {
        // The node is read again for each child: the directory's are few.
        const std::uint16_t children = DirectoryNode.Children;
        std::array<std::uint32_t, NodeSize / InteriorEntryOverhead> below{};
        std::copy_n(DirectoryNode.ChildPages.begin(), children, below.begin());
        for (std::size_t i = 0; i < children; ++i)
            if (!ReadDirectory(file, std::int64_t{below[i]} * IndexUnit, keyLength, depth + 1,
                               message))
                return false;
        return true;
    }
    const std::uint16_t count = DirectoryNode.Count;
    std::array<std::int64_t, NodeSize> offsets{};
    std::array<runtime::BoundedString<MaxTagNameLength>, NodeSize> names{};
    for (std::size_t i = 0; i < count; ++i) {
        offsets[i] = static_cast<std::uint32_t>(DirectoryNode.Records[i]);
        names[i].Assign(Trimmed(std::string_view(
            reinterpret_cast<const char*>(NameKeys.data() + i * keyLength), keyLength)));
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (offsets[i] < HeaderSize)
            return IndexFail(message, file,
                             "the header of tag %.*s at 0x%llx lies in the file's header",
                             static_cast<int>(names[i].Size()), names[i].Chars.data(),
                             static_cast<unsigned long long>(offsets[i]));
        if (!ReadTagHeader(file, offsets[i], IndexFormat::Cdx, names[i].View(), message))
            return false;
    }
    return true;
}

// Reads the header at 0: a directory of tags, or one compact index.
bool ReadCompact(std::uint8_t file, IndexFormat format, IndexMessage& message) {
    if (IndexFiles[file].Size < HeaderSize)
        return IndexFail(message, file, "the file is shorter than its header");
    if (!ReadIndexBytes(file, 0, Header, message))
        return false;
    const std::uint8_t options = Header[OptionsAt];
    if ((options & (CompoundOption | DirectoryOption)) == 0)
        return ReadTagHeader(file, 0, format, IndexFiles[file].Stem.View(), message);
    const std::uint16_t keyLength = Le16(Header, KeyLengthAt);
    if (keyLength == 0 || keyLength > MaxTagNameLength)
        return IndexFail(message, file, "the tags' directory has key length %u", keyLength);
    const std::uint32_t root = Le32(Header, RootAt);
    if (!CheckNodeAddress(file, root, NodeSize, NodeSize, message))
        return false;
    DirectoryPageCount = 0;
    return ReadDirectory(file, root, keyLength, 0, message);
}

} // namespace

bool ReadCdxHeader(std::uint8_t file, IndexMessage& message) {
    return ReadCompact(file, IndexFormat::Cdx, message);
}

bool ReadIdxHeader(std::uint8_t file, IndexMessage& message) {
    return ReadCompact(file, IndexFormat::Idx, message);
}

bool ReadCdxNode(const TagLayout& layout, std::uint32_t page, IndexNode& node,
                 IndexMessage& message) {
    return ReadNode(layout.File, std::int64_t{page} * IndexUnit, layout.KeyLength, true, node, {},
                    message);
}

} // namespace table
