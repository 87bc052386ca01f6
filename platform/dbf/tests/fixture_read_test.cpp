// Tables written by an independent engine read back with the values, orders and keys it recorded.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "dbf/codepage.h"
#include "dbf/table.h"
#include "support/jsonl.h"
#include "testkit/peer_fixtures.h"
#include "testkit/scratch_dir.h"

namespace zentor::dbf {
namespace {

using testkit::ScratchDir;

// Checks that tables written by a peer engine read back exactly as that engine recorded them.
// PeerFixture copies one named table into a scratch directory and opens it with deleted records
// shown. Each TEST_P then compares the table with files kept beside the fixtures: a JSON-lines
// file with one line per record, and one order file per tag. Last, it runs the table's own checks.
// Each PeerTable pairs a table name with its tag names.
struct PeerTable {
  const char* name;
  std::vector<const char*> tags;
};

// For each table, the first tag is the one expected to control after the index is attached. Each
// tag also needs a file named "<table>.<tag>.order.txt".
const PeerTable kTables[] = {
    {"ART", {"ARTNR", "TXT", "AGRNR"}},
    {"KND", {"KNDNR", "ZUNAME", "KGRNR", "PLZ", "FIBU"}},
    {"APO", {"AUFTRAG"}},
    {"UMS2025", {"DATUM", "AUFTRAG", "KNDNR"}},
};

class PeerFixture : public ::testing::TestWithParam<PeerTable> {
 protected:
  void SetUp() override {
    testkit::copyPeerTable(GetParam().name, dir_.path());
    session_.setDefaultDirectory(dir_.path());
    // Deleted records are not hidden, so deleted() is compared for every record the records file
    // lists, deleted ones included.
    session_.setDeletedHidden(false);
    auto t = Table::open(session_, GetParam().name);
    ASSERT_TRUE(t.ok()) << t.status().toString();
    table_ = std::move(*t);
  }
  ScratchDir dir_;
  Session session_;
  std::unique_ptr<Table> table_;
};

TEST_P(PeerFixture, EveryRecordReadsAsTheOtherEngineWroteIt) {
  std::vector<testing::JsonObject> records;
  std::string error;
  ASSERT_TRUE(
      testing::readJsonLines(testkit::peerFixtureDir() + "/" + GetParam().name + ".records.jsonl", records, error))
      << error;
  // The counts must agree before any record is compared, so a table with extra records fails here.
  ASSERT_EQ(table_->recCount(), records.size());
  for (const testing::JsonObject& r : records) {
    uint32_t recno = static_cast<uint32_t>(testing::findMember(r, "recno")->number());
    ASSERT_TRUE(table_->go(recno).ok());
    ASSERT_EQ(table_->recno(), recno);
    ASSERT_EQ(table_->deleted(), testing::findMember(r, "deleted")->boolean()) << "record " << recno;
    for (const FieldDef& f : table_->fields()) {
      const Value* want = testing::findMember(r, f.name);
      ASSERT_NE(want, nullptr) << f.name;
      Value got = table_->get(f.name);
      // Only the types C, M, N, D and L are compared. Any other field type passes unchecked. Dates
      // compare as dtos() text, and an empty date compares as an empty string.
      switch (f.type) {
        case 'C':
        case 'M':
          ASSERT_EQ(got.text(), want->text()) << "record " << recno << " field " << f.name;
          break;
        case 'N':
          ASSERT_NEAR(got.number(), want->number(), 1e-9) << "record " << recno << " field " << f.name;
          break;
        case 'D':
          ASSERT_EQ(got.date().empty() ? std::string() : got.date().dtos(), want->text())
              << "record " << recno << " field " << f.name;
          break;
        case 'L':
          ASSERT_EQ(got.boolean(), want->boolean()) << "record " << recno << " field " << f.name;
          break;
      }
    }
  }
}

TEST_P(PeerFixture, EveryTagWalksInTheOtherEnginesOrderAndFindsEveryKey) {
  ASSERT_TRUE(table_->attachIndex(dir_.file(std::string(GetParam().name) + ".CDX")).ok());
  ASSERT_EQ(table_->currentTag(), GetParam().tags.front());  // the first tag controls
  for (const char* tag : GetParam().tags) {
    SCOPED_TRACE(tag);
    std::ifstream in(testkit::peerFixtureDir() + "/" + GetParam().name + "." + tag + ".order.txt");
    std::vector<uint32_t> want;
    // Whitespace-separated record numbers are read until extraction fails.
    for (uint32_t r; in >> r;) want.push_back(r);
    ASSERT_TRUE(table_->selectTag(tag).ok());
    std::vector<uint32_t> walked;
    for (table_->goTop(); !table_->eof(); table_->skip()) walked.push_back(table_->recno());
    ASSERT_EQ(walked, want);

    std::vector<uint32_t> backwards;
    // Walking back from the bottom and reversing the result must give the same order as the
    // forward walk.
    for (table_->goBottom(); !table_->bof(); table_->skip(-1)) backwards.push_back(table_->recno());
    ASSERT_EQ(std::vector<uint32_t>(backwards.rbegin(), backwards.rend()), want);

    std::string expression;
    for (const TagInfo& i : table_->tags())
      if (i.name == tag) expression = i.expression;
    auto key = Expression::compile(expression, table_->resolver());
    ASSERT_TRUE(key.ok()) << key.status().toString();
    // Every seventh record is probed (1, 8, 15 and so on). The tag's own expression is evaluated
    // on it, and that key must be found by seek.
    for (uint32_t r = 1; r <= table_->recCount(); r += 7) {
      ASSERT_TRUE(table_->go(r).ok());
      std::string k = key->evaluate().text();
      ASSERT_TRUE(table_->seek(k, false).ok());
      ASSERT_TRUE(table_->found()) << "record " << r << " key '" << k << "'";
      // The seek may land on another record with an equal key, so the key is checked rather than
      // the record number.
      EXPECT_EQ(key->evaluate().text(), k);
    }
  }
}

TEST_P(PeerFixture, CheckFindsNothingWrong) {
  ASSERT_TRUE(table_->attachIndex(dir_.file(std::string(GetParam().name) + ".CDX")).ok());
  EXPECT_EQ(table_->check(), std::vector<std::string>{});
  table_->close();
  // After close, the table file is checked again by itself, this time without the index.
  EXPECT_EQ(checkTableFile(session_, dir_.file(std::string(GetParam().name) + ".DBF")), std::vector<std::string>{});
}

// Each instance is named after its table, for example Peer/PeerFixture.CheckFindsNothingWrong/ART.
INSTANTIATE_TEST_SUITE_P(Peer, PeerFixture, ::testing::ValuesIn(kTables),
                         [](const ::testing::TestParamInfo<PeerTable>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace zentor::dbf
