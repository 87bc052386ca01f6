// The catalogue as data: lookups and the facts other modules take from it.
#include "data/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zentor::data {
namespace {

// Each row must sit at the same position as its table in catalogue(), because the loop pairs
// cases[i] with catalogue()[i]; adding, removing or reordering a table means changing this list in
// the same place.
TEST(Catalogue, TablesDirectoriesAndLabels) {
  struct Case {
    const char* name;
    DirectoryKind dir;
    const char* label;
    size_t fields;
    size_t tags;
  };
  // Rows hold the name, the directory kind, the label, the field count and the tag count; KRS,
  // ARTNRMAX, KNDNRMAX and MAHNNR carry an empty label, and a tag count of zero means the
  // definition has no index tags.
  const Case cases[] = {
      {"KND", DirectoryKind::kCustomer, "Kunden", 23, 5},
      {"KGR", DirectoryKind::kCustomer, "Kundengruppen", 2, 1},
      {"LND", DirectoryKind::kCustomer, "Länder", 2, 1},
      {"ART", DirectoryKind::kData, "Artikel", 13, 3},
      {"AGR", DirectoryKind::kData, "Artikelgruppen", 2, 1},
      {"MWS", DirectoryKind::kData, "Steuersätze", 4, 1},
      {"TXT", DirectoryKind::kData, "Texte", 3, 1},
      {"AKO", DirectoryKind::kData, "Aufträge", 19, 3},
      {"APO", DirectoryKind::kData, "Positionen", 9, 1},
      {"KRS", DirectoryKind::kData, "", 5, 0},
      {"UMS", DirectoryKind::kData, "Umsätze", 8, 3},
      {"KNDERE", DirectoryKind::kCustomer, "E-Rechnung", 4, 1},
      {"LNDISO", DirectoryKind::kCustomer, "Ländercodes", 2, 1},
      {"EINHCODE", DirectoryKind::kData, "Einheiten", 2, 1},
      {"BUCHUNG", DirectoryKind::kData, "Buchungsjournal", 11, 0},
      {"AKOREF", DirectoryKind::kData, "Rechnungsbezug", 3, 1},
      {"ERECHEIN", DirectoryKind::kData, "Eingangsrechnungen", 8, 0},
      {"KNDERZ", DirectoryKind::kCustomer, "E-Rechnung Zusatz", 3, 1},
      {"AKOSTEU", DirectoryKind::kData, "Steuerfall", 2, 1},
      {"AKOMAIL", DirectoryKind::kData, "E-Mail-Versand", 9, 1},
      {"ARTNRMAX", DirectoryKind::kData, "", 1, 0},
      {"KNDNRMAX", DirectoryKind::kCustomer, "", 1, 0},
      {"OPZAHL", DirectoryKind::kData, "Zahlungen", 12, 1},
      {"OPVERR", DirectoryKind::kData, "Verrechnungen", 4, 1},
      {"MAHNPOS", DirectoryKind::kData, "Mahnstufen", 8, 1},
      {"MAHNNR", DirectoryKind::kData, "", 1, 0},
      {"MAHNSPER", DirectoryKind::kData, "Mahnsperren", 2, 1},
  };
  // The size is checked first so that a longer or shorter catalogue stops here instead of indexing
  // past the end of either array in the loop.
  ASSERT_EQ(catalogue().size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const TableDef& t = catalogue()[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(t.name, c.name);
    // The class name is always "DB" followed by the table name, e.g. ART gives DBART.
    EXPECT_EQ(t.className, std::string("DB") + c.name);
    EXPECT_EQ(t.directory, c.dir);
    EXPECT_EQ(t.label, c.label);
    EXPECT_EQ(t.fields.size(), c.fields);
    EXPECT_EQ(t.tags.size(), c.tags);
    // Among these definitions only UMS is marked yearly and only APO reports a memo field through
    // hasMemo().
    EXPECT_EQ(t.yearly, t.name == "UMS");
    EXPECT_EQ(t.hasMemo(), t.name == "APO");
  }
}

TEST(Catalogue, Lookup) {
  // Lookup ignores letter case: "knd" resolves to the first entry, KND.
  EXPECT_EQ(findTableDef("knd"), &catalogue()[0]);
  // A yearly table name with exactly four digits after it resolves to the UMS definition in either
  // case; the unknown list shows that two digits, a non-digit, a longer name such as KNDX or
  // APOTMP all give null.
  EXPECT_EQ(findTableDef("UMS2025"), findTableDef("UMS"));
  EXPECT_EQ(findTableDef("ums1999"), findTableDef("UMS"));
  for (const char* unknown : {"", "XYZ", "UMS25", "UMS20x5", "KNDX", "APOTMP"})
    EXPECT_EQ(findTableDef(unknown), nullptr) << unknown;
}

// Each case pins the complete FieldDef, type letter and sizes included, so a change of width or
// decimals in the catalogue fails here.
TEST(Catalogue, FieldsThatOtherModulesRelyOn) {
  struct Case {
    const char* table;
    const char* field;
    dbf::FieldDef def;
  };
  const Case cases[] = {
      {"ART", "ZUSATZ", {"ZUSATZ", 'C', 300, 0}},     {"ART", "VKMENGE", {"VKMENGE", 'N', 8, 1}},
      {"KND", "UMSBTO", {"UMSBTO", 'N', 10, 2}},      {"AKO", "LSADR1", {"LSADR1", 'C', 28, 0}},
      {"AKO", "FIBU_DONE", {"FIBU_DONE", 'L', 1, 0}}, {"APO", "ZUSATZ", {"ZUSATZ", 'M', 10, 0}},
      {"UMS", "DATUM", {"DATUM", 'D', 8, 0}},         {"MWS", "DEFAULT", {"DEFAULT", 'L', 1, 0}},
  };
  for (const Case& c : cases) {
    const auto& fields = tableDef(c.table).fields;
    // The search is by exact field name; ASSERT_NE ends the case before the end iterator could be
    // dereferenced.
    auto it = std::find_if(fields.begin(), fields.end(), [&](const dbf::FieldDef& f) { return f.name == c.field; });
    ASSERT_NE(it, fields.end()) << c.table << "." << c.field;
    EXPECT_EQ(*it, c.def) << c.table << "." << c.field;
  }
  // tags.at throws instead of reading past the end when a table has fewer tags than expected; the
  // APO key joins str(AUFTRAG,8) and str(SORT,4).
  EXPECT_EQ(tableDef("APO").tags.at(0).expression, "str(AUFTRAG,8)+str(SORT,4)");
  EXPECT_EQ(tableDef("KND").tags.at(1).expression, "Upper(ZUNAME)");
}

}  // namespace
}  // namespace zentor::data
