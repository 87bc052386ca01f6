// The accounting transfer: the finalised invoices and credit notes up to a cut-off date go into the
// debtor file Debitor.txt and the posting file Eurobu.txt of the data directory, are marked as
// transferred, and both files are archived with a time stamp under Fibu in the program directory.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/status.h"
#include "data/env.h"
#include "dbf/value.h"
#include "exports/text_file.h"
#include "logic/context.h"

namespace zentor::exports {

// Where the two files of the company are written.
struct FibuFiles {
  std::string debtor;   // <data directory>Debitor.txt
  std::string posting;  // <data directory>Eurobu.txt
};
FibuFiles fibuFiles(const data::Env& env);
// True when either file is there: the caller asks before a run overwrites them.
bool fibuFilesExist(const data::Env& env);

// One row of the transfer list: running number, document number, customer, gross amount, as texts
// ready to show.
struct FibuRow {
  uint32_t count = 0;
  std::string number;
  std::string customer;
  std::string gross;
};

// The documents of an existing posting file, one row per line booked on a customer account
// (accounts from 20000): document number and amount as the file has them, the customer whose
// account it is (or the account itself when no customer has it). NotFound when there is no file.
base::Result<std::vector<FibuRow>> readPostingFile(const logic::Context& ctx);

struct FibuOptions {
  dbf::Date until;        // the last document date taken, included
  int companyNumber = 0;  // gnFirma: the archive names start with it
  Unmappable unmappable = Unmappable::kReplace;
  // Called after every visited order with the count visited and the orders to visit (the dialog
  // lets window events run here).
  std::function<void(size_t done, size_t total)> progress;
  // How long marking waits for an order another station took after it was read. A document that
  // cannot be marked in that time is in the files all the same and listed as unmarked.
  std::chrono::milliseconds markWait{10000};
};

struct FibuResult {
  enum class Outcome {
    kDone,
    kBusy,          // another workstation is transferring right now: nothing done
    kAccountsFull,  // a customer needs an account and every one of the four blocks is given:
                    // no file written, nothing marked (customers given an account keep it)
  };
  Outcome outcome = Outcome::kDone;
  std::vector<FibuRow> rows;          // the transferred documents, in document number order
  size_t skipped = 0;                 // due documents left for the next run: order or customer locked,
                                      // customer missing, gross 0
  std::vector<uint32_t> unmarked;     // document numbers in the files but not marked transferred:
                                      // the next run exports them again
  std::vector<std::string> archives;  // the archive copies, debtor file first
  std::vector<TextProblem> problems;  // characters the files could not hold (replaced)
};

// The transfer run. The two files are always rewritten and archived, empty when nothing is due.
// The orders are marked transferred after both files and their archive copies are written, so an
// error (a table that will not open, a file that cannot be written) before that marks nothing; an
// error while marking leaves the orders not yet marked to be exported again.
base::Result<FibuResult> runFibu(const logic::Context& ctx, const FibuOptions& options);

}  // namespace zentor::exports
