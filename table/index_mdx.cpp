// dBASE IV and 7's .MDX: a production index of up to 48 tags, each a B+
// tree of nodes of a few 512-byte blocks named by their block numbers. A
// node holds a count, then items of (record number or block below, key);
// the pointer after the last item is 0 in a leaf and the rightmost block
// below in an interior node.
#include <array>

#include "table/bytes.h"
#include "table/index_internal.h"

namespace table {

namespace {

// Turns the header of an .MDX file into one tag and layout per table entry, and later turns a node
// of such a tag into the records or children that the walk takes. ReadMdxHeader checks the node
// size and the tag table; ReadTag then follows an entry to its tag header, checks the lengths
// there and adds the tag. ReadMdxNode relies on those checks for its own offsets, so it needs a
// layout that ReadTag built. The buffers are shared between calls, so a value needed past the next
// read is copied out first.
inline constexpr std::uint32_t BlockSize = 512;
// The largest node: 32 blocks.
inline constexpr std::uint32_t MaxNodeSize = 32 * BlockSize;

// The file header.
inline constexpr std::size_t BlocksPerNodeAt = 0x14;
inline constexpr std::size_t NodeSizeAt = 0x16;
inline constexpr std::size_t TagCapacityAt = 0x19;
inline constexpr std::size_t TagEntryLengthAt = 0x1A;
inline constexpr std::size_t TagsInUseAt = 0x1C;
// The tag table follows the header's first block, its first entry one
// entry length past it.
inline constexpr std::size_t TagTableAt = 0x200;

// A tag table entry.
inline constexpr std::size_t EntryHeaderBlockAt = 0x00;
inline constexpr std::size_t EntryNameAt = 0x04;
inline constexpr std::size_t EntryNameBytes = 11;
inline constexpr std::size_t EntryMinLength = 0x15;

// A tag header.
inline constexpr std::size_t RootBlockAt = 0x00;
inline constexpr std::size_t KeyFormatAt = 0x08;
inline constexpr std::size_t KeyLengthAt = 0x0C;
inline constexpr std::size_t MaxKeysAt = 0x0E;
inline constexpr std::size_t ItemLengthAt = 0x12;
inline constexpr std::size_t UniqueAt = 0x16;
inline constexpr std::size_t ExpressionAt = 0x18;
inline constexpr std::size_t ExpressionBytes = 220;
inline constexpr std::uint8_t DescendingFormat = 0x08;
inline constexpr std::uint8_t UniqueFormat = 0x40;

// A node.
inline constexpr std::size_t ItemsAt = 8;
inline constexpr std::size_t PointerBytes = 4;

std::array<std::uint8_t, BlockSize> Header;
// An entry's length is a single byte in the file header, at most 255, so it fits here.
std::array<std::uint8_t, BlockSize> Entry;
std::array<std::uint8_t, MaxNodeSize> Node;

// Reads the tag whose entry is at Offset and adds it; false with Message
// when it is damaged.
bool ReadTag(std::uint8_t file, std::int64_t offset, std::size_t entryLength,
             std::uint32_t nodeSize, IndexMessage& message) {
    if (!ReadIndexBytes(file, offset, std::span(Entry).first(entryLength), message))
        return false;
    const std::uint32_t block = Le32(Entry, EntryHeaderBlockAt);
    const std::int64_t headerAt = std::int64_t{block} * BlockSize;
    // Block 0 is the file header, so an entry pointing there is refused.
    if (!CheckNodeAddress(file, headerAt, BlockSize, BlockSize, message))
        return false;
    if (!ReadIndexBytes(file, headerAt, Header, message))
        return false;
    TagLayout layout;
    layout.Format = IndexFormat::Mdx;
    layout.File = file;
    layout.NodeSize = nodeSize;
    layout.KeyLength = Le16(Header, KeyLengthAt);
    layout.ItemLength = Le16(Header, ItemLengthAt);
    layout.MaxKeys = Le16(Header, MaxKeysAt);
    const auto where = static_cast<unsigned long long>(headerAt);
    // An item may be longer than its key and pointer, but not shorter: a 10-byte key needs at
    // least 14 bytes, and 16 passes too.
    if (layout.KeyLength == 0 || layout.ItemLength < layout.KeyLength + PointerBytes)
        return IndexFail(message, file, "the tag at 0x%llx has key length %u and item length %u",
                         where, layout.KeyLength, layout.ItemLength);
    // The pointer after the last item must fit as well. In a 1024-byte node, 63 items of 16 bytes
    // end at 8 + 1008 + 4 = 1020 and pass; 64 would need 1036. The bound by MaxNodeEntries is
    // needed besides, since 5-byte items could number over 3000 in the largest node and overrun
    // the arrays of IndexNode.
    if (layout.MaxKeys == 0 || layout.MaxKeys >= MaxNodeEntries ||
        ItemsAt + std::size_t{layout.MaxKeys} * layout.ItemLength + PointerBytes > nodeSize)
        return IndexFail(message, file,
                         "the tag at 0x%llx has %u keys of %u bytes, more than a node holds", where,
                         layout.MaxKeys, layout.ItemLength);
    const std::uint32_t root = Le32(Header, RootBlockAt);
    if (!CheckNodeAddress(file, std::int64_t{root} * BlockSize, BlockSize, nodeSize, message))
        return false;
    // Blocks and IndexUnit are both 512 bytes, so a block number serves as a page number
    // unchanged.
    layout.Root = root;
    IndexTag tag;
    tag.Name.Assign(TrimmedRight(
        UpToNul(std::span<const std::uint8_t>(Entry).subspan(EntryNameAt, EntryNameBytes))));
    tag.File.Assign(IndexFiles[file].Leaf.View());
    tag.Expression.Assign(TrimmedRight(
        UpToNul(std::span<const std::uint8_t>(Header).subspan(ExpressionAt, ExpressionBytes))));
    const std::uint8_t format = Header[KeyFormatAt];
    tag.Descending = (format & DescendingFormat) != 0;
    // Either the byte of its own or the bit in the key format makes the tag unique.
    tag.Unique = Header[UniqueAt] != 0 || (format & UniqueFormat) != 0;
    AddIndexTag(tag, layout);
    return true;
}

} // namespace

bool ReadMdxHeader(std::uint8_t file, IndexMessage& message) {
    if (IndexFiles[file].Size < 2 * BlockSize)
        return IndexFail(message, file, "the file is shorter than its header");
    if (!ReadIndexBytes(file, 0, Header, message))
        return false;
    const std::uint16_t blocks = Le16(Header, BlocksPerNodeAt);
    const std::uint16_t nodeSize = Le16(Header, NodeSizeAt);
    // Once this passes, a node has 1 to 32 blocks and fits the Node buffer; 2 blocks must come
    // with a size of 1024.
    if (blocks == 0 || std::uint32_t{blocks} * BlockSize > MaxNodeSize ||
        nodeSize != blocks * BlockSize)
        return IndexFail(message, file, "nodes of %u blocks and %u bytes", blocks, nodeSize);
    const std::size_t capacity = Header[TagCapacityAt];
    const std::size_t entryLength = Header[TagEntryLengthAt];
    // Taken before the loop, because ReadTag reads each tag header over the file header.
    const std::size_t tags = Le16(Header, TagsInUseAt);
    if (entryLength < EntryMinLength || tags > capacity)
        return IndexFail(message, file, "%zu tags in a table of %zu entries of %zu bytes", tags,
                         capacity, entryLength);
    // With entries of 32 bytes the first tag's lies at 0x220 and the second's at 0x240. The first
    // damaged tag ends the reading; tags added before it are not taken back here.
    for (std::size_t i = 0; i < tags; ++i)
        if (!ReadTag(file, static_cast<std::int64_t>(TagTableAt + (i + 1) * entryLength),
                     entryLength, nodeSize, message))
            return false;
    return true;
}

bool ReadMdxNode(const TagLayout& layout, std::uint32_t page, IndexNode& node,
                 IndexMessage& message) {
    const std::uint8_t file = layout.File;
    const std::int64_t at = std::int64_t{page} * IndexUnit;
    const auto where = static_cast<unsigned long long>(at);
    const std::span<std::uint8_t> bytes = std::span(Node).first(layout.NodeSize);
    if (!ReadIndexBytes(file, at, bytes, message))
        return false;
    const std::uint32_t count = Le32(bytes, 0);
    // Must come before the count is used in any offset: up to MaxKeys, the items and the pointer
    // after them lie inside the node.
    if (count > layout.MaxKeys)
        return IndexFail(message, file,
                         "node 0x%llx holds %u keys, more than the %u a node has room for", where,
                         count, layout.MaxKeys);
    const std::size_t item = layout.ItemLength;
    // With 3 items of 16 bytes the deciding pointer is at 8 + 48 = 56. In a node without items it
    // is the first pointer, so a zero there gives an empty leaf and anything else a node with one
    // child.
    node.Leaf = Le32(bytes, ItemsAt + count * item) == 0;
    node.Count = 0;
    node.Children = 0;
    if (!node.Leaf) {
        for (std::uint32_t i = 0; i <= count; ++i) {
            const std::uint32_t child = Le32(bytes, ItemsAt + i * item);
            if (!CheckNodeAddress(file, std::int64_t{child} * BlockSize, BlockSize, layout.NodeSize,
                                  message))
                return false;
            node.ChildPages[i] = child;
        }
        // Set only when every child has passed, so a node refused in the loop shows no children.
        node.Children = static_cast<std::uint16_t>(count + 1);
        return true;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t record = Le32(bytes, ItemsAt + i * item);
        // The record number is widened unsigned, so 0xFFFFFFFF is checked as 4294967295 and not as
        // -1; what passes is then narrowed.
        if (!CheckRecordNumber(file, at, record, message))
            return false;
        node.Records[i] = static_cast<std::int32_t>(record);
    }
    node.Count = static_cast<std::uint16_t>(count);
    return true;
}

} // namespace table
