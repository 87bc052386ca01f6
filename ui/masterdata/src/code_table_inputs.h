// How the code-table windows read what was typed into their inputs.
#pragma once

#include <QString>
#include <string>

#include "toolkit/single_line_edit.h"

namespace zentor::ui::input {

inline std::string textOf(const toolkit::SingleLineEdit* e) { return e->value().toStdString(); }

inline bool blank(const QString& s) { return s.trimmed().isEmpty(); }

// Upper case character by character, so that "ß" keeps its one position in the field.
inline QString upper(const QString& s) {
  QString out = s;
  for (QChar& c : out) c = c.toUpper();
  return out;
}

// A typed code as the index holds it: cut or padded with blanks to the field's width.
inline std::string padded(const QString& s, int width) {
  QString t = s.left(width);
  while (t.size() < width) t += QLatin1Char(' ');
  return t.toStdString();
}

inline int number(const toolkit::SingleLineEdit* e) { return static_cast<int>(e->number()); }

}  // namespace zentor::ui::input
