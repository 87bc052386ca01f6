// zentorctl op: the open items as the window "Offene Posten" shows them, and booking a payment on
// one of them, for a script or a station without a display.

#include <memory>
#include <optional>
#include <string>

#include "base/format.h"
#include "company_ctx.h"
#include "logic/money.h"
#include "logic/open_items.h"

namespace zentor::cli {
namespace {

// Amounts stay integer cents throughout and are converted to a number with two decimals only for
// display.
std::string euro(int64_t cents) { return base::formatNumber(logic::fromCents(cents), 2, true); }

// A date option: nullopt (and *status set) when it is given and unreadable; an empty date when
// it is not given.
std::optional<dbf::Date> dateOption(const Invocation& inv, int* status) {
  // A default-constructed date is empty and stands for "not given". op list passes it on as the
  // as-of day, and op pay replaces it with today.
  dbf::Date date;
  if (const auto typed = inv.args.value("date")) {
    const auto d = base::parseDate(*typed);
    // A parse that yields an empty date is refused too, so that an empty date keeps its meaning of
    // "not given".
    if (!d || d->empty()) {
      *status = inv.fail("--date needs a date DD.MM.YYYY, not '" + *typed + "'");
      return std::nullopt;
    }
    date = *d;
  }
  return date;
}

int runList(const Invocation& inv) {
  logic::OpenItemFilter filter;
  int status = kExitOk;
  const auto date = dateOption(inv, &status);
  if (!date) return status;
  filter.asOf = *date;
  if (const auto typed = inv.args.value("customer")) {
    // At most five digits are allowed, so std::stoll cannot overflow. For example, "00042" selects
    // customer 42.
    if (typed->empty() || typed->size() > 5 || typed->find_first_not_of("0123456789") != std::string::npos) {
      return inv.fail("--customer needs a customer number, not '" + *typed + "'");
    }
    filter.customer = std::stoll(*typed);
  }
  filter.overdueOnly = inv.args.has("overdue");
  filter.includeSettled = inv.args.has("all");
  std::unique_ptr<CompanySession> company;
  if (int s = openCompany(inv, "op list", &company); s != kExitOk) return s;
  auto items = logic::listOpenItems(company->context(), filter);
  if (!items.ok()) return inv.fail("open items cannot be worked out: " + items.status().toString());
  inv.out << "Beleg\tKunde\tName\tDatum\tFällig\tBrutto\tBezahlt\tOffen\tTage\tStufe\tStatus\n";
  // The totals are summed in cents, so there is no rounding drift: three items of 0,10 add up to
  // exactly 0,30.
  int64_t gross = 0, paid = 0, open = 0;
  for (const logic::OpenItem& it : items.value()) {
    inv.out << it.document << '\t' << it.customer << '\t' << it.customerName << '\t' << base::formatDate(it.date)
            << '\t' << base::formatDate(it.due) << '\t' << euro(it.grossCents) << '\t' << euro(it.paidCents) << '\t'
            << euro(it.openCents) << '\t' << it.daysOverdue << '\t' << it.dunningLevel << '\t' << logic::stateText(it)
            << '\n';
    gross += it.grossCents;
    paid += it.paidCents;
    open += it.openCents;
  }
  // Five tabs after the label put the three sums under Brutto, Bezahlt and Offen. The three
  // trailing tabs fill Tage, Stufe and Status, so the row has eleven columns like the header.
  inv.out << "Summe (" << items.value().size() << " Posten)\t\t\t\t\t" << euro(gross) << '\t' << euro(paid) << '\t'
          << euro(open) << "\t\t\t\n";
  return kExitOk;
}

int runPay(const Invocation& inv) {
  logic::PaymentInput in;
  in.document = inv.args.positional[0];
  // The amount is read in German notation and converted to cents, so "117,60" becomes 11760.
  const auto amount = base::parseNumber(inv.args.positional[1]);
  if (!amount) return inv.fail("AMOUNT needs a German amount such as 117,60, not '" + inv.args.positional[1] + "'");
  in.amountCents = logic::toCents(*amount);
  int status = kExitOk;
  const auto date = dateOption(inv, &status);
  if (!date) return status;
  if (const auto typed = inv.args.value("kind")) {
    const auto kind = logic::paymentKindOf(*typed);
    if (!kind) return inv.fail("--kind needs Bank, Kasse, Skonto or Ausbuchung, not '" + *typed + "'");
    in.kind = *kind;
  }
  in.note = inv.args.value("note").value_or("");
  std::unique_ptr<CompanySession> company;
  if (int s = openCompany(inv, "op pay", &company); s != kExitOk) return s;
  const logic::Context& ctx = company->context();
  // Today is taken from the company context, so the default date can only be set after the company
  // is opened.
  in.date = date->empty() ? ctx.today() : *date;
  auto booked = logic::bookPayment(ctx, in);
  if (!booked.ok()) {
    // Invalid input and locked records print the bare message; any other failure gets the "payment
    // not booked" prefix.
    if (booked.status().code() == base::Status::Code::kInvalidArgument || booked.status().isLocked()) {
      return inv.fail(booked.status().message());
    }
    return inv.fail("payment not booked: " + booked.status().toString());
  }
  const logic::OpenItem& it = booked.value().item;
  // The printed amount is the one bookPayment booked, which is not necessarily the input amount.
  // The remaining open sum and state are read from the updated item.
  inv.out << logic::paymentKindText(in.kind) << " " << euro(booked.value().amountCents) << " EUR auf " << it.document
          << " gebucht";
  // The cash discount appears only when the booking produced one.
  if (booked.value().discountCents != 0) inv.out << ", Skonto " << euro(booked.value().discountCents) << " EUR";
  inv.out << "; offen " << euro(it.openCents) << " EUR, " << logic::stateText(it) << '\n';
  return kExitOk;
}

}  // namespace

std::vector<Command> opCommands() {
  return {
      {"op list",
       "",
       "open items of all customers or one, with gross, paid and open amounts, days overdue and dunning level",
       0,
       0,
       {{"customer", "N", "only this customer's items"},
        {"overdue", "", "only items past their due date"},
        {"date", "DD.MM.YYYY", "as of this day (default: today)"},
        {"all", "", "also the settled items"},
        yesOption()},
       runList},
      {"op pay",
       "DOCUMENT AMOUNT",
       "books a payment on an invoice (25000001) or credit note (G25000001), the cash discount with it",
       2,
       2,
       {{"date", "DD.MM.YYYY", "day of the payment (default: today)"},
        {"kind", "Bank|Kasse|Skonto|Ausbuchung", "kind of payment (default: Bank)"},
        {"note", "TEXT", "a note to the payment"},
        yesOption()},
       runPay},
  };
}

}  // namespace zentor::cli
