// The argument parser and the dispatcher, in process.

#include "args.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "command.h"

namespace zentor::cli {
namespace {

// The parser tests' option table: "home" and "tag" carry a value name and take a value, "deleted"
// and "help" have none and are flags, as the refusals below show ("--tag" needs NAME,
// "--deleted=yes" is refused).
const std::vector<OptionSpec> kKnown = {
    {"home", "DIR", ""}, {"tag", "NAME", ""}, {"deleted", "", ""}, {"help", "", ""}};

TEST(ParseArgs, SeparatesOptionsFromPositionals) {
  ParsedArgs p;
  std::string error;
  // Options may sit anywhere between the positionals, in the "--name value" or "--name=value"
  // form; the positionals keep their order, so "dbf", "dump" and the file end up together.
  ASSERT_TRUE(parseArgs({"dbf", "--home", "/x", "dump", "--tag=ZUNAME", "KND.DBF", "--deleted"}, kKnown, &p, &error))
      << error;
  EXPECT_EQ(p.positional, (std::vector<std::string>{"dbf", "dump", "KND.DBF"}));
  EXPECT_EQ(p.value("home"), "/x");
  EXPECT_EQ(p.value("tag"), "ZUNAME");
  EXPECT_TRUE(p.has("deleted"));
  // A flag is present without a value, so has() is true while value() stays empty.
  EXPECT_FALSE(p.value("deleted").has_value());
  EXPECT_FALSE(p.has("help"));
}

TEST(ParseArgs, DoubleDashEndsOptionsAndDashAloneIsPositional) {
  ParsedArgs p;
  std::string error;
  // After "--" every argument is positional, even a known option like "--deleted"; a lone "-" is
  // positional before it as well.
  ASSERT_TRUE(parseArgs({"-", "--", "--deleted", "-h"}, kKnown, &p, &error)) << error;
  EXPECT_EQ(p.positional, (std::vector<std::string>{"-", "--deleted", "-h"}));
  EXPECT_FALSE(p.has("deleted"));
}

TEST(ParseArgs, EmptyInlineValueIsAValue) {
  ParsedArgs p;
  std::string error;
  // "--tag=" yields the empty string as its value, while a bare "--tag" at the end fails in the
  // refusals below.
  ASSERT_TRUE(parseArgs({"--tag="}, kKnown, &p, &error)) << error;
  EXPECT_EQ(p.value("tag"), "");
}

TEST(ParseArgs, Refusals) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // The inline form of an unknown option is named without its "=1", and a valued option given
  // twice is refused even when once separate and once inline.
  const Case cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--bogus=1"}, "unknown option --bogus"},
      {{"-x"}, "unknown option -x"},
      {{"--tag"}, "option --tag needs a value (NAME)"},
      {{"--deleted=yes"}, "option --deleted takes no value"},
      {{"--tag", "A", "--tag=B"}, "option --tag given twice"},
  };
  for (const auto& c : cases) {
    // A fresh ParsedArgs and error for each case, so nothing carries over from the case before.
    ParsedArgs p;
    std::string error;
    EXPECT_FALSE(parseArgs(c.args, kKnown, &p, &error)) << c.args[0];
    EXPECT_EQ(error, c.error);
  }
}

// The parser knows the union of all commands' options, so one name must mean the same thing
// (flag or valued) everywhere, and no command may shadow a global option.
TEST(CommandTable, OptionNamesAreConsistentAndCommandsUnique) {
  std::map<std::string, bool> valued;
  // Seeded with the global options first, so a command option of the same name is caught by the
  // EXPECT_NE below and, through the map, any later disagreement on flag or valued.
  for (const auto& o : globalOptions()) valued[std::string(o.name)] = o.takesValue();
  std::set<std::string> words;
  for (const auto& c : allCommands()) {
    EXPECT_TRUE(words.insert(std::string(c.words)).second) << c.words;
    EXPECT_NE(c.run, nullptr) << c.words;
    EXPECT_FALSE(c.summary.empty()) << c.words;
    for (const auto& o : c.options) {
      for (const auto& g : globalOptions()) EXPECT_NE(g.name, o.name) << c.words;
      // emplace keeps the kind first recorded for a name, so a second command using that name with
      // the other kind fails the EXPECT_EQ.
      auto [it, fresh] = valued.emplace(std::string(o.name), o.takesValue());
      EXPECT_EQ(it->second, o.takesValue()) << "--" << o.name << " in " << c.words;
    }
  }
}

struct Outcome {
  int status;
  std::string out, err;
};

// Runs the whole command line in process, with string streams standing in for standard output and
// the error stream.
Outcome dispatch(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int status = runCommandLine(args, out, err);
  return {status, out.str(), err.str()};
}

TEST(Dispatch, HelpListsEveryCommand) {
  Outcome r = dispatch({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.err.empty());
  for (const auto& c : allCommands()) EXPECT_NE(r.out.find(std::string(c.words)), std::string::npos) << c.words;
  // Global options appear in the help with their value name.
  EXPECT_NE(r.out.find("--home DIR"), std::string::npos);
}

// What the package's version check and a user's bug report read.
TEST(Dispatch, VersionNamesTheProjectsVersion) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, std::vector<std::string>{"--home", "/nirgends", "--version"}}) {
    Outcome r = dispatch(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "zentorctl " ZENTOR_PROJECT_VERSION "\n");
    EXPECT_TRUE(r.err.empty());
  }
}

TEST(Dispatch, HelpAfterACommandShowsItsUsage) {
  Outcome r = dispatch({"dbf", "dump", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Usage: zentorctl dbf dump FILE [--tag NAME] [--deleted]"), std::string::npos) << r.out;
}

TEST(Dispatch, BadCommandLinesExitWithTwoAndOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // An empty message marks the case with no arguments: the help goes to the error stream, still
  // with status 2.
  const Case cases[] = {
      {{}, ""},  // the help, on the error stream
      {{"frobnicate"}, "zentorctl: unknown command 'frobnicate' (see zentorctl --help)\n"},
      {{"dbf", "frob", "X"}, "zentorctl: unknown command 'dbf frob X'; dbf has: info, dump, check, repair\n"},
      {{"dbf", "info"}, "zentorctl: missing argument; usage: zentorctl dbf info FILE\n"},
      {{"dbf", "info", "A", "B"}, "zentorctl: too many arguments; usage: zentorctl dbf info FILE\n"},
      {{"dbf", "info", "--tag", "X", "A"}, "zentorctl: option --tag does not apply to 'dbf info'\n"},
      {{"dbf", "dump", "--nope", "A"}, "zentorctl: unknown option --nope (see zentorctl --help)\n"},
  };
  for (const auto& c : cases) {
    Outcome r = dispatch(c.args);
    EXPECT_EQ(r.status, 2) << (c.args.empty() ? "(none)" : c.args[0]);
    // A refused command line writes nothing on standard output, only its one line on the error
    // stream.
    EXPECT_TRUE(r.out.empty()) << r.out;
    if (c.message.empty()) {
      EXPECT_NE(r.err.find("Usage: zentorctl"), std::string::npos);
    } else {
      EXPECT_EQ(r.err, c.message);
    }
  }
}

TEST(Dispatch, GlobalOptionsAreAcceptedByEveryCommand) {
  // The file does not exist: the command ran (and failed on the file), so the options passed.
  Outcome r = dispatch({"--home", "/nowhere", "--company", "3", "dbf", "info", "/nowhere/X.DBF"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "zentorctl: cannot open /nowhere/X.DBF: no such table file\n");
}

}  // namespace
}  // namespace zentor::cli
