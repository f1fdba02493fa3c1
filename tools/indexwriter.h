#pragma once
// The index writer: builds index files (.CDX and .IDX, .NDX, .NTX, .MDX)
// byte for byte from entries given in their order, as the programs of each
// format lay them out, for the tests and the benchmarks: trees of any depth
// (small nodes on request), FoxPro's compressed leaves, FOR tags and empty
// ones. Keys are written as given, never compared: the order of the
// entries is the order of the leaves. Not part of the program.

#include <cstdint>
#include <string>
#include <vector>

namespace indexwriter {

// One entry: the record number and its key (padded with the tag's Pad, or
// cut, to the key length).
struct Entry {
    std::int32_t Record = 0;
    std::string Key;
};

struct Tag {
    std::string Name; // a CDX's or MDX's tag name (CDX: up to 10, upper case)
    std::string Expression;
    std::string Condition; // FOR; empty for none
    std::uint16_t KeyLength = 10;
    char Pad = ' ';
    bool Descending = false;
    bool Unique = false;
    // The most entries in a node (0: as many as fit), for deep trees from
    // few entries.
    std::uint16_t MaxPerNode = 0;
    std::vector<Entry> Entries;
};

// FoxPro's compound index: the directory of tags (sorted by name) at 0, the
// tags' headers after it, then each tag's leaves in order and its interior
// levels above them, 512-byte nodes linked to their siblings.
std::string Cdx(const std::vector<Tag>& tags);
// A compact single index: the tag's header at 0, its nodes after it.
std::string Idx(const Tag& tag);
// dBASE III's B+ tree of 512-byte pages.
std::string Ndx(const Tag& tag);
// Clipper's B tree of 1024-byte pages, interior items entries too.
std::string Ntx(const Tag& tag);
// dBASE IV's production index of the table named TableName, nodes of two
// blocks (1024 bytes).
std::string Mdx(const std::string& tableName, const std::vector<Tag>& tags);

// Entries for records in the order given, each key the record's number in
// decimal, zero-padded to Width.
std::vector<Entry> NumberedEntries(const std::vector<std::int32_t>& records, std::size_t width);

} // namespace indexwriter
