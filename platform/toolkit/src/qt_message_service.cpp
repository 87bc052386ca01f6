/*
 * Shows modal Qt message boxes for base::Message values. Each message's icon is mapped to the
 * matching QMessageBox icon, and its title and text are converted from std::string. show() offers
 * a single Ok button. ask() offers Yes and No with Yes as the default, and returns true only when
 * the user chooses Yes. Both calls block in exec() until the box is closed.
 */
#include "toolkit/qt_message_service.h"

#include <QMessageBox>
#include <QString>
#include <QWidget>

namespace zentor::toolkit {

namespace {

QMessageBox::Icon toQt(base::MessageIcon icon) {
  switch (icon) {
    case base::MessageIcon::kNone:
      return QMessageBox::NoIcon;
    case base::MessageIcon::kError:
      return QMessageBox::Critical;
    case base::MessageIcon::kInformation:
      return QMessageBox::Information;
    case base::MessageIcon::kQuestion:
      return QMessageBox::Question;
    case base::MessageIcon::kWarning:
      return QMessageBox::Warning;
  }
  // This is reached only by a value outside the five enumerators, for example one made with a
  // cast, and such a value is shown with no icon.
  return QMessageBox::NoIcon;
}

// The owner pointer becomes the box's parent, so a box with an owner is centred on and modal to
// that widget, while a null owner gives a free-standing box.
int run(const base::Message& m, QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
  QMessageBox box(toQt(m.icon), QString::fromStdString(m.title), QString::fromStdString(m.text), buttons,
                  static_cast<QWidget*>(m.owner));
  box.setDefaultButton(defaultButton);
  // exec() runs a nested event loop until the box closes and returns the StandardButton that
  // closed it.
  return box.exec();
}

}  // namespace

void QtMessageService::show(const base::Message& m) { run(m, QMessageBox::Ok, QMessageBox::Ok); }

bool QtMessageService::ask(const base::Message& m) {
  // Any other result, including a box closed without pressing Yes, counts as false.
  return run(m, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

}  // namespace zentor::toolkit
