/*
 * Parses a command line into a ParsedArgs in one pass: positionals, flags and option values,
 * checked against the given OptionSpecs. A non-repeatable option goes through setValue, which
 * refuses a second occurrence. A repeatable option goes through addValue, which keeps its first
 * value for value() and every value, in order, for values(). has, value, values and given then
 * read the result.
 */
#include "args.h"

namespace zentor::cli {

// True for options given with or without a value.
bool ParsedArgs::has(std::string_view option) const {
  return flags_.find(option) != flags_.end() || values_.find(option) != values_.end();
}

std::optional<std::string> ParsedArgs::value(std::string_view option) const {
  auto it = values_.find(option);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> ParsedArgs::given() const {
  // The set merges flags and valued options, sorted and without duplicates.
  std::set<std::string> all(flags_.begin(), flags_.end());
  for (const auto& [name, v] : values_) all.insert(name);
  return {all.begin(), all.end()};
}

std::vector<std::string> ParsedArgs::values(std::string_view option) const {
  // A repeatable option returns all its values in order. A single-valued one returns a one-element
  // list.
  if (auto it = repeated_.find(option); it != repeated_.end()) return it->second;
  if (auto it = values_.find(option); it != values_.end()) return {it->second};
  return {};
}

bool ParsedArgs::setValue(std::string name, std::string value) {
  // emplace never overwrites, so a second value for the same name returns false. parseArgs reports
  // that as "given twice".
  return values_.emplace(std::move(name), std::move(value)).second;
}

void ParsedArgs::addValue(std::string name, std::string value) {
  // Only the first value lands in values_, because later emplaces are ignored there.
  values_.emplace(name, value);
  repeated_[std::move(name)].push_back(std::move(value));
}

namespace {

const OptionSpec* findSpec(const std::vector<OptionSpec>& known, std::string_view name) {
  for (const auto& option : known) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

}  // namespace

bool parseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& known, ParsedArgs* out,
               std::string* error) {
  *out = ParsedArgs();
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-", any word not starting with '-', and everything after "--" are positional.
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      out->positional.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    // -h is the only short option accepted, and it becomes the flag "help".
    if (a == "-h") {
      out->setFlag("help");
      continue;
    }
    if (a[1] != '-') {
      *error = "unknown option " + a;
      return false;
    }
    std::string name = a.substr(2);
    std::optional<std::string> inlineValue;
    // "--year=2024" splits into the name "year" and the value "2024"; "--year=" gives an empty
    // value.
    if (auto eq = name.find('='); eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name.resize(eq);
    }
    const OptionSpec* option = findSpec(known, name);
    if (option == nullptr) {
      *error = "unknown option --" + name;
      return false;
    }
    if (!option->takesValue()) {
      if (inlineValue) {
        *error = "option --" + name + " takes no value";
        return false;
      }
      out->setFlag(name);
      continue;
    }
    std::string value;
    if (inlineValue) {
      value = *inlineValue;
    } else if (i + 1 < args.size()) {
      // The next argument is taken even if it starts with '-': "--year --yes" sets year to
      // "--yes".
      value = args[++i];
    } else {
      *error = "option --" + name + " needs a value (" + std::string(option->valueName) + ")";
      return false;
    }
    if (option->repeatable) {
      out->addValue(name, value);
    } else if (!out->setValue(name, value)) {
      *error = "option --" + name + " given twice";
      return false;
    }
  }
  return true;
}

}  // namespace zentor::cli
