/*
 * Checks the console message service against string streams: the one-line layout of errors,
 * information and questions, how typed answers are read, and the two ways a question is answered
 * without reading, a non-interactive input or a preset answer.
 */
#include "base/console_messages.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zentor::base {
namespace {

TEST(ConsoleMessages, ShowsErrorsAndInformationAsOneLine) {
  std::ostringstream out;
  std::istringstream in;
  ConsoleMessageService m(out, in, false);
  m.error("Datenfiles im Programmverzeichnis", "ZENTOR");
  m.information("Fertig");
  EXPECT_EQ(out.str(), "Fehler (ZENTOR): Datenfiles im Programmverzeichnis\nHinweis: Fertig\n");
}

struct AnswerCase {
  const char* input;
  bool expected;
  const char* output;  // after the prompt
};

class ConsoleAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

// The service is interactive here, so each case's input is really read; the expected text after
// the prompt shows a re-prompt or the newline written at end of input.
TEST_P(ConsoleAnswerTest, ReadsTheTerminal) {
  std::ostringstream out;
  std::istringstream in(GetParam().input);
  ConsoleMessageService m(out, in, true);
  EXPECT_EQ(m.question("Weiter?", "Lumo-Zentor: Test"), GetParam().expected) << GetParam().input;
  EXPECT_EQ(out.str(), std::string("Frage (Lumo-Zentor: Test): Weiter? [j/n] ") + GetParam().output);
}

// An unrecognised word such as "vielleicht" prints the re-prompt, and the next line decides the
// answer.
INSTANTIATE_TEST_SUITE_P(Cases, ConsoleAnswerTest,
                         ::testing::Values(AnswerCase{"j\n", true, ""}, AnswerCase{" JA \n", true, ""},
                                           AnswerCase{"yes\n", true, ""}, AnswerCase{"n\n", false, ""},
                                           AnswerCase{"\n", false, ""},  // Enter alone is No
                                           AnswerCase{"vielleicht\nj\n", true, "Bitte j oder n eingeben: "},
                                           AnswerCase{"", false, "\n"}));  // end of input

TEST(ConsoleMessages, WithoutTerminalOrPresetTheAnswerIsNo) {
  std::ostringstream out;
  std::istringstream in("j\n");  // must not be read
  ConsoleMessageService m(out, in, false);
  // Without a title the head has no parentheses.
  EXPECT_FALSE(m.question("Daten löschen?"));
  EXPECT_EQ(out.str(), "Frage: Daten löschen? [j/n] n (keine Eingabe möglich)\n");
}

TEST(ConsoleMessages, PresetAnswersWithoutReading) {
  std::ostringstream out;
  std::istringstream in("n\n");
  ConsoleMessageService m(out, in, true);
  // A preset answer is echoed after the prompt as j or n and the input stays untouched, which is
  // why question C still finds the "n".
  m.setPresetAnswer(true);
  EXPECT_TRUE(m.question("A?"));
  m.setPresetAnswer(false);
  EXPECT_FALSE(m.question("B?"));
  m.setPresetAnswer(std::nullopt);
  EXPECT_FALSE(m.question("C?"));  // reads the "n"
  EXPECT_EQ(out.str(), "Frage: A? [j/n] j\nFrage: B? [j/n] n\nFrage: C? [j/n] ");
}

}  // namespace
}  // namespace zentor::base
