/*
 * Builds the fixture's scratch company, on the given file system or the default, after ensuring a
 * Qt application exists.
 */
#include "support/window_fixture.h"

namespace zentor::ui::masterdata::testing {

WindowFixture::WindowFixture() { zentor::testing::ensureApplication(); }
WindowFixture::WindowFixture(dbf::FileSystem& fs) : company(fs) { zentor::testing::ensureApplication(); }

void press(QWidget* control, Qt::Key key) { QTest::keyClick(control, key); }

}  // namespace zentor::ui::masterdata::testing
