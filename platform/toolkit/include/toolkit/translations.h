// Qt's own texts in German: the buttons of message boxes ("&Ja", "&Nein"), the file dialogs, the
// print dialog and the context menus of edits. The program sets its own texts everywhere; what
// Qt draws itself comes from Qt's translation catalogues (Debian: qt6-translations-l10n).
#pragma once

#include <QString>

namespace zentor::toolkit {

// Loads Qt's German catalogue ("qtbase_de") into the application, looked for beside the program
// first (a Windows installation brings it along in "translations") and then where Qt keeps its
// translations. Returns the file loaded, or empty when none was found: Qt then speaks English,
// nothing else changes. Call once after the application exists.
QString installGermanTranslations();

}  // namespace zentor::toolkit
