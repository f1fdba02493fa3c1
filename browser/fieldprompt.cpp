// Fields by name: "C" asks for a field's name on the last row and makes
// that field the page's first; the comparison of typed text with the
// table's names, and the Tab completion of a name that the prompts share.
#include "browser/browse.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "screen/screen.h"
#include "table/codepage.h"
#include "table/table.h"

namespace browser {

namespace {

inline constexpr std::string_view FieldLabel = "Field: ";
inline constexpr std::string_view NoField = "No field ";
inline constexpr std::string_view NamesSeveral = " names several fields: ";
inline constexpr std::string_view NameSeparator = ", ";
// What ends the word before a field's name in a prompt's text.
inline constexpr std::string_view WordEnds = " (=<>!$~";
// A message longer than the widest screen is cut by it anyway.
inline constexpr std::size_t MaxMessageCharacters = 255;

// A name as characters: a field's as its code page decodes it, or text
// typed (UTF-8). A prompt's text has at most one character a byte.
struct NameChars {
    std::array<char32_t, PromptText::Capacity()> Chars{};
    std::size_t Count = 0;
    std::span<const char32_t> View() const { return {Chars.data(), Count}; }
};

NameChars TypedChars(std::string_view utf8) {
    NameChars n;
    n.Count = table::DecodeUtf8(utf8, n.Chars);
    return n;
}

NameChars FieldChars(std::int16_t field) {
    NameChars n;
    n.Count = table::DecodeText(
        table::FieldName(table::Descriptors[static_cast<std::size_t>(field)]), n.Chars);
    return n;
}

// ASCII letters in either case; the other characters as they are (the
// code pages disagree on the cases of the rest).
constexpr char32_t Folded(char32_t c) {
    return c >= U'a' && c <= U'z' ? c - (U'a' - U'A') : c;
}

bool StartsWith(std::span<const char32_t> name, std::span<const char32_t> start) {
    if (start.size() > name.size())
        return false;
    for (std::size_t i = 0; i < start.size(); ++i)
        if (Folded(name[i]) != Folded(start[i]))
            return false;
    return true;
}

bool SameName(std::span<const char32_t> name, std::span<const char32_t> typed) {
    return name.size() == typed.size() && StartsWith(name, typed);
}

// Appends Chars to Out as UTF-8; false, Out unchanged, when they do not
// fit whole.
template <std::size_t N>
bool AppendChars(runtime::BoundedString<N>& out, std::span<const char32_t> chars) {
    const std::size_t before = out.Size();
    for (char32_t c : chars) {
        char bytes[4];
        const auto n = static_cast<std::size_t>(screen::Utf8Of(c, bytes));
        if (out.Size() + n > out.Capacity()) {
            out.Assign(out.View().substr(0, before));
            return false;
        }
        out.Append(std::string_view(bytes, n));
    }
    return true;
}

// The fields shown whose names start with Start: how many, and the first.
struct Starting {
    int Count = 0;
    std::int16_t First = 0;
};

Starting FieldsStarting(std::span<const char32_t> start) {
    Starting s;
    for (std::int16_t f = 1; f <= table::FieldCount; ++f)
        if (StartsWith(FieldChars(f).View(), start) && s.Count++ == 0)
            s.First = f;
    return s;
}

// "ABC names several fields: ABCD, ABCE", the names as far as the widest
// row reaches.
void ShowSeveral(std::string_view typed, std::span<const char32_t> start) {
    runtime::BoundedString<PromptText::Capacity() + 8 * MaxMessageCharacters> line;
    line.Assign(typed);
    line.Append(NamesSeveral);
    std::size_t characters = TypedChars(typed).Count + NamesSeveral.size();
    std::string_view separator;
    for (std::int16_t f = 1; f <= table::FieldCount && characters < MaxMessageCharacters; ++f) {
        const NameChars name = FieldChars(f);
        if (!StartsWith(name.View(), start))
            continue;
        line.Append(separator);
        if (!AppendChars(line, name.View()))
            break;
        characters += separator.size() + name.Count;
        separator = NameSeparator;
    }
    ShowNote(line.View());
}

} // namespace

std::int16_t FieldNamed(std::string_view name) {
    const NameChars typed = TypedChars(name);
    for (std::int16_t f = 1; f <= table::FieldCount; ++f)
        if (SameName(FieldChars(f).View(), typed.View()))
            return f;
    return 0;
}

void CompleteFieldName(PromptText& text, TabRun& run, std::size_t maxCharacters) {
    const std::string_view typed = run.Typed.View();
    // npos + 1: a text without a word end is one word.
    const std::size_t wordStart = typed.find_last_of(WordEnds) + 1;
    const std::string_view head = typed.substr(0, wordStart);
    const std::size_t headCharacters = TypedChars(head).Count;
    const NameChars word = TypedChars(typed.substr(wordStart));
    const std::int16_t count = table::FieldCount;
    // From the field after the last choice round to that choice itself.
    for (std::int16_t step = 1; step <= count; ++step) {
        const auto f = static_cast<std::int16_t>((run.Choice + step - 1) % count + 1);
        const NameChars name = FieldChars(f);
        if (!StartsWith(name.View(), word.View()) || headCharacters + name.Count > maxCharacters)
            continue;
        PromptText completed{head};
        if (!AppendChars(completed, name.View()))
            continue;
        text = completed;
        run.Choice = f;
        return;
    }
}

void FieldByName(BrowseState& state) {
    PromptText text;
    if (!PromptLine(state, FieldLabel, table::MaxNameSize, false, text, RelayoutPage, {},
                    CompleteFieldName) ||
        text.Empty())
        return;
    std::int16_t field = FieldNamed(text.View());
    if (field == 0) {
        const NameChars typed = TypedChars(text.View());
        const Starting starting = FieldsStarting(typed.View());
        if (starting.Count > 1) {
            ShowSeveral(text.View(), typed.View());
            return;
        }
        if (starting.Count == 0) {
            runtime::BoundedString<NoField.size() + PromptText::Capacity()> line{NoField};
            line.Append(text.View());
            ShowNote(line.View());
            return;
        }
        field = starting.First;
    }
    MakeFirstField(state, field);
}

} // namespace browser
