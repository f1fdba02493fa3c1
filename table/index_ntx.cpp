// Clipper's .NTX: one order in a B tree of 1024-byte pages named by their
// byte offsets. A page holds a count and a table of where its items lie,
// in key order; an item is (left page, record number, key), and the item
// after the last key holds only the rightmost page. Every item is an entry,
// interior ones too.
#include <array>

#include "table/bytes.h"
#include "table/index_internal.h"

namespace table {

namespace {

inline constexpr std::uint32_t PageSize = 1024;

// The header.
inline constexpr std::size_t SignatureAt = 0x00;
inline constexpr std::size_t RootAt = 0x04;
inline constexpr std::size_t ItemSizeAt = 0x0C;
inline constexpr std::size_t KeyLengthAt = 0x0E;
inline constexpr std::size_t MaxItemsAt = 0x12;
inline constexpr std::size_t ExpressionAt = 0x16;
inline constexpr std::size_t ExpressionBytes = 256;
inline constexpr std::size_t UniqueAt = 0x116;
inline constexpr std::size_t DescendingAt = 0x118;
inline constexpr std::size_t ConditionAt = 0x11A;
inline constexpr std::size_t ConditionBytes = 256;

// The signature 6, with the flags that leave the layout as it is (a FOR
// condition, a partial index, its lock and sort kinds); the others (a file
// past 4 GiB, several orders in one file) lay it out otherwise.
inline constexpr std::uint16_t Signature = 0x0006;
inline constexpr std::uint16_t LayoutKeepingFlags = 0x0039;

// A page: its count, the items' offsets, the items.
inline constexpr std::size_t OffsetsAt = 2;
inline constexpr std::size_t ItemRecordAt = 4;
inline constexpr std::size_t ItemOverhead = 8;
inline constexpr std::size_t PointerBytes = 4;

std::array<std::uint8_t, PageSize> Page;

} // namespace

bool ReadNtxHeader(std::uint8_t file, IndexMessage& message) {
    if (IndexFiles[file].Size < PageSize)
        return IndexFail(message, file, "the file is shorter than its header");
    if (!ReadIndexBytes(file, 0, Page, message))
        return false;
    const std::uint16_t signature = Le16(Page, SignatureAt);
    if ((signature & ~LayoutKeepingFlags) != Signature)
        return IndexFail(message, file, "not an NTX index (signature 0x%04x)", signature);
    TagLayout layout;
    layout.Format = IndexFormat::Ntx;
    layout.File = file;
    layout.NodeSize = PageSize;
    layout.KeyLength = Le16(Page, KeyLengthAt);
    layout.ItemLength = Le16(Page, ItemSizeAt);
    layout.MaxKeys = Le16(Page, MaxItemsAt);
    if (layout.KeyLength == 0 || layout.ItemLength != layout.KeyLength + ItemOverhead)
        return IndexFail(message, file, "item size %u does not match key length %u",
                         layout.ItemLength, layout.KeyLength);
    const std::size_t items = std::size_t{layout.MaxKeys} + 1;
    if (layout.MaxKeys == 0 || OffsetsAt + 2 * items + items * layout.ItemLength > PageSize)
        return IndexFail(message, file, "%u items of %u bytes do not fit a page", layout.MaxKeys,
                         layout.ItemLength);
    const std::uint32_t root = Le32(Page, RootAt);
    if (!CheckNodeAddress(file, root, PageSize, PageSize, message))
        return false;
    layout.Root = root / IndexUnit;
    IndexTag tag;
    tag.Name.Assign(IndexFiles[file].Stem.View());
    tag.File.Assign(IndexFiles[file].Leaf.View());
    const std::span<const std::uint8_t> bytes{Page};
    tag.Expression.Assign(TrimmedRight(UpToNul(bytes.subspan(ExpressionAt, ExpressionBytes))));
    tag.Condition.Assign(TrimmedRight(UpToNul(bytes.subspan(ConditionAt, ConditionBytes))));
    tag.Unique = Page[UniqueAt] != 0;
    tag.Descending = Page[DescendingAt] != 0;
    layout.Conditional = !tag.Condition.Empty();
    AddIndexTag(tag, layout);
    return true;
}

bool ReadNtxNode(const TagLayout& layout, std::uint32_t page, IndexNode& node,
                 IndexMessage& message) {
    const std::uint8_t file = layout.File;
    const std::int64_t at = std::int64_t{page} * IndexUnit;
    const auto where = static_cast<unsigned long long>(at);
    if (!ReadIndexBytes(file, at, Page, message))
        return false;
    const std::uint16_t count = Le16(Page, 0);
    if (count > layout.MaxKeys)
        return IndexFail(message, file,
                         "page 0x%llx holds %u keys, more than the %u a page has room for", where,
                         count, layout.MaxKeys);
    const std::size_t itemsFrom = OffsetsAt + 2 * (std::size_t{layout.MaxKeys} + 1);
    node.Count = count;
    node.Children = 0;
    bool interior = false;
    for (std::uint32_t i = 0; i <= count; ++i) {
        const std::uint16_t item = Le16(Page, OffsetsAt + 2 * i);
        const std::size_t needs = i < count ? layout.ItemLength : PointerBytes;
        if (item < itemsFrom || item + needs > PageSize)
            return IndexFail(message, file, "page 0x%llx places item %u at 0x%x, outside its items",
                             where, i, item);
        const std::uint32_t left = Le32(Page, item);
        if (i == 0)
            interior = left != 0;
        else if ((left != 0) != interior)
            return IndexFail(message, file, "page 0x%llx mixes leaf and interior items", where);
        if (interior) {
            if (!CheckNodeAddress(file, left, PageSize, PageSize, message))
                return false;
            node.ChildPages[i] = left / IndexUnit;
        }
        if (i < count) {
            const std::uint32_t record = Le32(Page, item + ItemRecordAt);
            if (!CheckRecordNumber(file, at, record, message))
                return false;
            node.Records[i] = static_cast<std::int32_t>(record);
        }
    }
    node.Leaf = !interior;
    if (interior)
        node.Children = static_cast<std::uint16_t>(count + 1);
    return true;
}

} // namespace table
