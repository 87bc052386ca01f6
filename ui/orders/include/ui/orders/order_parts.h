// What the pages and dialogs of the order window know of each other: each side sees only the
// few operations it calls, so the header page, the positions page and the two selection dialogs
// stand on their own (and in their tests).
#pragma once

#include <QString>
#include <cstdint>

#include "dbf/table.h"

namespace zentor::ui::orders {

// The header page, as the customer selection hands it the chosen customer.
class CustomerTaker {
 public:
  virtual ~CustomerTaker() = default;
  // Number, surname, discount (replaces what the order's discount field held) and the six-line
  // invoice address (CR LF between the lines).
  virtual void SETKUNDE(uint32_t kndnr, const QString& zuname, double rabatt, const QString& readr) = 0;
};

// The positions page, as the position selection hands it an article or a text block.
class PositionTaker {
 public:
  virtual ~PositionTaker() = default;
  virtual void SETAPOARTIKEL(uint32_t artnr, const QString& einheit, double vkp, double rabatt, const QString& txt,
                             const QString& zusatz) = 0;
  virtual void SETAPOTEXT(const QString& txtnr, const QString& txt, const QString& zusatz) = 0;
  // A free position: text, quantity, unit, price and discount typed in, no article.
  virtual void SETAPOFREI() {}
};

// The order, as the positions page reads it.
class OrderHeader {
 public:
  virtual ~OrderHeader() = default;
  // The order table standing on the order whose positions are shown (AUFTRAG, TYP, TYPNR, NTOBTO,
  // MWST, RABATT are read from its current record).
  virtual dbf::Table& orderTable() = 0;
  // The mode article prices are kept in: the first character of [SONSTIGES] BtoNto, read when the
  // header page opened ('N' net, anything else gross).
  virtual char articlePriceMode() const = 0;
  // The page's edit state (0 browse, -1 new, record number while editing), which the order window
  // keeps for its page rules.
  virtual void reportState(int nRecNo) = 0;
};

}  // namespace zentor::ui::orders
