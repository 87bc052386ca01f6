// The accounting transfer: the finalised invoices and credit notes up to a cut-off date go into the
// debtor file Debitor.txt and the posting file Eurobu.txt of the data directory, are marked as
// transferred, and both files are archived with a time stamp under Fibu in the program directory.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "data/env.h"
#include "dbf/value.h"
#include "exports/text_file.h"
#include "logic/context.h"
#include "logic/tax_adviser.h"

namespace zentor::exports {

// Where the two files of the company are written.
struct FibuFiles {
  std::string debtor;   // <data directory>Debitor.txt
  std::string posting;  // <data directory>Eurobu.txt
};
FibuFiles fibuFiles(const data::Env& env);
// True when either file is there: the caller asks before a run overwrites them.
bool fibuFilesExist(const data::Env& env);
// The same for the files of a format: the DATEV files (EXTF_*.csv) or the BMD files (BMD_*.csv) of
// the data directory, which a run of that format replaces.
bool fibuFilesExist(const data::Env& env, logic::FibuFormat format);
// The files of the last run of a format in the data directory, full paths, sorted.
std::vector<std::string> fibuFormatFiles(const data::Env& env, logic::FibuFormat format);
// The format a run of the company takes unless told otherwise: FDT.INI [STEUERBERATER] Format,
// the standard files when the key is missing or names no format.
logic::FibuFormat defaultFibuFormat(const logic::Context& ctx);

// One row of the transfer list: running number, document number, customer, gross amount, as texts
// ready to show, and the kind of document. A credit note's amount carries its minus sign: it is
// money the customer gets back, and the list must not read like a second invoice.
struct FibuRow {
  uint32_t count = 0;
  std::string number;
  std::string customer;
  std::string gross;
  bool creditNote = false;
};

// The documents of an existing posting file, one row per line booked on a customer account
// (accounts from 20000): document number and amount as the file has them (a credit note's, whose
// posting text starts "GU ", with a minus sign), the customer whose account it is (or the account
// itself when no customer has it). NotFound when there is no file.
base::Result<std::vector<FibuRow>> readPostingFile(const logic::Context& ctx);

struct FibuOptions {
  dbf::Date until;  // the last document date taken, included
  // Which files: the standard pair, or the tax adviser's DATEV or BMD files (datev.h, bmd.h), which
  // replace the last run's files of their format in the data directory.
  logic::FibuFormat format = logic::FibuFormat::kStandard;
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
    kSettings,      // the format lacks a setting (settingsProblem): nothing done
    kCompleted,     // an earlier run was killed after it counted as done and is now complete; `rows`,
                    // `archives` and `unmarked` are that run's, and no new run was made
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
  std::optional<logic::TaxAdviserProblem> settingsProblem;  // with kSettings
  std::vector<std::string> files;                           // the files written in the data directory, full paths
};

// The transfer run. The two files are always rewritten and archived, empty when nothing is due.
// Files and marks are handed over in one journalled step (logic/fibu_run.h): a run killed at any
// moment is rolled back or completed by the next one, which then reports kCompleted. An error (a
// table that will not open, a file that cannot be written) before that step hands over and marks
// nothing; an error within it is completed by the next run.
base::Result<FibuResult> runFibu(const logic::Context& ctx, const FibuOptions& options);

}  // namespace zentor::exports
