// `DLGPOSITION`: on which of the 24 labels of a sheet (3 across, 8 down) the label print starts,
// so that a partly used sheet can be fed again. The boxes stand like the labels on the sheet.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QPushButton>
#include <array>
#include <optional>

namespace zentor::ui::reports {

class DLGPOSITION_FORM : public QDialog {
  Q_OBJECT
 public:
  explicit DLGPOSITION_FORM(QWidget* parent = nullptr);

  QGroupBox* frame;                // 100
  std::array<QCheckBox*, 24> CHK;  // CHK[0] is CHK1, row by row from the top left
  QPushButton* pshOk;              // PSHOK (107)
  QPushButton* pshCancel;          // PSHCANCEL (117)
};

class DLGPOSITION : public DLGPOSITION_FORM {
  Q_OBJECT
 public:
  explicit DLGPOSITION(QWidget* parent = nullptr);

  // Checks box 1 and makes it the choice.
  void SETUP();
  // A click on box n (1..24): the chosen box loses its check and n becomes the choice.
  void BUTTONCLICK(int n);
  void PSHOK();      // closes with the choice
  void PSHCANCEL();  // closes without one
  // The chosen label, 1 to 24; nullopt after "&Abbruch".
  std::optional<int> choice() const { return choice_; }

  // Shows the dialog modally over `owner` after SETUP and gives its choice.
  static std::optional<int> ask(QWidget* owner);

 protected:
  // Closing the window any other way than "&Ok" is a cancel.
  void done(int result) override;

 private:
  std::optional<int> choice_;
};

}  // namespace zentor::ui::reports
