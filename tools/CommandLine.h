// CommandLine: a companion's options as one table, from which both the
// parsing and the usage text are made, the same in vidlo-csv and
// vidlo-rules.
//
// A row names an option by a short form ("-p"), a long form ("--top") or
// both, says whether it takes a value, and gives its help text and the
// function that takes it into the program's options. An option with a value
// is written "-p v", "--top v" or "--top=v" alike; the '=' form is known to
// long forms only (a short option's value may itself hold a '='). "--" ends
// the options; "-" and any other argument not starting with '-' is a
// positional argument. The table is static data of the program; nothing is
// owned.
#ifndef VIDLO_TOOLS_COMMANDLINE_H
#define VIDLO_TOOLS_COMMANDLINE_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "Messages.h"
#include "SafeText.h"

namespace commandline {

enum class Kind {
  kFlag,   // no value
  kValue,  // one value
  kHelp,   // -h, --help: ends the parsing, the program prints its usage
  kNote,   // a line of the usage text only, not an option
};

// What parsing came to.
enum class Result {
  kRun,    // every option taken
  kHelp,   // -h or --help (the options after it are not read)
  kUsage,  // an unknown option or a missing value: its message is written,
           // the program adds its usage text
  kFailed, // a row's take refused a value and wrote its own message
};

template <class Target>
struct Option {
  const char* shortForm;  // "-p", or nullptr
  const char* longForm;   // "--top", or nullptr
  Kind kind;
  const char* valueText;  // shown after the forms in the usage ("<soubor>"), or nullptr
  const char* help;       // the help text; each '\n' starts a continuation line
  // Takes the option's value (empty for a flag) into target; name is the
  // form as written. False after writing its own message. Null for kHelp
  // and kNote.
  bool (*take)(Target& target, const std::string& name, const std::string& value);
};

// The usage lines of a table: each row's forms and value text, padded to
// width, then "- " and its help; the first line of all starts with
// "Parametry:  ", every other with blanks as wide.
struct UsageRow {
  std::string left;
  const char* help;
};
void printUsageRows(std::FILE* out, const std::vector<UsageRow>& rows, std::size_t width);

template <class Target, std::size_t N>
void printUsage(std::FILE* out, const Option<Target> (&table)[N], std::size_t width) {
  std::vector<UsageRow> rows;
  for (const Option<Target>& o : table) {
    std::string left;
    if (o.shortForm != nullptr) left = o.shortForm;
    if (o.longForm != nullptr) left += (left.empty() ? "" : ", ") + std::string(o.longForm);
    if (o.valueText != nullptr) left += (left.empty() ? "" : " ") + std::string(o.valueText);
    rows.push_back(UsageRow{left, o.help});
  }
  printUsageRows(out, rows, width);
}

// Reads argv[1..argc-1]: each option through its row's take, in the order
// given, the other arguments into positional. Writes the message of an
// unknown option or a missing value to standard error, the option shown
// with its control bytes escaped.
template <class Target, std::size_t N>
Result parse(int argc, char** argv, const Option<Target> (&table)[N], Target& target,
              std::vector<std::string>& positional) {
  auto find = [&table](const std::string& name) -> const Option<Target>* {
    for (const Option<Target>& o : table)
      if (o.kind != Kind::kNote &&
          ((o.shortForm != nullptr && name == o.shortForm) ||
           (o.longForm != nullptr && name == o.longForm)))
        return &o;
    return nullptr;
  };
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    const Option<Target>* option = find(arg);
    std::string value;
    bool inline_ = false;
    std::size_t eq = arg.find('=');
    if (option == nullptr && arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.erase(eq);
      inline_ = true;
      option = find(arg);
      if (option != nullptr && option->kind != Kind::kValue) {
        std::fprintf(stderr, messages::kUnexpectedValue, visibleText(arg, true).c_str());
        return Result::kUsage;
      }
    }
    if (option == nullptr) {
      std::fprintf(stderr, messages::kUnknownOption, visibleText(arg, true).c_str());
      return Result::kUsage;
    }
    if (option->kind == Kind::kHelp) return Result::kHelp;
    if (option->kind == Kind::kValue && !inline_) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, messages::kMissingValue, visibleText(arg, true).c_str());
        return Result::kUsage;
      }
      value = argv[++i];
    }
    if (!option->take(target, arg, value)) return Result::kFailed;
  }
  return Result::kRun;
}

}  // namespace commandline

#endif  // VIDLO_TOOLS_COMMANDLINE_H
