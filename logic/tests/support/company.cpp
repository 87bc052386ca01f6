#include "support/company.h"

#include <gtest/gtest.h>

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

void addRecord(dbf::Table& t, const std::vector<std::pair<std::string, dbf::Value>>& fields) {
  ASSERT_TRUE(t.append().ok());
  for (const auto& [name, v] : fields) ASSERT_TRUE(t.put(name, v).ok()) << name;
  ASSERT_TRUE(t.commit().ok());
  t.unlock();
}

}  // namespace zentor::logic::testing
