// `MYDATALISTVIEW`, the list of a data window's table. It shows what the window's column
// descriptions say (toolkit::ListColumn): the window that puts up a list gives each column its
// picture, computed value or delegate, so the list itself knows no table of the program.
#pragma once

#include <QString>

#include "toolkit/data_list_view.h"

namespace zentor::ui {

class MYDATALISTVIEW : public toolkit::DataListView {
  Q_OBJECT
 public:
  explicit MYDATALISTVIEW(const QString& name, QWidget* parent = nullptr) : toolkit::DataListView(name, parent) {}
};

}  // namespace zentor::ui
