#pragma once
// The table's code page: where it is declared (--encoding, a .cpg file
// beside the table, the language-driver byte of the header or dBASE 7's
// language driver name, or a look at the data), the decoding of the
// table's bytes into Unicode characters for the screen through glibc's
// iconv, their conversion into UTF-8 for output files, where a character
// starts, and the fold table of the page's letters. Code page 437,
// the default, decodes through the screen kit's own table, so an undeclared
// table shows byte for byte as before.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/runtime.h"

namespace table {

enum class CodePageKind : std::uint8_t {
    Cp437,      // the default: the screen kit's glyph table
    SingleByte, // one byte, one character: a 256-entry table built once
    Utf8,       // decoded field by field
    DoubleByte, // CP932, CP936, CP949, CP950: decoded field by field
};

// Where the code page in use came from, in the order they are asked.
enum class CodePageSource : std::uint8_t {
    Default,        // nothing declared and the data is not UTF-8
    Option,         // --encoding
    CpgFile,        // the .cpg file beside the table
    LanguageDriver, // byte 29 of the header
    DriverName,     // dBASE 7's language driver name (header bytes 32 to 63)
    Data,           // the look at the records found well-formed UTF-8
    Guess,          // the look's sample named a page (uchardet)
};

inline constexpr std::size_t CodePageNameSize = 32;
using CodePageName = runtime::BoundedString<CodePageNameSize>;

// A character's UTF-8 bytes, 1 to 4 of them.
struct Utf8Char {
    std::array<char, 4> Bytes{};
    std::uint8_t Length = 0;
};

struct CodePageRecord {
    CodePageKind Kind = CodePageKind::Cp437;
    CodePageSource Source = CodePageSource::Default;
    // The name as iconv takes it and as the structure list shows it.
    CodePageName Name{"CP437"};
    // The header's byte 29, for the structure list's label.
    std::uint8_t LanguageDriver = 0;
    // The code page the language driver (byte 29 or dBASE 7's name) of a
    // table after dBASE III declares when iconv has no converter for it and
    // Tabulon no table of its own (10006 where glibc lacks it): CP437 is
    // shown in its place, and the label says so. 0 otherwise.
    std::uint16_t Unavailable = 0;
    // Cp437 and SingleByte: the character of every byte, U+FFFD where the
    // page has none; bytes below 0x20 and 0x7F hold their CP437 glyphs.
    // (Utf8 and DoubleByte fill it too, for the bytes that are a character
    // alone; DecodeText does not use it for them.)
    std::array<char32_t, 256> Chars{};
    // DoubleByte: the bytes that begin a two-byte character.
    std::array<bool, 256> LeadBytes{};
    // Cp437 and SingleByte: every byte's character as UTF-8 for output
    // files: bytes below 0x20 and 0x7F as themselves, U+FFFD where the page
    // has none. (Utf8 and DoubleByte fill it too; TextToUtf8 does not use
    // it for them.)
    std::array<Utf8Char, 256> Utf8Chars{};
    // The fold of letters (FoldOfLetters), once it has been built for this
    // page.
    bool FoldBuilt = false;
    std::array<std::uint8_t, 256> Fold{};
};
// The code page in use; CP437 until ChooseCodePage or UseCodePage.
extern CodePageRecord CodePage;

// Every byte of the code page in use to the one byte that stands for its
// letter whatever its case, for the search: in Cp437 and SingleByte every
// letter the page holds in both cases, in Utf8 and DoubleByte the ASCII
// letters; every other byte to itself. Built once for each page, when it is
// first asked for (a table that is only looked at never pays for it).
const std::array<std::uint8_t, 256>& FoldOfLetters();

// The iconv name of a name given with --encoding, case-insensitive: a bare
// number N is code page N ("1252" -> "CP1252"), "65001", "utf8" and "UTF-8"
// are "UTF-8", any other name iconv accepts is kept (upper-cased). False
// when iconv has no such code page, for a name with blanks, control bytes,
// bytes above 0x7E or a "/" (iconv's "//TRANSLIT" suffixes), for one longer
// than CodePageNameSize, and for a page no table is written in: one whose
// bytes 0x00 to 0x7F are not each a character alone (UTF-16, UTF-32,
// UTF-7, the ISO-2022 pages). "auto" is not a name here.
bool EncodingName(std::string_view given, CodePageName& name);

// The code page a .cpg file's contents declare (its first line, blanks
// around it ignored, case-insensitive): "UTF-8", "1252", "ANSI 1251",
// "ISO 88591", "8859-5", "KOI8-R", ... (a UTF-8 byte-order mark before it
// is skipped). False when it declares nothing (empty, binary, unknown, or a
// page iconv lacks).
bool CpgCodePage(std::string_view contents, CodePageName& name);

// The code page of a language-driver ID (header byte 29). False for 0, for
// values not in the table and for pages iconv lacks.
bool LanguageDriverCodePage(std::uint8_t ldid, CodePageName& name);

// The code page of a dBASE 7 language driver name, compared without regard
// to ASCII case: Borland's "DB", the code page, a country and a digit
// ("DB866RU0" -> "CP866"), and DBWINUS0, DBWINWE0, DBWINES0 (1252),
// DB437GR0 (737), DBHEBREW (862), DB867CZ0 (Kamenicky, 895, by a table of
// Tabulon's own). False for a name not in the table.
bool DriverNameCodePage(std::string_view driver, CodePageName& name);

// The look at the data: Records holds whole records of the header's
// RecordLength laid out by FieldOffsets (a trailing partial record and the
// deletion flags are not looked at). The fields looked at are the stored
// ones (1 to StoredFieldCount) whose bytes are text: every field of a
// dBASE III table; in the later dialects those whose kind is text
// (FieldKindFacts::Text: none of the binary numbers, dates and times, Q,
// _NullFlags, memo pointers), and not a field of binary text (BinaryText). True when those fields
// hold at least one whole well-formed UTF-8 sequence above 0x7F and every byte above 0x7F is part
// of a well-formed sequence inside its field (no overlong forms, surrogates or values past
// U+10FFFF); a well-formed beginning cut by the end of a field or of Records counts neither for nor
// against it.
bool RecordsLookLikeUtf8(std::span<const std::uint8_t> records);

// Makes Name (an iconv name, as EncodingName gives it) the code page in use,
// from Source; builds its tables (Unavailable is 0). False, CodePage
// unchanged, when iconv cannot convert from it.
bool UseCodePage(std::string_view name, CodePageSource source);

// Chooses the code page once, after ComputeFieldOffsets: Given (from
// --encoding, already checked with EncodingName; empty or "auto" for the
// automatic order), else the .cpg beside TableFile.Name (a regular file,
// opened read-only without blocking, at most 64 bytes read), else byte 29
// of the header (in a dBASE 7 table whose byte 29 is 0, LanguageDriverName
// instead), else the look at the data (every record when they take at most
// 192 KiB, else the first, middle and last 64 KiB of records), else the
// guess from that look's sample of text (GuessCodePage), else CP437.
// A declared page that UseCodePage refuses falls to the next source; a .cpg
// that fills the 64 bytes without ending its first line declares nothing.
// In a dBASE III table a language driver whose page iconv lacks declares
// nothing; in the later dialects (Dialect) it makes the page CP437, with
// Unavailable set, and the data is not looked at. Never reports an error:
// what cannot be read declares nothing, and no I/O result is left pending.
// The table file's position is not relied on afterwards (ReadRecord seeks).
// Sets CodePage.LanguageDriver to the header's byte 29 whatever the source.
void ChooseCodePage(std::string_view given);

// Decodes Bytes in the code page in use into at most Out.size() characters
// and returns how many: one per decoded character; U+FFFD for each byte
// that does not decode and one for a sequence cut by the end of Bytes;
// bytes below 0x20 and 0x7F give their CP437 glyphs in every code page.
std::size_t DecodeText(std::string_view bytes, std::span<char32_t> out);

// Decodes UTF-8 (a file name) the same way: U+FFFD for each byte of an
// ill-formed sequence.
std::size_t DecodeUtf8(std::string_view bytes, std::span<char32_t> out);

// The length of the well-formed UTF-8 sequence that starts at Bytes[At]
// (1 to 4), or 0 when the bytes there are no whole well-formed sequence:
// the same judgement as DecodeUtf8's, for callers that cut UTF-8 text at a
// character.
std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t at);

// The length in bytes of the character that starts at Bytes[At] in the
// code page in use, the text read from its start: 1 in a one-byte page; in
// UTF-8 the length of the well-formed sequence there, else 1; in a
// double-byte page 2 for a lead byte with a byte after it in Bytes, else 1.
// 0 when At is at or past the end of Bytes. Inline: a memo's text asks it
// of every byte above 0x7F.
inline std::size_t CharacterBytes(std::span<const std::uint8_t> bytes, std::size_t at) {
    if (at >= bytes.size())
        return 0;
    switch (CodePage.Kind) {
    case CodePageKind::Cp437:
    case CodePageKind::SingleByte:
        return 1;
    case CodePageKind::Utf8: {
        const std::size_t n =
            Utf8SequenceLength({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, at);
        return n == 0 ? 1 : n;
    }
    case CodePageKind::DoubleByte:
        break;
    }
    return CodePage.LeadBytes[bytes[at]] && at + 1 < bytes.size() ? 2 : 1;
}

// Whether a character starts at Bytes[At] (At < Bytes.size()) when Bytes is
// read from its start by CharacterBytes' steps. Found from At backwards: in
// UTF-8 at most 3 bytes back, in a double-byte page the run of lead bytes
// before At, which pair off two by two.
bool StartsCharacter(std::span<const std::uint8_t> bytes, std::size_t at);

// Converts a field's bytes from the code page in use into UTF-8 for an
// output file, not for the screen: bytes below 0x20 and 0x7F stay the bytes
// they are; a byte that does not decode, and a sequence cut by the end of
// Bytes, become U+FFFD (EF BF BD). With Binary (a field of binary text,
// BinaryText) nothing is converted: bytes below 0x80 stay as they are and
// the others become their code page 437 glyphs, as the screen shows them.
// Writes whole characters only, at most Out.size() bytes, and returns how
// many it wrote: 4 bytes a byte of Bytes always suffice, and 3 do with
// Binary and in every page but the double-byte ones; a smaller Out ends the
// text at the last character that fits.
std::size_t TextToUtf8(std::string_view bytes, bool binary, std::span<char> out);

// The structure list's label of the code page in use: "CP1252 (LDID
// 0x57)", "CP866 (DB866RU0)" (the driver name as the file holds it), "UTF-8
// (.cpg)", "UTF-8 (data)", "CP866 (--encoding)"; for an unavailable page
// "CP10006 (LDID 0x98) unavailable, CP437 shown"; a guessed page "CP874
// (guessed)"; otherwise empty for CP437, declared or not,
// whose structure list stays as it always was; the name alone for another
// page made current with the source Default.
runtime::BoundedString<80> CodePageLabel();

} // namespace table
