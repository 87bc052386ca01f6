/*
 * Asks which folder holds the company list and prepares that folder. DLGDATENORDNER_FORM builds
 * and lays out the controls, and DLGDATENORDNER connects them. Each edit of the folder field runs
 * FOLDERCHANGED, which classifies the trimmed, tilde-expanded path and enables the demo or
 * new-company choice to match. Ok runs PSHOK_CLICKED, which repeats the same checks, creates or
 * fills the folder through setUpFolder, remembers it in the settings file and stores it for choose
 * to return. Messages, the demo maker and the browse callback all come in through DataFolderSetup.
 */
#include "app/start/dlg_datenordner.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cstdlib>

#include "app/installation.h"
#include "app/registry.h"
#include "base/strings.h"
#include "os/files.h"
#include "toolkit/busy_cursor.h"
#include "toolkit/dialog_units.h"
#include "ui/shell/app_icon.h"

namespace zentor::app::start {

namespace {

// Title of every error box and question the dialog raises; the tests expect it on each refusal.
constexpr const char* kTitle = "Lumo-Zentor";

// Sets the object name, which lets tests find a control with findChild. It hands the widget back,
// so creating and naming fit in one expression.
template <class W>
W* named(W* w, const char* objectName) {
  w->setObjectName(QLatin1String(objectName));
  return w;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

// Empty when HOME is unset; callers treat an empty result as no home folder.
std::string homeDirectory() {
  const char* home = std::getenv("HOME");
  return home != nullptr ? std::string(home) : std::string();
}

}  // namespace

// Builds only the controls and the layout. Folder-dependent texts and all signal connections come
// from DLGDATENORDNER. Each control's object name equals its member name.
DLGDATENORDNER_FORM::DLGDATENORDNER_FORM(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("DLGDATENORDNER"));
  setWindowTitle(QStringLiteral("Lumo-Zentor: Datenordner"));
  setWindowIcon(ui::shell::APPICON());
  setModal(true);
  const QFont font = toolkit::layoutFont(10);
  setFont(font);
  const QFontMetrics fm(font);

  TXTPROMPT =
      named(new QLabel(QString::fromUtf8("Willkommen bei Lumo-Zentor. Bitte wählen Sie den Datenordner: Er enthält die "
                                         "Firmenliste und die Daten aller Firmen. Arbeiten mehrere Arbeitsplätze "
                                         "zusammen, wählen Sie auf jedem denselben Ordner auf dem gemeinsamen "
                                         "Netzlaufwerk."),
                       this),
            "TXTPROMPT");
  TXTPROMPT->setWordWrap(true);
  TXTHINWEIS = named(new QLabel(this), "TXTHINWEIS");
  TXTHINWEIS->setWordWrap(true);
  // The dark red hint about an unreachable folder stays hidden unless the derived constructor
  // fills it.
  TXTHINWEIS->setStyleSheet(QStringLiteral("color: #a00000;"));
  TXTHINWEIS->hide();

  TXTORDNER = named(new QLabel(QStringLiteral("Daten&ordner:"), this), "TXTORDNER");
  SLEORDNER = named(new QLineEdit(this), "SLEORDNER");
  // The label's mnemonic moves focus to the folder field.
  TXTORDNER->setBuddy(SLEORDNER);
  PSHDURCHSUCHEN = named(new QPushButton(QStringLiteral("&Durchsuchen..."), this), "PSHDURCHSUCHEN");
  // Kept from becoming the default button while it has focus, so Return always triggers Ok.
  PSHDURCHSUCHEN->setAutoDefault(false);
  TXTINHALT = named(new QLabel(this), "TXTINHALT");
  TXTINHALT->setWordWrap(true);

  RDBDEMO = named(new QRadioButton(QStringLiteral("D&emo-Firmen mit Beispieldaten zum Ausprobieren"), this), "RDBDEMO");
  RDBNEU = named(new QRadioButton(QStringLiteral("&Neue Firma ohne Daten:"), this), "RDBNEU");
  SLEFIRMA = named(new QLineEdit(this), "SLEFIRMA");
  SLEFIRMA->setPlaceholderText(QStringLiteral("Name der Firma"));
  SLEFIRMA->setMaxLength(60);

  PSHOK = named(new QPushButton(QStringLiteral("&Ok"), this), "PSHOK");
  PSHOK->setDefault(true);
  PSHOK->setAutoDefault(true);
  PSHCANCEL = named(new QPushButton(QStringLiteral("&Abbruch"), this), "PSHCANCEL");
  PSHCANCEL->setAutoDefault(false);

  auto* grid = new QGridLayout;
  grid->addWidget(TXTORDNER, 0, 0);
  grid->addWidget(SLEORDNER, 0, 1);
  grid->addWidget(PSHDURCHSUCHEN, 0, 2);
  // Rows below the folder row hold the folder description and the two choices, all right of the
  // label column.
  grid->addWidget(TXTINHALT, 1, 1, 1, 2);
  grid->addWidget(RDBDEMO, 2, 1, 1, 2);
  auto* neu = new QHBoxLayout;
  neu->addWidget(RDBNEU);
  neu->addWidget(SLEFIRMA, 1);
  grid->addLayout(neu, 3, 1, 1, 2);
  grid->setColumnStretch(1, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(PSHOK);
  buttons->addWidget(PSHCANCEL);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(TXTPROMPT);
  layout->addWidget(TXTHINWEIS);
  layout->addSpacing(toolkit::dialogUnitsY(fm, 4));
  layout->addLayout(grid);
  layout->addStretch(1);
  layout->addLayout(buttons);

  // Wrapped texts take the width planned for the dialog, not the narrowest they could wrap to.
  const QSize planned = toolkit::dialogUnitsToPixels(fm, 270, 120);
  // Twice the left margin stands for both side margins, so the prompt fills the planned width.
  TXTPROMPT->setMinimumWidth(planned.width() - 2 * layout->contentsMargins().left());
  // Never smaller than what the layout itself needs.
  resize(planned.expandedTo(sizeHint()));
}

DLGDATENORDNER::DLGDATENORDNER(QWidget* owner, DataFolderSetup setup)
    : DLGDATENORDNER_FORM(owner), setup_(std::move(setup)) {
  // messages must be set: refuse and PSHOK_CLICKED call it without a check.
  Q_ASSERT(setup_.messages);
  // A non-empty unreachable names the folder the last start used. It is shown in the hint and
  // pre-filled instead of the proposal, so a single Ok retries it.
  if (!setup_.unreachable.empty()) {
    TXTHINWEIS->setText(
        QString::fromUtf8("Der zuletzt gewählte Datenordner %1 ist nicht erreichbar oder enthält keine Firmenliste "
                          "mehr. Ist das Netzlaufwerk verbunden? Wählen Sie ihn erneut, sobald er erreichbar ist, "
                          "oder einen anderen Ordner.")
            .arg(q(setup_.unreachable)));
    TXTHINWEIS->show();
  }
  // Demo is the initial choice. FOLDERCHANGED may disable it or switch to the new-company choice.
  RDBDEMO->setChecked(true);
  connect(SLEORDNER, &QLineEdit::textChanged, this, &DLGDATENORDNER::FOLDERCHANGED);
  // Toggling the new-company choice re-runs FOLDERCHANGED, so the name field follows it. Passing
  // SLEFIRMA as context ends the connection together with that field.
  connect(RDBNEU, &QRadioButton::toggled, SLEFIRMA, [this] { FOLDERCHANGED(); });
  connect(PSHDURCHSUCHEN, &QPushButton::clicked, this, &DLGDATENORDNER::PSHDURCHSUCHEN_CLICKED);
  connect(PSHOK, &QPushButton::clicked, this, &DLGDATENORDNER::PSHOK_CLICKED);
  connect(PSHCANCEL, &QPushButton::clicked, this, &DLGDATENORDNER::reject);
  SLEORDNER->setText(q(setup_.unreachable.empty() ? setup_.proposal : setup_.unreachable));
  FOLDERCHANGED();  // also when the text was empty and stays so
  // Long enough for the texts the folder can give, so the dialog does not jump while typing.
  const QSize wanted = sizeHint();
  // The width stays the same; the height grows to the hint plus one line of text and never
  // shrinks.
  resize(size().expandedTo(QSize(width(), wanted.height() + QFontMetrics(font()).height())));
  SLEORDNER->setFocus();
}

// Trims blanks and tabs and expands a leading "~" or "~/" with HOME. With HOME=/home/a, "~/Daten"
// gives "/home/a/Daten". Forms such as "~user" stay as typed. FOLDERCHANGED,
// PSHDURCHSUCHEN_CLICKED and PSHOK_CLICKED all work on this value, never on the raw text.
std::string DLGDATENORDNER::folder() const {
  std::string dir(base::trim(SLEORDNER->text().toStdString(), base::kBlankOrTab));
  if (dir == "~" || dir.rfind("~/", 0) == 0) dir = homeDirectory() + dir.substr(1);
  return dir;
}

// Only describes the folder: it reads it but never writes. The checks run from cheap to costly:
// empty, relative, installation folder, then inspectDataFolder.
void DLGDATENORDNER::FOLDERCHANGED() {
  const std::string dir = folder();
  bool offersCompanies = false;
  bool demoPossible = false;
  QString text;
  if (dir.empty()) {
    text = QStringLiteral("Bitte geben Sie einen Ordner an.");
  } else if (!os::isAbsolutePath(dir)) {
    text = QString::fromUtf8("Bitte geben Sie den vollständigen Pfad an, beginnend mit /.");
  } else if (isInstallationFolder(dir)) {
    text = QString::fromUtf8("Dieser Ordner gehört zur Programminstallation und nimmt keine Daten auf.");
  } else {
    switch (inspectDataFolder(dir)) {
      case FolderState::kNotADirectory:
        text = QStringLiteral("Unter diesem Namen liegt eine Datei, kein Ordner.");
        break;
      case FolderState::kRegistry: {
        // A list that fails to load is described by its error, and neither choice is offered.
        const auto loaded = CompanyRegistry::load(os::withTrailingSeparator(dir));
        if (!loaded.ok()) {
          text = q(registryErrorText(loaded.error));
          break;
        }
        const std::vector<std::string> lines = loaded.registry->displayLines();
        std::string names;
        // At most three display lines are listed, followed by ", ..." when there are more; five
        // lines show the first three.
        for (size_t i = 0; i < lines.size() && i < 3; ++i) names += (i ? ", " : "") + lines[i];
        if (lines.size() > 3) names += ", ...";
        // The plural text takes two arguments: the inner arg fills %1 with the count and the outer
        // one fills %2 with the names. The singular text has only %1, which takes the names.
        text = (lines.size() == 1
                    ? QString::fromUtf8("Der Ordner enthält die Firmenliste mit einer Firma: %1.")
                    : QString::fromUtf8("Der Ordner enthält die Firmenliste mit %1 Firmen: %2.").arg(lines.size()))
                   .arg(q(names));
        break;
      }
      case FolderState::kMissing:
        text = QString::fromUtf8("Den Ordner gibt es noch nicht; er wird angelegt und erhält:");
        offersCompanies = demoPossible = true;
        break;
      case FolderState::kEmpty:
        text = QString::fromUtf8("Der Ordner ist leer und erhält:");
        offersCompanies = demoPossible = true;
        break;
      case FolderState::kOtherFiles:
        text = QString::fromUtf8(
            "Der Ordner enthält noch keine Firmenliste und erhält eine neue Firma (Demo-Firmen nur in einem "
            "leeren Ordner):");
        // Demo companies need an empty folder, so only a new company is offered here.
        offersCompanies = true;
        break;
    }
  }
  TXTINHALT->setText(text);
  RDBDEMO->setEnabled(demoPossible);
  RDBNEU->setEnabled(offersCompanies);
  // When the demo is impossible but a new company is possible, that choice is forced, so
  // setUpFolder takes the new-company path. It stays chosen if the folder later changes back.
  if (offersCompanies && !demoPossible) RDBNEU->setChecked(true);
  // The name field is usable only while the new-company choice is both offered and chosen.
  SLEFIRMA->setEnabled(offersCompanies && RDBNEU->isChecked());
}

// Opens at the expanded typed folder, or at HOME when the field is empty. An injected browse
// callback replaces the Qt directory picker. An empty answer means cancelled and leaves the field
// alone. Setting the text runs FOLDERCHANGED through textChanged.
void DLGDATENORDNER::PSHDURCHSUCHEN_CLICKED() {
  const QString start = folder().empty() ? q(homeDirectory()) : q(folder());
  const QString chosen =
      setup_.browse ? setup_.browse(this, start)
                    : QFileDialog::getExistingDirectory(this, QStringLiteral("Lumo-Zentor: Datenordner"), start);
  if (!chosen.isEmpty()) SLEORDNER->setText(chosen);
}

// Shows the error with the fixed title and moves focus to the control that needs correcting; the
// dialog stays open. It returns void, so PSHOK_CLICKED can write "return refuse(...)".
void DLGDATENORDNER::refuse(const std::string& text, QWidget* focus) {
  setup_.messages->error(text, kTitle);
  if (focus) focus->setFocus();
}

// Fills a freshly created, empty or non-registry folder and returns false after any refusal. The
// demo branch runs only when the demo is both chosen and enabled; otherwise a new company is made
// under the trimmed name.
bool DLGDATENORDNER::setUpFolder(const std::string& dir) {
  if (RDBDEMO->isChecked() && RDBDEMO->isEnabled()) {
    // The folder is listed again at Ok time, so files that appeared since the last description
    // still stop the demo.
    if (!os::listDirectory(dir).empty()) {
      refuse("Die Demo-Firmen brauchen einen leeren Ordner; in " + dir + " liegen bereits Dateien.", SLEORDNER);
      return false;
    }
    // Without a demo maker the status stays NotSupported, and the demo is refused with that
    // message.
    base::Status made = base::Status::NotSupported("keine Demo-Firmen in diesem Programm");
    {
      // The busy cursor lives only for the demo maker's run, so it is gone before any error box
      // appears.
      toolkit::BusyCursor busy;
      if (setup_.makeDemo) made = setup_.makeDemo(dir);
    }
    if (!made.ok()) {
      refuse("Die Demo-Firmen können nicht angelegt werden: " + made.message(), SLEORDNER);
      return false;
    }
    return true;
  }
  const std::string name(base::trim(SLEFIRMA->text().toStdString(), base::kBlankOrTab));
  if (name.empty()) {
    refuse("Bitte geben Sie den Namen der neuen Firma an.", SLEFIRMA);
    return false;
  }
  // createFirstCompany yields a value only on failure; an empty result means the first company was
  // written.
  if (auto refused = createFirstCompany(dir, name)) {
    refuse(registryErrorText(*refused), SLEFIRMA);
    return false;
  }
  return true;
}

// Runs the same checks as FOLDERCHANGED in the same order, so Ok refuses exactly what the
// description warned about. Each refusal leaves the dialog open and remembers nothing.
void DLGDATENORDNER::PSHOK_CLICKED() {
  const std::string dir = folder();
  if (dir.empty()) return refuse("Bitte geben Sie den Datenordner an.", SLEORDNER);
  if (!os::isAbsolutePath(dir)) {
    return refuse(
        "Bitte geben Sie den Datenordner mit vollständigem Pfad an, zum Beispiel " + defaultDataFolder() + ".",
        SLEORDNER);
  }
  if (isInstallationFolder(dir)) {
    return refuse("Der Ordner " + dir +
                      " gehört zur Programminstallation. Bitte wählen Sie für die Daten einen "
                      "eigenen Ordner.",
                  SLEORDNER);
  }
  // Read once; every branch below works on this state. The question applies only when the typed
  // folder equals the unreachable one and holds neither a list nor a file. Paths are compared with
  // trailing separators, so "/mnt/x" and "/mnt/x/" match.
  const FolderState state = inspectDataFolder(dir);
  // The folder the last start worked with has lost its company list: most likely its share is not
  // mounted, and a new set-up would put other data beneath the mount point.
  if (state != FolderState::kRegistry && state != FolderState::kNotADirectory && !setup_.unreachable.empty() &&
      os::withTrailingSeparator(dir) == os::withTrailingSeparator(setup_.unreachable) &&
      !setup_.messages->question("Im Datenordner " + dir +
                                     " liegt keine Firmenliste. Ist das Netzlaufwerk nicht verbunden, "
                                     "verbinden Sie es bitte zuerst.\n\nSoll der Ordner trotzdem neu eingerichtet "
                                     "werden?",
                                 kTitle)) {
    // Answering No keeps the dialog open on the folder field and creates nothing.
    SLEORDNER->setFocus();
    return;
  }
  switch (state) {
    case FolderState::kNotADirectory:
      return refuse(dir + " ist eine Datei und kein Ordner.", SLEORDNER);
    case FolderState::kRegistry: {
      // An existing list is loaded only to refuse a broken one; nothing in an existing registry
      // folder is written.
      const auto loaded = CompanyRegistry::load(os::withTrailingSeparator(dir));
      if (!loaded.ok()) return refuse(registryErrorText(loaded.error), SLEORDNER);
      break;
    }
    case FolderState::kMissing:
      // mkpath also creates missing parents, and the new folder is empty, so the demo's emptiness
      // check passes.
      if (!QDir().mkpath(q(dir))) return refuse("Der Ordner " + dir + " kann nicht angelegt werden.", SLEORDNER);
      if (!setUpFolder(dir)) return;
      break;
    case FolderState::kEmpty:
    case FolderState::kOtherFiles:
      if (!setUpFolder(dir)) return;
      break;
  }
  // A failure to remember is reported but does not stop the choice: the folder is still used for
  // this run.
  if (base::Status s = rememberDataFolder(setup_.settingsFile, dir); !s.ok()) {
    setup_.messages->error("Die Wahl des Datenordners kann nicht gespeichert werden (" + s.message() +
                               "). Lumo-Zentor fragt beim nächsten Start wieder danach.",
                           kTitle);
  }
  // Stored with a trailing separator; choose returns this value.
  result_ = os::withTrailingSeparator(dir);
  accept();
}

// Runs the dialog modally. It returns nullopt for Cancel, Esc or close, and otherwise the folder
// that Ok stored.
std::optional<std::string> DLGDATENORDNER::choose(QWidget* owner, DataFolderSetup setup) {
  DLGDATENORDNER dialog(owner, std::move(setup));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.result();
}

// With HOME=/home/a the result is "/home/a/" followed by the fixed folder name. With HOME empty or
// "/", it is the bare name, which is relative.
std::string defaultDataFolder() {
  const std::string home = homeDirectory();
  return (home.empty() || home == "/" ? std::string() : os::withTrailingSeparator(home)) + "Lumo-Zentor";
}

// Looks for the command-line tool next to the executable, then under cli two levels up, and runs
// its demo subcommand for folder without reports. Starting is awaited 30 seconds and the run ten
// minutes. On timeout the process is killed and awaited five more seconds. A crash or non-zero
// exit turns the tool's trimmed standard error into the message, or a generic text when it wrote
// nothing.
base::Status makeDemoWithZentorctl(const std::string& executable, const std::string& folder) {
  const QFileInfo exe(q(executable));
  const QDir dir = exe.absoluteDir();
  QString tool;
  for (const QString& candidate :
       {dir.filePath(QStringLiteral("zentorctl")), dir.filePath(QStringLiteral("../../cli/zentorctl"))}) {
    if (QFileInfo(candidate).isExecutable()) {
      // cleanPath removes the "../.." so messages show a plain path.
      tool = QDir::cleanPath(candidate);
      break;
    }
  }
  if (tool.isEmpty())
    return base::Status::NotFound("zentorctl fehlt neben dem Programm in " + dir.path().toStdString());
  QProcess process;
  process.start(tool, {QStringLiteral("demo"), q(folder), QStringLiteral("--no-reports")});
  if (!process.waitForStarted(30000)) return base::Status::IoError(tool.toStdString() + " startet nicht");
  // The demo writes a few thousand records; a slow share takes its time.
  if (!process.waitForFinished(600000)) {
    process.kill();
    process.waitForFinished(5000);
    return base::Status::IoError(tool.toStdString() + " wurde nach zehn Minuten abgebrochen");
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    const std::string err = QString::fromUtf8(process.readAllStandardError()).trimmed().toStdString();
    return base::Status::IoError(err.empty() ? tool.toStdString() + " ist gescheitert" : err);
  }
  return base::Status::OK();
}

}  // namespace zentor::app::start
