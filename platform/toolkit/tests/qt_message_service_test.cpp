// The message service shows real QMessageBoxes; an answerer in the event loop clicks them.
#include "toolkit/qt_message_service.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "support/qt_app.h"

namespace zentor::toolkit {
namespace {

class QtMessageServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::ensureApplication(); }
  // A single service is shared by every call within a test, and each test gets a fresh one.
  QtMessageService service;
};

TEST_F(QtMessageServiceTest, ErrorBoxWithoutOwner) {
  // The answerer must exist before the call, because the box's exec() blocks until something in
  // the event loop clicks it.
  testing::MessageBoxAnswerer answerer;
  // The text comes first and the title second, as the expectations below confirm.
  service.error("Datensatz derzeit gesperrt", "Datensatz bearbeiten");
  ASSERT_EQ(answerer.seen().size(), 1u);
  const auto& box = answerer.seen()[0];
  EXPECT_EQ(box.title, QStringLiteral("Datensatz bearbeiten"));
  EXPECT_EQ(box.text, QStringLiteral("Datensatz derzeit gesperrt"));
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  // Without an owner the box has no parent.
  EXPECT_EQ(box.parent, nullptr);
}

TEST_F(QtMessageServiceTest, InformationBoxKeepsUmlauts) {
  testing::MessageBoxAnswerer answerer;
  service.information("Übertragung beendet", "Fibuüberleitung");
  ASSERT_EQ(answerer.seen().size(), 1u);
  // The UTF-8 literals survive the conversion from std::string, so the umlauts arrive intact.
  EXPECT_EQ(answerer.seen()[0].text, QString::fromUtf8("Übertragung beendet"));
  EXPECT_EQ(answerer.seen()[0].title, QString::fromUtf8("Fibuüberleitung"));
  EXPECT_EQ(answerer.seen()[0].icon, QMessageBox::Information);
}

TEST_F(QtMessageServiceTest, QuestionWithOwnerAnsweredYesAndNo) {
  QWidget owner;
  owner.show();
  // Answers are used in order: No makes the first question false and Yes makes the second true.
  testing::MessageBoxAnswerer answerer({QMessageBox::No, QMessageBox::Yes});
  EXPECT_FALSE(service.question("Soll der Datensatz gelöscht werden?", "Kunden", &owner));
  EXPECT_TRUE(service.question("Soll der Datensatz gelöscht werden?", "Kunden", &owner));
  ASSERT_EQ(answerer.seen().size(), 2u);
  for (const auto& box : answerer.seen()) {
    EXPECT_EQ(box.icon, QMessageBox::Question);
    EXPECT_EQ(box.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.parent, &owner);
    EXPECT_EQ(box.text, QString::fromUtf8("Soll der Datensatz gelöscht werden?"));
  }
}

TEST_F(QtMessageServiceTest, EscapeAnswersNo) {
  // NoButton closes the box without a Yes, which the question reports as false.
  testing::MessageBoxAnswerer answerer({QMessageBox::NoButton});
  EXPECT_FALSE(service.question("Soll das Programm wirklich beendet werden?", "Programmende"));
  EXPECT_EQ(answerer.seen().size(), 1u);
}

}  // namespace
}  // namespace zentor::toolkit
