// The regular expressions of conditions, through PCRE2: a fixed pool of
// compiled expressions (each compiled once, with the JIT where it can), one
// match context with its limits and one match data for every match, so that
// no pattern and no value can take the program's time or memory away.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <string_view>

#include "table/condition_internal.h"

namespace table {

namespace {

// A match that would take more than this many steps of backtracking (a
// millisecond or so with the JIT) counts as none; the depth and heap limits
// bound the interpreter the same way where the JIT is missing.
constexpr std::uint32_t MatchLimit = 1'000'000;
constexpr std::uint32_t DepthLimit = 10'000;
constexpr std::uint32_t HeapLimitKiB = 8 * 1024;

constexpr std::uint32_t CompileOptions =
    PCRE2_CASELESS | PCRE2_UTF | PCRE2_UCP | PCRE2_MULTILINE | PCRE2_NEVER_BACKSLASH_C;

std::array<pcre2_code*, RegexSlots> Codes{};
std::array<bool, RegexSlots> Joinable{};
pcre2_match_context* Limits = nullptr;
pcre2_match_data* MatchData = nullptr;

bool Ready() {
    if (Limits == nullptr) {
        Limits = pcre2_match_context_create(nullptr);
        if (Limits == nullptr)
            return false;
        pcre2_set_match_limit(Limits, MatchLimit);
        pcre2_set_depth_limit(Limits, DepthLimit);
        pcre2_set_heap_limit(Limits, HeapLimitKiB);
    }
    if (MatchData == nullptr)
        MatchData = pcre2_match_data_create(1, nullptr);
    return MatchData != nullptr;
}

void Reason(int code, RegexFault& fault) {
    std::array<PCRE2_UCHAR, 120> text{};
    const int n = pcre2_get_error_message(code, text.data(), text.size());
    fault.Reason.Assign(n > 0 ? std::string_view(reinterpret_cast<const char*>(text.data()),
                                                 static_cast<std::size_t>(n))
                              : std::string_view("unknown error"));
}

// Whether the pattern is free of what looks past a line end without
// matching it: anchors to the text's ends, lookaround, options and verbs.
bool JoinablePattern(std::string_view pattern) {
    constexpr std::string_view Anchors = "AzZGK";
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
        const char next = pattern[i + 1];
        if (pattern[i] == '\\') {
            if (Anchors.find(next) != std::string_view::npos)
                return false;
            ++i;
        } else if (pattern[i] == '(' && next == '*') {
            return false;
        } else if (pattern[i] == '(' && next == '?' &&
                   (i + 2 >= pattern.size() || pattern[i + 2] != ':')) {
            return false;
        }
    }
    return true;
}

} // namespace

bool CompileRegex(std::string_view pattern, std::uint8_t& slot, RegexFault& fault) {
    fault = RegexFault{};
    std::size_t free = 0;
    while (free < Codes.size() && Codes[free] != nullptr)
        ++free;
    if (free == Codes.size() || !Ready()) {
        fault.Reason.Assign("too many regular expressions");
        return false;
    }
    int code = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()),
                                         pattern.size(), CompileOptions, &code, &offset, nullptr);
    if (compiled == nullptr) {
        Reason(code, fault);
        fault.Offset = offset;
        return false;
    }
    // Without the JIT (a machine it does not know) the interpreter matches,
    // within the same limits.
    (void)pcre2_jit_compile(compiled, PCRE2_JIT_COMPLETE);
    Codes[free] = compiled;
    Joinable[free] = JoinablePattern(pattern);
    slot = static_cast<std::uint8_t>(free);
    return true;
}

void FreeRegex(std::uint8_t slot) {
    if (slot < Codes.size() && Codes[slot] != nullptr) {
        pcre2_code_free(Codes[slot]);
        Codes[slot] = nullptr;
    }
}

bool JoinableRegex(std::uint8_t slot) {
    return slot < Codes.size() && Codes[slot] != nullptr && Joinable[slot];
}

namespace {

// The two ASCII letters whose case partners in Unicode are not ASCII too
// (the Kelvin sign, the long s).
constexpr std::string_view WideCaseLetters = "ks";

// Only Unit (a UTF-8 code unit of a caseless expression) in Set: its
// other case too, and every byte above 0x7F where one of them may stand
// for a character beyond ASCII.
void OnlyUnit(std::uint32_t unit, std::array<bool, 256>& set) {
    set.fill(false);
    const auto add = [&set](std::uint32_t u) { set[u & 0xFF] = true; };
    add(unit);
    const std::uint32_t lower = unit | 0x20;
    const bool letter = lower >= 'a' && lower <= 'z';
    if (letter)
        add(unit ^ 0x20);
    if (unit > 0x7F ||
        (letter && WideCaseLetters.find(static_cast<char>(lower)) != std::string_view::npos))
        for (std::uint32_t b = 0x80; b < 0x100; ++b)
            add(b);
}

} // namespace

void CluesOf(std::uint8_t slot, RegexClues& clues) {
    clues.Starts.fill(true);
    clues.Needs.fill(true);
    // Options, lookaround and verbs may change what the compiled
    // expression's facts mean: no clue then.
    if (!JoinableRegex(slot))
        return;
    const pcre2_code* code = Codes[slot];
    std::uint32_t type = 0;
    std::uint32_t unit = 0;
    if (pcre2_pattern_info(code, PCRE2_INFO_FIRSTCODETYPE, &type) == 0 && type == 1 &&
        pcre2_pattern_info(code, PCRE2_INFO_FIRSTCODEUNIT, &unit) == 0) {
        OnlyUnit(unit, clues.Starts);
    } else {
        const std::uint8_t* bitmap = nullptr;
        if (pcre2_pattern_info(code, PCRE2_INFO_FIRSTBITMAP, &bitmap) == 0 && bitmap != nullptr)
            for (std::size_t b = 0; b < clues.Starts.size(); ++b)
                clues.Starts[b] = ((bitmap[b / 8] >> (b % 8)) & 1) != 0;
    }
    if (pcre2_pattern_info(code, PCRE2_INFO_LASTCODETYPE, &type) == 0 && type == 1 &&
        pcre2_pattern_info(code, PCRE2_INFO_LASTCODEUNIT, &unit) == 0)
        OnlyUnit(unit, clues.Needs);
}

bool RegexMatch(std::uint8_t slot, std::string_view subject, bool notAtStart, bool notAtEnd,
                std::size_t& start, std::size_t& end) {
    if (slot >= Codes.size() || Codes[slot] == nullptr || !Ready())
        return false;
    // The subjects are made well-formed (TextToUtf8): no check a match.
    const std::uint32_t options =
        PCRE2_NO_UTF_CHECK | (notAtStart ? PCRE2_NOTBOL : 0u) | (notAtEnd ? PCRE2_NOTEOL : 0u);
    const int rc = pcre2_match(Codes[slot], reinterpret_cast<PCRE2_SPTR>(subject.data()),
                               subject.size(), 0, options, MatchData, Limits);
    if (rc < 0)
        return false;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(MatchData);
    start = ovector[0];
    end = ovector[1];
    return true;
}

} // namespace table
