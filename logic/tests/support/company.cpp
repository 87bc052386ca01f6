#include "support/company.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "dbf/session.h"

namespace zentor::logic::testing {

Company::Company() : Company(dbf::FileSystem::defaultFileSystem()) {}

Company::Company(dbf::FileSystem& fs) : install(fs) {
  ini = std::make_unique<os::INIFILE>(install.dataDir + "FDT.INI");
  ctx.env = install.env();
  ctx.ini = ini.get();
  ctx.clock = [this] { return today; };
}

Company::Rival::Rival(const Company& c) {
  testkit::setUpSession(session, c.install.programDir, c.install.dataDir);
  ini = std::make_unique<os::INIFILE>(c.install.dataDir + "FDT.INI");
  ctx.env = c.ctx.env;
  ctx.env.session = &session;
  ctx.ini = ini.get();
  ctx.clock = c.ctx.clock;
}

std::vector<std::string> Company::rivalArgs() const {
  return {ctx.env.programDir, ctx.env.dataDir, ctx.env.customerDir, ctx.today().dtos()};
}

Company::Rival::Rival(const std::vector<std::string>& args) {
  testkit::setUpSession(session, args.at(0), args.at(1));
  ini = std::make_unique<os::INIFILE>(args.at(1) + "FDT.INI");
  ctx.env = data::Env{&session, args.at(0), args.at(1), args.at(2)};
  ctx.ini = ini.get();
  ctx.clock = [today = dbf::Date::parseDtos(args.at(3))] { return today; };
}

// The other workstation of TableHeldElsewhere. Arguments: the table, the pipe to say 'o' on once it
// is open (or 'x' when it cannot be opened), the pipe that tells it to close.
ZENTOR_RIVAL(holdTableElsewhere) {
  testkit::Pipe opened(args.at(1)), done(args.at(2));
  dbf::Session s;
  auto t = dbf::Table::open(s, args.at(0));
  opened.send(t.ok() ? 'o' : 'x');
  if (!t.ok()) return 1;
  done.wait();
  return 0;
}

TableHeldElsewhere::TableHeldElsewhere(const std::string& path)
    : rival_(testkit::startRival("holdTableElsewhere", {path, opened_.token(), done_.token()})) {
  holding_ = opened_.wait() == 'o';
}

int TableHeldElsewhere::release() {
  if (released_) return status_;
  released_ = true;
  done_.send('d');
  status_ = testkit::join(rival_);
  return status_;
}

namespace {

// A value as one argument: "N" and the number in full precision, or "C" and the text.
std::string encodeValue(const dbf::Value& v) {
  if (v.type() == dbf::ValueType::kCharacter) return "C" + v.text();
  char digits[40];
  std::snprintf(digits, sizeof digits, "%.17g", v.number());
  return std::string("N") + digits;
}

dbf::Value decodeValue(const std::string& s) {
  if (!s.empty() && s[0] == 'C') return dbf::Value(s.substr(1));
  return dbf::Value(std::strtod(s.c_str() + 1, nullptr));
}

}  // namespace

// The workstation of changeElsewhere. Arguments: the table file, the record number, "D" to
// delete it or "S" to store, then field name and encoded value in turns.
ZENTOR_RIVAL(changeRecordElsewhere) {
  dbf::Session s;
  auto opened = dbf::Table::open(s, args.at(0));
  if (!opened.ok()) return 1;
  dbf::Table& t = *opened.value();
  const std::string cdx = args.at(0).substr(0, args.at(0).size() - 4) + ".CDX";
  if (std::FILE* f = std::fopen(cdx.c_str(), "rb")) {
    std::fclose(f);
    if (!t.attachIndex(cdx).ok()) return 2;
  }
  const auto recno = static_cast<uint32_t>(std::stoul(args.at(1)));
  if (recno == 0 ? !t.append().ok() : !t.go(recno).ok() || !t.lock()) return 3;
  dbf::Status st;
  if (args.at(2) == "D") {
    st = t.deleteRecord();
  } else {
    for (size_t i = 3; st.ok() && i + 1 < args.size(); i += 2) st = t.put(args[i], decodeValue(args[i + 1]));
  }
  if (st.ok()) st = t.commit();
  if (!st.ok()) return 4;
  return t.close().ok() ? 0 : 5;
}

int changeElsewhere(const std::string& path, uint32_t recno,
                    const std::vector<std::pair<std::string, dbf::Value>>& fields, bool deleteIt) {
  std::vector<std::string> args = {path, std::to_string(recno), deleteIt ? "D" : "S"};
  for (const auto& [name, v] : fields) {
    args.push_back(name);
    args.push_back(encodeValue(v));
  }
  testkit::Rival rival = testkit::startRival("changeRecordElsewhere", args);
  return testkit::join(rival);
}

void addRecord(dbf::Table& t, const std::vector<std::pair<std::string, dbf::Value>>& fields) {
  ASSERT_TRUE(t.append().ok());
  for (const auto& [name, v] : fields) ASSERT_TRUE(t.put(name, v).ok()) << name;
  ASSERT_TRUE(t.commit().ok());
  t.unlock();
}

}  // namespace zentor::logic::testing
