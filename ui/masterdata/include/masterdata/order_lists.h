// The columns of the lists over orders (`DLVAKO`), their positions (`DLVAPO`) and a customer's
// sales postings (`DLVUMS`), each with its own formatting, for the windows that put them up.
// Those windows are still to come; their lists are described here so that the list base needs
// to know none of these tables.
#pragma once

#include <vector>

#include "dbf/table.h"
#include "toolkit/data_list_view.h"

namespace zentor::ui {

// The order list. STRASSE and ORT are the order's customer's, read from `knd` (order KNDNR),
// which the window keeps open as long as the list shows them.
std::vector<toolkit::ListColumn> orderListColumns(dbf::Table& knd);

// The position list: numbers with blank zeros and WERT, the position value, computed from the
// stored quantity, price and discount.
std::vector<toolkit::ListColumn> positionListColumns();

// The sales postings of a customer. ARTNR shows the article's text from `art` (order ARTNR),
// which the window keeps open as long as the list shows it.
std::vector<toolkit::ListColumn> salesListColumns(dbf::Table& art);

}  // namespace zentor::ui
