#pragma once
// Shared by the index files' own sources only: index.cpp (finding the
// files, the list of tags, the reads and the messages), index_order.cpp
// (the walk of a tag and the index order) and one file per format
// (index_cdx.cpp for .CDX and .IDX, index_mdx.cpp, index_ndx.cpp,
// index_ntx.cpp), which read headers and nodes and check them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/runtime.h"
#include "table/index.h"

namespace table {

enum class IndexFormat : std::uint8_t { Ndx, Ntx, Mdx, Cdx, Idx };

// Every node of every format starts on a multiple of this; page numbers
// (a node's offset in these units) name nodes in the walks.
inline constexpr std::uint32_t IndexUnit = 512;

// One index file open.
struct IndexFileRecord {
    runtime::File File;
    std::int64_t Size = 0;
    IndexFormat Format = IndexFormat::Ndx;
    // The file's name without its directory, and without its extension.
    runtime::BoundedString<255> Leaf;
    runtime::BoundedString<255> Stem;
};

extern std::array<IndexFileRecord, MaxIndexFiles> IndexFiles;
extern std::size_t IndexFileCount;

// Where a tag's tree lies and how its nodes are laid out, from its header.
struct TagLayout {
    IndexFormat Format = IndexFormat::Ndx;
    std::uint8_t File = 0;      // in IndexFiles
    std::uint32_t Root = 0;     // the root node's page number
    std::uint32_t NodeSize = 0; // bytes
    std::uint16_t KeyLength = 0;
    std::uint16_t ItemLength = 0; // an entry's bytes where they are fixed
    std::uint16_t MaxKeys = 0;
    bool Conditional = false; // a FOR tag
};

// The tags listed, parallel to their layouts; TagCount of each in use.
extern std::array<IndexTag, MaxIndexTags> Tags;
extern std::array<TagLayout, MaxIndexTags> TagLayouts;
extern std::size_t TagCount;

// Adds a tag to the list; false when the list is full.
bool AddIndexTag(const IndexTag& tag, const TagLayout& layout);

// The most entries a node of any format holds (a dBASE IV node of 32
// blocks of 8-byte items).
inline constexpr std::size_t MaxNodeEntries = 2048;

// A node as the walk needs it. A leaf holds records only. An interior node
// of a B+ tree (CDX, IDX, NDX, MDX) holds children only; an NTX one is a
// B tree's, child 0, record 0, child 1, ..., record Count - 1, child Count,
// a child page 0 meaning none. The walk takes child i, then record i, for
// i from 0 on.
struct IndexNode {
    bool Leaf = true;
    std::uint16_t Count = 0;    // records
    std::uint16_t Children = 0; // child pages
    std::array<std::int32_t, MaxNodeEntries> Records{};
    std::array<std::uint32_t, MaxNodeEntries + 1> ChildPages{};
};

// A format's two readers. ReadHeader reads the header of IndexFiles[File]
// and adds its tags (AddIndexTag); false with Message when it is damaged.
// ReadNode reads the node at Page of the tag laid out as Layout into Node,
// its every count, child address (inside the file, on a node boundary) and
// record number (1 to RecordCount) checked; false with Message when any is
// wrong.
struct IndexFormatRow {
    IndexFormat Format;
    std::string_view Extension; // upper case
    bool (*ReadHeader)(std::uint8_t file, IndexMessage& message);
    bool (*ReadNode)(const TagLayout& layout, std::uint32_t page, IndexNode& node,
                     IndexMessage& message);
};

// The row of Format.
const IndexFormatRow& FormatRow(IndexFormat format);

// The formats' readers, one file each.
bool ReadNdxHeader(std::uint8_t file, IndexMessage& message);
bool ReadNdxNode(const TagLayout& layout, std::uint32_t page, IndexNode& node,
                 IndexMessage& message);
bool ReadNtxHeader(std::uint8_t file, IndexMessage& message);
bool ReadNtxNode(const TagLayout& layout, std::uint32_t page, IndexNode& node,
                 IndexMessage& message);
bool ReadMdxHeader(std::uint8_t file, IndexMessage& message);
bool ReadMdxNode(const TagLayout& layout, std::uint32_t page, IndexNode& node,
                 IndexMessage& message);
bool ReadCdxHeader(std::uint8_t file, IndexMessage& message);
bool ReadIdxHeader(std::uint8_t file, IndexMessage& message);
bool ReadCdxNode(const TagLayout& layout, std::uint32_t page, IndexNode& node,
                 IndexMessage& message);

// Reads Out.size() bytes at At of IndexFiles[File] (through one block of
// read-ahead, so that neighbouring nodes cost one read); false with Message
// when they are not all inside the file or the system fails the read (no
// I/O result is left pending).
bool ReadIndexBytes(std::uint8_t file, std::int64_t at, std::span<std::uint8_t> out,
                    IndexMessage& message);

// Sets Message to the file's name, ": " and the text Format makes of the
// arguments (printf's). Returns false, for "return IndexFail(...)".
[[gnu::format(printf, 3, 4)]] bool IndexFail(IndexMessage& message, std::uint8_t file,
                                             const char* format, ...);

// Checks a node's address before it is read: Offset on a multiple of Unit
// and the node's Size bytes inside the file, not over its first header
// bytes (below Unit); false with Message when not.
bool CheckNodeAddress(std::uint8_t file, std::int64_t offset, std::uint32_t unit,
                      std::uint32_t size, IndexMessage& message);

// Checks a record number the node at Offset lists against the table's
// header (1 to RecordCount); false with Message when it is outside.
bool CheckRecordNumber(std::uint8_t file, std::int64_t offset, std::int64_t record,
                       IndexMessage& message);

// The bytes of Text up to its first NUL (all of them without one).
std::string_view UpToNul(std::span<const std::uint8_t> text);
// S without the blanks that end it (a name or expression padded in its
// header).
std::string_view TrimmedRight(std::string_view s);

// Gives back the room of the index orders (index_order.cpp), the stored
// order put back when an index order is in force; before their files close.
void ReleaseIndexOrders();

} // namespace table
