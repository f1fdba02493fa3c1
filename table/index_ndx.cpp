// dBASE III's .NDX: one order in a B+ tree of 512-byte pages named by
// their numbers. A page holds a count and groups of (left page, record
// number, key); an interior page's groups point down (one more group than
// keys, the last holding only its page), a leaf's give records.
#include <array>

#include "table/bytes.h"
#include "table/index_internal.h"

namespace table {

namespace {

// Reads the header of an .NDX file as a single tag, and a page of its tree as the records or
// children that the walk takes. ReadNdxHeader bounds the group length and the key count so that a
// full page stays inside 512 bytes, and ReadNdxNode relies on that when it steps through the
// groups. Both read into the same buffer, so nothing in it lasts past the next call.
inline constexpr std::uint32_t PageSize = 512;

// The header (page 0).
inline constexpr std::size_t RootAt = 0x00;
inline constexpr std::size_t KeyLengthAt = 0x0C;
inline constexpr std::size_t MaxKeysAt = 0x0E;
inline constexpr std::size_t GroupLengthAt = 0x12;
inline constexpr std::size_t UniqueAt = 0x17;
inline constexpr std::size_t ExpressionAt = 0x18;

// A page: its key count, then its groups.
inline constexpr std::size_t GroupsAt = 4;
inline constexpr std::size_t GroupRecordAt = 4;
inline constexpr std::size_t PointerBytes = 4;
// The left page and the record number, 4 bytes each, ahead of the key.
inline constexpr std::size_t GroupOverhead = 8;

std::array<std::uint8_t, PageSize> Page;

} // namespace

bool ReadNdxHeader(std::uint8_t file, IndexMessage& message) {
    if (IndexFiles[file].Size < PageSize)
        return IndexFail(message, file, "the file is shorter than its header");
    if (!ReadIndexBytes(file, 0, Page, message))
        return false;
    TagLayout layout;
    layout.Format = IndexFormat::Ndx;
    layout.File = file;
    layout.NodeSize = PageSize;
    layout.KeyLength = Le16(Page, KeyLengthAt);
    layout.ItemLength = Le16(Page, GroupLengthAt);
    layout.MaxKeys = Le16(Page, MaxKeysAt);
    // A 10-byte key needs groups of at least 18 bytes. A group may not pass 504 bytes, which
    // leaves room for the count and the last page pointer.
    if (layout.KeyLength == 0 || layout.ItemLength < layout.KeyLength + GroupOverhead ||
        GroupsAt + layout.ItemLength + PointerBytes > PageSize)
        return IndexFail(message, file, "key length %u and group length %u do not fit a page",
                         layout.KeyLength, layout.ItemLength);
    // With groups of 20 bytes, 25 keys end at 4 + 500 + 4 = 508 and pass, while 26 would need 528.
    // Groups have at least 9 bytes, so a page never has more than 56 keys, well within the arrays
    // of IndexNode.
    if (layout.MaxKeys == 0 ||
        GroupsAt + std::size_t{layout.MaxKeys} * layout.ItemLength + PointerBytes > PageSize)
        return IndexFail(message, file, "%u keys of %u bytes do not fit a page", layout.MaxKeys,
                         layout.ItemLength);
    const std::uint32_t root = Le32(Page, RootAt);
    if (!CheckNodeAddress(file, std::int64_t{root} * PageSize, PageSize, PageSize, message))
        return false;
    // The tree's own page numbers are turned into units of IndexUnit here and for each child,
    // since ReadNdxNode multiplies by IndexUnit to find a page.
    layout.Root = root * (PageSize / IndexUnit);
    IndexTag tag;
    // The tag takes its name from the file, as no name is read from the header.
    tag.Name.Assign(IndexFiles[file].Stem.View());
    tag.File.Assign(IndexFiles[file].Leaf.View());
    tag.Expression.Assign(
        TrimmedRight(UpToNul(std::span<const std::uint8_t>(Page).subspan(ExpressionAt))));
    tag.Unique = Page[UniqueAt] != 0;
    AddIndexTag(tag, layout);
    return true;
}

bool ReadNdxNode(const TagLayout& layout, std::uint32_t page, IndexNode& node,
                 IndexMessage& message) {
    const std::uint8_t file = layout.File;
    const std::int64_t at = std::int64_t{page} * IndexUnit;
    const auto where = static_cast<unsigned long long>(at);
    if (!ReadIndexBytes(file, at, Page, message))
        return false;
    const std::uint32_t count = Le32(Page, 0);
    if (count > layout.MaxKeys)
        return IndexFail(message, file,
                         "page 0x%llx holds %u keys, more than the %u a page has room for", where,
                         count, layout.MaxKeys);
    const std::size_t group = layout.ItemLength;
    // The first group's left page decides for the whole page, and the loops below refuse groups
    // that disagree. A page with no keys and a zero here is an empty leaf.
    node.Leaf = Le32(Page, GroupsAt) == 0;
    node.Count = 0;
    node.Children = 0;
    if (!node.Leaf) {
        // Count keys, count + 1 pages below.
        for (std::uint32_t i = 0; i <= count; ++i) {
            const std::uint32_t child = Le32(Page, GroupsAt + i * group);
            // Tested ahead of the address check, which would refuse page 0 too, so that the
            // message tells of the mixture.
            if (child == 0)
                return IndexFail(message, file, "page 0x%llx mixes leaf and interior groups",
                                 where);
            if (!CheckNodeAddress(file, std::int64_t{child} * PageSize, PageSize, PageSize,
                                  message))
                return false;
            node.ChildPages[i] = child * (PageSize / IndexUnit);
        }
        node.Children = static_cast<std::uint16_t>(count + 1);
        return true;
    }
    // A leaf's groups end at the count; the pointer after them is not looked at.
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t g = GroupsAt + i * group;
        if (Le32(Page, g) != 0)
            return IndexFail(message, file, "page 0x%llx mixes leaf and interior groups", where);
        const std::uint32_t record = Le32(Page, g + GroupRecordAt);
        if (!CheckRecordNumber(file, at, record, message))
            return false;
        node.Records[i] = static_cast<std::int32_t>(record);
    }
    // Stays 0 until every record has passed, so a page refused in the loop lists none.
    node.Count = static_cast<std::uint16_t>(count);
    return true;
}

} // namespace table
