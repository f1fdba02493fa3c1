// The long options: taken out of TABL_OPTIONS and the command line before
// the design's rules see the rest (the words, the first, the last), with
// the command line winning, "--" ending them, a condition or a list of
// names running to the end of its argument, and one line per problem.

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "browser/options.h"
#include "runtime/runtime.h"

namespace {

// One case: TABL_OPTIONS, the command line's arguments (after the program's
// name), and the record expected.
struct Case {
    // Shown by SCOPED_TRACE when a check fails, which is how a failure deep in a long list is
    // traced to its case.
    const char* What;
    std::string_view Env;
    // Owns its strings, so a case may build an argument on the spot, as "--encoding=" + longest
    // does. The program's name is left out here, since CommandLine puts it in front.
    std::vector<std::string> Line;
    // From here on the defaults are what a run without options gives. A case names only what
    // differs, and as Check compares every field, leaving one out asserts that it kept its
    // default. Designated initializers must follow the order of declaration, so moving a field
    // here means reordering the cases that name it.
    bool Help = false;
    bool Version = false;
    bool Mono = false;
    bool Fit = false;
    // Empty both when no encoding was given and when "auto" was the last one given.
    std::string_view Encoding{};
    // Counts the words left over: neither options, nor the values they took, nor the "--" that
    // ends the options. After a problem it holds the words met before it, so "sales --xyz" expects
    // 1 and "--encoding= sales" expects 0.
    int Words = 0;
    // With one word left First and Last are the same word; with none both are empty.
    std::string_view First{};
    std::string_view Last{};
    // The whole message, compared byte for byte; empty means the parse found no problem. This is a
    // view, so a message put together at run time needs a named string that outlives the call of
    // Check.
    std::string_view Error{};
    // Unlike the other fields, this one can still become true from a word after the problem that
    // stopped the parse; NotesCsvAfterAProblem covers that.
    bool Csv = false;
    bool Deleted = false;
    char Delimiter = ',';
    // Compared with FittedWidths: true for "fitted", false for "stored" and when no width was
    // asked for.
    bool Fitted = false;
    // The condition as typed, without the blanks around it; blanks inside are kept.
    std::string_view Where{};
    std::string_view Fields{};
    std::string_view Index{};
    std::string_view Order{};
};

// An array that can be written to, because argv holds char* and a string literal would not
// convert. It has static storage, so the pointer left with the runtime after a test stays valid.
char ProgramName[] = "tabl";
// Laid out like main's argv: one argument, then the null pointer that ends the list and is not
// counted.
char* NoArguments[] = {ProgramName, nullptr};

// Runs browser::ParseOptions on made-up command lines. The environment's text is passed to it as
// an argument, while the command line goes through runtime::SetCommandLine, so each parse has to
// be preceded by CommandLine. The class has the same name as the function, which is why the calls
// are written with browser:: in front.
class ParseOptions : public ::testing::Test {
  protected:
    // The runtime was given pointers into words_ and argv_, which die with the fixture. Setting
    // the static list here keeps it from holding dangling pointers once the test is over.
    void TearDown() override { runtime::SetCommandLine(1, NoArguments); }

    // Makes Line the command line; the strings live until the next call.
    void CommandLine(const std::vector<std::string>& line) {
        // Both changes to words_ come before any pointer is taken. Inserting at the front moves
        // the strings, and a short string may keep its characters inside the object itself, so a
        // pointer taken earlier could be left pointing at the wrong place.
        words_ = line;
        // Shifts the arguments by one: Line[0] becomes words_[1]. WordsAreViewsIntoTheCommandTail
        // counts on this.
        words_.insert(words_.begin(), "tabl");
        // The pointers of the last call went stale when words_ was assigned.
        argv_.clear();
        // By reference, so that data() points into the strings kept in words_ and not into a copy
        // that ends with the loop's step.
        for (std::string& w : words_)
            argv_.push_back(w.data());
        // The closing null pointer is in the list but not in the count, which is why the size
        // passed is that of words_. One argument "sales" gives a count of 2 and three pointers.
        argv_.push_back(nullptr);
        runtime::SetCommandLine(static_cast<int>(words_.size()), argv_.data());
    }

    // Parses each case afresh and compares the whole record. The checks are EXPECTs, so one wrong
    // field does not hide the others or the cases that follow.
    void Check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            CommandLine(c.Line);
            // FirstWord and LastWord point into words_, so the record has to be compared before
            // the next turn of the loop replaces the command line.
            const browser::Options o = browser::ParseOptions(c.Env);
            // Holds until the end of this turn, so it labels the checks below and no other case's.
            SCOPED_TRACE(c.What);
            // A message where none was expected, or the other way round, usually explains the
            // mismatches below it, so it is reported first.
            EXPECT_EQ(o.Error.View(), c.Error);
            EXPECT_EQ(o.Help, c.Help);
            EXPECT_EQ(o.Version, c.Version);
            EXPECT_EQ(o.Mono, c.Mono);
            EXPECT_EQ(o.Fit, c.Fit);
            EXPECT_EQ(o.Encoding.View(), c.Encoding);
            // The count and the two words are compared together: "sales --fit extra" must give 2,
            // "sales" and "extra", which shows that the option between them left no gap.
            EXPECT_EQ(o.WordCount, c.Words);
            EXPECT_EQ(o.FirstWord, c.First);
            EXPECT_EQ(o.LastWord, c.Last);
            EXPECT_EQ(o.Csv, c.Csv);
            EXPECT_EQ(o.Deleted, c.Deleted);
            EXPECT_EQ(o.Delimiter, c.Delimiter);
            EXPECT_EQ(o.FittedWidths, c.Fitted);
            EXPECT_EQ(o.Index.View(), c.Index);
            EXPECT_EQ(o.Order.View(), c.Order);
            EXPECT_EQ(o.Where.View(), c.Where);
            EXPECT_EQ(o.Fields.View(), c.Fields);
        }
    }

    // The owner of the characters that argv_ points to. Changing it without rebuilding argv_
    // leaves the runtime with stale pointers, so both are changed in CommandLine only.
    std::vector<std::string> words_;
    std::vector<char*> argv_;
};

// The position of an option must not change what the remaining words are. An argument is also
// split at its blanks: the single argument "sales --mono\t/B" gives the words "sales" and "/B"
// with Mono set. "/B" is an ordinary word to this parser, counted like a name, and so is a lone
// "-", although it begins with a dash.
TEST_F(ParseOptions, TakesOptionsOutAnywhereAmongTheWords) {
    Check({
        {.What = "nothing", .Env = "", .Line = {}},
        {.What = "a name",
         .Env = "",
         .Line = {"sales"},
         .Words = 1,
         .First = "sales",
         .Last = "sales"},
        {.What = "before",
         .Env = "",
         .Line = {"--mono", "sales"},
         .Mono = true,
         .Words = 1,
         .First = "sales",
         .Last = "sales"},
        {.What = "after",
         .Env = "",
         .Line = {"sales", "--mono"},
         .Mono = true,
         .Words = 1,
         .First = "sales",
         .Last = "sales"},
        {.What = "between",
         .Env = "",
         .Line = {"sales", "--fit", "extra"},
         .Fit = true,
         .Words = 2,
         .First = "sales",
         .Last = "extra"},
        {.What = "only options", .Env = "", .Line = {"--mono", "--fit"}, .Mono = true, .Fit = true},
        {.What = "split at blanks inside one argument",
         .Env = "",
         .Line = {"sales --mono\t/B"},
         .Mono = true,
         .Words = 2,
         .First = "sales",
         .Last = "/B"},
        {.What = "/B then an option",
         .Env = "",
         .Line = {"sales", "/B", "--encoding=cp850"},
         .Encoding = "cp850",
         .Words = 2,
         .First = "sales",
         .Last = "/B"},
        {.What = "an option between the name and /B",
         .Env = "",
         .Line = {"sales", "--encoding", "cp850", "/b"},
         .Encoding = "cp850",
         .Words = 2,
         .First = "sales",
         .Last = "/b"},
        {.What = "/B alone stays the first word",
         .Env = "",
         .Line = {"--mono", "/B"},
         .Mono = true,
         .Words = 1,
         .First = "/B",
         .Last = "/B"},
        {.What = "a lone - is a word",
         .Env = "",
         .Line = {"-"},
         .Words = 1,
         .First = "-",
         .Last = "-"},
        {.What = "a lone - before /B",
         .Env = "",
         .Line = {"-", "/B"},
         .Words = 2,
         .First = "-",
         .Last = "/B"},
    });
}

// The first "--" is dropped and not counted; from there on nothing is read as an option. In
// "--mono -- --x --mono" the first word sets Mono, while the last is the second of two plain
// words. Words that would otherwise be problems pass as well: "--encoding" at the end needs no
// name here.
TEST_F(ParseOptions, DoubleDashMakesEveryLaterWordAPlainWord) {
    Check({
        {.What = "a file named --x",
         .Env = "",
         .Line = {"--", "--x"},
         .Words = 1,
         .First = "--x",
         .Last = "--x"},
        {.What = "options before, words after",
         .Env = "",
         .Line = {"--mono", "--", "--x", "--mono"},
         .Mono = true,
         .Words = 2,
         .First = "--x",
         .Last = "--mono"},
        {.What = "a second -- is a word",
         .Env = "",
         .Line = {"--", "--"},
         .Words = 1,
         .First = "--",
         .Last = "--"},
        {.What = "an unknown option after -- is a word",
         .Env = "",
         .Line = {"sales", "--", "--xyz", "--encoding"},
         .Words = 3,
         .First = "sales",
         .Last = "--encoding"},
        {.What = "-- at the end",
         .Env = "",
         .Line = {"sales", "--"},
         .Words = 1,
         .First = "sales",
         .Last = "sales"},
        {.What = "-- then /B",
         .Env = "",
         .Line = {"--", "sales", "/B"},
         .Words = 2,
         .First = "sales",
         .Last = "/B"},
    });
}

// The value is what follows the first "=", so "--encoding=a=b" gives "a=b"; without "=" the next
// word is consumed and no longer counted, even when it is "/B". "auto" in any case clears a name
// set earlier, which is why that case expects the empty default. The name itself is not checked
// against known encodings here: "a=b" is accepted.
TEST_F(ParseOptions, TakesTheEncodingFromTheSameOrTheNextWord) {
    // At the limit of 64 bytes; the 65 that are refused are in
    // ReportsTheFirstProblemOnTheCommandLine. It is a named string because the case's Encoding
    // only views it.
    const std::string longest(64, 'x');
    Check({
        {.What = "next word",
         .Env = "",
         .Line = {"--encoding", "cp850", "sales"},
         .Encoding = "cp850",
         .Words = 1,
         .First = "sales",
         .Last = "sales"},
        {.What = "=name",
         .Env = "",
         .Line = {"sales", "--encoding=ISO-8859-2"},
         .Encoding = "ISO-8859-2",
         .Words = 1,
         .First = "sales",
         .Last = "sales"},
        {.What = "the later wins",
         .Env = "",
         .Line = {"--encoding=cp850", "--encoding", "koi8-r"},
         .Encoding = "koi8-r"},
        {.What = "auto, then a name",
         .Env = "",
         .Line = {"--encoding=auto", "--encoding=866"},
         .Encoding = "866"},
        {.What = "a name, then auto", .Env = "", .Line = {"--encoding=866", "--encoding=AUTO"}},
        {.What = "only the first = splits",
         .Env = "",
         .Line = {"--encoding=a=b"},
         .Encoding = "a=b"},
        {.What = "64 bytes fit", .Env = "", .Line = {"--encoding=" + longest}, .Encoding = longest},
        {.What = "/B can be a name",
         .Env = "",
         .Line = {"sales", "--encoding", "/B"},
         .Encoding = "/B",
         .Words = 1,
         .First = "sales",
         .Last = "sales"},
    });
}

// Both sources write to the same record, the environment first, so the last setting stands:
// "--fit" there and "--no-fit" on the line leave Fit false. A setting the line doesn't mention
// stays as the environment left it. Several cases expect plain defaults, and there the missing
// field is the point: after cp866 and then "Auto", Encoding must be empty again.
TEST_F(ParseOptions, ReadsTableOptionsFirstAndTheCommandLineWins) {
    // In the environment line ends and other control bytes separate words just as blanks do. The
    // escape in "--fit\x01--mono" ends at the dash, which is no hex digit, so it is the single
    // byte 1 between two options.
    Check({
        {.What = "blanks, tabs and line ends",
         .Env = " \t--mono\t\t--encoding=cp850 \n",
         .Line = {"sales"},
         .Mono = true,
         .Encoding = "cp850",
         .Words = 1,
         .First = "sales",
         .Last = "sales"},
        {.What = "the name in the next word",
         .Env = "--encoding\tcp437",
         .Line = {},
         .Encoding = "cp437"},
        {.What = "control bytes split",
         .Env = "--fit\x01--mono",
         .Line = {},
         .Mono = true,
         .Fit = true},
        {.What = "blank",
         .Env = " \t ",
         .Line = {"sales"},
         .Words = 1,
         .First = "sales",
         .Last = "sales"},
        {.What = "the line's encoding wins",
         .Env = "--encoding=cp866",
         .Line = {"--encoding", "cp1252"},
         .Encoding = "cp1252"},
        {.What = "the line's auto undoes the environment's",
         .Env = "--encoding=cp866",
         .Line = {"sales", "--encoding=auto"},
         .Words = 1,
         .First = "sales",
         .Last = "sales"},
        {.What = "auto in any case, as the next word",
         .Env = "--encoding cp866",
         .Line = {"--encoding", "Auto"}},
        {.What = "the environment's encoding stays",
         .Env = "--encoding=cp866",
         .Line = {"--mono"},
         .Mono = true,
         .Encoding = "cp866"},
        {.What = "--no-fit on the line wins", .Env = "--fit", .Line = {"--no-fit"}},
        {.What = "--fit on the line wins", .Env = "--no-fit", .Line = {"--fit"}, .Fit = true},
        {.What = "a later row in the environment wins", .Env = "--fit --no-fit", .Line = {}},
        {.What = "help from the environment",
         .Env = "--help",
         .Line = {"sales"},
         .Help = true,
         .Words = 1,
         .First = "sales",
         .Last = "sales"},
    });
}

// Neither option ends the parse: in "--version x -h" both flags are set and "x" is still counted
// as a word. Which of the two is answered is left to the caller.
TEST_F(ParseOptions, AnswersHelpAndVersionWhereverTheyStand) {
    Check({
        {.What = "-h", .Env = "", .Line = {"-h"}, .Help = true},
        {.What = "--help with a name",
         .Env = "",
         .Line = {"sales", "--help"},
         .Help = true,
         .Words = 1,
         .First = "sales",
         .Last = "sales"},
        {.What = "--version", .Env = "", .Line = {"--version"}, .Version = true},
        {.What = "both",
         .Env = "",
         .Line = {"--version", "x", "-h"},
         .Help = true,
         .Version = true,
         .Words = 1,
         .First = "x",
         .Last = "x"},
    });
}

// The parse stops at the first problem and keeps what it had. "--mono --help=1 --xyz" leaves Mono
// set and Help not, and "--xyz" is not reported. Words after the problem are not counted.
TEST_F(ParseOptions, ReportsTheFirstProblemOnTheCommandLine) {
    // An unknown option is quoted up to its "=", so "--xyz=1" is reported as "--xyz". Names must
    // match in full and in case. A next word that begins with a dash is not taken as a value, and
    // after that problem it isn't carried out either: "--encoding --mono x" leaves Mono false.
    Check({
        {.What = "unknown",
         .Env = "",
         .Line = {"sales", "--xyz"},
         .Words = 1,
         .First = "sales",
         .Last = "sales",
         .Error = "tabl: unknown option --xyz"},
        {.What = "unknown, with a value: the name only",
         .Env = "",
         .Line = {"--xyz=1"},
         .Error = "tabl: unknown option --xyz"},
        {.What = "one dash", .Env = "", .Line = {"-x"}, .Error = "tabl: unknown option -x"},
        {.What = "case counts",
         .Env = "",
         .Line = {"--Mono"},
         .Error = "tabl: unknown option --Mono"},
        {.What = "no abbreviations",
         .Env = "",
         .Line = {"--enc=cp850"},
         .Error = "tabl: unknown option --enc"},
        {.What = "three dashes", .Env = "", .Line = {"---"}, .Error = "tabl: unknown option ---"},
        {.What = "the first of two",
         .Env = "",
         .Line = {"--abc", "--xyz"},
         .Error = "tabl: unknown option --abc"},
        {.What = "--encoding last",
         .Env = "",
         .Line = {"sales", "--encoding"},
         .Words = 1,
         .First = "sales",
         .Last = "sales",
         .Error = "tabl: option --encoding needs a name"},
        {.What = "--encoding=",
         .Env = "",
         .Line = {"--encoding=", "sales"},
         .Error = "tabl: option --encoding needs a name"},
        {.What = "an option as the next word",
         .Env = "",
         .Line = {"--encoding", "--mono", "x"},
         .Error = "tabl: option --encoding needs a name"},
        {.What = "a lone - as the next word",
         .Env = "",
         .Line = {"--encoding", "-"},
         .Error = "tabl: option --encoding needs a name"},
        {.What = "a value for --mono",
         .Env = "",
         .Line = {"--mono=yes"},
         .Error = "tabl: option --mono takes no value"},
        {.What = "an empty value for --fit",
         .Env = "",
         .Line = {"--fit="},
         .Error = "tabl: option --fit takes no value"},
        {.What = "a value for -h",
         .Env = "",
         .Line = {"-h=x"},
         .Error = "tabl: option -h takes no value"},
        {.What = "stops at the first",
         .Env = "",
         .Line = {"--mono", "--help=1", "--xyz"},
         .Mono = true,
         .Error = "tabl: option --help takes no value"},
        {.What = "65 bytes of name",
         .Env = "",
         .Line = {"--encoding=" + std::string(65, 'x')},
         .Error = "tabl: option --encoding has a name longer than 64 bytes"},
    });
}

// Here only options and their values may stand, so a file name, "/B", "-" and even "--" are
// problems. A value can't come from the other source: "--encoding" at the end of the environment
// does not take "cp850" from the line. After a problem the line's words are not read, so "sales"
// is not counted.
TEST_F(ParseOptions, ReportsTheEnvironmentsProblemsAsItsOwn) {
    // The ending "(in TABL_OPTIONS)" tells the user where to look. The message about a word that
    // is no option names the variable already and goes without it.
    Check({
        {.What = "a file name",
         .Env = "sales",
         .Line = {},
         .Error = "tabl: TABL_OPTIONS holds a word that is no option: sales"},
        {.What = "--",
         .Env = "--mono -- x",
         .Line = {},
         .Mono = true,
         .Error = "tabl: TABL_OPTIONS holds a word that is no option: --"},
        {.What = "a lone -",
         .Env = "-",
         .Line = {},
         .Error = "tabl: TABL_OPTIONS holds a word that is no option: -"},
        {.What = "/B",
         .Env = "--mono /B",
         .Line = {},
         .Mono = true,
         .Error = "tabl: TABL_OPTIONS holds a word that is no option: /B"},
        {.What = "unknown",
         .Env = "--xyz",
         .Line = {"sales"},
         .Error = "tabl: unknown option --xyz (in TABL_OPTIONS)"},
        {.What = "--encoding last",
         .Env = "--mono --encoding",
         .Line = {"cp850"},
         .Mono = true,
         .Error = "tabl: option --encoding needs a name (in TABL_OPTIONS)"},
        {.What = "a value for --mono",
         .Env = "--mono=1",
         .Line = {},
         .Error = "tabl: option --mono takes no value (in TABL_OPTIONS)"},
        {.What = "stops before the command line",
         .Env = "--xyz",
         .Line = {"--abc"},
         .Error = "tabl: unknown option --xyz (in TABL_OPTIONS)"},
    });
}

// The name is kept as typed; whether such a file exists plays no part in the parse.
TEST_F(ParseOptions, TakesAnIndexFile) {
    Check({
        {.What = "a name", .Env = "", .Line = {"--index=sales.cdx"}, .Index = "sales.cdx"},
        {.What = "as the next word", .Env = "", .Line = {"--index", "x.ntx"}, .Index = "x.ntx"},
        {.What = "the line wins",
         .Env = "--index=a.ndx",
         .Line = {"--index=b.ndx"},
         .Index = "b.ndx"},
        {.What = "none",
         .Env = "",
         .Line = {"--index"},
         .Error = "tabl: option --index needs a file name"},
    });
}

// A leading dash belongs to the value and is kept, but it can be given only after "=":
// "--order=-AMOUNT" is accepted, while in "--order -AMOUNT" the next word looks like an option and
// is not taken. Upper and lower case are kept as typed.
TEST_F(ParseOptions, TakesAnOrder) {
    // A pair around the limit: 64 bytes are taken and 65 refused. Order views this string, so it
    // has to outlive the list of cases.
    const std::string longest(64, 'N');
    const std::string tooLong(65, 'N');
    Check({
        {.What = "a descending sort", .Env = "", .Line = {"--order=-AMOUNT"}, .Order = "-AMOUNT"},
        {.What = "as the next word",
         .Env = "",
         .Line = {"--order", "custname"},
         .Order = "custname"},
        {.What = "the line wins", .Env = "--order=A", .Line = {"--order=B"}, .Order = "B"},
        {.What = "the longest", .Env = "", .Line = {"--order=" + longest}, .Order = longest},
        {.What = "a longer one",
         .Env = "",
         .Line = {"--order=" + tooLong},
         .Error = "tabl: option --order has a name longer than 64 bytes"},
        {.What = "a next word that begins with a dash is not taken",
         .Env = "",
         .Line = {"--order", "-AMOUNT"},
         .Error = "tabl: option --order needs a tag or a field's name"},
    });
}

// "stored" is the default, yet it is needed as a value: it is how the line undoes a "fitted" from
// the environment. A wrong value and a missing one give the same message.
TEST_F(ParseOptions, TakesTheWidths) {
    Check({
        {.What = "fitted", .Env = "", .Line = {"--widths=fitted"}, .Fitted = true},
        {.What = "as the next word, in any case",
         .Env = "",
         .Line = {"--widths", "Fitted"},
         .Fitted = true},
        {.What = "the line's stored wins", .Env = "--widths=fitted", .Line = {"--widths=stored"}},
        {.What = "from the environment", .Env = "--widths=fitted", .Line = {}, .Fitted = true},
        {.What = "another value",
         .Env = "",
         .Line = {"--widths=wide"},
         .Error = "tabl: option --widths needs fitted or stored"},
        {.What = "no value",
         .Env = "",
         .Line = {"--widths"},
         .Error = "tabl: option --widths needs fitted or stored"},
    });
}

// A delimiter is one character or the word "tab" in any case; "t" alone is the letter. A dash
// works after "=" only, since as the next word it would look like an option. The parser doesn't
// tie these options to --csv: a delimiter without it is stored and is no problem.
TEST_F(ParseOptions, TakesTheCsvOptions) {
    Check({
        {.What = "--csv and a name",
         .Env = "",
         .Line = {"--csv", "sales"},
         .Words = 1,
         .First = "sales",
         .Last = "sales",
         .Csv = true},
        {.What = "--deleted and --delimiter from the environment",
         .Env = "--deleted --delimiter=;",
         .Line = {"--csv"},
         .Csv = true,
         .Deleted = true,
         .Delimiter = ';'},
        {.What = "without --csv they are taken all the same",
         .Env = "--delimiter |",
         .Line = {"sales"},
         .Words = 1,
         .First = "sales",
         .Last = "sales",
         .Delimiter = '|'},
        {.What = "the next word", .Env = "", .Line = {"--delimiter", ":"}, .Delimiter = ':'},
        {.What = "tab", .Env = "", .Line = {"--delimiter=tab"}, .Delimiter = '\t'},
        {.What = "TAB", .Env = "", .Line = {"--delimiter", "TAB"}, .Delimiter = '\t'},
        {.What = "a letter", .Env = "", .Line = {"--delimiter=t"}, .Delimiter = 't'},
        {.What = "a dash after =", .Env = "", .Line = {"--delimiter=-"}, .Delimiter = '-'},
        {.What = "the line's wins",
         .Env = "--delimiter=;",
         .Line = {"--delimiter=|"},
         .Delimiter = '|'},
        {.What = "--csv after --",
         .Env = "",
         .Line = {"--", "--csv"},
         .Words = 1,
         .First = "--csv",
         .Last = "--csv"},
    });
}

// On the command line these values run to the end of their argument, with the blanks around them
// removed. The argument "sales --where  x = 1 " gives the word "sales" and the condition "x = 1",
// and the "/B" in the next argument is a word again. The environment has no arguments to mark an
// end, so there the value is one word: of "PAID and x" only "PAID" is taken, and "and" becomes the
// problem.
TEST_F(ParseOptions, TakesTheConditionAndTheFieldsOfTheCsv) {
    // This and the list below are exactly at their limits of 1024 and 4096 bytes;
    // RefusesAnEmptyConditionOrName tries one byte more of each.
    const std::string longest(1024, 'x');
    const std::string names(4096, 'A');
    // The parse checks neither whether a condition makes sense nor whether a field exists or is
    // repeated: "a,A,a" comes through unchanged, as does the blank in "A, B".
    Check({
        {.What = "=, a name after",
         .Env = "",
         .Line = {"--csv", "--where=PRICE>10", "sales"},
         .Words = 1,
         .First = "sales",
         .Last = "sales",
         .Csv = true,
         .Where = "PRICE>10"},
        // A shell's quoted text is one value, blanks and all.
        {.What = "the next argument, with blanks",
         .Env = "",
         .Line = {"--where", "REGION=West and not PAID", "--fields=INVOICE,customer", "sales"},
         .Words = 1,
         .First = "sales",
         .Last = "sales",
         .Where = "REGION=West and not PAID",
         .Fields = "INVOICE,customer"},
        {.What = "= and blanks in one argument",
         .Env = "",
         .Line = {"--where=REGION = West", "sales", "--fields", "A, B"},
         .Words = 1,
         .First = "sales",
         .Last = "sales",
         .Where = "REGION = West",
         .Fields = "A, B"},
        {.What = "to the end of the argument it starts in",
         .Env = "",
         .Line = {"sales --where  x = 1 ", "/B"},
         .Words = 2,
         .First = "sales",
         .Last = "/B",
         .Where = "x = 1"},
        {.What = "after = and a blank", .Env = "", .Line = {"--where= PAID"}, .Where = "PAID"},
        {.What = "the later wins",
         .Env = "",
         .Line = {"--where=A", "--fields=X", "--where", "B", "--fields", "Y,Z"},
         .Where = "B",
         .Fields = "Y,Z"},
        {.What = "a name more than once", .Env = "", .Line = {"--fields=a,A,a"}, .Fields = "a,A,a"},
        {.What = "1024 bytes fit", .Env = "", .Line = {"--where=" + longest}, .Where = longest},
        {.What = "4096 bytes fit", .Env = "", .Line = {"--fields=" + names}, .Fields = names},
        // In TABL_OPTIONS a value is one word; the line's wins.
        {.What = "from the environment",
         .Env = "--where=PAID --fields NAME,CITY",
         .Line = {"--csv"},
         .Csv = true,
         .Where = "PAID",
         .Fields = "NAME,CITY"},
        {.What = "the line's wins",
         .Env = "--where=PAID",
         .Line = {"--where", "not PAID"},
         .Where = "not PAID"},
        {.What = "one word in the environment",
         .Env = "--where PAID and x",
         .Line = {},
         .Error = "tabl: TABL_OPTIONS holds a word that is no option: and",
         .Where = "PAID"},
        {.What = "without --csv they are taken all the same",
         .Env = "",
         .Line = {"sales", "--where=PAID"},
         .Words = 1,
         .First = "sales",
         .Last = "sales",
         .Where = "PAID"},
    });
}

// A value of blanks counts as empty. For --fields each name between commas has to hold something,
// so "A,,B", "A," and " , A" are refused alike.
TEST_F(ParseOptions, RefusesAnEmptyConditionOrName) {
    // A view of a literal, which lasts for the whole run, so the cases can share it without a
    // string of their own.
    constexpr std::string_view NeedsCondition = "tabl: option --where needs a condition";
    constexpr std::string_view NeedsNames =
        "tabl: option --fields needs field names separated by commas";
    // In "--where --csv sales" the option is not taken as the condition, which is the problem
    // reported; --csv is still noted, but "sales" is no longer counted.
    Check({
        {.What = "--where last",
         .Env = "",
         .Line = {"sales", "--where"},
         .Words = 1,
         .First = "sales",
         .Last = "sales",
         .Error = NeedsCondition},
        {.What = "nothing after =",
         .Env = "",
         .Line = {"--where=", "sales"},
         .Error = NeedsCondition},
        {.What = "blanks after =", .Env = "", .Line = {"--where=  "}, .Error = NeedsCondition},
        {.What = "an option next, and --csv noted",
         .Env = "",
         .Line = {"--where", "--csv", "sales"},
         .Error = NeedsCondition,
         .Csv = true},
        {.What = "1025 bytes",
         .Env = "",
         .Line = {"--where=" + std::string(1025, 'x')},
         .Error = "tabl: option --where has a condition longer than 1024 bytes"},
        {.What = "--fields last", .Env = "", .Line = {"--fields"}, .Error = NeedsNames},
        {.What = "an empty name", .Env = "", .Line = {"--fields=A,,B"}, .Error = NeedsNames},
        {.What = "a comma at the end", .Env = "", .Line = {"--fields=A,"}, .Error = NeedsNames},
        {.What = "a blank name", .Env = "", .Line = {"--fields", " , A"}, .Error = NeedsNames},
        {.What = "4097 bytes",
         .Env = "",
         .Line = {"--fields=" + std::string(4097, 'A')},
         .Error = "tabl: option --fields has a list longer than 4096 bytes"},
        {.What = "from the environment",
         .Env = "--fields=A,,B",
         .Line = {},
         .Error = std::string_view(
             "tabl: option --fields needs field names separated by commas (in TABL_OPTIONS)")},
    });
}

// The double quote, CR and LF are refused because they have a meaning of their own in CSV: they
// quote a field and end a record.
TEST_F(ParseOptions, RefusesADelimiterThatIsNotOneAsciiByte) {
    constexpr std::string_view Needs =
        "tabl: option --delimiter needs one ASCII character other than a double quote, CR or LF";
    // Put together at run time, so it needs a name: a temporary string would be gone before Check
    // reads the view of it.
    const std::string needsInEnvironment = std::string(Needs) + " (in TABL_OPTIONS)";
    // The two cases above ASCII fail differently: \xA7 is one byte but over 0x7F, while the same
    // sign in UTF-8 is two bytes, C2 A7. The last case shows that "--csv=1" does not count as
    // --csv, even for the look at the words after a problem.
    Check({
        {.What = "a double quote", .Env = "", .Line = {"--delimiter=\""}, .Error = Needs},
        {.What = "CR", .Env = "", .Line = {"--delimiter=\r"}, .Error = Needs},
        {.What = "LF", .Env = "", .Line = {"--delimiter=\n"}, .Error = Needs},
        {.What = "two bytes", .Env = "", .Line = {"--delimiter=;;"}, .Error = Needs},
        {.What = "a byte above 0x7F", .Env = "", .Line = {"--delimiter=\xA7"}, .Error = Needs},
        {.What = "UTF-8", .Env = "", .Line = {"--delimiter=§"}, .Error = Needs},
        {.What = "nothing after =", .Env = "", .Line = {"--delimiter="}, .Error = Needs},
        {.What = "no next word", .Env = "", .Line = {"--delimiter"}, .Error = Needs},
        {.What = "a next word with -", .Env = "", .Line = {"--delimiter", "-"}, .Error = Needs},
        {.What = "from the environment",
         .Env = "--delimiter=ab",
         .Line = {},
         .Error = needsInEnvironment},
        {.What = "--csv takes no value",
         .Env = "",
         .Line = {"--csv=1"},
         .Error = "tabl: option --csv takes no value",
         .Csv = false},
    });
}

// A problem stops the parse, but whether the run is a CSV one is still
// known: its line must keep off the data's standard output.
TEST_F(ParseOptions, NotesCsvAfterAProblem) {
    // After a problem the remaining words are searched for --csv alone, in the environment and
    // then on the line; the other fields stay as they were, so "sales" is not counted. The word
    // that caused the problem is searched too: in "--encoding --csv" it is refused as a name but
    // still noted. "--" ends this search as it ends the options.
    Check({
        {.What = "--csv after the problem",
         .Env = "",
         .Line = {"--xyz", "--csv", "sales"},
         .Error = "tabl: unknown option --xyz",
         .Csv = true},
        {.What = "--csv taken for the encoding's name",
         .Env = "",
         .Line = {"--encoding", "--csv", "sales"},
         .Error = "tabl: option --encoding needs a name",
         .Csv = true},
        {.What = "a problem in the environment, --csv on the line",
         .Env = "--xyz",
         .Line = {"sales", "--csv"},
         .Error = "tabl: unknown option --xyz (in TABL_OPTIONS)",
         .Csv = true},
        {.What = "--csv in the environment after its problem",
         .Env = "--delimiter=\" --csv",
         .Line = {"sales"},
         .Error = "tabl: option --delimiter needs one ASCII character other than a double "
                  "quote, CR or LF (in TABL_OPTIONS)",
         .Csv = true},
        {.What = "--csv after -- is a name",
         .Env = "",
         .Line = {"--xyz", "--", "--csv"},
         .Error = "tabl: unknown option --xyz"},
        {.What = "no --csv",
         .Env = "",
         .Line = {"--xyz", "sales"},
         .Error = "tabl: unknown option --xyz"},
    });
}

// The message would take 21 bytes before the word and 202 for it, 223 in all, more than a message
// can hold. It is the quoted word that gives way, not the text around it.
TEST_F(ParseOptions, CutsAQuotedWordSoThatTheLineFits) {
    const std::string name = "--" + std::string(200, 'a');
    CommandLine({name});
    browser::Options o = browser::ParseOptions("");
    // Equal and not just at most: a cut that dropped more than it had to would fail here.
    EXPECT_EQ(o.Error.Size(), browser::OptionErrorSize);
    EXPECT_TRUE(o.Error.View().starts_with("tabl: unknown option --aaaa"));

    // With no arguments left, the message can come only from the environment's text.
    CommandLine({});
    o = browser::ParseOptions(name);
    EXPECT_EQ(o.Error.Size(), browser::OptionErrorSize);
    EXPECT_TRUE(o.Error.View().starts_with("tabl: unknown option --aaaa"));
    // The ending takes 18 bytes more, and the word has to be cut shorter to leave room for it.
    // Cutting the finished message at its end would lose the part that names the source.
    EXPECT_TRUE(o.Error.View().ends_with("aaa (in TABL_OPTIONS)")) << o.Error.View();
}

// Compares addresses, as equal text would also pass for a copy. The words are therefore valid only
// as long as the command line's strings are.
TEST_F(ParseOptions, WordsAreViewsIntoTheCommandTail) {
    CommandLine({"--mono", "sales", "/B"});
    const browser::Options o = browser::ParseOptions("");
    // words_[0] is the program's name and words_[1] the option taken out, so "sales" is at 2 and
    // "/B" at 3.
    EXPECT_EQ(o.FirstWord.data(), words_[2].data());
    EXPECT_EQ(o.LastWord.data(), words_[3].data());
}

// Needs no command line, so it is a plain TEST without the fixture. The variables have names of
// their own, so the TABL_OPTIONS of whoever runs the tests is neither read nor changed.
TEST(EnvironmentValue, GivesTheValueOrNothing) {
    // An ASSERT, since the checks below mean nothing if the variable was not set; the last
    // argument, 1, replaces a value left from before.
    ASSERT_EQ(::setenv("TABL_OPTIONS_TEST", "--mono\t--encoding=cp850", 1), 0);
    ASSERT_EQ(::setenv("TABL_OPTIONS_TEST_EMPTY", "", 1), 0);
    ::unsetenv("TABL_OPTIONS_TEST_UNSET");
    // The value comes back whole, tab included; splitting it into words is left to ParseOptions.
    EXPECT_EQ(runtime::EnvironmentValue("TABL_OPTIONS_TEST"), "--mono\t--encoding=cp850");
    // A variable set to nothing and one not set can't be told apart by the result.
    EXPECT_EQ(runtime::EnvironmentValue("TABL_OPTIONS_TEST_EMPTY"), "");
    EXPECT_EQ(runtime::EnvironmentValue("TABL_OPTIONS_TEST_UNSET"), "");
    // Neither a part of a name nor a name with "=" matches.
    EXPECT_EQ(runtime::EnvironmentValue("TABL_OPTIONS_TES"), "");
    EXPECT_EQ(runtime::EnvironmentValue("TABL_OPTIONS_TEST=--mono"), "");
    // An empty name finds nothing, instead of matching the start of whichever entry comes first.
    EXPECT_EQ(runtime::EnvironmentValue(""), "");
    // The name need not end in a NUL: a view into a longer text works.
    constexpr std::string_view text = "TABL_OPTIONS_TEST_EMPTY";
    // The first 17 characters are "TABL_OPTIONS_TEST", and the next one is "_", not a NUL. A
    // lookup that read on to the NUL would find the longer variable, which is set to nothing, and
    // return "".
    EXPECT_EQ(runtime::EnvironmentValue(text.substr(0, 17)), "--mono\t--encoding=cp850");
    ::unsetenv("TABL_OPTIONS_TEST");
    ::unsetenv("TABL_OPTIONS_TEST_EMPTY");
}

} // namespace
