// The records, fields and order of a run: the condition of --where parsed
// once for the table open, the names of --fields found among its fields,
// the order of --order (a tag of the table's index files, or a sort by a
// field) put in force, with the one line that says what is wrong.
#include "export/export.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/runtime.h"
#include "table/codepage.h"
#include "table/condition.h"
#include "table/fieldtypes.h"
#include "table/index.h"
#include "table/sort.h"
#include "table/table.h"

namespace exporter {

namespace {

inline constexpr std::string_view LineStart = "tabl: ";
inline constexpr std::string_view NoField = "no field ";
inline constexpr std::string_view FieldsAre = "; the fields are ";
inline constexpr std::string_view NoFields = "; the table has no fields";
inline constexpr std::string_view NoOrder = "no tag or field ";
inline constexpr std::string_view TagsAre = "; the tags are ";
inline constexpr std::string_view NoTags = "; the table has no index tags";
inline constexpr std::string_view FieldWord = "field ";
inline constexpr std::string_view NotSortable = " cannot be sorted by";
inline constexpr std::string_view SortFailed = "sort: no room for it in TMPDIR: ";
inline constexpr char DescendingMark = '-';
inline constexpr std::string_view TooManyColumns = "option --fields names more than 2046 fields";
static_assert(MaxColumns == 2046, "TooManyColumns quotes the most");
// The list of names stops before the line passes it (the first name is
// always listed); the name typed is cut to a part of it.
inline constexpr std::size_t ListedLine = 200;
inline constexpr std::size_t TypedNameBytes = 40;
// Room for " and 2046 more" after the list.
inline constexpr std::size_t MoreRoom = 14;

// The run's condition and columns, which Settings point at.
table::Condition Where;
std::array<std::int16_t, MaxColumns> Columns;

using NameText = std::array<char, 4 * table::MaxNameSize>;

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

// Field F's name as UTF-8, in Text.
std::string_view NameOf(std::int16_t f, NameText& text) {
    const table::FieldDescriptor& field = table::Descriptors[static_cast<std::size_t>(f)];
    return {text.data(), table::TextToUtf8(table::FieldName(field), false, text)};
}

bool Shown(std::int16_t f) {
    return !table::HiddenField(table::Descriptors[static_cast<std::size_t>(f)]);
}

// The first field shown under Name (UTF-8), as the condition's names are
// found; 0 for none.
std::int16_t FindField(std::string_view name) {
    for (std::int16_t f = 1; f <= table::FieldCount; ++f) {
        NameText text;
        if (Shown(f) && SameLetters(NameOf(f, text), name))
            return f;
    }
    return 0;
}

void AppendNumber(ChoiceLine& line, std::size_t n) {
    std::array<char, 24> digits{};
    const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), n);
    (void)ec;
    line.Append(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
}

// Name cut to TypedNameBytes at the start of a UTF-8 character.
std::string_view CutName(std::string_view name) {
    if (name.size() <= TypedNameBytes)
        return name;
    std::size_t n = TypedNameBytes;
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
        --n;
    return name.substr(0, n);
}

// Appends Count names (Name(i, text) the I-th, 0-based, as UTF-8) after
// Are, ", " between them, stopping before the line passes ListedLine with
// " and N more"; None in their place when there are no names.
template <typename NameFunction>
void AppendNames(ChoiceLine& line, std::size_t count, std::string_view are, std::string_view none,
                 NameFunction name) {
    if (count == 0) {
        line.Append(none);
        return;
    }
    line.Append(are);
    std::size_t listed = 0;
    for (; listed < count; ++listed) {
        NameText text;
        const std::string_view next = name(listed, text);
        const std::size_t more = listed + 1 < count ? MoreRoom : 0;
        if (listed > 0 && line.Size() + 2 + next.size() + more > ListedLine)
            break;
        if (listed > 0)
            line.Append(", ");
        line.Append(next);
    }
    if (listed < count) {
        line.Append(" and ");
        AppendNumber(line, count - listed);
        line.Append(" more");
    }
}

// The fields shown, for a list of names: field I (0-based) of them.
std::int16_t ShownField(std::size_t i) {
    for (std::int16_t f = 1; f <= table::FieldCount; ++f)
        if (Shown(f) && i-- == 0)
            return f;
    return 0;
}

std::size_t ShownFieldCount() {
    std::size_t shown = 0;
    for (std::int16_t f = 1; f <= table::FieldCount; ++f)
        shown += Shown(f) ? 1 : 0;
    return shown;
}

// "tabl: no field XYZ; the fields are A, B, C" (and " and N more" for
// those the line has no room for).
void NoFieldLine(std::string_view name, ChoiceLine& line) {
    line = ChoiceLine{LineStart};
    line.Append(NoField);
    line.Append(CutName(name));
    AppendNames(line, ShownFieldCount(), FieldsAre, NoFields,
                [](std::size_t i, NameText& text) { return NameOf(ShownField(i), text); });
}

// Tag I's name as UTF-8, in Text.
std::string_view TagNameOf(std::size_t i, NameText& text) {
    return {text.data(), table::TextToUtf8(table::IndexTagAt(i).Name.View(), false, text)};
}

// The first tag of Name (UTF-8), any case; IndexTagCount() for none.
std::size_t FindTag(std::string_view name) {
    for (std::size_t i = 0; i < table::IndexTagCount(); ++i) {
        NameText text;
        if (SameLetters(TagNameOf(i, text), name))
            return i;
    }
    return table::IndexTagCount();
}

} // namespace

bool ChooseRecordsAndFields(std::string_view where, std::string_view fields, CsvSettings& settings,
                            ChoiceLine& line) {
    bool condition = false;
    if (!where.empty()) {
        table::ConditionError error;
        if (!table::ParseCondition(where, Where, error)) {
            line = ChoiceLine{LineStart};
            line.Append(error.Message);
            return false;
        }
        condition = Where.Form != table::ConditionForm::None;
    }
    std::size_t count = 0;
    for (std::string_view rest = fields; !Trimmed(fields).empty();) {
        const std::size_t comma = rest.find(',');
        const std::string_view name = Trimmed(rest.substr(0, comma));
        const std::int16_t f = FindField(name);
        if (f == 0) {
            NoFieldLine(name, line);
            return false;
        }
        if (count == Columns.size()) {
            line = ChoiceLine{LineStart};
            line.Append(TooManyColumns);
            return false;
        }
        Columns[count++] = f;
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    settings.Where = condition ? &Where : nullptr;
    settings.Columns = std::span<const std::int16_t>(Columns.data(), count);
    return true;
}

bool ChooseOrder(std::string_view order, ChoiceLine& line) {
    const std::string_view name = Trimmed(order);
    if (name.empty())
        return true;
    // A tag before a field of the same name.
    const std::size_t tag = FindTag(name);
    if (tag < table::IndexTagCount()) {
        table::IndexMessage message;
        if (table::UseIndexOrder(tag, 0, message))
            return true;
        line = ChoiceLine{LineStart};
        line.Append(message.View());
        return false;
    }
    const bool descending = name.front() == DescendingMark;
    const std::string_view fieldName = Trimmed(descending ? name.substr(1) : name);
    const std::int16_t field = fieldName.empty() ? 0 : FindField(fieldName);
    line = ChoiceLine{LineStart};
    if (field == 0) {
        line.Append(NoOrder);
        line.Append(CutName(name));
        AppendNames(line, table::IndexTagCount(), TagsAre, NoTags, TagNameOf);
        return false;
    }
    if (!table::SortableField(field)) {
        line.Append(FieldWord);
        line.Append(CutName(fieldName));
        line.Append(NotSortable);
        return false;
    }
    if (!table::StartSort(field, descending, nullptr)) {
        line.Append(SortFailed);
        runtime::SystemErrorString system;
        runtime::SystemErrorText(table::SortError(), system);
        line.Append(system.View());
        return false;
    }
    return true;
}

} // namespace exporter
