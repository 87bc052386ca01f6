#!/usr/bin/env bash
# Builds the shell's screenshot program and saves PNG pictures of the main window, a menu, the
# About dialog and the help window under out/screenshots/, on a virtual X display.
#   scripts/screenshots.sh [build-dir]
# With "program" it starts the real program zentor on a fresh demo installation instead, saves its
# company selection and, after Enter, its main window, each master-data window (the e-invoice's
# country and unit codes among them, the company data with its pages "E-Rechnung", "Steuerberater",
# "Mahnwesen" and "E-Mail"), the order window with its send dialog "E-Mail...", the list
# "E-Mail-Versand" with one failed send, the dunning run, the
# master-data list dialogs with the preview of a list, the sales list dialog, the sales overview with
# its charts (and their printed pages, on made-up postings), the administration dialogs and the bank
# statement import with the demo's statement (needs xdotool and ImageMagick's import and convert):
#   scripts/screenshots.sh program [build-dir]
# ZENTOR_SCREEN sets the virtual screen (default 1280x1024); 1280x800 gives the shell its default
# frame of 1024 x 640, the size every window must fit or scroll in.
# With "first-start" it starts the program of the build tree as an installed program starts for a
# new user (no company list beside it, an empty home) and saves the question for the data folder,
# once fresh and once naming a remembered folder that cannot be reached:
#   scripts/screenshots.sh first-start [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = first-start ]; then
  build=${2:-build/release}
  cmake --build "$build" -j2 --target zentor zentorctl
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  mkdir -p out/screenshots "$scratch/home/.config/zentor" "$scratch/run"
  chmod 700 "$scratch/run"
  for shot in fresh unreachable; do
    if [ "$shot" = unreachable ]; then
      printf 'DATENORDNER=/mnt/buero/zentor/\n' >"$scratch/home/.config/zentor/zentor.conf"
    fi
    env -i PATH=/usr/bin:/bin HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" LANG=C.UTF-8 QT_QPA_PLATFORM=xcb \
      xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
        set -euo pipefail
        "$1/app/start/zentor" & pid=$!
        trap "kill $pid 2>/dev/null || true" EXIT
        dialog=$(timeout 60 xdotool search --sync --onlyvisible --name "Datenordner" | head -1)
        sleep 1
        import -window "$dialog" "out/screenshots/program_datenordner_$2.png"
        echo "saved out/screenshots/program_datenordner_$2.png"
      ' first-start "$build" "$shot"
  done
  exit 0
fi

if [ "${1:-}" = program ]; then
  build=${2:-build/ui}
  for tool in xdotool import; do
    command -v "$tool" >/dev/null || { echo "screenshots.sh: $tool missing (apt-get install xdotool imagemagick)" >&2; exit 1; }
  done
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DZENTOR_GUI=ON >/dev/null
  fi
  cmake --build "$build" -j2 --target zentor zentorctl
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  "$build/cli/zentorctl" demo "$scratch/demo" >/dev/null
  # The demo posts only today's invoices; the sales charts get a year and a half of made-up ones.
  python3 scripts/screenshot_sales.py "$scratch/demo/FIRMA01" "$(date +%Y)"
  touch "$scratch/demo/DOIMPORT"  # offers the customer import in the menu
  touch "$scratch/demo/DORESET"  # offers "Daten rücksetzen" in the menu
  # A mail server for the page "E-Mail" and the send dialog (nothing is sent).
  ini=$(ls "$scratch"/demo/FIRMA01/[Ff][Dd][Tt].[Ii][Nn][Ii])
  printf '\r\n[E-MAIL]\r\nServer=smtp.example.de\r\nSicherheit=STARTTLS\r\nBenutzer=buchhaltung@example.de\r\nAbsender=buchhaltung@example.de\r\nAbsendername=Demo GmbH\r\nBccAnMich=.T.\r\n' >>"$ini"
  # One send that failed (the server's name is unknown), for the list "E-Mail-Versand"; the
  # password goes to a folder of this run, never to the keyring of the person running it.
  echo geheim | XDG_CONFIG_HOME="$scratch/config" ZENTOR_SECRETS=file \
    "$build/cli/zentorctl" --home "$scratch/demo" --company 1 mail-password >/dev/null
  XDG_CONFIG_HOME="$scratch/config" ZENTOR_SECRETS=file \
    "$build/cli/zentorctl" --home "$scratch/demo" --company 1 mail 26000004 --to einkauf@brunner.example \
    >/dev/null 2>&1 || true
  mkdir -p out/screenshots
  # Runs on the virtual display: the program's own lock directory, so a desktop session of the
  # same user does not count as a running instance.
  XDG_RUNTIME_DIR="$scratch" xvfb-run -a -s "-screen 0 ${ZENTOR_SCREEN:-1280x1024}x24" \
    env QT_QPA_PLATFORM=xcb bash -c '
      set -euo pipefail
      "$1/app/start/zentor" --home "$2" & pid=$!
      trap "kill $pid 2>/dev/null || true" EXIT
      dialog=$(timeout 60 xdotool search --sync --onlyvisible --name "Firmenauswahl" | head -1)
      sleep 1  # let the window paint itself before it is read off the screen
      import -window "$dialog" out/screenshots/program_firmenauswahl.png
      echo "saved out/screenshots/program_firmenauswahl.png"
      xdotool windowfocus --sync "$dialog" key Return
      shell=$(timeout 60 xdotool search --sync --onlyvisible --name "^Lumo-Zentor: " | head -1)
      sleep 1
      import -window "$shell" out/screenshots/program_shell.png
      echo "saved out/screenshots/program_shell.png"
      # Each code-table window through the keyboard, as a user opens it: Basisdaten, then the
      # accelerator letter of the item.
      for item in s:steuersaetze a:artikelgruppen k:kundengruppen t:textbausteine l:laender c:laender_codes \
        e:einheiten_codes; do
        xdotool windowfocus --sync "$shell" key alt+b "${item%%:*}"
        sleep 1
        import -window "$shell" "out/screenshots/program_${item#*:}.png"
        echo "saved out/screenshots/program_${item#*:}.png"
        xdotool windowfocus --sync "$shell" key alt+F4
        sleep 0.5
      done
      # The company data: a dialog of its own, both pages side by side in one picture.
      xdotool windowfocus --sync "$shell" key alt+b f
      fdt=$(timeout 60 xdotool search --sync --onlyvisible --name "Firmendaten" | head -1)
      sleep 1
      import -window "$fdt" "$3/fdt_beleg.png"
      xdotool windowfocus --sync "$fdt" key ctrl+Tab
      sleep 0.5
      import -window "$fdt" "$3/fdt_sonstiges.png"
      convert "$3/fdt_beleg.png" "$3/fdt_sonstiges.png" -background white -splice 10x0 +append \
        out/screenshots/program_firmendaten.png
      echo "saved out/screenshots/program_firmendaten.png"
      # The third page, the e-invoice data of the seller, in a picture of its own.
      xdotool windowfocus --sync "$fdt" key ctrl+Tab
      sleep 0.5
      import -window "$fdt" out/screenshots/program_firmendaten_erechnung.png
      echo "saved out/screenshots/program_firmendaten_erechnung.png"
      # The fourth page, the values the DATEV and BMD files need.
      xdotool windowfocus --sync "$fdt" key ctrl+Tab
      sleep 0.5
      import -window "$fdt" out/screenshots/program_firmendaten_steuerberater.png
      echo "saved out/screenshots/program_firmendaten_steuerberater.png"
      # The fifth page, the dunning levels and the interest.
      xdotool windowfocus --sync "$fdt" key ctrl+Tab
      sleep 0.5
      import -window "$fdt" out/screenshots/program_firmendaten_mahnwesen.png
      echo "saved out/screenshots/program_firmendaten_mahnwesen.png"
      # The sixth page, the mail server and the texts of the messages.
      xdotool windowfocus --sync "$fdt" key ctrl+Tab
      sleep 0.5
      import -window "$fdt" out/screenshots/program_firmendaten_email.png
      echo "saved out/screenshots/program_firmendaten_email.png"
      xdotool windowfocus --sync "$fdt" key Escape
      sleep 0.5
      # Articles and customers: the first item of their popup.
      for item in a:artikel k:kunden; do
        xdotool windowfocus --sync "$shell" key alt+"${item%%:*}" v
        sleep 1
        import -window "$shell" "out/screenshots/program_${item#*:}.png"
        echo "saved out/screenshots/program_${item#*:}.png"
        if [ "${item#*:}" = artikel ]; then
          # "Umsatzgrafik..." of the first article.
          xdotool windowfocus --sync "$shell" key alt+g
          chart=$(timeout 60 xdotool search --sync --onlyvisible --name "Artikelumsatz" | head -1)
          sleep 1
          import -window "$chart" out/screenshots/program_artikelumsatz.png
          echo "saved out/screenshots/program_artikelumsatz.png"
          xdotool windowfocus --sync "$chart" key Escape
          sleep 0.5
        fi
        if [ "${item#*:}" = kunden ]; then
          # A customer with postings in the demo, found by the search field (two controls before
          # the list), then "Umsätze..." (the control after the search field) pressed.
          xdotool windowfocus --sync "$shell" key shift+Tab shift+Tab
          xdotool type --delay 100 "hofer &"
          xdotool key Tab space
          sleep 1
          import -window "$shell" out/screenshots/program_anzeige_kundenumsaetze.png
          echo "saved out/screenshots/program_anzeige_kundenumsaetze.png"
          xdotool windowfocus --sync "$shell" key alt+F4
          sleep 0.5
        fi
        xdotool windowfocus --sync "$shell" key alt+F4
        sleep 0.5
      done
      # The order window: a gross quotation (the first order of the demo) and a net invoice (the
      # next one), each with its header and its positions, the customer selection that a new order
      # opens and the position selection that a new position opens. The tabs are clicked where
      # the order window opens in the top left corner of the shell.
      shot() { import -window "$1" "out/screenshots/$2.png"; echo "saved out/screenshots/$2.png"; }
      xdotool windowfocus --sync "$shell" key alt+u v
      sleep 1
      shot "$shell" program_auftraege
      xdotool windowfocus --sync "$shell" key F2
      selection=$(timeout 60 xdotool search --sync --onlyvisible --name "Kundenauswahl" | head -1)
      sleep 1
      shot "$selection" program_kundenauswahl
      xdotool windowfocus --sync "$selection" key Escape
      sleep 0.5
      xdotool windowfocus --sync "$shell" key Escape
      xdotool mousemove --window "$shell" 134 100 click 1
      sleep 1
      shot "$shell" program_auftraege_positionen
      xdotool windowfocus --sync "$shell" key F2
      selection=$(timeout 60 xdotool search --sync --onlyvisible --name "Positionsauswahl" | head -1)
      sleep 1
      shot "$selection" program_positionsauswahl
      xdotool windowfocus --sync "$selection" key Escape
      sleep 0.5
      xdotool windowfocus --sync "$shell" key Escape
      xdotool mousemove --window "$shell" 48 100 click 1
      sleep 0.5
      xdotool windowfocus --sync "$shell" key Down
      sleep 1
      shot "$shell" program_auftraege_netto
      # The net invoice by e-mail: the send dialog ("E-Mail..." by its accelerator).
      xdotool windowfocus --sync "$shell" key alt+m
      mail=$(timeout 60 xdotool search --sync --onlyvisible --name "per E-Mail senden" | head -1)
      sleep 1
      shot "$mail" program_email_senden
      xdotool windowfocus --sync "$mail" key Escape
      sleep 0.5
      xdotool mousemove --window "$shell" 134 100 click 1
      sleep 1
      shot "$shell" program_auftraege_positionen_netto
      xdotool windowfocus --sync "$shell" key alt+F4
      sleep 0.5
      # The open items as the menu opens them, and "Zahlung erfassen" for the first of them.
      xdotool windowfocus --sync "$shell" key alt+u o
      sleep 1
      shot "$shell" program_offene_posten
      xdotool windowfocus --sync "$shell" key alt+e
      payment=$(timeout 60 xdotool search --sync --onlyvisible --name "Zahlung erfassen" | head -1)
      sleep 1
      shot "$payment" program_zahlung_erfassen
      xdotool windowfocus --sync "$payment" key Escape
      sleep 0.5
      xdotool windowfocus --sync "$shell" key alt+i
      sleep 0.5
      # The log of what was sent by e-mail.
      xdotool windowfocus --sync "$shell" key alt+u e
      dialog=$(timeout 60 xdotool search --sync --onlyvisible --name "^E-Mail-Versand" | head -1)
      sleep 1
      shot "$dialog" program_email_versand
      xdotool windowfocus --sync "$dialog" key Escape
      sleep 0.5
      # The master-data list dialogs as the menu opens them, the start position of the labels,
      # and the preview of a customer list.
      xdotool windowfocus --sync "$shell" key alt+a s
      dialog=$(timeout 60 xdotool search --sync --onlyvisible --name "Ausdruck Artikel" | head -1)
      sleep 1
      shot "$dialog" program_ausdruck_artikel
      xdotool windowfocus --sync "$dialog" key Escape
      sleep 0.5
      xdotool windowfocus --sync "$shell" key alt+k e
      dialog=$(timeout 60 xdotool search --sync --onlyvisible --name "Ausdruck Kunden" | head -1)
      sleep 1
      shot "$dialog" program_ausdruck_kunden
      xdotool windowfocus --sync "$dialog" key alt+s
      position=$(timeout 60 xdotool search --sync --onlyvisible --name "Auswahl Startposition" | head -1)
      sleep 1
      shot "$position" program_startposition
      xdotool windowfocus --sync "$position" key Escape
      sleep 0.5
      xdotool windowfocus --sync "$dialog" key Escape
      sleep 0.5
      xdotool windowfocus --sync "$shell" key alt+k s
      dialog=$(timeout 60 xdotool search --sync --onlyvisible --name "Ausdruck Kunden" | head -1)
      sleep 1
      xdotool windowfocus --sync "$dialog" key alt+s
      preview=$(timeout 60 xdotool search --sync --onlyvisible --name "^Kunden nach Gruppen" | head -1)
      sleep 2
      shot "$preview" program_vorschau
      xdotool windowfocus --sync "$preview" key Escape
      sleep 0.5
      xdotool windowfocus --sync "$dialog" key Escape
      sleep 0.5
      # "E-Rechnung anzeigen" on official samples (XRechnung CII, ebInterface) and on a copy
      # with a planted fault, the file typed into the file dialog the menu opens.
      broken="$(mktemp --suffix=.xml)"
      sed "s|<ram:DuePayableAmount>336.9<|<ram:DuePayableAmount>346.9<|; s|unitCode=\"XPP\"|unitCode=\"QQQ\"|" \
        tests/fixtures/einvoice/01.01a-INVOICE_uncefact.xml > "$broken"
      for item in "$PWD/tests/fixtures/einvoice/01.01a-INVOICE_uncefact.xml:program_erechnung_cii" \
                  "$PWD/tests/fixtures/einvoice/ebinterface-6p1-example.xml:program_erechnung_ebinterface" \
                  "$broken:program_erechnung_fehler"; do
        xdotool windowfocus --sync "$shell" key alt+b z
        chooser=$(timeout 60 xdotool search --sync --onlyvisible --name "E-Rechnung öffnen" | head -1)
        sleep 1
        xdotool windowfocus --sync "$chooser" type --delay 20 "${item%%:*}"
        xdotool key Return
        viewer=$(timeout 60 xdotool search --sync --onlyvisible --name "^E-Rechnung .* von " | head -1)
        sleep 2
        shot "$viewer" "${item#*:}"
        xdotool windowfocus --sync "$viewer" key Escape
        sleep 0.5
      done
      rm -f "$broken"
      # The sales list dialog through the menu: a condensed list by article group, a detailed
      # one by customer, and the sales export with its order lists.
      for item in "v a:program_umsatzliste_artikelgruppen" "d d:program_umsatzliste_kunden" "u:program_umsatzexport"; do
        xdotool windowfocus --sync "$shell" key alt+l ${item%%:*}
        sales=$(timeout 60 xdotool search --sync --onlyvisible --name "Ausdruck Ums" | head -1)
        sleep 1
        shot "$sales" "${item#*:}"
        xdotool windowfocus --sync "$sales" key Escape
        sleep 0.5
      done
      # The sales overview, one picture a chart (the tabs through their letters).
      xdotool windowfocus --sync "$shell" key alt+l udiaeresis
      grafik=$(timeout 60 xdotool search --sync --onlyvisible --name "Umsatzübersicht" | head -1)
      sleep 2
      shot "$grafik" program_umsatzuebersicht_monate
      for tab in a:artikelgruppen k:kundengruppen n:kunden; do
        xdotool windowfocus --sync "$grafik" key alt+"${tab%%:*}"
        sleep 1
        shot "$grafik" "program_umsatzuebersicht_${tab#*:}"
      done
      xdotool windowfocus --sync "$grafik" key Escape
      sleep 0.5
      # Reindex and data stock: "Sonstiges", then the letter of the item; with no data window open,
      # so the reindex dialog appears. Enter closes both without a change (Ok counts nothing,
      # the reindex cancels by default).
      for item in d:Datenbest:program_datenbestaende r:Reindex:program_reindex; do
        xdotool windowfocus --sync "$shell" key alt+s "${item%%:*}"
        rest=${item#*:}
        dialog=$(timeout 60 xdotool search --sync --onlyvisible --name "${rest%%:*}" | head -1)
        sleep 1
        shot "$dialog" "${rest#*:}"
        xdotool windowfocus --sync "$dialog" key Return
        sleep 0.5
      done
      # The accounting transfer: as it opens, then after a run up to today with its list.
      xdotool windowfocus --sync "$shell" key alt+s udiaeresis
      fibu=$(timeout 60 xdotool search --sync --onlyvisible --name "berleitung" | head -1)
      sleep 1
      shot "$fibu" program_fibu
      xdotool windowfocus --sync "$fibu" key alt+s
      sleep 2
      shot "$fibu" program_fibu_gelaufen
      xdotool windowfocus --sync "$fibu" key Escape
      sleep 0.5
      # Deleting invoiced orders: as it opens, then after a run up to its default date (older than
      # the demo, so nothing goes, but the result line and the backup folder show).
      xdotool windowfocus --sync "$shell" key alt+s l
      dialog=$(timeout 60 xdotool search --sync --onlyvisible --name "Abgerechnete" | head -1)
      sleep 1
      shot "$dialog" program_auftraege_loeschen
      xdotool windowfocus --sync "$dialog" key alt+s
      sleep 2
      shot "$dialog" program_auftraege_loeschen_gelaufen
      xdotool windowfocus --sync "$dialog" key Escape
      sleep 0.5
      # The customer import, offered because of the marker file DOIMPORT: the last item of
      # "Sonstiges" but one (the data reset follows), which has no accelerator letter.
      xdotool windowfocus --sync "$shell" key alt+s Up Up Return
      dialog=$(timeout 60 xdotool search --sync --onlyvisible --name "Import Kunden" | head -1)
      sleep 1
      shot "$dialog" program_import_kunden
      xdotool windowfocus --sync "$dialog" key Escape
      sleep 0.5
      # Batch printing as it opens and after a switch to the reprint; the data reset, the last
      # item of "Sonstiges" (DORESET lies in the demo), reached from the top by wrapping upwards.
      xdotool windowfocus --sync "$shell" key alt+u d
      drucken=$(timeout 60 xdotool search --sync --onlyvisible --name "Aufträge drucken" | head -1)
      sleep 1
      shot "$drucken" program_auftraege_drucken
      xdotool windowfocus --sync "$drucken" key shift+Tab Down space
      sleep 0.5
      shot "$drucken" program_auftraege_drucken_nachdruck
      xdotool windowfocus --sync "$drucken" key Escape
      sleep 0.5
      # The bank statement import: empty as it opens, then with the statement of the demo chosen
      # through the file dialog (its file name field has the focus).
      xdotool windowfocus --sync "$shell" key alt+u k
      konto=$(timeout 60 xdotool search --sync --onlyvisible --name "Kontoauszug einlesen" | head -1)
      sleep 1
      shot "$konto" program_kontoauszug_leer
      xdotool windowfocus --sync "$konto" key alt+d
      chooser=$(timeout 60 xdotool search --sync --onlyvisible --name "Kontoauszug öffnen" | head -1)
      sleep 1
      xdotool windowfocus --sync "$chooser" type "$2/Kontoauszug-Demo.xml"
      xdotool key Return
      sleep 2
      shot "$konto" program_kontoauszug
      xdotool windowfocus --sync "$konto" key Escape
      # The dunning run, on a day three months ahead, when the invoices of the demo are overdue.
      xdotool windowfocus --sync "$shell" key alt+u m
      mahnlauf=$(timeout 60 xdotool search --sync --onlyvisible --name "Mahnlauf" | head -1)
      sleep 1
      xdotool windowfocus --sync "$mahnlauf" type --delay 50 "$(date -d "+3 months" +%d.%m.%Y)"
      xdotool windowfocus --sync "$mahnlauf" key alt+v
      sleep 1
      shot "$mahnlauf" program_mahnlauf
      xdotool windowfocus --sync "$mahnlauf" key Escape
      sleep 0.5
      xdotool windowfocus --sync "$shell" key alt+s Up Return
      reset=$(timeout 60 xdotool search --sync --onlyvisible --name "Daten rücksetzen" | head -1)
      sleep 1
      shot "$reset" program_daten_ruecksetzen
      xdotool windowfocus --sync "$reset" key Escape
      sleep 0.5
    ' screenshots "$build" "$scratch/demo" "$scratch"
  # The printed pages of the sales overview, as the preview and a PDF show them.
  for by in month agr kgr kunden; do
    "$build/cli/zentorctl" --home "$scratch/demo" --company 1 chart umsatz --year "$(date +%Y)" --by "$by" \
      --png "out/screenshots/seite_umsatzuebersicht_$by.png" >/dev/null
    echo "saved out/screenshots/seite_umsatzuebersicht_$by.png"
  done
  exit 0
fi
build=${1:-build/ui}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DZENTOR_GUI=ON >/dev/null
fi
cmake --build "$build" -j2 --target zentor_ui_shell_screenshots
mkdir -p out/screenshots
exec xvfb-run -a -s "-screen 0 1280x1024x24" \
  env QT_QPA_PLATFORM=xcb "$build/ui/shell/zentor_ui_shell_screenshots" out/screenshots
