// The index writer's formats: each tree built bottom up from the entries in
// their order (B+ trees: leaves first, then each level of interior nodes
// over the one below; Clipper's B tree: split evenly from the top), then
// laid out with its header.
#include "tools/indexwriter.h"

#include <algorithm>
#include <bit>

namespace indexwriter {

namespace {

// Stores the low 16 bits of v, low byte first; higher bits are dropped. The string must already
// reach past at + 1, since indexing does not grow it.
void PutLe16(std::string& s, std::size_t at, std::uint32_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void PutLe32(std::string& s, std::size_t at, std::uint32_t v) {
    PutLe16(s, at, v & 0xFFFF);
    PutLe16(s, at + 2, v >> 16);
}

// High byte first: i = 0 shifts by 24, i = 3 by 0. CompactTree needs this order for the numbers in
// its interior entries, while its other node fields are low byte first.
void PutBe32(std::string& s, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

// Copies at most room characters and writes neither a terminator nor padding. The callers pass
// zero-filled buffers, so a short text ends up followed by zeros.
void PutText(std::string& s, std::size_t at, const std::string& text, std::size_t room) {
    std::copy_n(text.begin(), std::min(text.size(), room), s.begin() + static_cast<long>(at));
}

// Makes a key exactly length characters long: a longer one is cut, a shorter one filled on the
// right with pad. The tree code relies on this equal length when it compares keys position by
// position.
std::string KeyOf(const Entry& e, std::size_t length, char pad) {
    std::string key = e.Key.substr(0, length);
    key.resize(length, pad);
    return key;
}

// Splits Count items into groups of at most Most, as even as can be.
std::vector<std::size_t> Groups(std::size_t count, std::size_t most) {
    std::vector<std::size_t> sizes;
    // No items still give one group, of size 0, so that PlusTree builds an empty root leaf instead
    // of no node at all.
    if (count == 0)
        return {0};
    // Rounds up, so most must not be 0. The first count % n groups take one item more: 10 items
    // with most 4 give n = 3 and sizes 4, 3, 3.
    const std::size_t n = (count + most - 1) / most;
    for (std::size_t i = 0; i < n; ++i)
        sizes.push_back(count / n + (i < count % n ? 1 : 0));
    return sizes;
}

// --- FoxPro's compact trees

constexpr std::size_t CompactNode = 512;
// The 512 bytes of a node less the 24 in front of a leaf's entries; InteriorRoom likewise leaves
// out the 12 bytes in front of an interior node's. Both must agree with the at + 24 and at + 12
// used when writing.
constexpr std::size_t LeafRoom = 488;
constexpr std::size_t InteriorRoom = 500;
constexpr std::uint32_t NoSibling = 0xFFFFFFFF;

// The bits needed to hold v, but at least 1, since bit_width(0) is 0. BitsFor(10) is 4.
unsigned BitsFor(std::uint64_t v) {
    return std::max(1U, static_cast<unsigned>(std::bit_width(v)));
}

// Root is a file offset with Base already added, not an index into Bytes, so it can go straight
// into a header.
struct Tree {
    std::string Bytes; // whole nodes, the first at Base
    std::uint32_t Root = 0;
};

// A compact B+ tree of the entries (records, or offsets for the directory
// of tags), its nodes from offset Base on.
Tree CompactTree(const std::vector<Entry>& entries, std::size_t keyLength, char pad,
                 std::size_t maxPerNode, std::uint32_t base) {
    std::vector<std::string> keys;
    // Starts at 1 so that an empty tree still gets a record field. A negative Record, seen as
    // unsigned, makes the field take the full 32 bits.
    std::uint64_t largest = 1;
    for (const Entry& e : entries) {
        keys.push_back(KeyOf(e, keyLength, pad));
        largest = std::max<std::uint64_t>(largest, static_cast<std::uint32_t>(e.Record));
    }
    // Wide enough for any count from 0 to keyLength, as the duplicate and trailing counts both lie
    // in that range.
    const unsigned countBits = BitsFor(keyLength);
    // Each leaf entry packs a record and two counts into whole bytes, and the bits left over by
    // rounding up go to the record. With keyLength 10 and largest 1000, the counts take 4 bits
    // each and the record 10, so 18 bits become 3 bytes and recordBits grows to 16.
    const unsigned entryBytes = (BitsFor(largest) + 2 * countBits + 7) / 8;
    const unsigned recordBits = std::min(32U, entryBytes * 8 - 2 * countBits);
    // The leaves: as many entries as their room (or MaxPerNode) takes.
    struct Span {
        std::size_t First = 0;
        std::size_t Count = 0;
    };
    std::vector<Span> leaves;
    // The second condition lets the loop run once for an empty tag, which gives a single leaf with
    // no entries to serve as the root.
    for (std::size_t i = 0; i < entries.size() || leaves.empty();) {
        Span leaf{i, 0};
        std::size_t used = 0;
        while (i < entries.size() && (maxPerNode == 0 || leaf.Count < maxPerNode)) {
            const std::string& key = keys[i];
            std::size_t dup = 0;
            // The first key of a leaf shares nothing with the leaf before it, so each leaf can be
            // unpacked without its neighbour.
            if (leaf.Count > 0)
                while (dup < keyLength && keys[i - 1][dup] == key[dup])
                    ++dup;
            std::size_t trail = 0;
            // Stops at the shared prefix so that no character counts as both duplicate and
            // trailing. With keyLength 10 and pad ' ', "SMITH" after "SMALL" has dup 2 and trail
            // 5, leaving the 3 characters "ITH" to store; a key equal to the one before it stores
            // none.
            while (trail < keyLength - dup && key[keyLength - 1 - trail] == pad)
                ++trail;
            const std::size_t need = entryBytes + keyLength - dup - trail;
            // The entry that does not fit is not consumed: i stays on it, and it opens the next
            // leaf, where its dup is counted again as 0.
            if (used + need > LeafRoom)
                break;
            used += need;
            ++leaf.Count;
            ++i;
        }
        leaves.push_back(leaf);
        if (entries.empty())
            break;
    }
    // Interior levels over the leaves, each node's entry the last key and
    // record of its child.
    struct Node {
        bool Leaf = true;
        Span Entries;                  // a leaf's
        std::vector<std::size_t> Kids; // an interior node's children
        std::size_t Last = 0;          // the last entry below it
    };
    std::vector<Node> nodes;
    std::vector<std::size_t> level;
    for (const Span& s : leaves) {
        level.push_back(nodes.size());
        // Without entries the last index wraps around, but that leaf is then the root and has no
        // parent to read its Last.
        nodes.push_back({true, s, {}, s.First + s.Count - 1});
    }
    // Every level is kept, not just the current one, because the sibling links are written later
    // from each row's order.
    std::vector<std::vector<std::size_t>> levels{level};
    // An interior entry is the key plus 8 bytes, for a record and a child offset: keyLength 10
    // gives 500 / 18 = 27 children. The minimum of 2 makes every pass shrink the level; with 1 the
    // loop below would not end.
    const std::size_t fanOut =
        std::max<std::size_t>(maxPerNode == 0 ? InteriorRoom / (keyLength + 8) : maxPerNode, 2);
    while (level.size() > 1) {
        std::vector<std::size_t> up;
        std::size_t k = 0;
        for (const std::size_t n : Groups(level.size(), fanOut)) {
            Node parent{false, {}, {}, 0};
            parent.Kids.assign(level.begin() + static_cast<long>(k),
                               level.begin() + static_cast<long>(k + n));
            // The children are in key order, so the last child's Last is the highest entry of the
            // whole subtree. It was set when the level below was built.
            parent.Last = nodes[parent.Kids.back()].Last;
            k += n;
            up.push_back(nodes.size());
            nodes.push_back(parent);
        }
        levels.push_back(up);
        level = up;
    }
    const auto offsetOf = [&](std::size_t n) {
        return base + static_cast<std::uint32_t>(n * CompactNode);
    };
    Tree tree;
    tree.Bytes.assign(nodes.size() * CompactNode, '\0');
    // The loop above ends with one node in level, and that is the root. For a small tree it is the
    // only leaf.
    tree.Root = offsetOf(level.front());
    for (const std::vector<std::size_t>& row : levels)
        for (std::size_t j = 0; j < row.size(); ++j) {
            const std::size_t n = row[j];
            const Node& node = nodes[n];
            const std::size_t at = n * CompactNode;
            const bool root = n == level.front();
            // 2 marks a leaf and 1 the root, so a tree of a single node gets 3.
            PutLe16(tree.Bytes, at, (node.Leaf ? 2 : 0) | (root ? 1 : 0));
            // Links to the neighbours on the same level, with NoSibling at either end of the row.
            PutLe32(tree.Bytes, at + 4, j == 0 ? NoSibling : offsetOf(row[j - 1]));
            PutLe32(tree.Bytes, at + 8, j + 1 == row.size() ? NoSibling : offsetOf(row[j + 1]));
            if (!node.Leaf) {
                PutLe16(tree.Bytes, at + 2, static_cast<std::uint32_t>(node.Kids.size()));
                for (std::size_t c = 0; c < node.Kids.size(); ++c) {
                    const std::size_t e = at + 12 + c * (keyLength + 8);
                    // The key and record are copied from the highest entry below the child; that
                    // entry also remains in its leaf.
                    const std::size_t last = nodes[node.Kids[c]].Last;
                    PutText(tree.Bytes, e, keys[last], keyLength);
                    PutBe32(tree.Bytes, e + keyLength,
                            static_cast<std::uint32_t>(entries[last].Record));
                    PutBe32(tree.Bytes, e + keyLength + 4, offsetOf(node.Kids[c]));
                }
                continue;
            }
            PutLe16(tree.Bytes, at + 2, static_cast<std::uint32_t>(node.Entries.Count));
            // A mask of recordBits ones, such as 0xFFFF for 16. The full width is handled apart,
            // because shifting a 32-bit value by 32 is undefined in C++.
            PutLe32(tree.Bytes, at + 14,
                    recordBits >= 32 ? 0xFFFFFFFF : (std::uint32_t{1} << recordBits) - 1);
            tree.Bytes[at + 18] = static_cast<char>((1U << countBits) - 1);
            tree.Bytes[at + 19] = static_cast<char>((1U << countBits) - 1);
            tree.Bytes[at + 20] = static_cast<char>(recordBits);
            tree.Bytes[at + 21] = static_cast<char>(countBits);
            tree.Bytes[at + 22] = static_cast<char>(countBits);
            tree.Bytes[at + 23] = static_cast<char>(entryBytes);
            // Key text fills the node from its end backwards while the packed entries grow
            // forwards from offset 24, so the first key's text lies last in the node.
            std::size_t keyEnd = at + CompactNode;
            for (std::size_t i = 0; i < node.Entries.Count; ++i) {
                const std::size_t x = node.Entries.First + i;
                const std::string& key = keys[x];
                // These counts must come out as they did when the leaves were sized above,
                // including 0 for a leaf's first key. If one place changes without the other, the
                // entries and key text could run into each other.
                std::size_t dup = 0;
                if (i > 0)
                    while (dup < keyLength && keys[x - 1][dup] == key[dup])
                        ++dup;
                std::size_t trail = 0;
                while (trail < keyLength - dup && key[keyLength - 1 - trail] == pad)
                    ++trail;
                const std::size_t fresh = keyLength - dup - trail;
                keyEnd -= fresh;
                PutText(tree.Bytes, keyEnd, key.substr(dup, fresh), fresh);
                // The record takes the low bits, then dup, then trail. With recordBits 16 and
                // countBits 4, record 5 with dup 2 and trail 5 gives 0x520005, stored as the bytes
                // 05 00 52. The sum is 64 bits wide because the counts can lie above bit 31.
                const std::uint64_t v = static_cast<std::uint32_t>(entries[x].Record) |
                                        (std::uint64_t{dup} << recordBits) |
                                        (std::uint64_t{trail} << (recordBits + countBits));
                for (std::size_t b = 0; b < entryBytes; ++b)
                    tree.Bytes[at + 24 + i * entryBytes + b] =
                        static_cast<char>((v >> (8 * b)) & 0xFF);
            }
            // The free bytes left between the end of the packed entries and the start of the key
            // text.
            PutLe16(
                tree.Bytes, at + 12,
                static_cast<std::uint32_t>(keyEnd - (at + 24 + node.Entries.Count * entryBytes)));
        }
    return tree;
}

// A compact index's header and expression pool (1024 bytes).
std::string CompactHeader(const Tag& tag, std::uint32_t root, std::uint8_t options) {
    std::string h(1024, '\0');
    PutLe32(h, 0, root);
    PutLe16(h, 0x0C, tag.KeyLength);
    // The caller's option bits are kept, with 0x01 added for a unique tag and 0x08 for one that
    // has a condition.
    h[0x0E] =
        static_cast<char>(options | (tag.Unique ? 0x01 : 0) | (tag.Condition.empty() ? 0 : 0x08));
    h[0x0F] = 1;
    PutLe16(h, 0x1F6, tag.Descending ? 1 : 0);
    // The length counts a closing zero, which is already there from the fill. An empty condition
    // is therefore recorded with length 1.
    const auto expression = static_cast<std::uint32_t>(tag.Expression.size() + 1);
    PutLe16(h, 0x1F8, expression);
    PutLe16(h, 0x1FA, static_cast<std::uint32_t>(tag.Condition.size() + 1));
    PutLe16(h, 0x1FE, expression);
    PutText(h, 0x200, tag.Expression, 511);
    // The condition follows the expression's closing zero, and its room shrinks by what the
    // expression took. "NAME" has length 5, so the condition starts at 0x205 with room for 506
    // characters, which leaves the header's last byte zero.
    PutText(h, 0x200 + expression, tag.Condition, 511 - std::min<std::size_t>(expression, 511));
    return h;
}

// --- dBASE's B+ trees (NDX pages, MDX nodes): count keys and count + 1
// pointers in an interior node, each key the last of the child before it.

struct PlusNode {
    bool Leaf = true;
    std::vector<std::size_t> Items; // entries (leaf) or nodes (interior)
    std::size_t Last = 0;
};

// The nodes bottom up; the root is the last.
std::vector<PlusNode> PlusTree(std::size_t entries, std::size_t maxKeys) {
    std::vector<PlusNode> nodes;
    std::vector<std::size_t> level;
    std::size_t k = 0;
    for (const std::size_t n : Groups(entries, maxKeys)) {
        PlusNode leaf;
        for (std::size_t i = 0; i < n; ++i)
            leaf.Items.push_back(k + i);
        // Keeps an empty leaf's Last at 0 instead of letting the subtraction wrap.
        leaf.Last = n == 0 ? 0 : k + n - 1;
        k += n;
        level.push_back(nodes.size());
        nodes.push_back(leaf);
    }
    while (level.size() > 1) {
        std::vector<std::size_t> up;
        std::size_t j = 0;
        // One more than maxKeys, because a node with n children stores only n - 1 keys.
        for (const std::size_t n : Groups(level.size(), maxKeys + 1)) {
            PlusNode parent{false, {}, 0};
            parent.Items.assign(level.begin() + static_cast<long>(j),
                                level.begin() + static_cast<long>(j + n));
            parent.Last = nodes[parent.Items.back()].Last;
            j += n;
            up.push_back(nodes.size());
            nodes.push_back(parent);
        }
        level = up;
    }
    return nodes;
}

std::size_t RoundUp4(std::size_t n) {
    return (n + 3) / 4 * 4;
}

// --- Clipper's B tree

constexpr std::size_t NtxPage = 1024;

// State shared by the recursive calls of NtxPageOf. Source is borrowed and must outlive the build.
// The size of Bytes doubles as the offset of the next page, so the header page has to be in place
// before the first call.
struct NtxBuild {
    const Tag* Source = nullptr;
    std::vector<std::string> Keys;
    std::size_t Max = 0;
    std::size_t ItemSize = 0;
    std::string Bytes; // page 0, the header, first
};

// The most entries a tree of this height can hold: a full page of keys plus max + 1 full subtrees.
// With max 3 that is 3, then 3 + 4 * 3 = 15, then 63.
std::size_t Capacity(std::size_t height, std::size_t max) {
    return height <= 1 ? max : max + (max + 1) * Capacity(height - 1, max);
}

// Writes the subtree of entries First to First + Count - 1 of Height;
// returns its page's offset.
std::uint32_t NtxPageOf(NtxBuild& b, std::size_t first, std::size_t count, std::size_t height) {
    std::vector<std::uint32_t> lefts;
    std::vector<std::size_t> items;
    if (height <= 1) {
        for (std::size_t i = 0; i < count; ++i)
            items.push_back(first + i);
        // There is one more left pointer than there are items, on leaves as well as above them. A
        // leaf's are all 0, which can't be mistaken for a page, as offset 0 is the header.
        lefts.assign(count + 1, 0);
    } else {
        const std::size_t below = Capacity(height - 1, b.Max);
        // The fewest children that can hold count entries when one entry stays here between each
        // two of them. With Max 3 and height 2, 10 entries give (10 + 1 + 3) / 4 = 3 children; 2
        // entries stay in this page and the other 8 split as 3, 3, 2.
        const std::size_t children = std::max<std::size_t>(2, (count + 1 + below) / (below + 1));
        const std::size_t inChildren = count - (children - 1);
        std::size_t at = first;
        for (std::size_t c = 0; c < children; ++c) {
            const std::size_t n = inChildren / children + (c < inChildren % children ? 1 : 0);
            // The child is written first, so its offset is known before this page is laid out.
            // Pages therefore land in the file below their parents, and the root comes last.
            lefts.push_back(NtxPageOf(b, at, n, height - 1));
            at += n;
            // The entry after each child but the last becomes a key of this page and is skipped by
            // the next child, so each entry is stored just once in the tree.
            if (c + 1 < children)
                items.push_back(at++);
        }
    }
    std::string page(NtxPage, '\0');
    PutLe16(page, 0, static_cast<std::uint32_t>(items.size()));
    // Items start after the 2-byte count and a table of Max + 1 offsets. The table is filled for
    // every slot, used or not.
    const std::size_t itemsAt = 2 + 2 * (b.Max + 1);
    for (std::size_t i = 0; i <= b.Max; ++i)
        PutLe16(page, 2 + 2 * i, static_cast<std::uint32_t>(itemsAt + i * b.ItemSize));
    // Goes one step past the last item, for the slot that carries just the pointer to the
    // rightmost child.
    for (std::size_t i = 0; i <= items.size(); ++i) {
        const std::size_t at = itemsAt + i * b.ItemSize;
        PutLe32(page, at, lefts[i]);
        if (i < items.size()) {
            PutLe32(page, at + 4, static_cast<std::uint32_t>(b.Source->Entries[items[i]].Record));
            PutText(page, at + 8, b.Keys[items[i]], b.Source->KeyLength);
        }
    }
    const auto offset = static_cast<std::uint32_t>(b.Bytes.size());
    b.Bytes += page;
    return offset;
}

} // namespace

std::string Cdx(const std::vector<Tag>& tags) {
    constexpr std::uint32_t HeaderBytes = 1024;
    // One header for the directory and one for each tag. All nodes come after them, so this is the
    // base of the first tree.
    const auto headersEnd = static_cast<std::uint32_t>(HeaderBytes * (tags.size() + 1));
    std::vector<Entry> directory;
    // The directory's "record" for a tag is the file offset of its header: 1024 for the first tag,
    // 2048 for the second. The offsets are fixed before sorting, so the headers can stay in the
    // order of tags.
    for (std::size_t i = 0; i < tags.size(); ++i)
        directory.push_back(
            {static_cast<std::int32_t>(HeaderBytes * (i + 1)), tags[i].Name.substr(0, 10)});
    // CompactTree takes its entries in the order given and does not sort them, so the names must
    // be put in key order first.
    std::sort(directory.begin(), directory.end(),
              [](const Entry& a, const Entry& b) { return a.Key < b.Key; });
    const Tree names = CompactTree(directory, 10, ' ', 0, headersEnd);
    Tag directoryTag;
    directoryTag.KeyLength = 10;
    std::string file = CompactHeader(directoryTag, names.Root, 0xE0);
    std::string nodes = names.Bytes;
    for (const Tag& tag : tags) {
        // Must be taken before this tag's nodes are appended, as it is where they will start. With
        // two tags the headers end at 3072; a one-node directory fills 512 bytes, so the first
        // tag's tree starts at 3584.
        const auto base = static_cast<std::uint32_t>(headersEnd + nodes.size());
        const Tree tree = CompactTree(tag.Entries, tag.KeyLength, tag.Pad, tag.MaxPerNode, base);
        file += CompactHeader(tag, tree.Root, 0x60);
        nodes += tree.Bytes;
    }
    return file + nodes;
}

std::string Idx(const Tag& tag) {
    // The base 1024 is the size of the one header put in front of the nodes.
    const Tree tree = CompactTree(tag.Entries, tag.KeyLength, tag.Pad, tag.MaxPerNode, 1024);
    return CompactHeader(tag, tree.Root, 0x20) + tree.Bytes;
}

std::string Ndx(const Tag& tag) {
    constexpr std::size_t Page = 512;
    // A group is a child page, a record number and the key rounded up to 4 bytes. A key of 10
    // gives 12 + 8 = 20 bytes, so 508 / 20 = 25 keys fit a page.
    const std::size_t group = RoundUp4(tag.KeyLength) + 8;
    const std::size_t room = (Page - 4) / group;
    const std::size_t maxKeys =
        tag.MaxPerNode == 0 ? room : std::min<std::size_t>(tag.MaxPerNode, room);
    const std::vector<PlusNode> nodes = PlusTree(tag.Entries.size(), maxKeys);
    std::string file((nodes.size() + 1) * Page, '\0');
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        // Page 0 is the header, so node n sits on page n + 1; the child numbers below add the same
        // 1.
        const std::size_t at = (n + 1) * Page;
        const PlusNode& node = nodes[n];
        const std::size_t keys = node.Leaf ? node.Items.size() : node.Items.size() - 1;
        PutLe32(file, at, static_cast<std::uint32_t>(keys));
        for (std::size_t i = 0; i < node.Items.size(); ++i) {
            const std::size_t g = at + 4 + i * group;
            // In an interior node the key for a child is the highest entry below that child, not
            // an entry of the node itself.
            const std::size_t entry = node.Leaf ? node.Items[i] : nodes[node.Items[i]].Last;
            if (!node.Leaf)
                PutLe32(file, g, static_cast<std::uint32_t>(node.Items[i] + 1));
            else
                PutLe32(file, g + 4, static_cast<std::uint32_t>(tag.Entries[entry].Record));
            // The last child of an interior node has a pointer but no key, which matches the key
            // count being one less than the children.
            if (node.Leaf || i + 1 < node.Items.size())
                PutText(file, g + 8, KeyOf(tag.Entries[entry], tag.KeyLength, tag.Pad),
                        tag.KeyLength);
        }
    }
    // The root is the last node, index size - 1, and with the header page in front its page number
    // equals nodes.size().
    PutLe32(file, 0, static_cast<std::uint32_t>(nodes.size()));
    PutLe32(file, 4, static_cast<std::uint32_t>(nodes.size() + 1));
    PutLe16(file, 0x0C, tag.KeyLength);
    PutLe16(file, 0x0E, static_cast<std::uint32_t>(maxKeys));
    PutLe16(file, 0x12, static_cast<std::uint32_t>(group));
    file[0x17] = tag.Unique ? 1 : 0;
    PutText(file, 0x18, tag.Expression, Page - 0x18 - 1);
    return file;
}

std::string Ntx(const Tag& tag) {
    NtxBuild b;
    b.Source = &tag;
    b.ItemSize = std::size_t{tag.KeyLength} + 8;
    // Each slot costs ItemSize bytes plus 2 in the offset table, after the 2-byte count. One slot
    // is taken off for the rightmost pointer: a key of 10 gives 1022 / 20 = 51 slots, so 50 keys.
    const std::size_t room = (NtxPage - 2) / (b.ItemSize + 2) - 1;
    b.Max = tag.MaxPerNode == 0 ? room : std::min<std::size_t>(tag.MaxPerNode, room);
    for (const Entry& e : tag.Entries)
        b.Keys.push_back(KeyOf(e, tag.KeyLength, tag.Pad));
    // Finds the lowest tree that can hold all entries. An empty tag stays at height 1 and gets one
    // page without items.
    std::size_t height = 1;
    while (Capacity(height, b.Max) < tag.Entries.size())
        ++height;
    // Reserves the header page so that the tree's offsets begin at 1024. Its fields are filled in
    // afterwards, since the root's offset is known only when NtxPageOf returns.
    b.Bytes.assign(NtxPage, '\0');
    const std::uint32_t root = NtxPageOf(b, 0, tag.Entries.size(), height);
    std::string& h = b.Bytes;
    PutLe16(h, 0, 6);
    PutLe16(h, 2, 1);
    PutLe32(h, 4, root);
    PutLe16(h, 0x0C, static_cast<std::uint32_t>(b.ItemSize));
    PutLe16(h, 0x0E, tag.KeyLength);
    PutLe16(h, 0x12, static_cast<std::uint32_t>(b.Max));
    PutLe16(h, 0x14, static_cast<std::uint32_t>(b.Max / 2));
    PutText(h, 0x16, tag.Expression, 255);
    h[0x116] = tag.Unique ? 1 : 0;
    h[0x118] = tag.Descending ? 1 : 0;
    PutText(h, 0x11A, tag.Condition, 255);
    return b.Bytes;
}

std::string Mdx(const std::string& tableName, const std::vector<Tag>& tags) {
    constexpr std::size_t Block = 512;
    constexpr std::size_t NodeBlocks = 2;
    constexpr std::size_t Node = NodeBlocks * Block;
    // Blocks 0 and 1 the header and the tag table, then a block for each
    // tag's header, then the nodes.
    std::string file((2 + tags.size()) * Block, '\0');
    file[0] = 2;
    PutText(file, 4, tableName, 16);
    PutLe16(file, 0x14, NodeBlocks);
    PutLe16(file, 0x16, Node);
    file[0x18] = 1;
    file[0x19] = 48;
    file[0x1A] = 32;
    PutLe16(file, 0x1C, static_cast<std::uint32_t>(tags.size()));
    for (std::size_t t = 0; t < tags.size(); ++t) {
        const Tag& tag = tags[t];
        const std::size_t item = RoundUp4(tag.KeyLength) + 4;
        // The 12 bytes are the 8 in front of the items and 4 for the pointer of a last child that
        // has no key. A key of 10 gives items of 16 bytes and 1012 / 16 = 63 keys.
        const std::size_t room = (Node - 12) / item;
        const std::size_t maxKeys =
            tag.MaxPerNode == 0 ? room : std::min<std::size_t>(tag.MaxPerNode, room);
        const std::vector<PlusNode> nodes = PlusTree(tag.Entries.size(), maxKeys);
        // The file grows by each tag's nodes in turn, so this is the block after everything
        // written so far. With two tags the first tree starts at block 4, and its node n at block
        // 4 + 2 * n.
        const std::size_t firstBlock = file.size() / Block;
        const auto blockOf = [&](std::size_t n) {
            return static_cast<std::uint32_t>(firstBlock + n * NodeBlocks);
        };
        std::string bytes(nodes.size() * Node, '\0');
        for (std::size_t n = 0; n < nodes.size(); ++n) {
            const std::size_t at = n * Node;
            const PlusNode& node = nodes[n];
            const std::size_t keys = node.Leaf ? node.Items.size() : node.Items.size() - 1;
            PutLe32(bytes, at, static_cast<std::uint32_t>(keys));
            for (std::size_t i = 0; i < node.Items.size(); ++i) {
                const std::size_t x = at + 8 + i * item;
                const std::size_t entry = node.Leaf ? node.Items[i] : nodes[node.Items[i]].Last;
                PutLe32(bytes, x,
                        node.Leaf ? static_cast<std::uint32_t>(tag.Entries[entry].Record)
                                  : blockOf(node.Items[i]));
                // As in Ndx, an interior node's last child gets its pointer but no key.
                if (node.Leaf || i + 1 < node.Items.size())
                    PutText(bytes, x + 4, KeyOf(tag.Entries[entry], tag.KeyLength, tag.Pad),
                            tag.KeyLength);
            }
        }
        file += bytes;
        // The slots are 32 bytes each and the first is left zero, so tag 0 is described at 0x220.
        // This area and the tag's header block were set aside at the start, so they can be filled
        // after the nodes are appended.
        const std::size_t entry = 0x200 + 32 * (t + 1);
        const std::size_t header = (2 + t) * Block;
        PutLe32(file, entry, static_cast<std::uint32_t>(2 + t));
        PutText(file, entry + 4, tag.Name, 10);
        const auto format =
            static_cast<char>(0x10 | (tag.Descending ? 0x08 : 0) | (tag.Unique ? 0x40 : 0));
        file[entry + 0x0F] = format;
        file[entry + 0x13] = 2;
        file[entry + 0x14] = 'C';
        // PlusTree puts the root last, so the highest node index gives the root's block.
        PutLe32(file, header, blockOf(nodes.size() - 1));
        PutLe32(file, header + 4, NodeBlocks);
        file[header + 8] = format;
        file[header + 9] = 'C';
        PutLe16(file, header + 0x0C, tag.KeyLength);
        PutLe16(file, header + 0x0E, static_cast<std::uint32_t>(maxKeys));
        PutLe16(file, header + 0x12, static_cast<std::uint32_t>(item));
        file[header + 0x16] = tag.Unique ? 1 : 0;
        PutText(file, header + 0x18, tag.Expression, 219);
    }
    // The total number of blocks, known only after the last tag's nodes are in the file.
    PutLe32(file, 0x20, static_cast<std::uint32_t>(file.size() / Block));
    return file;
}

// Makes each key from its record number, filled with zeros on the left: 7 with width 4 becomes
// "0007", and a longer number is kept whole. For non-negative numbers that fit the width, text
// order then equals numeric order. The entries keep the order of records and are not sorted here.
std::vector<Entry> NumberedEntries(const std::vector<std::int32_t>& records, std::size_t width) {
    std::vector<Entry> entries;
    for (const std::int32_t r : records) {
        std::string key = std::to_string(r);
        if (key.size() < width)
            key.insert(0, width - key.size(), '0');
        entries.push_back({r, key});
    }
    return entries;
}

} // namespace indexwriter
