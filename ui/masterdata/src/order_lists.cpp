/*
 * Builds the column sets for the order, position and sales lists. Columns that show data from
 * another table get a lookUp cell that searches that table by a number from the row. Each lookUp
 * keeps a reference to the table passed in, so that table must stay open as long as the columns
 * are used.
 */
#include "ui/masterdata/order_lists.h"

#include <QString>
#include <string>

#include "base/format.h"
#include "dbf/expr.h"
#include "logic/valuation.h"

namespace zentor::ui::masterdata {
namespace {

// A cell from the record of `other` whose key in `tag` is the row's number `keyField` as
// right-aligned text of `width`: that record's `field`, "" when there is none. The exact seek
// keeps customer 4 from showing customer 42.
toolkit::ListColumn::Value lookUp(dbf::Table& other, const char* tag, const char* keyField, int width,
                                  const char* field) {
  // The table is captured by reference and the names by pointer, so the strings must also stay
  // alive.
  return [&other, tag, keyField, width, field](const dbf::Table& row) {
    // The tag is selected again on every cell, because the same table may be set to another order
    // in between.
    if (!other.selectTag(tag).ok() || !other.seek(dbf::dbaseStr(row.getNumber(keyField), width), false).ok() ||
        !other.found()) {
      return QString();
    }
    return QString::fromStdString(other.getString(field));
  };
}

}  // namespace

// The street and city come from the customer record whose KNDNR matches the row's, five characters
// wide.
std::vector<toolkit::ListColumn> orderListColumns(dbf::Table& knd) {
  return {
      {.field = "AUFTRAG", .caption = QStringLiteral("Auftrag *"), .widthChars = 6},
      {.field = "TYP", .caption = QStringLiteral("T"), .widthChars = 2},
      {.field = "TYPNR", .caption = QStringLiteral("Nr"), .widthChars = 7, .picture = "@Z 99999999"},
      {.field = "ZUNAME", .caption = QStringLiteral("Zuname"), .widthChars = 11},
      {.field = "STRASSE",
       .caption = QStringLiteral("Strasse"),
       .widthChars = 11,
       .value = lookUp(knd, "KNDNR", "KNDNR", 5, "STRASSE")},
      {.field = "ORT",
       .caption = QStringLiteral("Ort"),
       .widthChars = 11,
       .value = lookUp(knd, "KNDNR", "KNDNR", 5, "ORT")},
  };
}

// Needs no other table: every cell comes from the position row itself.
std::vector<toolkit::ListColumn> positionListColumns() {
  const auto right = Qt::AlignRight;
  return {
      {.field = "SORT", .caption = QStringLiteral("Sort"), .widthChars = 4, .alignment = right, .picture = "@Z 9999"},
      {.field = "MENGE",
       .caption = QStringLiteral("Menge"),
       .widthChars = 5,
       .alignment = right,
       .picture = "@Z 99999.9"},
      {.field = "EINHEIT", .caption = QStringLiteral("Ein"), .widthChars = 3},
      {.field = "VKP",
       .caption = QStringLiteral("Vkp"),
       .widthChars = 6,
       .alignment = right,
       .picture = "@Z 999999.99"},
      {.field = "RABATT", .caption = QStringLiteral("Rab"), .widthChars = 4, .alignment = right, .picture = "@Z 99"},
      {.field = "WERT",
       .caption = QStringLiteral("Wert"),
       .widthChars = 8,
       .alignment = right,
       .value =
           [](const dbf::Table& row) {
             // The value is computed for each row from the row's quantity, price and discount
             // through GETAPOWERT, not read from a stored field.
             const double value =
                 logic::GETAPOWERT(row.getNumber("MENGE"), row.getNumber("VKP"), row.getNumber("RABATT"));
             return QString::fromStdString(base::transformNumber(value, "@Z 9999999.99"));
           }},
      {.field = "TXT", .caption = QStringLiteral("Bezeichnung"), .widthChars = 44},
  };
}

// The article column shows the text of the article with the row's ARTNR, as DTAUMSATZ does through
// its own lookup.
std::vector<toolkit::ListColumn> salesListColumns(dbf::Table& art) {
  const auto right = Qt::AlignRight;
  return {
      {.field = "DATUM", .caption = QStringLiteral("Datum"), .widthChars = 7},
      {.field = "ARTNR",
       .caption = QStringLiteral("Artikel"),
       .widthChars = 14,
       .value = lookUp(art, "ARTNR", "ARTNR", 5, "TXT")},
      {.field = "MENGE", .caption = QStringLiteral("Menge"), .widthChars = 5, .alignment = right},
      {.field = "UMSNTO", .caption = QStringLiteral("Ums Nto"), .widthChars = 7, .alignment = right},
      {.field = "MWST", .caption = QStringLiteral("%"), .widthChars = 3, .alignment = right},
      {.field = "AUFTRAG", .caption = QStringLiteral("Auftrag"), .widthChars = 7},
      {.field = "TYPNR", .caption = QStringLiteral("Re/GuNr"), .widthChars = 7},
  };
}

}  // namespace zentor::ui::masterdata
