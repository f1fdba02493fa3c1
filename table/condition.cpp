// A record tested against a condition: the terms walked from the root, the
// cheaper side of and/or first; plain text through the search's own
// matcher, then in memo text (its places found 16 bytes a step); contains
// and = on text folded in the table's code page; regular expressions on
// each field's shown text as UTF-8 and on memo text in overlapping
// windows; and the parts of a record's test the block test uses, with the
// sieve that passes over the fields a regular expression cannot match in.
#include "table/condition.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "table/codepage.h"
#include "table/condition_internal.h"
#include "table/memo.h"
#include "table/table.h"

namespace table {

namespace {

// Memo text is looked at in windows of this many bytes, each overlapping
// the one before by MemoOverlap, so that a match across two windows is
// found in the second unless it is longer than the overlap.
constexpr std::size_t MemoWindow = MemoChunkSize;
constexpr std::size_t MemoOverlap = 4096;
static_assert(MemoOverlap < MemoWindow);

// The UTF-8 of a field's shown text or of a memo window: at most 4 bytes a
// byte (TextToUtf8).
constexpr std::size_t Utf8Size = 4 * std::max<std::size_t>(MaxRecordLength, MemoWindow);
std::array<char, Utf8Size> Utf8;
ShownText Shown;

// Whether the table open has null bits at all: else no field is asked.
bool Nullable = false;

bool Null(std::span<const std::uint8_t> record, std::int16_t n) {
    return Nullable && IsNull(record, n);
}

// The text memo fields of the table open, in field order.
std::array<std::int16_t, MaxFields> TextMemos{};
std::size_t TextMemoCount = 0;

constexpr std::size_t NotFound = static_cast<std::size_t>(-1);

std::string_view View(std::span<const std::uint8_t> b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

std::span<const std::uint8_t> Bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The bytes that end memo text without being part of it for = and the
// order.
bool MemoBlank(std::uint8_t b) {
    return b == ' ' || b == 0 || b == '\r' || b == '\n';
}

// In a double-byte page, position i of Query is the second byte of a
// character: it is matched exactly, as the search does.
using ExactBytes = std::array<bool, SearchTextBytes>;

void MarkExact(const SearchQuery& query, ExactBytes& exact) {
    exact.fill(false);
    const std::span<const std::uint8_t> q(query.Bytes.data(), query.Length);
    for (std::size_t i = 0; i < q.size();) {
        const std::size_t n = CharacterBytes(q, i);
        for (std::size_t k = 1; k < n; ++k)
            exact[i + k] = true;
        i += n;
    }
}

// A text FindFolded looks for, made ready once: which of its bytes match
// exactly, and the bytes that can stand at its first and at its last place
// (at most FewBytes of each; more, and every place is tried).
inline constexpr std::size_t FewBytes = 4;

struct Needle {
    SearchQuery Text;
    ExactBytes Exact{};
    bool DoubleByte = false;
    std::array<std::uint8_t, FewBytes> First{};
    std::array<std::uint8_t, FewBytes> Last{};
    std::size_t FirstCount = 0;
    std::size_t LastCount = 0;
    // The same sets as keys for a vector compare: a byte ORed with its
    // Spread is its key; Spread 0x20 makes one key of two cases.
    std::array<std::uint8_t, FewBytes> FirstKeys{};
    std::array<std::uint8_t, FewBytes> FirstSpread{};
    std::size_t FirstKeyCount = 0;
    std::array<std::uint8_t, FewBytes> LastKeys{};
    std::array<std::uint8_t, FewBytes> LastSpread{};
    std::size_t LastKeyCount = 0;
};

// The needles of the last few texts looked for (a condition may hold
// several), forgotten at each parse (NoteFields), when the page may have
// changed.
inline constexpr std::size_t Needles = 4;
std::array<Needle, Needles> NeedleCache;
std::size_t NeedleCount = 0;
std::size_t NextNeedle = 0;

// The bytes that match position K of Needle into Set; how many, Set
// holding the first FewBytes of them.
std::size_t MatchingBytes(const Needle& needle, std::size_t k,
                          std::array<std::uint8_t, FewBytes>& set) {
    const std::array<std::uint8_t, 256>& fold = FoldOfLetters();
    const std::uint8_t q = needle.Text.Bytes[k];
    std::size_t count = 0;
    for (int b = 0; b < 256; ++b) {
        const auto u = static_cast<std::uint8_t>(b);
        if (needle.Exact[k] ? u != q : fold[u] != fold[q])
            continue;
        if (count < set.size())
            set[count] = u;
        ++count;
    }
    return count;
}

// The keys of a set of Count bytes (at most FewBytes): how many.
std::size_t KeysOf(const std::array<std::uint8_t, FewBytes>& set, std::size_t count,
                   std::array<std::uint8_t, FewBytes>& keys,
                   std::array<std::uint8_t, FewBytes>& spread) {
    std::array<bool, FewBytes> taken{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < count && count <= FewBytes; ++i) {
        if (taken[i])
            continue;
        spread[n] = 0;
        for (std::size_t j = i + 1; j < count; ++j) {
            if (!taken[j] && (set[i] ^ set[j]) == 0x20) {
                taken[j] = true;
                spread[n] = 0x20;
            }
        }
        keys[n] = static_cast<std::uint8_t>(set[i] | spread[n]);
        ++n;
    }
    return n;
}

const Needle& NeedleOf(const SearchQuery& query) {
    for (std::size_t k = 0; k < NeedleCount; ++k) {
        const SearchQuery& t = NeedleCache[k].Text;
        if (t.Length == query.Length &&
            std::equal(t.Bytes.begin(), t.Bytes.begin() + t.Length, query.Bytes.begin()))
            return NeedleCache[k];
    }
    Needle& needle = NeedleCache[NextNeedle];
    NextNeedle = (NextNeedle + 1) % Needles;
    NeedleCount = std::max(NeedleCount, NextNeedle == 0 ? Needles : NextNeedle);
    needle.Text = query;
    needle.DoubleByte = CodePage.Kind == CodePageKind::DoubleByte;
    needle.Exact.fill(false);
    if (needle.DoubleByte)
        MarkExact(query, needle.Exact);
    needle.FirstCount = MatchingBytes(needle, 0, needle.First);
    needle.LastCount = MatchingBytes(needle, query.Length - 1, needle.Last);
    needle.FirstKeyCount =
        KeysOf(needle.First, needle.FirstCount, needle.FirstKeys, needle.FirstSpread);
    needle.LastKeyCount = KeysOf(needle.Last, needle.LastCount, needle.LastKeys, needle.LastSpread);
    return needle;
}

// Whether Needle's text stands at Bytes[I] (the first and last bytes aside,
// which match), at the start of a character.
bool NeedleAt(const Needle& needle, std::span<const std::uint8_t> bytes, std::size_t i) {
    const std::array<std::uint8_t, 256>& fold = FoldOfLetters();
    const SearchQuery& query = needle.Text;
    for (std::size_t k = 1; k + 1 < query.Length; ++k) {
        const std::uint8_t b = bytes[i + k];
        const std::uint8_t q = query.Bytes[k];
        if (needle.Exact[k] ? b != q : fold[b] != fold[q])
            return false;
    }
    return !needle.DoubleByte || StartsCharacter(bytes, i);
}

bool InSet(std::uint8_t b, const std::array<std::uint8_t, FewBytes>& set, std::size_t count) {
    return std::find(set.begin(), set.begin() + static_cast<std::ptrdiff_t>(count), b) !=
           set.begin() + static_cast<std::ptrdiff_t>(count);
}

// The places I from From to Last whose first and last bytes can be the
// needle's, in order, each tried: the first that holds it, or NotFound.
std::size_t ScanNeedle(const Needle& needle, std::span<const std::uint8_t> bytes, std::size_t from,
                       std::size_t last) {
    const std::size_t end = needle.Text.Length - 1;
    for (std::size_t i = from; i <= last; ++i)
        if (InSet(bytes[i], needle.First, needle.FirstCount) &&
            InSet(bytes[i + end], needle.Last, needle.LastCount) && NeedleAt(needle, bytes, i))
            return i;
    return NotFound;
}

#ifdef __SSE2__
// A few bytes, each in every byte of a vector.
struct ByteVectors {
    __m128i V[FewBytes]; // std::array<__m128i, 4> would drop the type's attributes
};

// Bit j: byte P[j] (0 to 15) ORed with a key's spread is that key, for
// one of Count keys.
unsigned MaskOf(const std::uint8_t* p, const ByteVectors& keys, const ByteVectors& spread,
                std::size_t count) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i r = _mm_cmpeq_epi8(_mm_or_si128(v, spread.V[0]), keys.V[0]);
    for (std::size_t k = 1; k < count; ++k)
        r = _mm_or_si128(r, _mm_cmpeq_epi8(_mm_or_si128(v, spread.V[k]), keys.V[k]));
    return static_cast<unsigned>(_mm_movemask_epi8(r));
}

void Broadcast(const std::array<std::uint8_t, FewBytes>& bytes, ByteVectors& set) {
    for (std::size_t k = 0; k < FewBytes; ++k)
        set.V[k] = _mm_set1_epi8(static_cast<char>(bytes[k]));
}
#endif

// The first place where Bytes hold Query, letters without regard to case,
// at the start of a character; NotFound for none. The places whose first
// and last bytes can be the text's are found 16 at a time, and only those
// are compared.
std::size_t FindFolded(std::span<const std::uint8_t> bytes, const SearchQuery& query) {
    const std::size_t length = query.Length;
    if (length == 0 || bytes.size() < length)
        return NotFound;
    const Needle& needle = NeedleOf(query);
    const std::size_t last = bytes.size() - length;
    std::size_t i = 0;
#ifdef __SSE2__
    if (needle.FirstCount <= FewBytes && needle.LastCount <= FewBytes) {
        ByteVectors firstKeys;
        ByteVectors firstSpread;
        ByteVectors lastKeys;
        ByteVectors lastSpread;
        Broadcast(needle.FirstKeys, firstKeys);
        Broadcast(needle.FirstSpread, firstSpread);
        Broadcast(needle.LastKeys, lastKeys);
        Broadcast(needle.LastSpread, lastSpread);
        if (needle.FirstKeyCount == 1 && needle.LastKeyCount == 1) {
            // One key each, the most texts' case: both compares in one mask.
            const auto load = [&bytes](std::size_t at) {
                return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + at));
            };
            const auto places = [&](std::size_t at) {
                const __m128i a =
                    _mm_cmpeq_epi8(_mm_or_si128(load(at), firstSpread.V[0]), firstKeys.V[0]);
                const __m128i b = _mm_cmpeq_epi8(
                    _mm_or_si128(load(at + length - 1), lastSpread.V[0]), lastKeys.V[0]);
                return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_and_si128(a, b)));
            };
            for (; i <= last && last - i >= 15; i += 16) {
                for (std::uint32_t m = places(i); m != 0; m &= m - 1) {
                    const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(m));
                    if (NeedleAt(needle, bytes, at))
                        return at;
                }
            }
        }
        for (; i <= last && last - i >= 15; i += 16) {
            for (unsigned m =
                     MaskOf(bytes.data() + i, firstKeys, firstSpread, needle.FirstKeyCount) &
                     MaskOf(bytes.data() + i + length - 1, lastKeys, lastSpread,
                            needle.LastKeyCount);
                 m != 0; m &= m - 1) {
                const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(m));
                if (NeedleAt(needle, bytes, at))
                    return at;
            }
        }
    }
#endif
    if (needle.FirstCount > FewBytes || needle.LastCount > FewBytes) {
        // Many bytes fold alike: every place is compared.
        const std::array<std::uint8_t, 256>& fold = FoldOfLetters();
        for (; i <= last; ++i) {
            std::size_t k = 0;
            for (; k < length; ++k) {
                const std::uint8_t b = bytes[i + k];
                const std::uint8_t q = query.Bytes[k];
                if (needle.Exact[k] ? b != q : fold[b] != fold[q])
                    break;
            }
            if (k == length && (!needle.DoubleByte || StartsCharacter(bytes, i)))
                return i;
        }
        return NotFound;
    }
    return ScanNeedle(needle, bytes, i, last);
}

// Raw's bytes up to the one whose UTF-8 (TextToUtf8) starts at Utf8At.
std::size_t RawOffset(std::span<const std::uint8_t> raw, bool binary, std::size_t utf8At) {
    std::size_t i = 0;
    std::size_t u = 0;
    while (i < raw.size() && u < utf8At) {
        const std::size_t n = binary ? 1 : CharacterBytes(raw, i);
        std::array<char, 16> out{};
        u += TextToUtf8(View(raw.subspan(i, n)), binary, out);
        i += n;
    }
    return i;
}

void Found(ConditionMatch* match, std::int16_t field, bool memo, bool shown, std::int64_t offset,
           std::int64_t length) {
    if (match != nullptr)
        *match = {field, memo, shown, offset, length};
}

// --- Memo text

// Memo field N's memo, when it holds text.
bool MemoText(std::span<const std::uint8_t> record, std::int16_t n, MemoRecord& memo) {
    const std::uint32_t block = MemoBlock(StoredBytes(record, n));
    if (block == 0)
        return false;
    memo = LocateMemo(block);
    return memo.Status == MemoStatus::Found && !memo.Binary;
}

// Query in memo field N's text at or after byte From: its first byte.
bool MemoFind(const SearchQuery& query, std::span<const std::uint8_t> record, std::int16_t n,
              std::int64_t from, std::int64_t& at) {
    MemoRecord memo;
    if (query.Length == 0 || !MemoText(record, n, memo))
        return false;
    for (std::int64_t offset = from;;) {
        const MemoChunk chunk = ReadMemo(memo, offset, MemoWindow);
        const std::size_t p = FindFolded(chunk.Bytes, query);
        if (p != NotFound) {
            at = offset + static_cast<std::int64_t>(p);
            return true;
        }
        if (chunk.End || chunk.Bytes.size() < query.Length)
            return false;
        offset += static_cast<std::int64_t>(chunk.Bytes.size() - (query.Length - 1));
    }
}

// Regex Slot in memo field N's text at or after byte From: the match's
// first byte and its length, in the memo's bytes.
bool MemoRegex(std::uint8_t slot, std::span<const std::uint8_t> record, std::int16_t n,
               std::int64_t from, std::int64_t& at, std::int64_t& length) {
    MemoRecord memo;
    if (!MemoText(record, n, memo))
        return false;
    const bool binary = BinaryText(Descriptors[static_cast<std::size_t>(n)]);
    for (std::int64_t offset = from;;) {
        // The byte before the window says whether it starts a line.
        const std::int64_t context = offset > 0 ? 1 : 0;
        const MemoChunk chunk = ReadMemo(memo, offset - context, MemoWindow);
        if (chunk.Bytes.size() <= static_cast<std::size_t>(context))
            return false;
        const bool lineStart = context == 0 || chunk.Bytes[0] == '\n';
        const std::span<const std::uint8_t> body = chunk.Bytes.subspan(context);
        const std::size_t u = TextToUtf8(View(body), binary, Utf8);
        std::size_t start = 0;
        std::size_t end = 0;
        if (RegexMatch(slot, {Utf8.data(), u}, !lineStart, !chunk.End, start, end)) {
            const std::size_t first = RawOffset(body, binary, start);
            at = offset + static_cast<std::int64_t>(first);
            length = static_cast<std::int64_t>(RawOffset(body, binary, end) - first);
            return true;
        }
        if (chunk.End || body.size() <= MemoOverlap)
            return false;
        offset += static_cast<std::int64_t>(body.size() - MemoOverlap);
    }
}

// --- Fields

// Whether the kind's shown text is right-aligned in blanks.
bool RightAligned(ValueClass c) {
    return c == ValueClass::Number || c == ValueClass::Integer || c == ValueClass::Currency ||
           c == ValueClass::Double;
}

// Field N's shown text without the blanks around it (N no memo field).
struct ShownValue {
    // In the table's code page, or with Binary its bytes as glyphs; in the
    // record (Stored) or in Shown.
    std::span<const std::uint8_t> Text;
    // The blanks dropped before it.
    std::size_t Lead = 0;
    bool Binary = false;
    bool Stored = false;
};

ShownValue ShownOf(std::span<const std::uint8_t> record, std::int16_t n, ValueClass c) {
    ShownValue v;
    if (c == ValueClass::Text || c == ValueClass::Number || c == ValueClass::Logical) {
        // What ShowField gives for these, without its way round.
        v.Text = ValueBytes(record, n);
        v.Binary = BinaryText(Descriptors[static_cast<std::size_t>(n)]);
        v.Stored = true;
    } else {
        std::string_view value;
        v.Binary = ShowField(record, n, Shown, value) == ShownForm::Glyphs;
        v.Text = Bytes(value);
        v.Stored = value.data() != Shown.Chars.data();
    }
    v.Text = TrimEnd(v.Text);
    while (RightAligned(c) && v.Lead < v.Text.size() && v.Text[v.Lead] == ' ')
        ++v.Lead;
    v.Text = v.Text.subspan(v.Lead);
    return v;
}

// Whether the bytes below 0x80 are themselves in UTF-8 in the code page in
// use (every page but some double-byte ones), so that a text of them only
// is copied, not converted.
bool AsciiIsItself = false;
// And whether no other byte becomes one of those (a regular expression's
// clues then tell which stored bytes a match needs).
bool OnlyAsciiIsAscii = false;

// Text (Binary: glyphs) as UTF-8 into Out (room for 4 bytes a byte): its
// length.
std::size_t ToUtf8(std::span<const std::uint8_t> text, bool binary, std::span<char> out) {
    if (AsciiIsItself || binary) {
        std::uint8_t high = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            out[i] = static_cast<char>(text[i]);
            high |= text[i];
        }
        if ((high & 0x80) == 0)
            return text.size();
    }
    return TextToUtf8(View(text), binary, out);
}

// Regex Slot on field N's shown text without the blanks around it, or on
// its memo text.
bool FieldRegex(std::uint8_t slot, std::span<const std::uint8_t> record, std::int16_t n,
                ConditionMatch* match) {
    const ValueClass c = ClassOf(n);
    if (c == ValueClass::Memo) {
        std::int64_t at = 0;
        std::int64_t length = 0;
        if (!MemoRegex(slot, record, n, 0, at, length))
            return false;
        Found(match, n, true, false, at, length);
        return true;
    }
    if (c == ValueClass::BinaryMemo || c == ValueClass::None)
        return false;
    const ShownValue v = ShownOf(record, n, c);
    const std::size_t u = ToUtf8(v.Text, v.Binary, Utf8);
    std::size_t start = 0;
    std::size_t end = 0;
    if (!RegexMatch(slot, {Utf8.data(), u}, false, false, start, end))
        return false;
    if (match != nullptr) {
        const std::size_t first = RawOffset(v.Text, v.Binary, start);
        Found(match, n, false, !v.Stored, static_cast<std::int64_t>(v.Lead + first),
              static_cast<std::int64_t>(RawOffset(v.Text, v.Binary, end) - first));
    }
    return true;
}

// The fields ~ looks at in a record, and where each one's text ends in
// the UTF-8 of them all.
std::array<std::int16_t, MaxFields> JoinedField{};
std::array<std::size_t, MaxFields> JoinedEnd{};

// The fields ~ on every field looks at outside memo text, and their
// classes.
std::array<std::int16_t, MaxFields> RegexFields{};
std::array<ValueClass, MaxFields> RegexClasses{};
std::size_t RegexFieldCount = 0;

// ~ on the fields' shown texts joined by line ends, one match a record (a
// fraction of the cost of one a field): the field of its match, 0 when no
// field matches, -1 when it cannot tell (a match across two fields, or the
// texts too long for the buffer). For an expression that cannot tell a
// field's end from a line's (JoinableRegex) only.
int JoinedRegex(std::uint8_t slot, std::span<const std::uint8_t> record) {
    std::size_t at = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < RegexFieldCount; ++i) {
        const std::int16_t f = RegexFields[i];
        if (Null(record, f))
            continue;
        const ShownValue v = ShownOf(record, f, RegexClasses[i]);
        if (Utf8.size() - at < 4 * v.Text.size() + 1)
            return -1;
        if (count > 0)
            Utf8[at++] = '\n';
        at += ToUtf8(v.Text, v.Binary, std::span(Utf8).subspan(at));
        JoinedField[count] = f;
        JoinedEnd[count++] = at;
    }
    std::size_t start = 0;
    std::size_t end = 0;
    if (!RegexMatch(slot, {Utf8.data(), at}, false, false, start, end))
        return 0;
    std::size_t k = 0;
    while (k < count && JoinedEnd[k] < start)
        ++k;
    return k < count && end <= JoinedEnd[k] ? JoinedField[k] : -1;
}

// $: Query in field N as find looks for it: the stored bytes of the text
// kinds (a D field's shown form too), the shown text of the others, memo
// text.
bool FieldContains(const SearchQuery& query, std::span<const std::uint8_t> record, std::int16_t n,
                   ConditionMatch* match) {
    if (query.Length == 0)
        return true;
    const ValueClass c = ClassOf(n);
    const auto length = static_cast<std::int64_t>(query.Length);
    switch (c) {
    case ValueClass::Memo: {
        std::int64_t at = 0;
        if (!MemoFind(query, record, n, 0, at))
            return false;
        Found(match, n, true, false, at, length);
        return true;
    }
    case ValueClass::Text:
    case ValueClass::Number:
    case ValueClass::Logical:
    case ValueClass::Date: {
        const std::size_t p = FindFolded(ValueBytes(record, n), query);
        if (p != NotFound) {
            Found(match, n, false, false, static_cast<std::int64_t>(p), length);
            return true;
        }
        if (c != ValueClass::Date)
            return false;
        break;
    }
    case ValueClass::Shown:
    case ValueClass::Integer:
    case ValueClass::Currency:
    case ValueClass::Double:
    case ValueClass::DateTime:
        break;
    case ValueClass::BinaryMemo:
    case ValueClass::None:
        return false;
    }
    std::string_view value;
    ShowField(record, n, Shown, value);
    const std::size_t p = FindFolded(Bytes(value), query);
    if (p == NotFound)
        return false;
    Found(match, n, false, true, static_cast<std::int64_t>(p), length);
    return true;
}

// Plain text: in the fields by the search's rules, then in memo text.
bool TextAnywhere(const SearchQuery& query, std::span<const std::uint8_t> record,
                  ConditionMatch* match) {
    TextHit hit;
    if (RecordHoldsText(query, record, hit)) {
        Found(match, hit.Field, false, hit.Shown, hit.Offset,
              static_cast<std::int64_t>(query.Length));
        return true;
    }
    for (std::size_t i = 0; i < TextMemoCount; ++i) {
        const std::int16_t f = TextMemos[i];
        std::int64_t at = 0;
        if (!Null(record, f) && MemoFind(query, record, f, 0, at)) {
            Found(match, f, true, false, at, static_cast<std::int64_t>(query.Length));
            return true;
        }
    }
    return false;
}

// ~ on every field shown, then on memo text.
bool RegexAnywhere(std::uint8_t slot, std::span<const std::uint8_t> record, ConditionMatch* match) {
    const int joined = JoinableRegex(slot) ? JoinedRegex(slot, record) : -1;
    // The field the joined texts name matches alone too; FieldRegex says
    // where.
    if (joined > 0 && FieldRegex(slot, record, static_cast<std::int16_t>(joined), match))
        return true;
    for (std::size_t i = 0; joined != 0 && i < RegexFieldCount; ++i)
        if (!Null(record, RegexFields[i]) && FieldRegex(slot, record, RegexFields[i], match))
            return true;
    for (std::size_t i = 0; i < TextMemoCount; ++i) {
        const std::int16_t f = TextMemos[i];
        if (!Null(record, f) && FieldRegex(slot, record, f, match))
            return true;
    }
    return false;
}

// The orders (less, equal, greater: bits 2, 1, 0) that satisfy each of
// the comparisons, in ConditionOp's order.
constexpr std::array<std::uint8_t, 6> OrdersOf = {0b010, 0b101, 0b100, 0b110, 0b001, 0b011};

} // namespace

bool OrderSatisfies(ConditionOp op, int order) {
    const int bit = order < 0 ? 2 : order == 0 ? 1 : 0;
    return ((OrdersOf[static_cast<std::size_t>(op)] >> bit) & 1) != 0;
}

namespace {

bool Compare(const ConditionNode& node, std::span<const std::uint8_t> record,
             ConditionMatch* match) {
    const std::int16_t f = node.Field;
    const bool equal = node.Op == ConditionOp::Equal;
    if (node.Value == ConditionValueKind::Null)
        return Null(record, f) == equal;
    if (Null(record, f))
        return node.Op == ConditionOp::NotEqual;
    if (node.Op == ConditionOp::Contains)
        return FieldContains(node.Text, record, f, match);
    if (node.Op == ConditionOp::Matches)
        return FieldRegex(node.Regex, record, f, match);
    if (node.Value == ConditionValueKind::Empty)
        return FieldEmpty(record, f) == equal;
    int order = 0;
    if (!FieldOrder(node, record, f, order))
        return node.Op == ConditionOp::NotEqual;
    return OrderSatisfies(node.Op, order);
}

bool Eval(const Condition& c, std::uint8_t i, std::span<const std::uint8_t> record,
          ConditionMatch* match) {
    const ConditionNode& node = c.Nodes[i];
    switch (node.Kind) {
    case ConditionNodeKind::Text:
        return TextAnywhere(node.Text, record, match);
    case ConditionNodeKind::Regex:
        return RegexAnywhere(node.Regex, record, match);
    case ConditionNodeKind::Compare:
        return Compare(node, record, match);
    case ConditionNodeKind::Not:
        return !Eval(c, node.Left, record, nullptr);
    case ConditionNodeKind::And: {
        ConditionMatch left;
        ConditionMatch right;
        const bool want = match != nullptr;
        if (!Eval(c, node.Left, record, want ? &left : nullptr) ||
            !Eval(c, node.Right, record, want ? &right : nullptr))
            return false;
        if (want)
            *match = left.Field != 0 ? left : right;
        return true;
    }
    case ConditionNodeKind::Or:
        return Eval(c, node.Left, record, match) || Eval(c, node.Right, record, match);
    }
    return false;
}

} // namespace

std::span<const std::uint8_t> TrimEnd(std::span<const std::uint8_t> bytes) {
    constexpr std::uint64_t Blanks = 0x2020202020202020ull;
    std::size_t n = bytes.size();
    // Eight blanks a step: the padding of text fields is most of them.
    for (std::uint64_t word = 0; n >= 8; n -= 8) {
        std::memcpy(&word, bytes.data() + n - 8, sizeof word);
        if (word != Blanks)
            break;
    }
    while (n > 0 && (bytes[n - 1] == ' ' || bytes[n - 1] == 0))
        --n;
    return bytes.first(n);
}

int CompareFolded(std::span<const std::uint8_t> a, const SearchQuery& b) {
    const std::array<std::uint8_t, 256>& fold = FoldOfLetters();
    const std::size_t n = std::min(a.size(), b.Length);
    if (CodePage.Kind != CodePageKind::DoubleByte) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t x = fold[a[i]];
            const std::uint8_t y = fold[b.Bytes[i]];
            if (x != y)
                return x < y ? -1 : 1;
        }
    } else {
        ExactBytes exact;
        MarkExact(b, exact);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t x = exact[i] ? a[i] : fold[a[i]];
            const std::uint8_t y = exact[i] ? b.Bytes[i] : fold[b.Bytes[i]];
            if (x != y)
                return x < y ? -1 : 1;
        }
    }
    return a.size() < b.Length ? -1 : a.size() > b.Length ? 1 : 0;
}

bool MemoOrder(std::span<const std::uint8_t> record, std::int16_t n, const SearchQuery& text,
               int& order) {
    if (MemoBlock(StoredBytes(record, n)) == 0) {
        order = text.Length == 0 ? 0 : -1;
        return true;
    }
    MemoRecord memo;
    if (!MemoText(record, n, memo))
        return false;
    const std::array<std::uint8_t, 256>& fold = FoldOfLetters();
    std::size_t j = 0;
    for (std::int64_t offset = 0;;) {
        const MemoChunk chunk = ReadMemo(memo, offset, MemoWindow);
        for (std::uint8_t b : chunk.Bytes) {
            if (j < text.Length) {
                const std::uint8_t x = fold[b];
                const std::uint8_t y = fold[text.Bytes[j++]];
                if (x != y) {
                    order = x < y ? -1 : 1;
                    return true;
                }
            } else if (!MemoBlank(b)) {
                order = 1;
                return true;
            }
        }
        if (chunk.End || chunk.Bytes.empty())
            break;
        offset += static_cast<std::int64_t>(chunk.Bytes.size());
    }
    order = j < text.Length ? -1 : 0;
    return true;
}

bool MemoEmpty(std::span<const std::uint8_t> record, std::int16_t n) {
    if (MemoBlock(StoredBytes(record, n)) == 0)
        return true;
    MemoRecord memo;
    if (!MemoText(record, n, memo))
        return false;
    for (std::int64_t offset = 0;;) {
        const MemoChunk chunk = ReadMemo(memo, offset, MemoWindow);
        if (!std::all_of(chunk.Bytes.begin(), chunk.Bytes.end(), MemoBlank))
            return false;
        if (chunk.End || chunk.Bytes.empty())
            return true;
        offset += static_cast<std::int64_t>(chunk.Bytes.size());
    }
}

void NoteFields() {
    TextMemoCount = 0;
    RegexFieldCount = 0;
    for (std::int16_t f = 1; f <= FieldCount; ++f) {
        const ValueClass c = ClassOf(f);
        if (HiddenField(Descriptors[static_cast<std::size_t>(f)]))
            continue;
        if (c == ValueClass::Memo) {
            TextMemos[TextMemoCount++] = f;
        } else if (c != ValueClass::BinaryMemo && c != ValueClass::None) {
            RegexFields[RegexFieldCount] = f;
            RegexClasses[RegexFieldCount++] = c;
        }
    }
    Nullable = NullFlagsField != 0;
    AsciiIsItself = CodePage.Kind != CodePageKind::DoubleByte;
    for (int b = 0; b < 0x80 && AsciiIsItself; ++b) {
        const Utf8Char& u = CodePage.Utf8Chars[static_cast<std::size_t>(b)];
        AsciiIsItself = CodePage.Kind == CodePageKind::Utf8 ||
                        (u.Length == 1 && static_cast<unsigned char>(u.Bytes[0]) == b);
    }
    // UTF-8 keeps its bytes or puts U+FFFD in their place.
    OnlyAsciiIsAscii = AsciiIsItself;
    for (int b = 0x80; b < 0x100 && OnlyAsciiIsAscii && CodePage.Kind != CodePageKind::Utf8; ++b) {
        const Utf8Char& u = CodePage.Utf8Chars[static_cast<std::size_t>(b)];
        OnlyAsciiIsAscii = u.Length > 0 && (static_cast<unsigned char>(u.Bytes[0]) & 0x80) != 0;
    }
    NeedleCount = 0;
    NextNeedle = 0;
    ForgetAnswers();
}

bool HasTextMemos() {
    return TextMemoCount > 0;
}

bool RecordSatisfies(const Condition& condition, std::span<const std::uint8_t> record,
                     ConditionMatch* match) {
    if (match != nullptr)
        *match = ConditionMatch{};
    bool holds = false;
    if (match == nullptr && condition.Form != ConditionForm::None &&
        NotedAnswer(condition, record, holds))
        return holds;
    switch (condition.Form) {
    case ConditionForm::None:
        return true;
    case ConditionForm::PlainText:
        return TextAnywhere(condition.Text, record, match);
    case ConditionForm::Expression:
        break;
    }
    return Eval(condition, condition.Root, record, match);
}

bool NextMemoMatch(const Condition& condition, std::span<const std::uint8_t> record, std::int16_t n,
                   std::int64_t from, ConditionMatch& match) {
    match = ConditionMatch{};
    if (n < 1 || n > FieldCount || ClassOf(n) != ValueClass::Memo || Null(record, n))
        return false;
    bool any = false;
    const auto keep = [&](std::int64_t at, std::int64_t length) {
        if (!any || at < match.Offset)
            match = {n, true, false, at, length};
        any = true;
    };
    const auto text = [&](const SearchQuery& query) {
        std::int64_t at = 0;
        if (MemoFind(query, record, n, from, at))
            keep(at, static_cast<std::int64_t>(query.Length));
    };
    const auto regex = [&](std::uint8_t slot) {
        std::int64_t at = 0;
        std::int64_t length = 0;
        if (MemoRegex(slot, record, n, from, at, length))
            keep(at, length);
    };
    if (condition.Form == ConditionForm::PlainText)
        text(condition.Text);
    for (std::size_t i = 0; condition.Form == ConditionForm::Expression && i < condition.NodeCount;
         ++i) {
        const ConditionNode& node = condition.Nodes[i];
        const bool here = node.Kind == ConditionNodeKind::Compare && node.Field == n;
        if (node.Kind == ConditionNodeKind::Text || (here && node.Op == ConditionOp::Contains))
            text(node.Text);
        else if (node.Kind == ConditionNodeKind::Regex || (here && node.Op == ConditionOp::Matches))
            regex(node.Regex);
    }
    return any;
}

bool NodeHolds(const Condition& condition, std::uint8_t i, std::span<const std::uint8_t> record) {
    return Eval(condition, i, record, nullptr);
}

bool MemosHoldText(const SearchQuery& query, std::span<const std::uint8_t> record) {
    for (std::size_t i = 0; i < TextMemoCount; ++i) {
        const std::int16_t f = TextMemos[i];
        std::int64_t at = 0;
        if (!Null(record, f) && MemoFind(query, record, f, 0, at))
            return true;
    }
    return false;
}

bool MemosMatchRegex(std::uint8_t slot, std::span<const std::uint8_t> record) {
    for (std::size_t i = 0; i < TextMemoCount; ++i) {
        const std::int16_t f = TextMemos[i];
        if (!Null(record, f) && FieldRegex(slot, record, f, nullptr))
            return true;
    }
    return false;
}

bool NullsPossible() {
    return Nullable;
}

namespace {

// The bytes of a field's shown text that need not be its record's bytes:
// none where it is the stored bytes (or some of them), the separators of
// a date, the alphabet of the binary kinds' text (its letters in both
// cases: "Inf" is shown, "N" is the alphabet's) and blanks.
void AddShownExtras(std::int16_t f, ValueClass c, std::array<bool, 256>& extra) {
    const auto add = [&extra](std::string_view bytes) {
        for (char b : bytes) {
            const auto u = static_cast<unsigned char>(b);
            extra[u] = true;
            if ((u | 0x20) >= 'a' && (u | 0x20) <= 'z')
                extra[u ^ 0x20] = true;
        }
    };
    switch (c) {
    case ValueClass::Text:
    case ValueClass::Number:
    case ValueClass::Logical:
    case ValueClass::Memo:
    case ValueClass::BinaryMemo:
    case ValueClass::None:
        return;
    case ValueClass::Date:
        add("/ ");
        return;
    case ValueClass::Shown:
    case ValueClass::Integer:
    case ValueClass::Currency:
    case ValueClass::Double:
    case ValueClass::DateTime:
        add(KindFacts(Descriptors[static_cast<std::size_t>(f)].Kind).ShownAlphabet);
        add(" ?");
        return;
    }
}

// Clues (UTF-8 units) as stored bytes, by what the code page makes of them
// (OnlyAsciiIsAscii): a byte below 0x80 is its own unit, any other one
// gives units from 0x80 on.
void MakeSieveSet(const std::array<bool, 256>& units, SieveSet& set) {
    set = SieveSet{};
    for (std::size_t b = 0x80; b < units.size(); ++b)
        set.High = set.High || units[b];
    for (std::size_t b = 0; b < units.size(); ++b)
        set.In[b] = b < 0x80 ? units[b] : set.High;
    std::array<bool, 0x80> keyed{};
    for (std::size_t b = 0; b < keyed.size(); ++b) {
        if (!set.In[b] || keyed[b])
            continue;
        const std::size_t other = b ^ 0x20;
        const bool pair = other < 0x80 && set.In[other];
        keyed[b] = true;
        keyed[other] = keyed[other] || pair;
        if (set.KeyCount < set.Keys.size()) {
            set.Keys[set.KeyCount] = static_cast<std::uint8_t>(pair ? b | 0x20 : b);
            set.Spread[set.KeyCount] = pair ? 0x20 : 0;
        }
        ++set.KeyCount;
    }
    // No byte ORed with 0x80 is 0.
    const std::uint8_t noKey = 0;
    const std::uint8_t noSpread = 0x80;
    for (std::size_t k = 0; k < set.Keys.size(); ++k) {
        const std::size_t from = k < set.KeyCount ? k : 0;
        const bool none = set.KeyCount == 0;
        std::fill_n(set.KeyLanes.begin() + static_cast<std::ptrdiff_t>(16 * k), 16,
                    none ? noKey : set.Keys[from]);
        std::fill_n(set.SpreadLanes.begin() + static_cast<std::ptrdiff_t>(16 * k), 16,
                    none ? noSpread : set.Spread[from]);
    }
}

bool Brings(const std::array<bool, 256>& extra, const std::array<bool, 256>& units) {
    for (std::size_t b = 0; b < extra.size(); ++b)
        if (extra[b] && units[b])
            return true;
    return false;
}

// The bytes of a record SievedRegex looks at, a bit each, for each set.
inline constexpr std::size_t MaskWords = (MaxRecordLength + 1 + 63) / 64;
std::array<std::uint64_t, MaskWords> StartBits;
std::array<std::uint64_t, MaskWords> NeedBits;

#ifdef __SSE2__
// Bit j: byte j of V is one of Set's (its keys, and with High every byte
// from 0x80 on).
std::uint64_t SetMask(__m128i v, const SieveSet& set) {
    const auto lane = [](const std::array<std::uint8_t, 64>& lanes, std::size_t k) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes.data() + 16 * k));
    };
    __m128i r = set.High ? v : _mm_setzero_si128();
    const std::size_t keys = std::max<std::size_t>(set.KeyCount, 1);
    for (std::size_t k = 0; k < keys; ++k)
        r = _mm_or_si128(
            r, _mm_cmpeq_epi8(_mm_or_si128(v, lane(set.SpreadLanes, k)), lane(set.KeyLanes, k)));
    return static_cast<unsigned>(_mm_movemask_epi8(r));
}
#endif

// Bit i of StartBits and NeedBits: Bytes[i] is one of the set's (a set
// the sieve takes every byte for is not looked at). 16 bytes a step, the
// last step ending at the last byte.
void MarkSets(std::span<const std::uint8_t> bytes, const RegexSieve& sieve) {
    const std::size_t words = (bytes.size() + 63) / 64;
    for (std::size_t w = 0; w < words; ++w) {
        StartBits[w] = 0;
        NeedBits[w] = 0;
    }
    const bool starts = !sieve.AnyStart;
    const bool needs = !sieve.AnyNeed;
#ifdef __SSE2__
    const std::size_t few = sieve.Starts.Keys.size();
    if (bytes.size() >= 16 && sieve.Starts.KeyCount <= few && sieve.Needs.KeyCount <= few) {
        const std::size_t last = bytes.size() - 16;
        const auto load = [&bytes](std::size_t at) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + at));
        };
        if (bytes.size() <= 64) {
            // One word, put together in registers.
            std::uint64_t s = 0;
            std::uint64_t n = 0;
            for (std::size_t at = 0; at < bytes.size(); at += 16) {
                const std::size_t from = std::min(at, last);
                const __m128i v = load(from);
                s |= starts ? SetMask(v, sieve.Starts) << from : 0;
                n |= needs ? SetMask(v, sieve.Needs) << from : 0;
            }
            StartBits[0] = s;
            NeedBits[0] = n;
            return;
        }
        const auto place = [](std::array<std::uint64_t, MaskWords>& bits, std::size_t at,
                              std::uint64_t m) {
            bits[at / 64] |= m << (at % 64);
            if (at % 64 > 48)
                bits[at / 64 + 1] |= m >> (64 - at % 64);
        };
        for (std::size_t at = 0; at < bytes.size(); at += 16) {
            const std::size_t from = std::min(at, last);
            const __m128i v = load(from);
            if (starts)
                place(StartBits, from, SetMask(v, sieve.Starts));
            if (needs)
                place(NeedBits, from, SetMask(v, sieve.Needs));
        }
        return;
    }
#endif
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint64_t bit = std::uint64_t{1} << (i % 64);
        if (starts && sieve.Starts.In[bytes[i]])
            StartBits[i / 64] |= bit;
        if (needs && sieve.Needs.In[bytes[i]])
            NeedBits[i / 64] |= bit;
    }
}

// Whether any bit from At, Length of them, is set.
bool AnyBit(std::span<const std::uint64_t> bits, std::size_t at, std::size_t length) {
    while (length > 0) {
        const std::size_t shift = at % 64;
        const std::size_t n = std::min<std::size_t>(length, 64 - shift);
        const std::uint64_t mask = n == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << n) - 1);
        if (((bits[at / 64] >> shift) & mask) != 0)
            return true;
        at += n;
        length -= n;
    }
    return false;
}

// Where field F's shown text takes its bytes from in a record: its stored
// bytes, a date's 8 bytes from its start whatever its length, none for the
// kinds whose text is made of an alphabet of their own.
void ShownSource(std::int16_t f, ValueClass c, std::size_t recordLength, SievedField& s) {
    s.Field = f;
    const std::size_t at = FieldOffsets[static_cast<std::size_t>(f)] - 1u;
    std::size_t length = Descriptors[static_cast<std::size_t>(f)].FieldLength;
    if (c == ValueClass::Date)
        length = 8;
    else if (c != ValueClass::Text && c != ValueClass::Number && c != ValueClass::Logical)
        length = 0;
    s.At = static_cast<std::uint32_t>(std::min(at, recordLength));
    s.Length = static_cast<std::uint32_t>(std::min(length, recordLength - s.At));
    s.Word = s.At / 64;
    s.Mask = 0;
    if (s.Length > 0 && s.At % 64 + s.Length <= 64)
        s.Mask = (s.Length == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << s.Length) - 1)
                 << (s.At % 64);
}

// Whether field S's bytes hold a bit of Bits.
bool FieldBits(std::span<const std::uint64_t> bits, const SievedField& s) {
    return s.Mask != 0 ? (bits[s.Word] & s.Mask) != 0 : AnyBit(bits, s.At, s.Length);
}

// Whether field S may hold a match: a bit of each set, or the set's unit
// brought by its shown form. Without a branch on the bits: most records
// let no field through, in no order a guess would learn.
bool FieldLets(const SievedField& s) {
    const int starts = static_cast<int>(s.Starts) | static_cast<int>(FieldBits(StartBits, s));
    const int needs = static_cast<int>(s.Needs) | static_cast<int>(FieldBits(NeedBits, s));
    return (starts & needs) != 0;
}

void SieveField(std::int16_t f, ValueClass c, const RegexClues& clues, RegexSieve& sieve) {
    std::array<bool, 256> extra{};
    AddShownExtras(f, c, extra);
    SievedField& s = sieve.Fields[sieve.FieldCount++];
    ShownSource(f, c, static_cast<std::size_t>(std::max(TableHeader.RecordLength, 0)), s);
    s.Starts = sieve.AnyStart || Brings(extra, clues.Starts);
    s.Needs = sieve.AnyNeed || Brings(extra, clues.Needs);
}

} // namespace

void MakeRegexSieve(std::uint8_t slot, std::int16_t field, RegexSieve& sieve) {
    sieve.Works = false;
    sieve.FieldCount = 0;
    sieve.Memos = field == 0;
    if (!OnlyAsciiIsAscii || TableHeader.RecordLength <= 0)
        return;
    RegexClues clues;
    CluesOf(slot, clues);
    MakeSieveSet(clues.Starts, sieve.Starts);
    MakeSieveSet(clues.Needs, sieve.Needs);
    const auto tellsNothing = [](const std::array<bool, 256>& units) {
        return std::find(units.begin(), units.end(), false) == units.end();
    };
    sieve.AnyStart = tellsNothing(clues.Starts);
    sieve.AnyNeed = tellsNothing(clues.Needs);
    if (sieve.AnyStart && sieve.AnyNeed)
        return;
    if (field != 0) {
        const ValueClass c = ClassOf(field);
        if (c == ValueClass::Memo || c == ValueClass::BinaryMemo || c == ValueClass::None)
            return;
        SieveField(field, c, clues, sieve);
    }
    for (std::size_t i = 0; field == 0 && i < RegexFieldCount; ++i)
        SieveField(RegexFields[i], RegexClasses[i], clues, sieve);
    sieve.Works = true;
}

bool SievedRegex(const RegexSieve& sieve, std::uint8_t slot, std::span<const std::uint8_t> record) {
    MarkSets(record, sieve);
    for (std::size_t i = 0; i < sieve.FieldCount; ++i) {
        const SievedField& s = sieve.Fields[i];
        if (FieldLets(s) && !Null(record, s.Field) && FieldRegex(slot, record, s.Field, nullptr))
            return true;
    }
    return sieve.Memos && MemosMatchRegex(slot, record);
}

} // namespace table
