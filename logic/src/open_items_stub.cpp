// THROWAWAY: stands in for the open items until they are merged; delete this file then.
#include "logic/open_items.h"

namespace zentor::logic {

base::Result<std::vector<OpenItem>> listOpenItems(const Context&, const OpenItemFilter&) {
  return std::vector<OpenItem>{};
}

base::Result<PaymentOutcome> bookPayment(const Context&, const PaymentInput&) {
  return base::Status::NotSupported("Offene Posten sind in diesem Stand noch nicht eingebaut");
}

}  // namespace zentor::logic
