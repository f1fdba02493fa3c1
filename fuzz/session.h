#pragma once
// One fuzzing session: arbitrary bytes taken as the session's choices (a
// .cpg, a memo file and an index file beside the table, an --encoding,
// --fit and the screen's size, a key script, the CSV export) and a table
// file, driven
// through the reader, the code page, the page, every movement command, find
// and go to, the record view with its memo text and its keys, and the
// structure list against the headless screen, and written out as CSV to a
// sink. Shared by the libFuzzer target, the seed corpus and the regression
// replay of the reliability tests. The layout of an input is described at
// the top of session.cpp.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzzsession {

// How one session ended.
enum class SessionEnd : std::uint8_t {
    Browsed,  // every command ran and the table was closed
    Reported, // the program reported an error and ended with exit code 1
};

// What a session reached, for the checks of the seed corpus.
struct SessionReport {
    // How the browsing ended (with FlagCsvOnly, the export).
    SessionEnd End = SessionEnd::Browsed;
    // The structure list's label of the code page in use at the end.
    std::string CodePageLabel;
    // The grid's size at the end.
    int Cols = 0;
    int Rows = 0;
    // The record view's screen as it stood when it last asked for a key
    // (before the key that left it, or the Esc after its keys ran out),
    // for each time it opened, one after another.
    std::string ViewText;
    // FlagCsv: how the export's run ended, the bytes it wrote, and the
    // first 4 KiB of them followed by its lines on what it could not carry.
    bool Exported = false;
    SessionEnd CsvEnd = SessionEnd::Browsed;
    std::size_t CsvBytes = 0;
    std::string CsvText;
    // The page's last row (its notes, the status row) each time the page
    // asked the key script for a key, one after another (its first 64 KiB).
    std::string PageText;
};

// Runs one session over an input of Size bytes at Data: the choices, then
// the table. Every global of the program is reset first. An end of the
// program other than the two above (another exit code, a fault caught by
// the run time) aborts the process, so that the fuzzer and the tests see it
// as a crash.
SessionReport RunInput(const std::uint8_t* data, std::size_t size);

// The same over a table file alone, with none of the choices: no .cpg, no
// memo file, the automatic code page, 80 x 25, no key script, no export.
SessionEnd RunTableBytes(const std::uint8_t* data, std::size_t size);

// --- Building inputs (the seed corpus)

// The first byte of an input.
inline constexpr std::uint8_t FlagCpg = 0x01;      // a .cpg is written beside the table
inline constexpr std::uint8_t FlagFit = 0x02;      // --fit, at the terminal's size of the input
inline constexpr std::uint8_t EndingShift = 2;     // bits 2-3: the ending key when no key ends
inline constexpr std::uint8_t FlagMemo = 0x10;     // the memo file is written beside the table
inline constexpr std::uint8_t FlagMemoCaps = 0x20; // its extension in capitals (.DBT, .FPT)
inline constexpr std::uint8_t FlagCsv = 0x40;      // the table is then exported as CSV
inline constexpr std::uint8_t FlagCsvOnly = 0x80;  // with FlagCsv: the export alone

// The export's settings, the input's byte 10, and its flag of the index file.
inline constexpr std::uint8_t CsvDeleted = 0x01;     // --deleted
inline constexpr std::uint8_t CsvDelimiterShift = 1; // bits 1-3: the delimiter, of CsvDelimiters
inline constexpr std::uint8_t CsvSinkFails = 0x10;   // the sink refuses the bytes (a full disk)
inline constexpr std::uint8_t CsvWhere = 0x20;  // --where: the Raw choice's name is its condition
inline constexpr std::uint8_t CsvFields = 0x40; // --fields: the .cpg's bytes are its names
// An index file is written beside the table: the header has three bytes
// more (its name, of IndexName, and its length) and its bytes follow the
// memo file's. Inputs made before there was an index file have it clear.
inline constexpr std::uint8_t FlagIndex = 0x80;

// The index file's name, the header's byte 11 modulo their count: the
// production index (the table's name), a file of the table's directory,
// or --index naming a file of no extension of an index.
enum class IndexName : std::uint8_t {
    Cdx,      // the table's name with .cdx
    Mdx,      // the table's name with .mdx
    Ndx,      // orders.ndx
    Ntx,      // orders.ntx
    Idx,      // orders.idx
    OtherCdx, // orders.cdx
    Named,    // orders.bak, given as --index
    Count,
};
inline constexpr std::string_view CsvDelimiters = ",;\t| A.'";

// The --encoding choices, the input's second byte modulo their count.
enum class Encoding : std::uint8_t {
    None, // no --encoding
    Auto, // "auto"
    Utf8,
    Cp1252,
    Cp866,
    Cp932,
    Cp437,
    Iso8859_5,
    Koi8R,
    Raw, // the input's own name
    Count,
};

// A step of the key script, its byte modulo StepCount (the top bit asks
// for a letter in lower case). The fourteen movement keys come first, in
// the order of the browse page's dispatch.
enum Step : std::uint8_t {
    StepHome,
    StepEnd,
    StepCtrlHome,
    StepCtrlEnd,
    StepPgUp,
    StepPgDn,
    StepCtrlPgUp,
    StepCtrlPgDn,
    StepUp,
    StepDown,
    StepRight,
    StepLeft,
    StepCtrlRight,
    StepCtrlLeft,
    StepStructure,  // "S", then a group of keys
    StepGoTo,       // "G", then a group
    StepFind,       // "/", then a group
    StepFindBack,   // "?", then a group
    StepFindAgain,  // "N"
    StepResize,     // cols, rows
    StepKey,        // a key word: high byte, low byte
    StepRecordView, // Enter, then a group of view keys
    StepWidths,     // "W": fitted or stored widths
    StepField,      // "C", then a group (Tab completes a field's name)
    StepHide,       // "-": the page's first field hidden
    StepShowAll,    // "+": every field shown again
    StepHelp,       // F1 (with the top bit "h"), then a group of the help screen's keys
    StepFilter,     // "&", then a group (the condition, Tab completing names)
    StepDeleted,    // "D": the deleted records hidden or shown
    StepOrders,     // "O", then a group of the list's keys (and the sort's prompt) queued whole
    StepCounts,     // "F", then a group of the counts' keys queued whole (Esc may stop the count)
    StepCount,
};
inline constexpr std::uint8_t LowerCase = 0x80;

// A key of the group that follows "S", "G", "/", "?", "C", "&" and F1: a length byte
// (modulo GroupLimit + 1) and that many of these, each its byte modulo
// KeyCount.
enum GroupKey : std::uint8_t {
    KeyTyped,     // length byte (modulo 16, plus 1), then code page 437 bytes typed
    KeyPaste,     // length byte (modulo 32, plus 1), then UTF-8 bytes pasted
    KeyEnter,     //
    KeyEsc,       //
    KeyBackspace, //
    KeyCtrlU,     //
    KeyDelete,    // the byte 0x7F
    KeyMove,      // a byte: one of the fourteen movement keys
    KeyResize,    // cols, rows
    KeyWord,      // high byte, low byte
    KeyTab,       // Tab
    KeyCount,
};
inline constexpr std::uint8_t GroupLimit = 16;

// A key of the record view's group after StepRecordView: a length byte
// (modulo ViewLimit + 1) and that many of these, each its byte modulo
// ViewKeyCount (the top bit asks for a letter in lower case). The view is
// given them one at a time, as it asks for a key.
enum ViewKey : std::uint8_t {
    ViewMove,      // a byte: one of the fourteen movement keys
    ViewFind,      // "/", then a group
    ViewFindBack,  // "?", then a group
    ViewGoTo,      // "G", then a group
    ViewFindAgain, // "N"
    ViewResize,    // cols, rows
    ViewLeave,     // a byte: Enter, Esc, Q or X (these two in either case)
    ViewWord,      // high byte, low byte
    ViewKeyCount,
};
inline constexpr std::uint8_t ViewLimit = 32;

// The input's own header, before its byte strings and the table; with
// FlagIndex, IndexHeaderSize bytes more.
inline constexpr std::size_t HeaderSize = 11;
inline constexpr std::size_t IndexHeaderSize = 3;

struct Choices {
    std::uint8_t Flags = 0;
    Encoding Code = Encoding::None;
    std::string Cpg;     // the .cpg's bytes (at most 96 are kept)
    std::string RawName; // the Raw choice's name (at most 40)
    std::string Script;  // the key script (at most 255)
    std::uint8_t Cols = 80;
    std::uint8_t Rows = 25;
    std::string Memo; // the memo file's bytes (at most 65,535), with FlagMemo
    // The memo file's bytes after its first 512 (all of a shorter one)
    // written this many times more, so that a memo may reach past one read.
    std::uint8_t MemoRepeat = 0;
    std::uint8_t Csv = 0; // the export's settings, with FlagCsv; FlagIndex
    IndexName Index = IndexName::Cdx;
    std::string IndexBytes; // the index file's bytes (at most 65,535), with FlagIndex
};

// The input of Choices and a table file.
inline std::string InputOf(const Choices& c, std::string_view table) {
    std::string s;
    s.push_back(static_cast<char>(c.Flags));
    s.push_back(static_cast<char>(c.Code));
    s.push_back(static_cast<char>(c.Cpg.size()));
    s.push_back(static_cast<char>(c.RawName.size()));
    s.push_back(static_cast<char>(c.Script.size()));
    s.push_back(static_cast<char>(c.Cols));
    s.push_back(static_cast<char>(c.Rows));
    s.push_back(static_cast<char>(c.Memo.size() & 0xFF));
    s.push_back(static_cast<char>(c.Memo.size() >> 8 & 0xFF));
    s.push_back(static_cast<char>(c.MemoRepeat));
    s.push_back(static_cast<char>(c.Csv));
    if ((c.Csv & FlagIndex) == 0)
        return s + c.Cpg + c.RawName + c.Script + c.Memo + std::string(table);
    s.push_back(static_cast<char>(c.Index));
    s.push_back(static_cast<char>(c.IndexBytes.size() & 0xFF));
    s.push_back(static_cast<char>(c.IndexBytes.size() >> 8 & 0xFF));
    return s + c.Cpg + c.RawName + c.Script + c.Memo + c.IndexBytes + std::string(table);
}

} // namespace fuzzsession
