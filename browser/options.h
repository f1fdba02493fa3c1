#pragma once
// The long options: taken out of TABL_OPTIONS and the command line's words
// before the design's rules (file name first, a last "/B") see the rest.

#include <cstddef>
#include <string_view>

#include "runtime/runtime.h"

namespace browser {

// The longest --index file name kept.
inline constexpr std::size_t IndexNameSize = 255;
// The longest --order name kept: a tag's or a field's, "-" first.
inline constexpr std::size_t OrderNameSize = 64;
// The longest --encoding name kept; a longer one is an error of the parser.
inline constexpr std::size_t EncodingNameSize = 64;
// The longest --where condition and --fields list kept; a longer one is an
// error of the parser.
inline constexpr std::size_t WhereSize = 1024;
inline constexpr std::size_t FieldsSize = 4096;
// The longest --counts field name kept.
inline constexpr std::size_t CountsNameSize = 255;
// The longest error line; a longer one (a long word quoted) is cut.
inline constexpr std::size_t OptionErrorSize = 120;
// What a line about a word of TABL_OPTIONS ends with.
inline constexpr std::string_view EnvironmentSuffix = " (in TABL_OPTIONS)";

struct Options {
    bool Help = false;    // --help or -h
    bool Version = false; // --version
    bool Mono = false;    // --mono: the same as a last "/B"
    bool Fit = false;     // --fit true, --no-fit false
    // --csv: the table to standard output as CSV instead of the page. Noted
    // even when a problem stops the parse (a later "--csv" word counts), so
    // that the problem's line keeps off the data's standard output.
    bool Csv = false;
    bool Deleted = false; // --deleted: the CSV keeps deleted records
    // --widths=fitted true, --widths=stored false: the page's first widths.
    bool FittedWidths = false;
    char Delimiter = ','; // --delimiter=C: the CSV's field separator
    // --where=COND: the CSV keeps the records that satisfy COND, the text
    // of a condition as given (parsed by the export); empty: all of them.
    runtime::BoundedString<WhereSize> Where;
    // --fields=A,B: the CSV's fields by name, separated by commas, in order,
    // as given (the export finds them); empty: every field.
    runtime::BoundedString<FieldsSize> Fields;
    // --order=TAG, --order=NAME or --order=-NAME: the CSV's order, a tag of
    // the table's indexes or a sort by a field, as given (the export finds
    // it); empty: the stored order.
    runtime::BoundedString<OrderNameSize> Order;
    // --counts=NAME: the counts of field NAME's values to standard output
    // as CSV instead of the page, the name as given (the export finds it).
    runtime::BoundedString<CountsNameSize> Counts;
    // --index=FILE: one more index file for the list of orders, as given.
    runtime::BoundedString<IndexNameSize> Index;
    // The --encoding name as given; empty for the automatic order (no
    // --encoding, or the last one was "auto" in any case).
    runtime::BoundedString<EncodingNameSize> Encoding;
    // Whether the last --encoding came from TABL_OPTIONS.
    bool EncodingFromEnvironment = false;
    // The command line's words that are no options, for the design's rules;
    // FirstWord and LastWord are views into the command tail (valid for the
    // run), empty when WordCount is 0.
    int WordCount = 0;
    std::string_view FirstWord; // the table's name
    std::string_view LastWord;  // compared with "/B" when WordCount >= 2
    // Empty, or the one line to print (without its line end) for the first
    // problem found; the other fields are then incomplete.
    runtime::BoundedString<OptionErrorSize> Error;
};

// Reads the options in EnvironmentOptions (the value of TABL_OPTIONS, words
// split at bytes up to 0x20) and then those among the command line's
// parameters (runtime::ParamCount/ParamStr); of the same option given twice
// the later wins, so the command line overrides the environment.
// Forms: "--encoding=NAME" or "--encoding NAME" (the next word, which must
// not begin with "-"), "--mono", "--fit", "--no-fit", "--help", "-h",
// "--version", "--csv", "--deleted", "--widths=fitted" or "--widths=stored"
// (either case; also "--widths W"), "--delimiter=C" or "--delimiter C"
// (one ASCII byte other than a double quote, CR or LF; "tab", in any case,
// for a tab), "--where=COND" or "--where COND", "--fields=A,B" or
// "--fields A,B" (no name empty), "--order=NAME" or "--order NAME" (a
// descending sort only as "--order=-NAME"), "--counts=NAME" or "--counts
// NAME"; on the command line "--" makes every
// later word a plain word, and a lone "-" is a plain word. On the command
// line the value of --where and --fields runs on to the end of the
// argument it starts in, blanks and all ("--where 'REGION = West'"), its
// blanks at either end dropped; in TABL_OPTIONS it is one word. Never
// prints and never ends the program: a problem is left in Error, and the
// parse stops there (only "--csv" and "--counts" are still looked for, so
// that the line keeps off standard output). The lines:
//   tabl: unknown option --xyz               (the part before any "=")
//   tabl: option --encoding needs a name     (last word, "=" with nothing)
//   tabl: option --mono takes no value       ("--mono=yes")
//   tabl: option --encoding has a name longer than 64 bytes
//   tabl: option --widths needs fitted or stored
//   tabl: option --where needs a condition
//   tabl: option --where has a condition longer than 1024 bytes
//   tabl: option --fields needs field names separated by commas
//   tabl: option --fields has a list longer than 4096 bytes
//   tabl: option --order needs a tag or a field's name
//   tabl: option --order has a name longer than 64 bytes
//   tabl: option --counts needs a field name
//   tabl: option --counts has a name longer than 255 bytes
//   tabl: option --delimiter needs one ASCII character other than a double
//         quote, CR or LF                    (on one line; none, or another)
//   tabl: TABL_OPTIONS holds a word that is no option: sales
// and all but the last end in " (in TABL_OPTIONS)" for a word found there.
// A word quoted in a line is cut so that the line fits in Error.
// Whether the encoding exists is the caller's check.
Options ParseOptions(std::string_view environmentOptions);

} // namespace browser
