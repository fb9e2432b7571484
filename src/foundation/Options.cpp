/*
 * Reads the words of a command line against the command's table into a ParseResult. WordReader
 * walks the words once: each option word goes through MatchOptionWord and ReadValue, every other
 * word becomes an operand, and reading stops at the first failure, help or version. Only a reading
 * that reaches the last word in kRun gets the whole-line checks. The rule builders fill a
 * ValueRule for one kind, and the lookups serve both the reader and the texts made from the table.
 * Each OptionValue points into `syntax.options`, so the table must outlive the result.
 */
#include "foundation/Options.h"

#include <optional>

#include "foundation/Numbers.h"
#include "foundation/Text.h"

namespace panomix {
namespace {

// A lone "-" is not an option word and so becomes an operand; "-5" is one, and is an unknown
// option unless it follows an option as that option's value.
bool IsOptionWord(std::string_view word) {
  return word.size() > 1 && word[0] == '-';
}

bool IsHelpWord(std::string_view word) {
  return word == "-h" || word == "--help";
}

// An option word: the option, the name as typed and, for "-j4", the value in the word.
struct OptionWord {
  const OptionSyntax* option = nullptr;
  std::string given;
  std::optional<std::string> attached;
};

// Callers pass only option words, so `word[1]` exists. An exact name wins; otherwise "-j4" splits
// into "-j" and "4", but only for a short name that takes a value. A flag cluster such as "-vq"
// and an unknown "--x" come back with no option, which the caller reports as unknown.
OptionWord MatchOptionWord(const CommandSyntax& syntax, const std::string& word) {
  if (const OptionSyntax* option = FindOption(syntax, word)) return {option, word, std::nullopt};
  if (word[1] != '-' && word.size() > 2) {
    const std::string name = word.substr(0, 2);
    const OptionSyntax* option = FindOption(syntax, name);
    if (option != nullptr && option->shortName == name && option->rule.kind != ValueKind::kFlag) {
      return {option, name, word.substr(2)};
    }
  }
  return {};
}

// The advice after "bad value V for OPTION: ".
std::string Wanted(const OptionSyntax& option) {
  std::string wanted = option.wanted;
  if (wanted.empty()) {
    switch (option.rule.kind) {
      case ValueKind::kChoice:
        wanted = "use {range}";
        break;
      case ValueKind::kPair:
        wanted = "give " + option.argument + " with {range}";
        break;
      default:
        wanted = "give " + option.noun + " {range}";
        break;
    }
  }
  return FillRange(wanted, option);
}

// The advice after "bad value V for OPTION: " for the value `text`.
std::string Refusal(const OptionSyntax& option, const std::string& text) {
  for (const auto& [word, reason] : option.rule.refused) {
    if (option.rule.ignoreCase ? EqualsIgnoreCase(text, word) : text == word) return reason;
  }
  return Wanted(option);
}

// The value is the choice's place in the list, so a choice listed twice always reads as its first
// place.
bool ReadChoice(const ValueRule& rule, const std::string& text, OptionValue& value) {
  for (std::size_t i = 0; i < rule.choices.size(); ++i) {
    const bool same =
        rule.ignoreCase ? EqualsIgnoreCase(text, rule.choices[i]) : text == rule.choices[i];
    if (same) {
      value.integer = static_cast<std::int64_t>(i);
      return true;
    }
  }
  return false;
}

// The rule's word alone ("auto") sets both numbers to kFromWord; "auto/4" sets only the first. The
// text is split at the first separator only, so "1x2x3" leaves "2x3", which ParseInteger refuses
// as trailing text. For an ascending rule "0/4" reads as 0 and 4, while "4/4" is refused. On any
// refusal the caller drops the partly filled value.
bool ReadPair(const ValueRule& rule, const std::string& text, OptionValue& value) {
  if (!rule.word.empty() && text == rule.word) {
    value.integer = value.second = kFromWord;
    return true;
  }
  const std::size_t cut = text.find(rule.separator);
  if (cut == std::string::npos) return false;
  const std::string_view whole = text;
  std::int64_t first = 0;
  std::int64_t second = 0;
  if (!rule.word.empty() && whole.substr(0, cut) == rule.word) {
    value.integer = kFromWord;
    return ParseInteger(whole.substr(cut + 1), rule.secondLow, rule.secondHigh, value.second) ==
           NumberRefusal::kNone;
  }
  if (ParseInteger(whole.substr(0, cut), rule.low, rule.high, first) != NumberRefusal::kNone ||
      ParseInteger(whole.substr(cut + 1), rule.secondLow, rule.secondHigh, second) !=
          NumberRefusal::kNone ||
      (rule.ascending && first >= second)) {
    return false;
  }
  value.integer = first;
  value.second = second;
  return true;
}

// Whether `value.text` passes the option's check; fills in what it reads.
bool ReadValue(const ValueRule& rule, OptionValue& value) {
  switch (rule.kind) {
    case ValueKind::kFlag:
    case ValueKind::kPath:
      return true;
    case ValueKind::kInteger:
      return ParseInteger(value.text, rule.low, rule.high, value.integer, rule.step) ==
             NumberRefusal::kNone;
    case ValueKind::kReal:
      return ParseReal(value.text, rule.realLow, rule.realHigh, value.real) == NumberRefusal::kNone;
    case ValueKind::kChoice:
      return ReadChoice(rule, value.text, value);
    case ValueKind::kPair:
      return ReadPair(rule, value.text, value);
  }
  return false;
}

// Reads the words in order; the first wrong one ends it.
class WordReader {
 public:
  WordReader(const CommandSyntax& syntax, std::span<const std::string> words)
      : syntax_(syntax), words_(words) {}

  ParseResult Read() {
    // Reading ends as soon as the outcome leaves kRun. So "-x --help" reports the unknown -x,
    // while "--help -x" gives help.
    for (next_ = 0; next_ < words_.size() && result_.outcome == ParseOutcome::kRun;) {
      const std::string& word = words_[next_++];
      if (IsHelpWord(word)) {
        result_.outcome = ParseOutcome::kHelp;
      } else if (IsOptionWord(word)) {
        ReadOption(word);
      } else if (word.empty()) {
        // An empty word is not an option word, so it lands here instead of among the operands.
        Fail("an empty " + syntax_.operands.noun + " name");
      } else {
        result_.arguments.operands.push_back(word);
      }
    }
    // Help and version skip the whole-line checks, so "--help" with no file shows help and not "no
    // file given".
    if (result_.outcome == ParseOutcome::kRun) CheckWhole();
    return std::move(result_);
  }

 private:
  void Fail(std::string line) {
    result_.outcome = ParseOutcome::kUsageError;
    result_.error = std::move(line);
  }

  // The next word is taken as the value whatever it is. "-o --help" makes "--help" the value:
  // refused for a path because it looks like an option, or as a bad value for a number. A version
  // option is checked for repeats but never recorded.
  void ReadOption(const std::string& word) {
    OptionWord match = MatchOptionWord(syntax_, word);
    if (match.option == nullptr) return Fail("unknown option " + word);
    const OptionSyntax& option = *match.option;
    if (!option.repeats && result_.arguments.Has(option.id)) {
      return Fail(match.given + " given twice");
    }
    if (option.role == OptionRole::kVersion) {
      result_.outcome = ParseOutcome::kVersion;
      return;
    }
    OptionValue value;
    value.option = &option;
    value.given = match.given;
    if (option.rule.kind != ValueKind::kFlag) {
      if (match.attached) {
        value.text = *match.attached;
      } else if (next_ < words_.size()) {
        value.text = words_[next_++];
      } else {
        return Fail("missing value or unknown option " + match.given);
      }
      // A path that is empty or looks like an option is a name left out, not a name.
      if (option.rule.kind == ValueKind::kPath &&
          (value.text.empty() || IsOptionWord(value.text))) {
        return Fail("missing value or unknown option " + match.given);
      }
      if (!ReadValue(option.rule, value)) {
        return Fail("bad value " + value.text + " for " + match.given + ": " +
                    Refusal(option, value.text));
      }
    }
    result_.arguments.options.push_back(std::move(value));
  }

  // What only the whole command line shows: options that need another, the number of
  // operands, options that every form requires.
  void CheckWhole() {
    for (const OptionValue& value : result_.arguments.options) {
      const OptionSyntax* needed = FindOptionById(syntax_, value.option->needs);
      if (needed != nullptr && !result_.arguments.Has(needed->id)) {
        return Fail(value.given + " goes with " + PreferredName(*needed));
      }
    }
    const std::vector<std::string>& operands = result_.arguments.operands;
    const OperandSyntax& rule = syntax_.operands;
    const auto count = static_cast<int>(operands.size());
    if (count < rule.min) return Fail("no " + rule.noun + " given");
    if (rule.max == 0 && count > 0) return Fail("unexpected argument " + operands.front());
    if (rule.max == 1 && count > 1) return Fail("one " + rule.noun + " at a time");
    for (const OptionSyntax& option : syntax_.options) {
      if (RequiredInEveryForm(option) && !result_.arguments.Has(option.id)) {
        return Fail("no " + option.noun + " given (" + PreferredName(option) + " " +
                    option.argument + ")");
      }
    }
  }

  // An option is required only if every form names it without brackets. With forms {"-o"} and
  // {"[-o]", "--list"}, -o is not required. With no forms at all, nothing is.
  bool RequiredInEveryForm(const OptionSyntax& option) const {
    if (syntax_.forms.empty()) return false;
    for (const std::vector<std::string>& form : syntax_.forms) {
      bool required = false;
      for (const std::string& word : form) {
        const FormItem item = ReadFormWord(syntax_, word);
        required = required || (item.option == &option && !item.optional);
      }
      if (!required) return false;
    }
    return true;
  }

  const CommandSyntax& syntax_;
  std::span<const std::string> words_;
  std::size_t next_ = 0;
  ParseResult result_;
};

}  // namespace

ValueRule IntegerRule(std::int64_t low, std::int64_t high, std::int64_t step) {
  ValueRule rule;
  rule.kind = ValueKind::kInteger;
  rule.low = low;
  rule.high = high;
  rule.step = step;
  return rule;
}

ValueRule PositiveRule() {
  // The upper end is kNoUpperLimit, which RangeText shows as "from 1 up".
  return IntegerRule(1, kNoUpperLimit);
}

ValueRule RealRule(double low, double high) {
  ValueRule rule;
  rule.kind = ValueKind::kReal;
  rule.realLow = low;
  rule.realHigh = high;
  return rule;
}

ValueRule ChoiceRule(std::vector<std::string> choices, bool ignoreCase) {
  ValueRule rule;
  rule.kind = ValueKind::kChoice;
  rule.choices = std::move(choices);
  rule.ignoreCase = ignoreCase;
  return rule;
}

ValueRule PathRule() {
  ValueRule rule;
  rule.kind = ValueKind::kPath;
  return rule;
}

// Both numbers share one range; `word` and `ascending` keep their defaults.
ValueRule PairRule(char separator, std::int64_t low, std::int64_t high) {
  ValueRule rule;
  rule.kind = ValueKind::kPair;
  rule.separator = separator;
  rule.low = rule.secondLow = low;
  rule.high = rule.secondHigh = high;
  return rule;
}

// ParseInteger keeps each number within [low, high], and `ascending` adds first < second, which
// gives low <= K < N <= high.
ValueRule AscendingPairRule(char separator, std::int64_t low, std::int64_t high) {
  ValueRule rule = PairRule(separator, low, high);
  rule.ascending = true;
  return rule;
}

// The first value given wins, so Integer, Real and Text read the first of a repeating option; All
// gives every one.
const OptionValue* ParsedArguments::Find(int id) const {
  for (const OptionValue& value : options) {
    if (value.option->id == id) return &value;
  }
  return nullptr;
}

std::vector<const OptionValue*> ParsedArguments::All(int id) const {
  std::vector<const OptionValue*> found;
  for (const OptionValue& value : options) {
    if (value.option->id == id) found.push_back(&value);
  }
  return found;
}

std::int64_t ParsedArguments::Integer(int id, std::int64_t absent) const {
  const OptionValue* value = Find(id);
  return value != nullptr ? value->integer : absent;
}

double ParsedArguments::Real(int id, double absent) const {
  const OptionValue* value = Find(id);
  return value != nullptr ? value->real : absent;
}

std::string ParsedArguments::Text(int id, const std::string& absent) const {
  const OptionValue* value = Find(id);
  return value != nullptr ? value->text : absent;
}

// An empty name would match any row lacking one of its names, so callers pass only names starting
// with '-'. The first row in table order wins.
const OptionSyntax* FindOption(const CommandSyntax& syntax, std::string_view name) {
  for (const OptionSyntax& option : syntax.options) {
    if (name == option.shortName || name == option.longName) return &option;
  }
  return nullptr;
}

const OptionSyntax* FindOptionById(const CommandSyntax& syntax, int id) {
  for (const OptionSyntax& option : syntax.options) {
    if (option.id == id) return &option;
  }
  return nullptr;
}

const std::string& PreferredName(const OptionSyntax& option) {
  return option.shortName.empty() ? option.longName : option.shortName;
}

// "[-o]" is optional; "[]" is too short to count as bracketed and, like "FILE.cub", names no
// option. A word starting with '-' that is not in the table gives a null option.
FormItem ReadFormWord(const CommandSyntax& syntax, std::string_view word) {
  const bool optional = word.size() > 2 && word.front() == '[' && word.back() == ']';
  const std::string_view name = optional ? word.substr(1, word.size() - 2) : word;
  if (name.empty() || name.front() != '-') return {};
  return {FindOption(syntax, name), optional};
}

ParseResult ParseArguments(const CommandSyntax& syntax, std::span<const std::string> words) {
  return WordReader(syntax, words).Read();
}

// A form number past the end gives an empty list, so every given option then counts as inside.
// Options are compared by row pointer, not by the name typed.
std::vector<const OptionValue*> OptionsOutsideForm(const CommandSyntax& syntax,
                                                   const ParsedArguments& arguments,
                                                   std::size_t form) {
  std::vector<const OptionValue*> outside;
  if (form >= syntax.forms.size()) return outside;
  for (const OptionValue& value : arguments.options) {
    bool listed = false;
    for (const std::string& word : syntax.forms[form]) {
      listed = listed || ReadFormWord(syntax, word).option == value.option;
    }
    if (!listed) outside.push_back(&value);
  }
  return outside;
}

}  // namespace panomix
