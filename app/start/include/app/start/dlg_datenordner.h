// `DLGDATENORDNER`: the first start of an installed program asks which folder holds the data:
// a local folder, or a folder on a mounted share that every workstation of the office names
// alike, so that all of them see the same companies. A folder without a company list gets either
// the demo companies or a first company without data. The choice is remembered for the user
// (app/installation.h), so the question comes once; it comes again only when the remembered
// folder has no company list any more (a share that is not mounted), and then says so.
//
// Controls (object names): TXTPROMPT the explanation; TXTHINWEIS the note on a remembered folder
// that cannot be reached (hidden otherwise); SLEORDNER the folder with its label TXTORDNER;
// PSHDURCHSUCHEN the system's folder selection; TXTINHALT what the folder holds, updated while
// typing; RDBDEMO and RDBNEU with SLEFIRMA (the new company's name) for a folder without a
// company list (disabled otherwise); PSHOK (default) and PSHCANCEL.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "base/messages.h"
#include "base/status.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zentor::app::start {

// The layout: controls, texts, caption, font and size.
class DLGDATENORDNER_FORM : public QDialog {
 public:
  explicit DLGDATENORDNER_FORM(QWidget* owner);

  QLabel* TXTPROMPT = nullptr;
  QLabel* TXTHINWEIS = nullptr;
  QLabel* TXTORDNER = nullptr;
  QLineEdit* SLEORDNER = nullptr;
  QPushButton* PSHDURCHSUCHEN = nullptr;
  QLabel* TXTINHALT = nullptr;
  QRadioButton* RDBDEMO = nullptr;
  QRadioButton* RDBNEU = nullptr;
  QLineEdit* SLEFIRMA = nullptr;
  QPushButton* PSHOK = nullptr;
  QPushButton* PSHCANCEL = nullptr;
};

struct DataFolderSetup {
  base::MessageService* messages = nullptr;  // REQUIRED; not owned
  std::string settingsFile;                  // where the choice is remembered (userSettingsFile)
  std::string proposal;                      // the folder offered first
  std::string unreachable;                   // a remembered folder without a company list, or ""
  // Makes the demo companies in an empty folder; an error's text is shown to the user.
  std::function<base::Status(const std::string& folder)> makeDemo;
  // The system's folder selection, starting at the given folder; empty for cancel. Empty
  // function: QFileDialog.
  std::function<QString(QWidget* owner, const QString& start)> browse;
};

class DLGDATENORDNER : public DLGDATENORDNER_FORM {
 public:
  DLGDATENORDNER(QWidget* owner, DataFolderSetup setup);

  // The chosen data folder (ending with '/') once the dialog has been accepted: it then holds a
  // company list and is remembered. Nothing after a cancel.
  const std::optional<std::string>& result() const { return result_; }

  // Runs the dialog modally and gives its result.
  static std::optional<std::string> choose(QWidget* owner, DataFolderSetup setup);

 private:
  // The folder as typed: blanks trimmed, "~" for the home directory.
  std::string folder() const;
  void FOLDERCHANGED();
  void PSHDURCHSUCHEN_CLICKED();
  void PSHOK_CLICKED();
  // Sets up a folder without a company list as the radio buttons say; false after a message.
  bool setUpFolder(const std::string& dir);
  void refuse(const std::string& text, QWidget* focus);

  DataFolderSetup setup_;
  std::optional<std::string> result_;
};

// The proposal for a first start: "Lumo-Zentor" in the user's home directory.
std::string defaultDataFolder();

// Runs `zentorctl demo FOLDER --no-reports` with the zentorctl beside `executable` (the package's
// /usr/bin, or <build>/cli/ for a program in <build>/app/start/).
base::Status makeDemoWithZentorctl(const std::string& executable, const std::string& folder);

}  // namespace zentor::app::start
