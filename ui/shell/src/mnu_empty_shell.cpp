/*
 * Holds, as static tables, the shell's menu, key accelerators and toolbar buttons for when no data
 * window is open. build assembles a tree of MenuEntry values from three small helpers.
 * MNUEMPTYSHELL, MNUEMPTYSHELL_ACCELERATOR and shellToolBarGroups each build their table once, on
 * first call, and return a reference to it afterwards. Menu items carry a command name plus
 * optional status and help-context texts. Toolbar buttons refer back to menu items by id.
 */
#include "ui/shell/mnu_empty_shell.h"

namespace zentor::ui::shell {

namespace {

using K = MenuEntry::Kind;

// A popup has no command of its own. Its entries live in children, and its status and help-context
// texts default to empty.
MenuEntry popup(int id, const char* text, std::vector<MenuEntry> children, const char* statusText = "",
                const char* helpContext = "") {
  return {K::kPopup, id, text, "", statusText, helpContext, std::move(children)};
}

// A command item never has status text or children; only its help context is optional.
MenuEntry item(int id, const char* text, const char* command, const char* helpContext = "") {
  return {K::kCommand, id, text, command, "", helpContext, {}};
}

// Every separator has id 0 and carries no text.
MenuEntry separator() { return {K::kSeparator, 0, "", "", "", "", {}}; }

// Popups and items share one id numbering, and the letter after each '&' is the menu accelerator.
// Only Basisdaten, Sonstiges and Hilfe set a help context on the popup itself, and only Basisdaten
// sets a status text.
std::vector<MenuEntry> build() {
  return {
      popup(3887, "&Basisdaten",
            {item(3888, "&Firmendaten", "MNUSHELL_FDT"), item(3889, "&Steuersätze", "MNUSHELL_MWS"), separator(),
             item(3891, "&Artikelgruppen", "MNUSHELL_AGR"), item(3892, "&Kundengruppen", "MNUSHELL_KGR"),
             item(3893, "&Textbausteine", "MNUSHELL_TXT"), item(3894, "&Länder", "MNUSHELL_LND"),
             item(3941, "Länder-&Codes (ISO)", "MNUSHELL_LNDISO"),
             item(3942, "&Einheiten-Codes (UN/ECE)", "MNUSHELL_EINHCODE"), separator(),
             item(3943, "E-Rechnung an&zeigen...", "MNUSHELL_ERECHNUNG"),
             item(3944, "Ein&gangsrechnungen", "MNUSHELL_EINGANG"), separator(),
             item(3896, "&Programmende", "MNUSHELL_CLOSE", "File_Exit")},
            "Diverse Stammdaten", "Datei"),
      popup(3897, "&Artikel",
            {item(3898, "&Verwalten", "MNUSHELL_ART"), separator(),
             item(3900, "&Stammdatenliste", "MNUSHELL_ART_STAMMDATEN"),
             item(3901, "&Umsatzliste", "MNUSHELL_ART_UMSATZ")}),
      popup(3902, "&Kunden",
            {item(3903, "&Verwalten", "MNUSHELL_KND"), separator(),
             item(3905, "&Stammdatenliste", "MNUSHELL_KND_STAMMDATEN"),
             item(3906, "&Umsatzliste", "MNUSHELL_KND_UMSATZ"), item(3907, "&Etikettendruck", "MNUSHELL_KND_ETIKETTEN"),
             item(3908, "&Mailingliste", "MNUSHELL_KND_MAILING")}),
      popup(
          3909, "A&uftrag",
          {item(3910, "&Verwalten", "MNUSHELL_AKO_VERWALTEN"), item(3911, "&Drucken", "MNUSHELL_AKO_DRUCKEN"),
           item(3948, "&E-Mail-Versand", "MNUSHELL_MAILLOG"), separator(), item(3945, "&Offene Posten", "MNUSHELL_OP"),
           item(3947, "&Kontoauszug einlesen", "MNUSHELL_KONTOAUSZUG"), item(3961, "&Mahnlauf", "MNUSHELL_MAHNLAUF")}),
      popup(3912, "Umsatz&listen",
            {popup(3913, "&verdichtet",
                   {item(3914, "nach &Artikelgruppen", "MNUSHELL_VUMSAGR"),
                    item(3915, "nach &Kundengruppen", "MNUSHELL_VUMSKGR"),
                    item(3916, "nach A&rtikel", "MNUSHELL_VUMSART"), item(3917, "nach Kun&den", "MNUSHELL_VUMSKND"),
                    item(3918, "nach A&uftrag", "MNUSHELL_VUMSAKO")}),
             popup(3919, "&detailliert",
                   {item(3920, "nach &Artikelgruppen", "MNUSHELL_DUMSAGR"),
                    item(3921, "nach &Kundengruppen", "MNUSHELL_DUMSKGR"),
                    item(3922, "nach A&rtikel", "MNUSHELL_DUMSART"), item(3923, "nach Kun&den", "MNUSHELL_DUMSKND"),
                    item(3924, "nach A&uftrag", "MNUSHELL_DUMSAKO")}),
             separator(), item(3946, "Umsatz&übersicht (Grafik)", "MNUSHELL_UMSATZGRAFIK"),
             item(3926, "&Umsatzexport CSV", "MNUSHELL_EXPORT")}),
      popup(3927, "&Sonstiges",
            {item(3928, "&Firmenwechsel", "MNUSHELL_FIRMENWECHSEL"), item(3929, "Fibu&überleitung", "MNUSHELL_FIBU"),
             separator(), item(3931, "&Datenbestände", "DLGBESTAND", "Bestand"),
             item(3932, "&Reindex", "DLGREINDEX", "Reindex"), separator(),
             item(3934, "Abgerechnete Aufträge &löschen", "MNUSHELL_AKO_DELETE"),
             item(3935, "Kunden importieren", "MNUSHELL_IMPORT"), item(3936, "Daten rücksetzen", "MNUSHELL_RESET")},
            "", "Sonstiges"),
      popup(3937, "&Hilfe",
            {item(3938, "&Doku anzeigen", "HELPCONTENTS"), separator(), item(3940, "&Über", "DLGABOUT")}, "", "Help"),
  };
}

}  // namespace

const std::vector<MenuEntry>& MNUEMPTYSHELL() {
  // A function-local static is initialised once, thread-safely, on first call, and the returned
  // reference stays valid until program exit.
  static const std::vector<MenuEntry> menu = build();
  return menu;
}

const std::vector<Accelerator>& MNUEMPTYSHELL_ACCELERATOR() {
  // Maps Alt+F4 and F1 to the numeric commands kCmdProgrammende and kCmdDokuAnzeigen, not to the
  // command strings of the menu tree.
  static const std::vector<Accelerator> table = {
      {QKeySequence(Qt::ALT | Qt::Key_F4), kCmdProgrammende},
      {QKeySequence(Qt::Key_F1), kCmdDokuAnzeigen},
  };
  return table;
}

const std::vector<std::vector<ToolButton>>& shellToolBarGroups() {
  // Each inner vector is one group of buttons. Every id here matches a command item in build().
  // Each button carries a tooltip text, a freedesktop icon name and a QStyle standard pixmap.
  static const std::vector<std::vector<ToolButton>> groups = {
      {{3896, "Programmende", "application-exit", QStyle::SP_DialogCloseButton}},
      {{3891, "Artikelgruppen", "view-list-details", QStyle::SP_FileDialogListView},
       {3892, "Kundengruppen", "system-users", QStyle::SP_FileDialogDetailedView},
       {3893, "Textbausteine", "accessories-text-editor", QStyle::SP_FileDialogContentsView},
       {3894, "Länder", "applications-internet", QStyle::SP_DriveNetIcon}},
      {{3898, "Artikel verwalten", "package-x-generic", QStyle::SP_FileIcon},
       {3903, "Kunden verwalten", "x-office-address-book", QStyle::SP_DirHomeIcon}},
      {{3910, "Aufträge verwalten", "x-office-document", QStyle::SP_FileDialogNewFolder},
       {3911, "Aufträge drucken", "document-print", QStyle::SP_DialogSaveButton}},
      {{3928, "Firmenwechsel", "go-jump", QStyle::SP_BrowserReload}},
      {{3938, "Doku anzeigen", "help-contents", QStyle::SP_DialogHelpButton}},
  };
  return groups;
}

}  // namespace zentor::ui::shell
