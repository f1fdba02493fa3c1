// Finding the table's index files (its production index by name, the
// others of its directory by the fields their keys name, one more named by
// the caller), the list of the tags they hold, and what the formats' readers
// share: the reads through one block of read-ahead, the checks of node
// addresses and record numbers, and the messages that name the file.
#include "table/index.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>

#include "table/beside.h"
#include "table/dialect.h"
#include "table/index_internal.h"
#include "table/order.h"
#include "table/table.h"

namespace table {

std::array<IndexFileRecord, MaxIndexFiles> IndexFiles;
std::size_t IndexFileCount = 0;
std::array<IndexTag, MaxIndexTags> Tags;
std::array<TagLayout, MaxIndexTags> TagLayouts;
std::size_t TagCount = 0;

namespace {

inline constexpr std::array<IndexFormatRow, 5> Formats = {{
    {IndexFormat::Ndx, "NDX", ReadNdxHeader, ReadNdxNode},
    {IndexFormat::Ntx, "NTX", ReadNtxHeader, ReadNtxNode},
    {IndexFormat::Mdx, "MDX", ReadMdxHeader, ReadMdxNode},
    {IndexFormat::Cdx, "CDX", ReadCdxHeader, ReadCdxNode},
    {IndexFormat::Idx, "IDX", ReadIdxHeader, ReadCdxNode},
}};

// The formats tried, in this order, for a named file whose extension is
// none of theirs: the ones with the strongest marks first.
inline constexpr std::array<IndexFormat, 4> SniffOrder = {IndexFormat::Ntx, IndexFormat::Cdx,
                                                          IndexFormat::Mdx, IndexFormat::Ndx};

// The production index's extensions by dialect: FoxPro writes dBASE III
// tables too (0x03 without a memo), with a .CDX.
struct ProductionRow {
    DialectKind Kind;
    std::array<IndexFormat, 2> Formats;
    std::size_t Count;
};

inline constexpr std::array<ProductionRow, 5> Productions = {{
    {DialectKind::Dbase3, {IndexFormat::Cdx, IndexFormat::Mdx}, 2},
    {DialectKind::Dbase4, {IndexFormat::Mdx, IndexFormat::Mdx}, 1},
    {DialectKind::Dbase7, {IndexFormat::Mdx, IndexFormat::Mdx}, 1},
    {DialectKind::FoxPro2, {IndexFormat::Cdx, IndexFormat::Cdx}, 1},
    {DialectKind::VisualFoxPro, {IndexFormat::Cdx, IndexFormat::Cdx}, 1},
}};

// Byte 28's bit for "has a production index", in every dialect read.
inline constexpr std::uint8_t ProductionFlag = 0x01;
inline constexpr std::size_t FlagsByte = 28;

// The formats found in a directory by their extension.
inline constexpr std::array<IndexFormat, 4> ScannedFormats = {IndexFormat::Ndx, IndexFormat::Ntx,
                                                              IndexFormat::Idx, IndexFormat::Cdx};

// Directory entries looked at, the smallest names kept when there are more.
inline constexpr std::size_t MaxCandidates = 64;
inline constexpr std::size_t MaxNotes = 8;

// A Visual FoxPro table in a database keeps long field names in the
// database; its index expressions use them, the table's first 10
// characters of them.
inline constexpr std::size_t ShortNameLength = 10;

using LeafName = runtime::BoundedString<255>;
std::array<LeafName, MaxCandidates> Candidates;
std::size_t CandidateCount = 0;
// Candidate i has the name of another table of the directory.
std::array<bool, MaxCandidates> OtherTables{};

std::array<IndexMessage, MaxNotes> Notes;
std::size_t NoteCount = 0;

// --- Read-ahead: two blocks, each following a run of nodes read one
// after another (the leaves, as most writers lay them out; the interior
// nodes above them), taking more at each read of its run; a node read
// elsewhere takes the block used less lately.

inline constexpr std::size_t AheadBytes = std::size_t{64} << 10;

struct AheadRecord {
    std::size_t File = MaxIndexFiles; // none
    std::int64_t At = 0;
    std::size_t Length = 0;
    std::size_t Want = IndexUnit;
    std::uint64_t Used = 0;

    bool Holds(std::size_t file, std::int64_t at, std::size_t n) const {
        return File == file && at >= At &&
               at + static_cast<std::int64_t>(n) <= At + static_cast<std::int64_t>(Length);
    }
    bool EndsAt(std::size_t file, std::int64_t at) const {
        return File == file && at == At + static_cast<std::int64_t>(Length);
    }
};

alignas(64) std::array<std::array<std::uint8_t, AheadBytes>, 2> AheadBlocks;
std::array<AheadRecord, 2> Ahead;
std::uint64_t AheadClock = 0;

void ForgetReads() {
    Ahead = {};
}

// Keeps a note once: a file tried twice (as the production index and by
// name) is told once.
void Note(const IndexMessage& message) {
    auto* end = Notes.begin() + NoteCount;
    if (NoteCount < MaxNotes && std::none_of(Notes.begin(), end, [&](const IndexMessage& m) {
            return m == message.View();
        }))
        Notes[NoteCount++] = message;
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Upper(x) == Upper(y); });
}

// The extension of a leaf (after its last "."), empty without one.
std::string_view ExtensionOf(std::string_view leaf) {
    const std::size_t dot = leaf.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : leaf.substr(dot + 1);
}

bool FormatOfExtension(std::string_view extension, IndexFormat& format) {
    for (const IndexFormatRow& row : Formats)
        if (SameLetters(row.Extension, extension)) {
            format = row.Format;
            return true;
        }
    return false;
}

// The table's directory: its path up to the last "/" ("/" for a file at
// the root), empty for the current one.
std::string_view TableDirectory() {
    const std::string_view path = TableFile.Name.View();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    return path.substr(0, slash == 0 ? 1 : slash);
}

std::string_view LeafOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The stem of a leaf: its name up to its last ".".
std::string_view StemOf(std::string_view leaf) {
    const std::size_t dot = leaf.rfind('.');
    return dot == std::string_view::npos ? leaf : leaf.substr(0, dot);
}

// --- Whether a key expression names only this table's fields.

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsFieldName(std::string_view name) {
    for (std::int16_t i = 1; i <= FieldCount; ++i) {
        const std::string_view field = FieldName(Descriptors[static_cast<std::size_t>(i)]);
        if (SameLetters(field, name))
            return true;
        if (field.size() == ShortNameLength && name.size() > ShortNameLength &&
            SameLetters(field, name.substr(0, ShortNameLength)))
            return true;
    }
    return false;
}

// An expression's names are fields, functions (a name before "("),
// aliases (before "->") and the dotted operators and constants (.AND.,
// .T.); strings and numbers name nothing. True when every other name is a
// field of the table and there is at least one.
bool NamesOnlyFields(std::string_view e) {
    bool any = false;
    std::size_t i = 0;
    while (i < e.size()) {
        const char c = e[i];
        if (c == '"' || c == '\'' || c == '[') {
            const char close = c == '[' ? ']' : c;
            const std::size_t end = e.find(close, i + 1);
            i = end == std::string_view::npos ? e.size() : end + 1;
            continue;
        }
        if (IsDigit(c)) {
            while (i < e.size() && (IsDigit(e[i]) || IsLetter(e[i]) || e[i] == '.'))
                ++i;
            continue;
        }
        if (!IsLetter(c)) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < e.size() && (IsLetter(e[i]) || IsDigit(e[i])))
            ++i;
        const std::string_view name = e.substr(start, i - start);
        std::size_t next = i;
        while (next < e.size() && e[next] == ' ')
            ++next;
        const bool dotted = start > 0 && e[start - 1] == '.' && i < e.size() && e[i] == '.';
        const bool function = next < e.size() && e[next] == '(';
        const bool alias = e.substr(next, 2) == "->";
        if (dotted || function || alias)
            continue;
        if (!IsFieldName(name))
            return false;
        any = true;
    }
    return any;
}

// --- The files

void CloseFileSlot(IndexFileRecord& record) {
    if (record.File.Handle >= 0)
        runtime::CloseFile(record.File);
    (void)runtime::IOResult();
    record = IndexFileRecord{};
}

bool AlreadyOpen(const runtime::File& file) {
    for (std::size_t i = 0; i < IndexFileCount; ++i)
        if (runtime::SameFile(IndexFiles[i].File, file))
            return true;
    return false;
}

// How a file came to be looked at: what is checked, and what is told.
enum class Found : std::uint8_t {
    Production, // by the table's name: taken, a damaged header noted
    Scanned,    // in the directory: taken when its keys name the table's fields
    Named,      // by the caller: taken, a damaged header noted
};

// Reads the header of the file just opened as Format and keeps it with its
// tags, or closes it. Returns whether it was kept.
bool KeepFile(runtime::File& file, IndexFormat format, Found how) {
    const std::string_view leaf = LeafOf(file.Name.View());
    IndexMessage message;
    if (IndexFileCount == MaxIndexFiles) {
        if (how != Found::Scanned) {
            message.Assign(leaf);
            message.Append(": left out, more index files than this program keeps open");
            Note(message);
        }
        runtime::CloseFile(file);
        (void)runtime::IOResult();
        return false;
    }
    const auto slot = static_cast<std::uint8_t>(IndexFileCount);
    IndexFileRecord& record = IndexFiles[slot];
    record = IndexFileRecord{};
    record.File = file;
    record.Format = format;
    record.Leaf.Assign(leaf);
    record.Stem.Assign(StemOf(leaf));
    record.Size = runtime::FileSize(record.File);
    (void)runtime::IOResult();
    file = runtime::File{};
    ForgetReads();
    const std::size_t firstTag = TagCount;
    bool kept = record.Size >= 0 && FormatRow(format).ReadHeader(slot, message);
    if (record.Size < 0)
        IndexFail(message, slot, "its size cannot be told");
    if (kept && how == Found::Scanned)
        for (std::size_t t = firstTag; t < TagCount && kept; ++t)
            kept = NamesOnlyFields(Tags[t].Expression.View());
    if (!kept) {
        if (how != Found::Scanned)
            Note(message);
        TagCount = firstTag;
        CloseFileSlot(record);
        ForgetReads();
        return false;
    }
    ++IndexFileCount;
    return true;
}

void NoteOpenFailure(std::string_view leaf) {
    runtime::SystemErrorString reason;
    runtime::FailureReason(reason);
    IndexMessage message{leaf};
    message.Append(": ");
    message.Append(reason.View());
    Note(message);
}

void FindProduction() {
    const ProductionRow* row = &Productions[0];
    for (const ProductionRow& p : Productions)
        if (p.Kind == Dialect.Kind)
            row = &p;
    for (std::size_t i = 0; i < row->Count; ++i) {
        const std::string_view extension = FormatRow(row->Formats[i]).Extension;
        runtime::File file;
        const int error = OpenBesideTable(extension, FirstCase::Table, file);
        if (file.Handle >= 0) {
            KeepFile(file, row->Formats[i], Found::Production);
            return;
        }
        if (error != 0) {
            runtime::SystemErrorString reason;
            runtime::SystemErrorText(error, reason);
            IndexMessage message{BesideTableName(extension, FirstCase::Table).View()};
            message.Append(": ");
            message.Append(reason.View());
            Note(message);
            return;
        }
    }
    if ((TableHeader.Bytes[FlagsByte] & ProductionFlag) != 0) {
        IndexMessage message;
        for (std::size_t i = 0; i < row->Count; ++i) {
            if (i > 0)
                message.Append(" or ");
            message.Append(
                BesideTableName(FormatRow(row->Formats[i]).Extension, FirstCase::Table).View());
        }
        message.Append(": not found, though the table's header says it has a production index");
        Note(message);
    }
}

void CollectCandidate(std::string_view name) {
    IndexFormat format{};
    if (name.size() > LeafName::Capacity() || !FormatOfExtension(ExtensionOf(name), format) ||
        std::find(ScannedFormats.begin(), ScannedFormats.end(), format) == ScannedFormats.end())
        return;
    auto* end = Candidates.begin() + CandidateCount;
    auto* at = std::lower_bound(Candidates.begin(), end, name,
                                [](const LeafName& a, std::string_view b) { return a.View() < b; });
    if (at == Candidates.end())
        return;
    if (CandidateCount < MaxCandidates)
        ++CandidateCount;
    std::copy_backward(at, Candidates.begin() + CandidateCount - 1,
                       Candidates.begin() + CandidateCount);
    at->Assign(name);
}

// Marks the candidates named as another table of the directory is (a
// .DBF of their stem, in any case, not the open table): that table's own.
void MarkOtherTables(std::string_view name) {
    if (!SameLetters(ExtensionOf(name), "DBF"))
        return;
    const std::string_view stem = StemOf(name);
    if (SameLetters(stem, StemOf(LeafOf(TableFile.Name.View()))))
        return;
    for (std::size_t i = 0; i < CandidateCount; ++i)
        if (SameLetters(StemOf(Candidates[i].View()), stem))
            OtherTables[i] = true;
}

void FindInDirectory() {
    CandidateCount = 0;
    const std::string_view dir = TableDirectory();
    if (runtime::ListDirectory(dir, CollectCandidate) != 0 || CandidateCount == 0)
        return;
    OtherTables.fill(false);
    if (runtime::ListDirectory(dir, MarkOtherTables) != 0)
        return;
    for (std::size_t i = 0; i < CandidateCount; ++i) {
        if (OtherTables[i])
            continue;
        runtime::BoundedString<runtime::MaxPath> path{dir};
        if (!dir.empty() && dir.back() != '/')
            path.Append('/');
        path.Append(Candidates[i].View());
        runtime::File file;
        runtime::OpenNamedFile(file, path.View());
        if (runtime::IOResult() != 0 || file.Handle < 0)
            continue;
        if (AlreadyOpen(file)) {
            runtime::CloseFile(file);
            (void)runtime::IOResult();
            continue;
        }
        IndexFormat format{};
        FormatOfExtension(ExtensionOf(Candidates[i].View()), format);
        KeepFile(file, format, Found::Scanned);
    }
}

void FindNamed(std::string_view name) {
    runtime::File file;
    runtime::OpenFile(file, name, "");
    if (runtime::IOResult() != 0 || file.Handle < 0) {
        NoteOpenFailure(LeafOf(name));
        return;
    }
    if (AlreadyOpen(file)) {
        runtime::CloseFile(file);
        (void)runtime::IOResult();
        return;
    }
    IndexFormat format{};
    if (FormatOfExtension(ExtensionOf(LeafOf(file.Name.View())), format)) {
        KeepFile(file, format, Found::Named);
        return;
    }
    // No extension of ours: the first format whose header reads.
    const std::size_t notes = NoteCount;
    for (const IndexFormat f : SniffOrder) {
        runtime::File again;
        runtime::OpenNamedFile(again, file.Name.View());
        if (runtime::IOResult() != 0 || again.Handle < 0)
            break;
        NoteCount = notes;
        if (KeepFile(again, f, Found::Named)) {
            runtime::CloseFile(file);
            (void)runtime::IOResult();
            return;
        }
    }
    NoteCount = notes;
    IndexMessage message{LeafOf(file.Name.View())};
    message.Append(": not an index file of a kind this program reads");
    Note(message);
    runtime::CloseFile(file);
    (void)runtime::IOResult();
}

} // namespace

// --- Shared by the formats

const IndexFormatRow& FormatRow(IndexFormat format) {
    for (const IndexFormatRow& row : Formats)
        if (row.Format == format)
            return row;
    return Formats[0];
}

bool IndexFail(IndexMessage& message, std::uint8_t file, const char* format, ...) {
    std::array<char, IndexMessage::Capacity() + 1> text{};
    va_list args;
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    message.Assign(IndexFiles[file].Leaf.View());
    message.Append(": ");
    message.Append(std::string_view{text.data()});
    return false;
}

bool ReadIndexBytes(std::uint8_t file, std::int64_t at, std::span<std::uint8_t> out,
                    IndexMessage& message) {
    IndexFileRecord& record = IndexFiles[file];
    const auto n = static_cast<std::int64_t>(out.size());
    if (at < 0 || at > record.Size - n)
        return IndexFail(message, file, "bytes 0x%llx to 0x%llx are past the end of the file",
                         static_cast<unsigned long long>(at),
                         static_cast<unsigned long long>(at + n));
    for (std::size_t b = 0; b < Ahead.size(); ++b)
        if (Ahead[b].Holds(file, at, out.size())) {
            Ahead[b].Used = ++AheadClock;
            std::copy_n(AheadBlocks[b].data() + (at - Ahead[b].At), out.size(), out.data());
            return true;
        }
    if (out.size() > AheadBytes) {
        const std::size_t got = runtime::ReadAt(record.File, at, out.data(), out.size());
        if (runtime::IOResult() != 0 || got != out.size())
            return IndexFail(message, file, "bytes at 0x%llx cannot be read",
                             static_cast<unsigned long long>(at));
        return true;
    }
    // A read that goes on from a block's run goes on in that block, taking
    // twice as much as its last; any other starts a run in the other one.
    std::size_t b = Ahead[0].Used <= Ahead[1].Used ? 0 : 1;
    std::size_t want = IndexUnit;
    for (std::size_t k = 0; k < Ahead.size(); ++k)
        if (Ahead[k].EndsAt(file, at)) {
            b = k;
            want = std::min(2 * Ahead[k].Want, AheadBytes);
        }
    AheadRecord& block = Ahead[b];
    const auto length = static_cast<std::size_t>(
        std::min<std::int64_t>(std::max(want, out.size()), record.Size - at));
    block.File = MaxIndexFiles;
    const std::size_t got = runtime::ReadAt(record.File, at, AheadBlocks[b].data(), length);
    const std::uint16_t code = runtime::IOResult();
    if (code != 0 || got < out.size()) {
        runtime::SystemErrorString reason;
        if (code != 0)
            runtime::FailureReason(reason);
        else
            reason.Assign("the file is shorter than it was");
        return IndexFail(message, file, "bytes at 0x%llx cannot be read (%.*s)",
                         static_cast<unsigned long long>(at), static_cast<int>(reason.Size()),
                         reason.Chars.data());
    }
    block = {file, at, got, want, ++AheadClock};
    std::copy_n(AheadBlocks[b].data(), out.size(), out.data());
    return true;
}

bool CheckNodeAddress(std::uint8_t file, std::int64_t offset, std::uint32_t unit,
                      std::uint32_t size, IndexMessage& message) {
    const auto at = static_cast<unsigned long long>(offset);
    if (offset < static_cast<std::int64_t>(IndexUnit))
        return IndexFail(message, file, "page 0x%llx lies in the file's header", at);
    if (offset % unit != 0)
        return IndexFail(message, file, "page 0x%llx is not on a page boundary", at);
    if (offset > IndexFiles[file].Size - static_cast<std::int64_t>(size))
        return IndexFail(message, file, "page 0x%llx is past the end of the file", at);
    return true;
}

bool CheckRecordNumber(std::uint8_t file, std::int64_t offset, std::int64_t record,
                       IndexMessage& message) {
    // Against the header's count: a file cut short still has its index,
    // whose records past the cut the walk leaves out.
    const std::int32_t counted = std::max(TableHeader.RecordCount, TableHeader.CountedRecords);
    if (record < 1 || record > counted)
        return IndexFail(message, file,
                         "page 0x%llx lists record %lld, not one of the table's 1 to %d",
                         static_cast<unsigned long long>(offset), static_cast<long long>(record),
                         static_cast<int>(counted));
    return true;
}

std::string_view UpToNul(std::span<const std::uint8_t> text) {
    const std::uint8_t* end = std::find(text.data(), text.data() + text.size(), std::uint8_t{0});
    return {reinterpret_cast<const char*>(text.data()),
            static_cast<std::size_t>(end - text.data())};
}

std::string_view TrimmedRight(std::string_view s) {
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

bool AddIndexTag(const IndexTag& tag, const TagLayout& layout) {
    if (TagCount == MaxIndexTags)
        return false;
    Tags[TagCount] = tag;
    TagLayouts[TagCount] = layout;
    ++TagCount;
    return true;
}

// --- The interface

std::size_t FindIndexes(std::string_view namedFile) {
    CloseIndexes();
    NoteCount = 0;
    if (TableFile.Handle < 0)
        return 0;
    FindProduction();
    FindInDirectory();
    if (!namedFile.empty())
        FindNamed(namedFile);
    return TagCount;
}

std::size_t IndexTagCount() {
    return TagCount;
}

const IndexTag& IndexTagAt(std::size_t i) {
    return Tags[std::min(i, MaxIndexTags - 1)];
}

std::size_t IndexNoteCount() {
    return NoteCount;
}

std::string_view IndexNote(std::size_t i) {
    return i < NoteCount ? Notes[i].View() : std::string_view{};
}

void CloseIndexes() {
    ReleaseIndexOrders();
    for (std::size_t i = 0; i < IndexFileCount; ++i)
        CloseFileSlot(IndexFiles[i]);
    IndexFileCount = 0;
    TagCount = 0;
    ForgetReads();
}

} // namespace table
