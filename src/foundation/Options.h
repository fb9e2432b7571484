#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/Numbers.h"

// The command lines of the programs, each described by one table: its options with their
// names, argument, help and the check of their value, its plain arguments (operands), and
// the forms it is called in. The same table reads the words, writes --help and the
// synopsis, and is what the man pages and the shell completion are checked against, so
// none of them can say something else than the program does.
namespace panomix {

enum class ValueKind {
  kFlag,     // no value
  kInteger,  // a whole number in [low, high], a multiple of step
  kReal,     // a finite number in [realLow, realHigh]
  kChoice,   // one of choices; its place in the list is the value
  kPath,     // a file or folder name: not empty, and not an option (a forgotten name)
  kPair,     // two whole numbers joined by separator ("1280x720", "0/4")
};

// The check of one option's value.
struct ValueRule {
  ValueKind kind = ValueKind::kFlag;
  std::int64_t low = 0;   // kInteger, and the first number of a kPair
  std::int64_t high = 0;  // kNoUpperLimit reads as "from low up"
  std::int64_t step = 1;  // kInteger: 2 for even numbers
  std::int64_t secondLow = 0;
  std::int64_t secondHigh = 0;
  double realLow = 0;
  double realHigh = 0;
  std::vector<std::string> choices;
  bool ignoreCase = false;  // kChoice
  // kChoice: words that are not taken although a user may well try them, each with the
  // reason given instead of the usual advice ({word, reason}).
  std::vector<std::pair<std::string, std::string>> refused;
  char separator = 0;      // kPair
  bool ascending = false;  // kPair: the first number is below the second
  // kPair: a word that may stand for the first number, or for both ("auto", "auto/4"); a
  // number it stands for is read as kFromWord, for the command to find.
  std::string word;
};

// What a number of a pair reads as when the rule's word stands for it.
inline constexpr std::int64_t kFromWord = -1;

ValueRule IntegerRule(std::int64_t low, std::int64_t high, std::int64_t step = 1);
// A number from 1 up, as far as an int goes.
ValueRule PositiveRule();
ValueRule RealRule(double low, double high);
ValueRule ChoiceRule(std::vector<std::string> choices, bool ignoreCase = false);
ValueRule PathRule();
// Two numbers joined by `separator`, each in [low, high].
ValueRule PairRule(char separator, std::int64_t low, std::int64_t high);
// "K/N" with low <= K < N <= high.
ValueRule AscendingPairRule(char separator, std::int64_t low, std::int64_t high);

// What the option does when it is met, beyond taking its value.
enum class OptionRole {
  kValue,    // read into the result
  kVersion,  // the program's version: reading ends there, as it does for --help
};

// One row of a table. Every table also takes -h and --help, which need no row.
struct OptionSyntax {
  int id = 0;  // how the command asks for it; unique in its table
  // (Every member has an initializer, so that a row names only what it needs.)
  std::string shortName = {};  // "-o"; may be empty
  std::string longName = {};   // "--output"; may be empty
  std::string argument = {};   // "DIR"; empty for a flag, and for a choice shown as its list
  std::string help = {};       // one line of --help; "{range}" stands for the values taken
  ValueRule rule = {};
  std::string noun = {};    // the value in messages: "a number of workers", "output folder"
  std::string wanted = {};  // the advice for a refused value, when not the usual one; may
                            // use "{range}"
  int needs = -1;           // the id of an option it goes with, -1 for none
  OptionRole role = OptionRole::kValue;
  bool repeats = false;  // may be given more than once, each value kept
};

// The plain arguments: how many, and what they are called in messages.
struct OperandSyntax {
  std::string noun = "file";  // "cube file": "no cube file given"
  int min = 1;
  int max = 1;  // 0, 1, or -1 for as many as given
};

struct CommandSyntax {
  std::string program;  // "panomix"
  std::string command;  // "render"; empty for a program without commands
  std::string summary;  // one line in the program's list of commands
  // The forms it is called in: each a list of words, where "-o" is a required option,
  // "[-o]" an optional one (written with its argument), and any other word is written as
  // it is ("FILE.cub", "INI...").
  std::vector<std::vector<std::string>> forms;
  std::vector<OptionSyntax> options;
  OperandSyntax operands;
  std::string description;  // paragraphs separated by "\n", wrapped when printed
  std::string examples;     // lines printed as they are, after the options
};

// One option as it was given.
struct OptionValue {
  const OptionSyntax* option = nullptr;
  std::string given;         // the name as typed: "--output" or "-o"
  std::string text;          // the value as typed; empty for a flag
  std::int64_t integer = 0;  // kInteger; the first number of a kPair; kChoice's place
  std::int64_t second = 0;   // kPair
  double real = 0;           // kReal
};

struct ParsedArguments {
  std::vector<OptionValue> options;  // in the order given; each option once unless it repeats
  std::vector<std::string> operands;

  const OptionValue* Find(int id) const;
  // Every value of an option that repeats, in the order given.
  std::vector<const OptionValue*> All(int id) const;
  bool Has(int id) const { return Find(id) != nullptr; }
  // The value of an option, or `absent` when it was not given.
  std::int64_t Integer(int id, std::int64_t absent) const;
  double Real(int id, double absent) const;
  std::string Text(int id, const std::string& absent = std::string()) const;
};

enum class ParseOutcome { kRun, kHelp, kVersion, kUsageError };

struct ParseResult {
  ParseOutcome outcome = ParseOutcome::kRun;
  std::string error;  // kUsageError: the one line that says what is wrong
  ParsedArguments arguments;
};

// Reads `words` (those after the program's or command's name) by `syntax`. Words are read in
// order and the first wrong one is reported; -h or --help ends reading at once. A value
// follows its option as the next word, or, for a short option, in the same word ("-j4").
ParseResult ParseArguments(const CommandSyntax& syntax, std::span<const std::string> words);

// The option of that name, short or long; null for none.
const OptionSyntax* FindOption(const CommandSyntax& syntax, std::string_view name);

// The option of that id; null for none.
const OptionSyntax* FindOptionById(const CommandSyntax& syntax, int id);
// The name forms and messages show: the short one where there is one.
const std::string& PreferredName(const OptionSyntax& option);

// One word of a form: the option it names, null for a word written as it is.
struct FormItem {
  const OptionSyntax* option = nullptr;
  bool optional = false;
};
FormItem ReadFormWord(const CommandSyntax& syntax, std::string_view word);

// The options given that `form` of `syntax` does not list, in the order given.
std::vector<const OptionValue*> OptionsOutsideForm(const CommandSyntax& syntax,
                                                   const ParsedArguments& arguments,
                                                   std::size_t form);

// ---- text made from a table (OptionsText.cpp) ----

// "panomix render" or "panomix-gui".
std::string CommandName(const CommandSyntax& syntax);
// Each form as one line, "panomix render FILE.cub -o VIEW.png [--cube N] ...", and for a
// program with a version option, "panomix --help | --version".
std::vector<std::string> SynopsisLines(const CommandSyntax& syntax);
// What the option's value may be: "from 1 to 1024", "png or tga", "0 <= K < N" (the pair's
// numbers named by `argument`, "K/N"); empty for a flag or a path.
std::string RangeText(const ValueRule& rule, std::string_view argument);
// `text` with each "{range}" replaced by the option's RangeText.
std::string FillRange(std::string text, const OptionSyntax& option);
// The whole --help of a command, or of a program without commands.
std::string HelpText(const CommandSyntax& syntax);
// The --help of a program with commands: its usage line and description, then each
// command's forms and summary, then the program's own options.
std::string ProgramHelpText(const CommandSyntax& program, std::span<const CommandSyntax> commands);
// "panomix render: LINE\ntry 'panomix render --help'\n".
std::string UsageErrorText(const CommandSyntax& syntax, std::string_view line);
// What is inconsistent in a table (a form naming no option, two options of one name, a
// range that takes nothing), one problem per line; empty for a sound table.
std::string TableProblems(const CommandSyntax& syntax);
// The table as tab-separated lines, for the tests that hold the man pages and the shell
// completion against it:
//   command  NAME  SUMMARY
//   form     NAME  SYNOPSIS-LINE
//   option   NAME  SHORT  LONG  ARGUMENT  KIND  RANGE  CHOICES (space-separated)
//   operand  NAME  NOUN  MIN  MAX
// NAME is the command's name, or the program's for a program without commands; an empty
// field is written "-".
std::string DescribeTable(const CommandSyntax& syntax);

}  // namespace panomix
