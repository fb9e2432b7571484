// The texts made from a command's table: synopsis, --help, usage errors, and the table's
// own description for the tests that hold other texts against it.
#include <algorithm>
#include <charconv>
#include <set>

#include "foundation/Options.h"

namespace panomix {
namespace {

// Lines wrap at this width, but a single word wider than the space left stays whole on its line.
constexpr std::size_t kTextWidth = 80;
// Option names wider than this put their help on the next line.
constexpr std::size_t kMaxNameColumn = 24;

std::string NumberText(std::int64_t value) {
  return std::to_string(value);
}

// std::to_chars writes the shortest text that reads back as the same double, with no locale, so
// 0.5 is always "0.5" and never "0,5"; 32 chars hold any double.
std::string NumberText(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

template <typename Number>
std::string FromTo(Number low, Number high) {
  return "from " + NumberText(low) + " to " + NumberText(high);
}

// An upper end at kNoUpperLimit reads "from 1 up" instead of "from 1 to 2147483647".
std::string IntegerRange(std::int64_t low, std::int64_t high) {
  return high >= kNoUpperLimit ? "from " + NumberText(low) + " up" : FromTo(low, high);
}

std::string Join(const std::vector<std::string>& items, const char* separator) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += separator;
    text += items[i];
  }
  return text;
}

// "a, b or c".
std::string ListText(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " or " : ", ";
    text += items[i];
  }
  return text;
}

// The argument is split at the rule's separator to name the numbers, so "K/N" gives K and N; an
// argument without the separator names only the first. An ascending rule with no upper limit gives
// "0 <= K < N"; equal ranges give "each from 1 to 8192".
std::string PairRange(const ValueRule& rule, std::string_view argument) {
  const std::size_t cut = argument.find(rule.separator);
  const std::string first(argument.substr(0, cut));
  const std::string second(cut == std::string_view::npos ? "" : argument.substr(cut + 1));
  if (rule.ascending && rule.high >= kNoUpperLimit) {
    return NumberText(rule.low) + " <= " + first + " < " + second;
  }
  if (rule.low == rule.secondLow && rule.high == rule.secondHigh) {
    return "each " + IntegerRange(rule.low, rule.high);
  }
  return first + " " + IntegerRange(rule.low, rule.high) + ", " + second + " " +
         IntegerRange(rule.secondLow, rule.secondHigh);
}

// A choice with no argument is shown as its list, "png|tga".
std::string ArgumentText(const OptionSyntax& option) {
  if (option.argument.empty() && option.rule.kind == ValueKind::kChoice) {
    return Join(option.rule.choices, "|");
  }
  return option.argument;
}

// "-o VIEW.png" or "[--cube N]"; a word written as it is stays so.
std::string FormWordText(const CommandSyntax& syntax, const std::string& word) {
  const FormItem item = ReadFormWord(syntax, word);
  if (item.option == nullptr) return word;
  std::string text = PreferredName(*item.option);
  const std::string argument = ArgumentText(*item.option);
  if (!argument.empty()) text += " " + argument;
  return item.optional ? "[" + text + "]" : text;
}

std::vector<std::string> FormWords(const CommandSyntax& syntax,
                                   const std::vector<std::string>& form) {
  std::vector<std::string> words;
  for (const std::string& word : form)
    words.push_back(FormWordText(syntax, word));
  return words;
}

bool HasVersion(const CommandSyntax& syntax) {
  return std::any_of(syntax.options.begin(), syntax.options.end(), [](const OptionSyntax& option) {
    return option.role == OptionRole::kVersion;
  });
}

// `lead`, then the words, each after a space (none after a lead that is empty or ends in
// one), wrapped at kTextWidth; the lines after the first start at `indent`.
std::string WrapWords(const std::string& lead, const std::vector<std::string>& words,
                      std::size_t indent) {
  std::string text = lead;
  std::size_t column = lead.size();
  bool spaced = lead.empty() || lead.back() == ' ';
  for (const std::string& word : words) {
    const std::size_t gap = spaced ? 0 : 1;
    if (column > indent && column + gap + word.size() > kTextWidth) {
      text += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (gap > 0) {
      text += ' ';
      ++column;
    }
    text += word;
    column += word.size();
    spaced = false;
  }
  return text + "\n";
}

// Runs of spaces give no empty words, and only spaces split, so a tab stays inside a word.
std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    if (end > start) words.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// Each paragraph is wrapped on its own from column 0. An empty one gives nothing, so "a\n\nb"
// comes out as "a\nb\n" with the blank line gone.
std::string WrapParagraphs(const std::string& text) {
  std::string wrapped;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::vector<std::string> words =
        SplitWords(std::string_view(text).substr(start, end - start));
    if (!words.empty()) wrapped += WrapWords("", words, 0);
    start = end + 1;
  }
  return wrapped;
}

struct OptionLine {
  std::string names;  // "  -o, --output DIR"
  std::string help;
};

// A row with one name gets no comma ("  --output DIR"). The -h line always comes last, with help
// given by the caller and no "{range}" filled in.
std::vector<OptionLine> OptionLines(const CommandSyntax& syntax, const std::string& helpHelp) {
  std::vector<OptionLine> lines;
  for (const OptionSyntax& option : syntax.options) {
    std::string names = "  " + option.shortName;
    if (!option.shortName.empty() && !option.longName.empty()) names += ", ";
    names += option.longName;
    const std::string argument = ArgumentText(option);
    if (!argument.empty()) names += " " + argument;
    lines.push_back({names, FillRange(option.help, option)});
  }
  lines.push_back({"  -h, --help", helpHelp});
  return lines;
}

// The help column is 2 past the widest names no wider than kMaxNameColumn. If the widest of these
// is "  -o, --output DIR" (18), help starts at column 20. Wider names go on a line of their own,
// with their help below at that column. If no names fit, the column is 0 and every help goes below
// its names unindented.
std::string OptionBlock(const CommandSyntax& syntax, const std::string& helpHelp) {
  const std::vector<OptionLine> lines = OptionLines(syntax, helpHelp);
  std::size_t column = 0;
  for (const OptionLine& line : lines) {
    if (line.names.size() <= kMaxNameColumn) column = std::max(column, line.names.size() + 2);
  }
  std::string text;
  for (const OptionLine& line : lines) {
    std::string lead = line.names;
    if (lead.size() + 2 > column) {
      text += lead + "\n";
      lead.clear();
    }
    lead.resize(column, ' ');
    text += WrapWords(lead, SplitWords(line.help), column);
  }
  return text;
}

std::string KindName(ValueKind kind) {
  switch (kind) {
    case ValueKind::kFlag:
      return "flag";
    case ValueKind::kInteger:
      return "integer";
    case ValueKind::kReal:
      return "real";
    case ValueKind::kChoice:
      return "choice";
    case ValueKind::kPath:
      return "path";
    case ValueKind::kPair:
      return "pair";
  }
  return "unknown";
}

// An empty field is written "-" so that no tab-separated column vanishes.
std::string Field(const std::string& text) {
  return text.empty() ? "-" : text;
}

// Whether no value at all passes the rule.
bool TakesNothing(const ValueRule& rule) {
  switch (rule.kind) {
    case ValueKind::kInteger:
      return rule.low > rule.high || rule.step < 1;
    case ValueKind::kReal:
      return !(rule.realLow <= rule.realHigh);
    case ValueKind::kChoice:
      return rule.choices.empty();
    case ValueKind::kPair:
      return rule.separator == 0 || rule.low > rule.high || rule.secondLow > rule.secondHigh;
    case ValueKind::kFlag:
    case ValueKind::kPath:
      break;
  }
  return false;
}

// A value must show an argument (a choice may show its list), and a flag must show none. Integers
// and reals need a noun or their own advice, because the usual advice for them is built from the
// noun.
void CheckRule(const OptionSyntax& option, std::string& problems) {
  const ValueRule& rule = option.rule;
  const std::string name = PreferredName(option);
  const bool takesValue = rule.kind != ValueKind::kFlag;
  if (takesValue && ArgumentText(option).empty()) problems += name + " names no argument\n";
  if (!takesValue && !option.argument.empty()) problems += name + " is a flag with an argument\n";
  if (TakesNothing(rule)) problems += name + " takes no value at all\n";
  const bool countable = rule.kind == ValueKind::kInteger || rule.kind == ValueKind::kReal;
  if (countable && option.noun.empty() && option.wanted.empty()) {
    problems += name + " has no noun for its refusals\n";
  }
}

void CheckNameForms(const OptionSyntax& option, std::string& problems) {
  if (option.shortName.empty() && option.longName.empty()) problems += "an option has no name\n";
  if (!option.shortName.empty() && (option.shortName.size() != 2 || option.shortName[0] != '-')) {
    problems += option.shortName + " is not a short name\n";
  }
  if (!option.longName.empty() && option.longName.rfind("--", 0) != 0) {
    problems += option.longName + " is not a long name\n";
  }
}

// `names` and `ids` gather across all rows, so a second row using a name or id is reported. -h and
// --help are reserved because every table takes them without a row.
void CheckNames(const CommandSyntax& syntax, const OptionSyntax& option,
                std::set<std::string>& names, std::set<int>& ids, std::string& problems) {
  CheckNameForms(option, problems);
  for (const std::string& each : {option.shortName, option.longName}) {
    if (each.empty()) continue;
    if (each == "-h" || each == "--help" || !names.insert(each).second) {
      problems += each + " names two options\n";
    }
  }
  const std::string name = PreferredName(option);
  if (!ids.insert(option.id).second) problems += name + " shares its id\n";
  if (option.help.empty()) problems += name + " has no help\n";
  if (option.needs >= 0 && FindOptionById(syntax, option.needs) == nullptr) {
    problems += name + " goes with an option not in the table\n";
  }
}

// Only words that look like options ("-x", "[-x") and match no row are reported. Every value
// option must appear in some form when there are forms; version options need not.
void CheckForms(const CommandSyntax& syntax, std::string& problems) {
  std::set<const OptionSyntax*> listed;
  for (const std::vector<std::string>& form : syntax.forms) {
    for (const std::string& word : form) {
      const FormItem item = ReadFormWord(syntax, word);
      const bool optionLike = word.rfind('-', 0) == 0 || word.rfind("[-", 0) == 0;
      if (item.option == nullptr && optionLike) {
        problems += "a form names " + word + ", which is no option of the table\n";
      }
      listed.insert(item.option);
    }
  }
  for (const OptionSyntax& option : syntax.options) {
    if (option.role == OptionRole::kValue && !syntax.forms.empty() && !listed.contains(&option)) {
      problems += PreferredName(option) + " is in no form\n";
    }
  }
}

}  // namespace

std::string RangeText(const ValueRule& rule, std::string_view argument) {
  switch (rule.kind) {
    case ValueKind::kInteger:
      return IntegerRange(rule.low, rule.high);
    case ValueKind::kReal:
      return FromTo(rule.realLow, rule.realHigh);
    case ValueKind::kChoice:
      return ListText(rule.choices);
    case ValueKind::kPair:
      return PairRange(rule, argument);
    case ValueKind::kFlag:
    case ValueKind::kPath:
      break;
  }
  return {};
}

// The search resumes after the inserted range, so a range that itself holds "{range}" is not
// filled again. "workers, {range}" becomes "workers, from 1 to 1024".
std::string FillRange(std::string text, const OptionSyntax& option) {
  constexpr std::string_view kMark = "{range}";
  const std::string range = RangeText(option.rule, option.argument);
  for (std::size_t at = text.find(kMark); at != std::string::npos;
       at = text.find(kMark, at + range.size())) {
    text.replace(at, kMark.size(), range);
  }
  return text;
}

std::string CommandName(const CommandSyntax& syntax) {
  return syntax.command.empty() ? syntax.program : syntax.program + " " + syntax.command;
}

// One line per form, plus the help/version line only when the table has a version option.
std::vector<std::string> SynopsisLines(const CommandSyntax& syntax) {
  std::vector<std::string> lines;
  for (const std::vector<std::string>& form : syntax.forms) {
    std::string line = CommandName(syntax);
    for (const std::string& word : FormWords(syntax, form))
      line += " " + word;
    lines.push_back(line);
  }
  if (HasVersion(syntax)) lines.push_back(CommandName(syntax) + " --help | --version");
  return lines;
}

// The first form follows "usage: " and later ones are aligned under it with seven spaces; wrapped
// words go one past the name. The description, option block and examples follow with no blank line
// added between them.
std::string HelpText(const CommandSyntax& syntax) {
  std::string text;
  const std::string name = CommandName(syntax);
  std::vector<std::vector<std::string>> forms;
  for (const std::vector<std::string>& form : syntax.forms)
    forms.push_back(FormWords(syntax, form));
  if (HasVersion(syntax)) forms.push_back({"--help", "|", "--version"});
  for (std::size_t i = 0; i < forms.size(); ++i) {
    const std::string lead = (i == 0 ? "usage: " : "       ") + name;
    text += WrapWords(lead, forms[i], lead.size() + 1);
  }
  text += WrapParagraphs(syntax.description);
  text += OptionBlock(syntax, "this text");
  return text + syntax.examples;
}

// Each command's forms are led by two spaces and its name, with the summary six spaces in below
// them. A command with no forms shows only its summary.
std::string ProgramHelpText(const CommandSyntax& program, std::span<const CommandSyntax> commands) {
  std::string text = "usage: " + program.program + " COMMAND [ARGS]\n" +
                     WrapParagraphs(program.description) + "\ncommands:\n";
  for (const CommandSyntax& command : commands) {
    for (const std::vector<std::string>& form : command.forms) {
      const std::string lead = "  " + command.command;
      text += WrapWords(lead, FormWords(command, form), lead.size() + 1);
    }
    text += "      " + command.summary + "\n";
  }
  return text + "\n" + OptionBlock(program, "this text; COMMAND --help for a command's options");
}

std::string UsageErrorText(const CommandSyntax& syntax, std::string_view line) {
  const std::string name = CommandName(syntax);
  return name + ": " + std::string(line) + "\ntry '" + name + " --help'\n";
}

// Problems come per row (names, then rule), then forms, then operands. The operand bounds match
// what CheckWhole counts: max of -1, 0 or 1, and min above max only matters when max is not -1.
std::string TableProblems(const CommandSyntax& syntax) {
  std::string problems;
  std::set<std::string> names;
  std::set<int> ids;
  for (const OptionSyntax& option : syntax.options) {
    CheckNames(syntax, option, names, ids, problems);
    CheckRule(option, problems);
  }
  CheckForms(syntax, problems);
  const OperandSyntax& operands = syntax.operands;
  if (operands.max < -1 || operands.max > 1) problems += "operands are counted 0, 1 or any\n";
  if (operands.max >= 0 && operands.min > operands.max) {
    problems += "more operands needed than taken\n";
  }
  return problems;
}

// NAME is the command alone ("render"), not CommandName. The -h/--help row is added as a flag
// because every table takes it, and an operand max of -1 is written "-1".
std::string DescribeTable(const CommandSyntax& syntax) {
  const std::string name = syntax.command.empty() ? syntax.program : syntax.command;
  std::string text = "command\t" + name + "\t" + Field(syntax.summary) + "\n";
  for (const std::string& line : SynopsisLines(syntax))
    text += "form\t" + name + "\t" + line + "\n";
  for (const OptionSyntax& option : syntax.options) {
    text += "option\t" + name + "\t" + Field(option.shortName) + "\t" + Field(option.longName) +
            "\t" + Field(ArgumentText(option)) + "\t" + KindName(option.rule.kind) + "\t" +
            Field(RangeText(option.rule, option.argument)) + "\t" +
            Field(Join(option.rule.choices, " ")) + "\n";
  }
  text += "option\t" + name + "\t-h\t--help\t-\tflag\t-\t-\n";
  text += "operand\t" + name + "\t" + syntax.operands.noun + "\t" +
          std::to_string(syntax.operands.min) + "\t" + std::to_string(syntax.operands.max) + "\n";
  return text;
}

}  // namespace panomix
