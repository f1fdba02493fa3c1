// The long options: one table of rows (name, whether it takes a value, what
// it sets) and one loop that takes them out of a list of words.
#include "browser/options.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string_view>

#include "runtime/runtime.h"

namespace browser {

namespace {

inline constexpr std::string_view ErrorStart = "tabl: ";
inline constexpr std::string_view NoOptionInEnvironment =
    "TABL_OPTIONS holds a word that is no option: ";
inline constexpr std::string_view EndOfOptions = "--";
inline constexpr std::string_view AutomaticEncoding = "auto";
inline constexpr std::string_view EncodingTooLong = " has a name longer than 64 bytes";
static_assert(EncodingNameSize == 64, "EncodingTooLong quotes the size");
inline constexpr std::string_view NeedsName = " needs a name";
inline constexpr std::string_view NeedsDelimiter =
    " needs one ASCII character other than a double quote, CR or LF";
inline constexpr std::string_view TabDelimiter = "tab";
inline constexpr std::string_view NeedsWidths = " needs fitted or stored";
inline constexpr std::string_view NeedsFileName = " needs a file name";
inline constexpr std::string_view IndexNameTooLong = " has a file name longer than 255 bytes";
static_assert(IndexNameSize == 255, "IndexNameTooLong quotes the size");
inline constexpr std::string_view FittedWord = "fitted";
inline constexpr std::string_view StoredWord = "stored";
inline constexpr std::string_view CsvOption = "--csv";
inline constexpr std::string_view NeedsCondition = " needs a condition";
inline constexpr std::string_view ConditionTooLong = " has a condition longer than 1024 bytes";
static_assert(WhereSize == 1024, "ConditionTooLong quotes the size");
inline constexpr std::string_view NeedsFieldNames = " needs field names separated by commas";
inline constexpr std::string_view FieldsTooLong = " has a list longer than 4096 bytes";
static_assert(FieldsSize == 4096, "FieldsTooLong quotes the size");
inline constexpr std::string_view NeedsOrderName = " needs a tag or a field's name";
inline constexpr std::string_view OrderNameTooLong = " has a name longer than 64 bytes";
static_assert(OrderNameSize == 64, "OrderNameTooLong quotes the size");
inline constexpr std::string_view CountsOption = "--counts";
inline constexpr std::string_view NeedsFieldName = " needs a field name";
inline constexpr std::string_view CountsNameTooLong = " has a name longer than 255 bytes";
static_assert(CountsNameSize == 255, "CountsNameTooLong quotes the size");

// Sets what a row sets from Value (empty for a row without a value).
// Returns what is wrong with Value, or "" when it was taken.
using Setter = std::string_view (*)(Options& options, std::string_view value);

struct OptionRow {
    std::string_view Name; // as typed, before any "="
    bool TakesValue;       // "--name=value" or "--name value"
    Setter Set;
    // What the line says of a row that takes a value when none is given.
    std::string_view Needs = {};
    // On the command line the value runs on to the end of its argument,
    // so that a shell's quoted text with blanks is one value.
    bool ToArgumentEnd = false;
};

bool IsSeparator(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether Word is Text without regard to ASCII case.
bool SameLetters(std::string_view word, std::string_view text) {
    if (word.size() != text.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (Lower(word[i]) != Lower(text[i]))
            return false;
    return true;
}

std::string_view SetEncoding(Options& options, std::string_view name) {
    if (SameLetters(name, AutomaticEncoding)) {
        options.Encoding = {};
        return {};
    }
    if (name.size() > EncodingNameSize)
        return EncodingTooLong;
    options.Encoding.Assign(name);
    return {};
}

// One byte below 0x80 but a double quote, CR or LF: the CSV's quoting
// stays what readers of CSV expect.
std::string_view SetDelimiter(Options& options, std::string_view value) {
    if (SameLetters(value, TabDelimiter)) {
        options.Delimiter = '\t';
        return {};
    }
    const auto c = value.empty() ? 0u : static_cast<unsigned char>(value[0]);
    if (value.size() != 1 || c >= 0x80 || c == '"' || c == '\r' || c == '\n')
        return NeedsDelimiter;
    options.Delimiter = value[0];
    return {};
}

std::string_view SetWidths(Options& options, std::string_view value) {
    if (SameLetters(value, FittedWord))
        options.FittedWidths = true;
    else if (SameLetters(value, StoredWord))
        options.FittedWidths = false;
    else
        return NeedsWidths;
    return {};
}

std::string_view SetIndex(Options& options, std::string_view value) {
    if (value.size() > IndexNameSize)
        return IndexNameTooLong;
    options.Index.Assign(value);
    return {};
}

std::string_view SetOrder(Options& options, std::string_view value) {
    if (value.size() > OrderNameSize)
        return OrderNameTooLong;
    options.Order.Assign(value);
    return {};
}

std::string_view SetWhere(Options& options, std::string_view value) {
    if (value.size() > WhereSize)
        return ConditionTooLong;
    options.Where.Assign(value);
    return {};
}

// Names separated by commas, none of them empty or blank; whether each is
// a field's is the export's check.
std::string_view SetFields(Options& options, std::string_view value) {
    if (value.size() > FieldsSize)
        return FieldsTooLong;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = value.find(',', start);
        const std::string_view name = value.substr(start, comma - start);
        bool blank = true;
        for (char c : name)
            blank = blank && IsSeparator(c);
        if (blank)
            return NeedsFieldNames;
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    options.Fields.Assign(value);
    return {};
}

std::string_view SetCounts(Options& options, std::string_view value) {
    if (value.size() > CountsNameSize)
        return CountsNameTooLong;
    options.Counts.Assign(value);
    return {};
}

inline constexpr std::array<OptionRow, 16> OptionTable = {{
    {"--encoding", true, SetEncoding, NeedsName},
    {"--mono", false,
     [](Options& o, std::string_view) {
         o.Mono = true;
         return std::string_view{};
     }},
    {"--fit", false,
     [](Options& o, std::string_view) {
         o.Fit = true;
         return std::string_view{};
     }},
    {"--no-fit", false,
     [](Options& o, std::string_view) {
         o.Fit = false;
         return std::string_view{};
     }},
    {"--help", false,
     [](Options& o, std::string_view) {
         o.Help = true;
         return std::string_view{};
     }},
    {"-h", false,
     [](Options& o, std::string_view) {
         o.Help = true;
         return std::string_view{};
     }},
    {"--version", false,
     [](Options& o, std::string_view) {
         o.Version = true;
         return std::string_view{};
     }},
    {"--csv", false,
     [](Options& o, std::string_view) {
         o.Csv = true;
         return std::string_view{};
     }},
    {"--deleted", false,
     [](Options& o, std::string_view) {
         o.Deleted = true;
         return std::string_view{};
     }},
    {"--delimiter", true, SetDelimiter, NeedsDelimiter},
    {"--widths", true, SetWidths, NeedsWidths},
    {"--where", true, SetWhere, NeedsCondition, true},
    {"--fields", true, SetFields, NeedsFieldNames, true},
    {"--index", true, SetIndex, NeedsFileName},
    {"--order", true, SetOrder, NeedsOrderName},
    {"--counts", true, SetCounts, NeedsFieldName},
}};

const OptionRow* FindOption(std::string_view name) {
    for (const OptionRow& row : OptionTable)
        if (row.Name == name)
            return &row;
    return nullptr;
}

// A word that is read as an option: "-" and one byte more at least.
bool IsOptionWord(std::string_view word) {
    return word.size() >= 2 && word[0] == '-';
}

// Where the words come from: the text of TABL_OPTIONS, split into runs of
// bytes above 0x20, or the command line's parameters 1 to ParamCount().
struct WordSource {
    bool FromEnvironment = false;
    std::string_view Rest; // of the environment's text
    int NextParam = 1;
    int ParamCount = 0;
};

bool NextWord(WordSource& words, std::string_view& word) {
    if (!words.FromEnvironment) {
        if (words.NextParam > words.ParamCount)
            return false;
        word = runtime::ParamStr(words.NextParam++);
        return true;
    }
    std::string_view& rest = words.Rest;
    std::size_t i = 0;
    while (i < rest.size() && IsSeparator(rest[i]))
        ++i;
    std::size_t start = i;
    while (i < rest.size() && !IsSeparator(rest[i]))
        ++i;
    word = rest.substr(start, i - start);
    rest.remove_prefix(i);
    return !word.empty();
}

// Value, a word of the command line's (or an empty one at the end of a
// word), with the rest of the argument it lies in, without the blanks at
// either end; the words inside it are passed over. The words are views
// into the arguments' strings, each ended by its NUL.
std::string_view ToArgumentEnd(WordSource& words, std::string_view value) {
    if (value.data() == nullptr)
        return value;
    std::string_view rest(value.data());
    const std::less<const char*> before;
    while (words.NextParam <= words.ParamCount) {
        const char* next = runtime::ParamStr(words.NextParam).data();
        if (before(next, rest.data()) || !before(next, rest.data() + rest.size()))
            break;
        ++words.NextParam;
    }
    while (!rest.empty() && IsSeparator(rest.front()))
        rest.remove_prefix(1);
    while (!rest.empty() && IsSeparator(rest.back()))
        rest.remove_suffix(1);
    return rest;
}

// Error becomes "tabl: " Start Word End Where, with Word cut so that the
// rest still fits.
void Complain(Options& options, std::string_view start, std::string_view word, std::string_view end,
              std::string_view where) {
    options.Error = {};
    options.Error.Append(ErrorStart);
    options.Error.Append(start);
    std::size_t room = OptionErrorSize - options.Error.Size();
    std::size_t tail = end.size() + where.size();
    options.Error.Append(word.substr(0, room > tail ? room - tail : 0));
    options.Error.Append(end);
    options.Error.Append(where);
}

void AddWord(Options& options, std::string_view word) {
    if (options.WordCount == 0)
        options.FirstWord = word;
    options.LastWord = word;
    ++options.WordCount;
}

// Takes the options out of Words into Options; on the command line keeps
// the plain words, in the environment refuses them. Returns false after the
// first problem, left in Error.
bool TakeOptions(WordSource& words, Options& options) {
    const bool environment = words.FromEnvironment;
    const std::string_view where = environment ? EnvironmentSuffix : std::string_view{};
    bool plain = false;
    std::string_view word;
    while (NextWord(words, word)) {
        if (environment && (!IsOptionWord(word) || word == EndOfOptions)) {
            Complain(options, NoOptionInEnvironment, word, {}, {});
            return false;
        }
        if (!plain && word == EndOfOptions) {
            plain = true;
            continue;
        }
        if (plain || !IsOptionWord(word)) {
            AddWord(options, word);
            continue;
        }
        std::size_t equals = word.find('=');
        std::string_view name = word.substr(0, equals);
        const OptionRow* row = FindOption(name);
        if (row == nullptr) {
            Complain(options, "unknown option ", name, {}, where);
            return false;
        }
        std::string_view value;
        if (equals != std::string_view::npos) {
            if (!row->TakesValue) {
                Complain(options, "option ", name, " takes no value", where);
                return false;
            }
            value = word.substr(equals + 1);
        } else if (row->TakesValue) {
            // The next word, unless there is none or it begins with "-".
            if (!NextWord(words, value) || value.starts_with('-'))
                value = {};
        }
        if (row->ToArgumentEnd && !environment)
            value = ToArgumentEnd(words, value);
        if (row->TakesValue && value.empty()) {
            Complain(options, "option ", name, row->Needs, where);
            return false;
        }
        std::string_view problem = row->Set(options, value);
        if (!problem.empty()) {
            Complain(options, "option ", name, problem, where);
            return false;
        }
        if (row->Set == SetEncoding)
            options.EncodingFromEnvironment = environment;
    }
    return true;
}

// After a problem: whether any word of Words (of the command line, up to
// its "--") asks for --csv all the same.
bool AsksForCsv(WordSource words) {
    std::string_view word;
    while (NextWord(words, word)) {
        if (!words.FromEnvironment && word == EndOfOptions)
            return false;
        if (word == CsvOption || word.substr(0, word.find('=')) == CountsOption)
            return true;
    }
    return false;
}

} // namespace

Options ParseOptions(std::string_view environmentOptions) {
    Options options;
    const WordSource environment{true, environmentOptions};
    const WordSource commandLine{false, {}, 1, runtime::ParamCount()};
    WordSource words = environment;
    if (TakeOptions(words, options)) {
        words = commandLine;
        TakeOptions(words, options);
    }
    // The words are looked at again from the start: the one that stopped
    // the parse may be the --csv (as in "--encoding --csv").
    if (!options.Error.Empty())
        options.Csv = AsksForCsv(environment) || AsksForCsv(commandLine);
    return options;
}

} // namespace browser
