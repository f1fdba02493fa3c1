// The guess where nothing declares the code page and the text is not
// UTF-8: uchardet asked about a sample of the text fields, its answer taken
// only for the scripts it tells reliably. The only file that knows uchardet.
#include <uchardet.h>

#include <array>
#include <span>
#include <string_view>

#include "table/codepage_internal.h"

namespace table {

namespace {

// uchardet's name and the page Tabulon reads the table in: the Windows or
// DOS page a .dbf would be written in where one holds the guessed one.
struct GuessRow {
    std::string_view Detected;
    std::string_view Page;
    // A page of two-byte characters, whose detector checks every sequence;
    // a one-byte page's is told by letter frequencies alone, which need
    // more text (a few box-drawing bytes of code page 437 read as Greek).
    bool MultiByte;
};

// Cyrillic, Greek, Hebrew, Arabic, Thai, Chinese, Japanese and Korean. The
// Latin pages are not here: text in them differs in a few letters, which
// uchardet cannot tell apart from code page 437's.
constexpr std::array<GuessRow, 20> Guesses{{
    {"WINDOWS-1251", "CP1251", false},
    {"IBM866", "CP866", false},
    {"IBM855", "CP855", false},
    {"KOI8-R", "KOI8-R", false},
    {"ISO-8859-5", "ISO-8859-5", false},
    {"MAC-CYRILLIC", "MAC-CYRILLIC", false},
    {"WINDOWS-1253", "CP1253", false},
    {"ISO-8859-7", "ISO-8859-7", false},
    {"WINDOWS-1255", "CP1255", false},
    {"ISO-8859-8", "ISO-8859-8", false},
    {"WINDOWS-1256", "CP1256", false},
    {"ISO-8859-6", "ISO-8859-6", false},
    {"TIS-620", "CP874", false},
    {"ISO-8859-11", "CP874", false},
    {"BIG5", "CP950", true},
    {"GB18030", "CP936", true},
    {"SHIFT_JIS", "CP932", true},
    {"EUC-JP", "EUC-JP", true},
    {"EUC-KR", "CP949", true},
    {"UHC", "CP949", true},
}};

// The fewest bytes above 0x7F a guess is taken on: six two-byte
// characters, or some dozen words of a one-byte page.
constexpr std::size_t MinMultiByteHigh = 12;
constexpr std::size_t MinSingleByteHigh = 64;
// What uchardet is given at a time: once it has decided, it reads no more.
constexpr std::size_t FeedSize = 4096;

// The detector, made at the first guess and kept: making one costs more
// than a small table's whole guess.
uchardet_t Detector = nullptr;

const GuessRow* RowOf(std::string_view detected) {
    for (const GuessRow& row : Guesses)
        if (EqualsIgnoringCase(row.Detected, detected))
            return &row;
    return nullptr;
}

} // namespace

bool GuessCodePage(std::span<const std::uint8_t> sample, CodePageName& name) {
    std::size_t high = 0;
    for (std::uint8_t b : sample)
        high += b >= 0x80 ? 1 : 0;
    if (high < MinMultiByteHigh)
        return false;
    if (Detector == nullptr)
        Detector = uchardet_new();
    if (Detector == nullptr)
        return false;
    uchardet_reset(Detector);
    for (std::size_t at = 0; at < sample.size(); at += FeedSize) {
        const std::size_t n = std::min(FeedSize, sample.size() - at);
        if (uchardet_handle_data(Detector, reinterpret_cast<const char*>(sample.data() + at), n) !=
            0)
            return false;
    }
    uchardet_data_end(Detector);
    // Empty when no prober was confident enough.
    const char* detected = uchardet_get_charset(Detector);
    const GuessRow* row = detected != nullptr ? RowOf(detected) : nullptr;
    if (row == nullptr || (!row->MultiByte && high < MinSingleByteHigh))
        return false;
    return EncodingName(row->Page, name);
}

} // namespace table
