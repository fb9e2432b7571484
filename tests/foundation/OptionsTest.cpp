/*
 * Exercises the command-line reader of foundation/Options.h through one table, TestSyntax, which
 * holds a flag, an integer, a path, a choice with a refused word, a real, a pair, an ascending
 * pair, an option that needs another, and a version option. ParseArguments turns words into a
 * ParseResult whose outcome is kRun, kUsageError, kHelp or kVersion; on kRun its arguments hold
 * the operands, plus OptionValues found by id. The same table feeds SynopsisLines, HelpText,
 * UsageErrorText, OptionsOutsideForm, DescribeTable and TableProblems. Later tests spoil copies of
 * it to check that a table that would make the help wrong gets reported.
 */
#include "foundation/Options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace panomix {
namespace {

// The table lists its options in this enum's order, and the TableProblems cases spoil options by
// position (options[1] is -j, options[7] is --width). Reordering either one changes which option a
// case spoils.
enum TestOption { kQuiet, kWorkers, kOut, kMode, kAngle, kSize, kPart, kWidth, kVersion };

// A choice with a word that is known but refused, with its own reason.
ValueRule ModeRule() {
  // With true, "SLOW" is accepted as well as "slow". Its integer is the index of the choice, so
  // slow gives 1.
  ValueRule rule = ChoiceRule({"fast", "slow"}, true);
  // A refused word is matched in the same way ("Turbo" hits "turbo"), and its reason replaces the
  // list of choices in the error.
  rule.refused = {{"turbo", "turbo skips the checks; use fast"}};
  return rule;
}

// One option of each kind, as a command's table would hold them.
CommandSyntax TestSyntax() {
  CommandSyntax syntax;
  syntax.program = "tool";
  syntax.command = "run";
  syntax.summary = "run the tool";
  // Every option must appear in some form, or TableProblems reports it. SynopsisLines widens each
  // bracketed name with its argument or choices, for example "[-j]" becomes "[-j N]" and
  // "[--mode]" becomes "[--mode fast|slow]".
  syntax.forms = {
      {"IN", "-o", "[-q]", "[-j]", "[--mode]", "[--angle]", "[--size]", "[--part]", "[--width]"}};
  // {range} in a help string, and in wanted, is filled from the rule: "from 1 to 8", "fast or
  // slow", "each from 1 to 100". The noun builds refusals such as "give a number of workers from 1
  // to 8", and wanted replaces that whole phrase for --size. needs = kMode refuses --width unless
  // --mode is also given. The kVersion role ends the reading with kVersion.
  syntax.options = {
      {.id = kQuiet, .shortName = "-q", .longName = "--quiet", .help = "say less"},
      {.id = kWorkers,
       .shortName = "-j",
       .argument = "N",
       .help = "N workers, {range}",
       .rule = IntegerRule(1, 8),
       .noun = "a number of workers"},
      {.id = kOut,
       .shortName = "-o",
       .longName = "--output",
       .argument = "DIR",
       .help = "the folder",
       .rule = PathRule(),
       .noun = "output folder"},
      {.id = kMode, .longName = "--mode", .help = "how, {range}", .rule = ModeRule()},
      {.id = kAngle,
       .longName = "--angle",
       .argument = "DEG",
       .help = "which way, {range}",
       .rule = RealRule(-90, 90),
       .noun = "degrees"},
      {.id = kSize,
       .longName = "--size",
       .argument = "WxH",
       .help = "how big, {range}",
       .rule = PairRule('x', 1, 100),
       .wanted = "give WIDTHxHEIGHT, {range}"},
      {.id = kPart,
       .longName = "--part",
       .argument = "K/N",
       .help = "which part, {range}",
       .rule = AscendingPairRule('/', 0, kNoUpperLimit)},
      {.id = kWidth,
       .longName = "--width",
       .argument = "W",
       .help = "how wide, {range}",
       .rule = IntegerRule(2, 100, 2),
       .noun = "an even number of pixels",
       .needs = kMode},
      {.id = kVersion,
       .longName = "--version",
       .help = "the version",
       .role = OptionRole::kVersion},
  };
  // Name, least count, most count. One input is required, and TableProblems accepts only counts of
  // 0, 1 or any.
  syntax.operands = {"input", 1, 1};
  return syntax;
}

ParseResult Parse(const CommandSyntax& syntax, const std::vector<std::string>& words) {
  return ParseArguments(syntax, words);
}

// Each case reads one option. given is the spelling used, text is the raw value, integer and
// second are the pair's two numbers or the choice index, and real is the parsed real. An attached
// value ("-j4") reads the same as a separate one. --width needs --mode beside it, or the case
// would be refused.
TEST(OptionsTest, ReadsEachKindOfValue) {
  const CommandSyntax syntax = TestSyntax();
  struct Case {
    std::vector<std::string> words;
    int id;
    std::string given;
    std::string text;
    std::int64_t integer;
    std::int64_t second;
    double real;
  };
  const Case cases[] = {
      {{"in", "-o", "d"}, kOut, "-o", "d", 0, 0, 0},
      {{"in", "--output", "d"}, kOut, "--output", "d", 0, 0, 0},
      // A lone dash is a name (standard output, to a writer that takes it).
      {{"in", "-o", "-"}, kOut, "-o", "-", 0, 0, 0},
      {{"in", "-o", "d", "-j4"}, kWorkers, "-j", "4", 4, 0, 0},
      {{"in", "-o", "d", "-j", "4"}, kWorkers, "-j", "4", 4, 0, 0},
      {{"in", "-o", "d", "-q"}, kQuiet, "-q", "", 0, 0, 0},
      {{"in", "-o", "d", "--mode", "SLOW"}, kMode, "--mode", "SLOW", 1, 0, 0},
      // A value may start with a minus: it is the option's, whatever it looks like.
      {{"in", "-o", "d", "--angle", "-45.5"}, kAngle, "--angle", "-45.5", 0, 0, -45.5},
      {{"in", "-o", "d", "--size", "3x4"}, kSize, "--size", "3x4", 3, 4, 0},
      {{"in", "-o", "d", "--part", "0/4"}, kPart, "--part", "0/4", 0, 4, 0},
      {{"in", "-o", "d", "--width", "4", "--mode", "fast"}, kWidth, "--width", "4", 4, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    const ParseResult result = Parse(syntax, c.words);
    // ASSERT stops a refused case before Find is used, and it prints the reader's error.
    ASSERT_EQ(result.outcome, ParseOutcome::kRun) << result.error;
    EXPECT_EQ(result.arguments.operands, std::vector<std::string>{"in"});
    // Find gives null for an option not given, which the next ASSERT catches.
    const OptionValue* value = result.arguments.Find(c.id);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->given, c.given);
    EXPECT_EQ(value->text, c.text);
    EXPECT_EQ(value->integer, c.integer);
    EXPECT_EQ(value->second, c.second);
    EXPECT_EQ(value->real, c.real);
  }
}

// The error is compared whole. Values are not split at '=' ("--output=d"), and flags are not
// bundled ("-qq"). An empty word after -o counts as a missing value. A missing required option is
// named by its noun and its synopsis ("-o DIR"), and the required-option check comes only after
// the words are read.
TEST(OptionsTest, RefusesWithTheOneLineThatIsWrong) {
  const CommandSyntax syntax = TestSyntax();
  struct Case {
    std::vector<std::string> words;
    const char* error;
  };
  const Case cases[] = {
      {{"in"}, "no output folder given (-o DIR)"},
      {{"-o", "d"}, "no input given"},
      {{"a", "b", "-o", "d"}, "one input at a time"},
      {{"in", "-o", "d", ""}, "an empty input name"},
      {{"in", "-x"}, "unknown option -x"},
      {{"in", "-qq"}, "unknown option -qq"},
      {{"in", "--output=d"}, "unknown option --output=d"},
      {{"in", "-o"}, "missing value or unknown option -o"},
      {{"in", "-o", "--mode", "fast"}, "missing value or unknown option -o"},
      {{"in", "-o", ""}, "missing value or unknown option -o"},
      {{"in", "-o", "d", "-j", "9"}, "bad value 9 for -j: give a number of workers from 1 to 8"},
      {{"in", "-o", "d", "-j9"}, "bad value 9 for -j: give a number of workers from 1 to 8"},
      {{"in", "-o", "d", "--mode", "medium"}, "bad value medium for --mode: use fast or slow"},
      {{"in", "-o", "d", "--mode", "Turbo"},
       "bad value Turbo for --mode: turbo skips the checks; use fast"},
      {{"in", "-o", "d", "--angle", "91"}, "bad value 91 for --angle: give degrees from -90 to 90"},
      {{"in", "-o", "d", "--size", "3x"},
       "bad value 3x for --size: give WIDTHxHEIGHT, each from 1 to 100"},
      {{"in", "-o", "d", "--size", "3*4"},
       "bad value 3*4 for --size: give WIDTHxHEIGHT, each from 1 to 100"},
      {{"in", "-o", "d", "--part", "4/4"}, "bad value 4/4 for --part: give K/N with 0 <= K < N"},
      {{"in", "-o", "d", "--width", "5", "--mode", "fast"},
       "bad value 5 for --width: give an even number of pixels from 2 to 100"},
      {{"in", "-o", "d", "--width", "4"}, "--width goes with --mode"},
      {{"in", "-o", "d", "-q", "--quiet"}, "--quiet given twice"},
      // The first wrong word is the one reported.
      {{"in", "-x", "-j", "9"}, "unknown option -x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    const ParseResult result = Parse(syntax, c.words);
    EXPECT_EQ(result.outcome, ParseOutcome::kUsageError);
    // Any change of wording in the reader must be matched in this table.
    EXPECT_EQ(result.error, c.error);
  }
}

// An option that repeats keeps each value in the order given; every other one is still
// refused the second time.
TEST(OptionsTest, AnOptionThatRepeatsKeepsEveryValue) {
  // A copy of the table, with only -j allowed to repeat.
  CommandSyntax syntax = TestSyntax();
  for (OptionSyntax& option : syntax.options) {
    if (option.id == kWorkers) option.repeats = true;
  }
  // The -j values are mixed with -o and with both the separate and attached forms; All must still
  // give them in the order given.
  const ParseResult result = Parse(syntax, {"in", "-j", "3", "-o", "d", "-j1", "-j", "7"});
  ASSERT_EQ(result.outcome, ParseOutcome::kRun) << result.error;
  std::vector<std::int64_t> values;
  for (const OptionValue* value : result.arguments.All(kWorkers))
    values.push_back(value->integer);
  EXPECT_EQ(values, (std::vector<std::int64_t>{3, 1, 7}));
  // All on an option that was not given is empty, not an error.
  EXPECT_TRUE(result.arguments.All(kAngle).empty());
  EXPECT_EQ(Parse(syntax, {"in", "-o", "d", "-o", "e"}).error, "-o given twice");
  // Each repeated value is still checked against the rule, so the second value, 9, is refused.
  EXPECT_EQ(Parse(syntax, {"in", "-o", "d", "-j", "2", "-j", "9"}).error,
            "bad value 9 for -j: give a number of workers from 1 to 8");
}

// Reading stops at whichever comes first, help or an error: "in -h -x" gives help, while "-x
// --help" gives the error for -x. --version ends the reading in the same way.
TEST(OptionsTest, HelpAndVersionEndTheReadingWhereTheyStand) {
  const CommandSyntax syntax = TestSyntax();
  struct Case {
    std::vector<std::string> words;
    ParseOutcome outcome;
  };
  const Case cases[] = {
      {{"--help"}, ParseOutcome::kHelp},
      {{"in", "-h", "-x"}, ParseOutcome::kHelp},
      {{"-x", "--help"}, ParseOutcome::kUsageError},
      {{"--version", "-x"}, ParseOutcome::kVersion},
      {{"-j", "--help"}, ParseOutcome::kUsageError},  // --help is the value of -j here
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    EXPECT_EQ(Parse(syntax, c.words).outcome, c.outcome);
  }
}

TEST(OptionsTest, TheSynopsisAndHelpComeFromTheTable) {
  const CommandSyntax syntax = TestSyntax();
  // One line for each form, then a line for --help and for the option whose role is kVersion.
  EXPECT_EQ(SynopsisLines(syntax),
            (std::vector<std::string>{
                "tool run IN -o DIR [-q] [-j N] [--mode fast|slow] [--angle DEG] [--size WxH] "
                "[--part K/N] [--width W]",
                "tool run --help | --version"}));
  CommandSyntax small;
  small.program = "tool";
  small.forms = {{"[--strict]", "FILE..."}};
  // small has no command and no version option, so its usage starts "usage: tool" and its help
  // lists no --version.
  small.options = {{.id = 0, .longName = "--strict", .help = "warnings fail too"},
                   {.id = 1,
                    .longName = "--a-rather-long-option-name",
                    .argument = "VALUE",
                    .help = "its help goes on the next line, and wraps at eighty columns as any "
                            "other help does, {range}",
                    .rule = IntegerRule(1, 9),
                    .noun = "a number"}};
  // A word added to the form after the table was built still appears in the usage, widened with
  // its argument VALUE.
  small.forms[0].push_back("[--a-rather-long-option-name]");
  small.description =
      "Does one thing, and says so at a length that needs a second line to be "
      "told in full.\nA second paragraph.";
  small.examples = "example: tool x\n";
  // The description wraps at 80 columns and keeps its own newline. Option help starts at column
  // 14, which is wide enough for "  -h, --help  ". A name too long for that column puts its help
  // on the next line. The help entry is added after the table's options, and the examples are
  // appended as given.
  EXPECT_EQ(HelpText(small),
            "usage: tool [--strict] FILE... [--a-rather-long-option-name VALUE]\n"
            "Does one thing, and says so at a length that needs a second line to be told in\n"
            "full.\n"
            "A second paragraph.\n"
            "  --strict    warnings fail too\n"
            "  --a-rather-long-option-name VALUE\n"
            "              its help goes on the next line, and wraps at eighty columns as any\n"
            "              other help does, from 1 to 9\n"
            "  -h, --help  this text\n"
            "example: tool x\n");
  // A usage error names the program and the command, then gives a line on how to get help.
  EXPECT_EQ(UsageErrorText(syntax, "unknown option -x"),
            "tool run: unknown option -x\ntry 'tool run --help'\n");
}

// OptionsOutsideForm lists the given options that the chosen form does not name, in the order they
// appeared on the command line. Form 1 names only IN, -o and --mode, so --size and then -q are
// left.
TEST(OptionsTest, OptionsOutsideAFormAreNamedInTheOrderGiven) {
  CommandSyntax syntax = TestSyntax();
  syntax.forms.push_back({"IN", "-o", "[--mode]"});
  const ParseResult result =
      Parse(syntax, {"in", "--size", "2x2", "-o", "d", "-q", "--mode", "fast"});
  ASSERT_EQ(result.outcome, ParseOutcome::kRun) << result.error;
  EXPECT_TRUE(OptionsOutsideForm(syntax, result.arguments, 0).empty());
  const std::vector<const OptionValue*> outside = OptionsOutsideForm(syntax, result.arguments, 1);
  ASSERT_EQ(outside.size(), 2u);
  EXPECT_EQ(outside[0]->given, "--size");
  EXPECT_EQ(outside[1]->given, "-q");
}

// Each case spoils a fresh copy of the table. TableProblems returns one newline-ended line per
// problem and an empty string for a sound table. "no choices" yields two lines: no argument for
// the synopsis, and no value that could be accepted.
TEST(OptionsTest, TableProblemsNameWhatWouldMakeTheHelpLie) {
  struct Case {
    const char* name;
    void (*spoil)(CommandSyntax&);
    const char* problem;
  };
  const Case cases[] = {
      {"a form names no option", [](CommandSyntax& s) { s.forms[0].push_back("[--moed]"); },
       "a form names [--moed], which is no option of the table\n"},
      {"an option in no form", [](CommandSyntax& s) { s.forms[0].pop_back(); },
       "--width is in no form\n"},
      {"two options of one name", [](CommandSyntax& s) { s.options[1].shortName = "-q"; },
       "-q names two options\n"},
      {"the help's own name", [](CommandSyntax& s) { s.options[0].shortName = "-h"; },
       "-h names two options\n"},
      {"an empty range", [](CommandSyntax& s) { s.options[1].rule = IntegerRule(9, 1); },
       "-j takes no value at all\n"},
      {"no choices", [](CommandSyntax& s) { s.options[3].rule = ChoiceRule({}); },
       "--mode names no argument\n--mode takes no value at all\n"},
      {"a flag with an argument", [](CommandSyntax& s) { s.options[0].argument = "X"; },
       "-q is a flag with an argument\n"},
      {"a value without an argument", [](CommandSyntax& s) { s.options[4].argument.clear(); },
       "--angle names no argument\n"},
      {"a number without a noun", [](CommandSyntax& s) { s.options[4].noun.clear(); },
       "--angle has no noun for its refusals\n"},
      {"goes with a missing option", [](CommandSyntax& s) { s.options[7].needs = 99; },
       "--width goes with an option not in the table\n"},
      {"two operands counted", [](CommandSyntax& s) { s.operands.max = 2; },
       "operands are counted 0, 1 or any\n"},
  };
  // The untouched table must report nothing; the spoiled cases are measured against this.
  EXPECT_EQ(TableProblems(TestSyntax()), "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandSyntax syntax = TestSyntax();
    c.spoil(syntax);
    // A name taken twice also leaves a form word without its option: both are said.
    EXPECT_EQ(TableProblems(syntax).rfind(c.problem, 0), 0u) << TableProblems(syntax);
  }
}

// One tab-separated row for each command, form, option and operand, with "-" for an empty field.
// An option row holds the command, short name, long name, argument, kind, range text and, for a
// choice, its words. The built-in -h/--help row appears too. Rows are found by search, so their
// order is not checked.
TEST(OptionsTest, TheTableIsDescribedOneRowALine) {
  const std::string description = DescribeTable(TestSyntax());
  for (const char* line : {
           "command\trun\trun the tool\n",
           "form\trun\ttool run --help | --version\n",
           "option\trun\t-q\t--quiet\t-\tflag\t-\t-\n",
           "option\trun\t-j\t-\tN\tinteger\tfrom 1 to 8\t-\n",
           "option\trun\t-\t--mode\tfast|slow\tchoice\tfast or slow\tfast slow\n",
           "option\trun\t-\t--part\tK/N\tpair\t0 <= K < N\t-\n",
           "option\trun\t-h\t--help\t-\tflag\t-\t-\n",
           "operand\trun\tinput\t1\t1\n",
       }) {
    EXPECT_NE(description.find(line), std::string::npos) << line << "\nin\n" << description;
  }
}

}  // namespace
}  // namespace panomix
