/*
 * Loads a report definition with its tables and prints or previews it through an Output. Init
 * opens the listed tables under their upper-cased aliases, builds a TableRowSource over them and
 * compiles the report; the report is valid only when all of that succeeds. SetIndex, SetSortOrder,
 * SeekExpression and WhileExpression then narrow that source, and Print and PrintPreview render a
 * Document with the output's metrics and hand it over. status_ keeps the latest failure, which
 * later calls return. PageListOutput is an Output that keeps every delivery in memory.
 */
#include "report/rpreport.h"

#include <filesystem>
#include <map>

#include "dbf/table.h"
#include "report/definition.h"
#include "report/layout.h"
#include "strutil.h"
#include "tablesource.h"

namespace zentor::report {

using dbf::Result;
using dbf::Status;

// ---- outputs ----

PageListOutput::PageListOutput(const TextMetrics* metrics) : metrics_(metrics ? metrics : &fixed_) {}

// A preview is kept as a delivery with no printer and the printed flag false.
Status PageListOutput::preview(void*, const Document& doc, const OutputTexts& texts) {
  deliveries.push_back(Delivery{false, {}, texts, doc});
  return Status::OK();
}

// An empty printer list accepts every name.
bool PageListOutput::hasPrinter(const std::string& name) const { return printers.empty() || printers.count(name) > 0; }

Status PageListOutput::print(void*, const Document& doc, const std::string& printer, const OutputTexts& texts) {
  // An empty name asks for no particular printer and is never refused.
  if (!printer.empty() && !hasPrinter(printer)) return Status::NotFound("no printer named " + printer);
  deliveries.push_back(Delivery{true, printer, texts, doc});
  return Status::OK();
}

namespace {
Output* gDefaultOutput = nullptr;
}  // namespace

// The pointer is not owned; passing nullptr brings back the built-in fallback.
void setDefaultOutput(Output* output) { gDefaultOutput = output; }

Output& defaultOutput() {
  if (gDefaultOutput) return *gDefaultOutput;
  static PageListOutput fallback;
  return fallback;
}

bool PtrDevice::SetPrinterByName(const std::string& name) {
  // An unknown name leaves the previously chosen printer in place.
  if (!report_.output().hasPrinter(name)) return false;
  printer_ = name;
  return true;
}

// ---- the report ----

struct RpReport::Impl {
  dbf::Session session;
  void* owner = nullptr;
  std::string fileName;
  ReportDefinition def;
  VariableStore vars;
  std::vector<std::unique_ptr<dbf::Table>> tables;
  // Keys are upper-cased aliases; the pointers point into tables, which owns them.
  std::map<std::string, dbf::Table*> byAlias;
  std::unique_ptr<TableRowSource> source;
  std::unique_ptr<CompiledReport> compiled;
  bool valid = false;
  // Set once SetIndex chooses a tag on the master table.
  bool orderChosen = false;
};

RpReport::RpReport() : RpReport(defaultOutput()) {}

RpReport::RpReport(Output& output) : output_(&output), device_(std::make_unique<PtrDevice>(*this)) {}

RpReport::~RpReport() { Close(); }

bool RpReport::Init(void* owner, const std::string& reportPath, const std::string& directory,
                    const std::vector<TableEntry>& tables) {
  // Calling Init again first drops everything the previous load built, including the narrowing
  // texts.
  Close();
  seek_.clear();
  while_.clear();
  impl_ = std::make_unique<Impl>();
  Impl& im = *impl_;
  im.owner = owner;
  if (!directory.empty()) im.session.setDefaultDirectory(directory);
  const size_t slash = reportPath.find_last_of("/\\");
  // Either separator ends the directory part, e.g. lists\a.rep and lists/a.rep both give a.rep;
  // this name prefixes messages about lines of the file.
  im.fileName = slash == std::string::npos ? reportPath : reportPath.substr(slash + 1);

  auto def = loadReportFile(reportPath);
  if (!def.ok()) {
    status_ = def.status();
    // impl_ stays allocated but not valid, so SetVariableValue still stores values while the
    // narrowing calls change nothing in it.
    return false;
  }
  im.def = std::move(def.value());

  // A table that does not open is left out; it only fails the report when the report reads it.
  Status firstFailure;
  for (const TableEntry& e : tables) {
    auto t = dbf::Table::open(im.session, e.tablePath, dbf::OpenOptions{true, true});
    if (!t.ok()) {
      // Only the first failure is kept, for use when preparing the source reports a missing table.
      if (firstFailure.ok()) firstFailure = t.status();
      continue;
    }
    if (!e.indexPath.empty()) {
      const std::string cdx = im.session.findFile(e.indexPath);
      // A table whose index does not attach is still registered under its alias.
      if (cdx.empty() || !(*t)->attachIndex(cdx).ok()) {
        if (firstFailure.ok()) firstFailure = Status::NotFound("index " + e.indexPath + " cannot be attached");
      }
    }
    im.byAlias[base::upperAscii(e.alias)] = t.value().get();
    im.tables.push_back(std::move(t.value()));
  }

  for (const Variable& v : im.def.variables) im.vars.declare(v.name, v.initial);
  im.source =
      std::make_unique<TableRowSource>(im.def.data, im.byAlias, im.vars, im.fileName, im.session.exprSettings());
  if (auto s = im.source->prepare(); !s.ok()) {
    // A NotFound from preparing most likely comes from a table that did not open, so that open
    // failure is reported instead. For example, an unreadable master file makes prepare say the
    // master is not open, and the caller sees why it did not open.
    status_ = firstFailure.ok() ? s : Status(s.code() == Status::Code::kNotFound ? firstFailure : s);
    return false;
  }
  auto compiled = CompiledReport::compile(im.def, *im.source, im.vars, im.fileName, im.session.exprSettings());
  if (!compiled.ok()) {
    status_ = compiled.status();
    return false;
  }
  im.compiled = std::move(compiled.value());
  im.valid = true;
  status_ = Status::OK();
  return true;
}

bool RpReport::IsValid() const { return impl_ && impl_->valid; }

void RpReport::SetVariableValue(const std::string& name, const dbf::Value& value) {
  if (impl_) impl_->vars.set(name, value);
}

// The narrowing asks the base's own state, not the overridable IsValid: a test double may claim
// a report it never loaded.
void RpReport::SetIndex(const std::string& alias, const std::string& tag) {
  if (!impl_ || !impl_->valid) return;
  auto it = impl_->byAlias.find(base::upperAscii(alias));
  if (it == impl_->byAlias.end()) {
    status_ = Status::NotFound("SetIndex: no table " + alias);
    return;
  }
  if (auto s = it->second->selectTag(tag); !s.ok()) {
    status_ = s;
    return;
  }
  // The master name is compared with the upper-cased alias, so only a tag chosen on the master
  // flags the order as chosen to the source.
  if (base::upperAscii(alias) == impl_->def.data.master) {
    impl_->orderChosen = true;
    impl_->source->setOrderChosen(true);
  }
}

void RpReport::SetSortOrder(const std::string& expression) {
  if (impl_ && impl_->valid) impl_->source->setSortOrder(expression);
}

// A list's heading names its range, which the program hands over only as the narrowing: the
// texts are offered to reports that declare these two variables.
void RpReport::SeekExpression(const std::string& text) {
  // The text is stored before the validity check, so it is kept even when the report is not
  // loaded.
  seek_ = text;
  if (!impl_ || !impl_->valid) return;
  impl_->source->setSeek(text);
  impl_->vars.set("cSeekExpression", dbf::Value(text));
}

void RpReport::WhileExpression(const std::string& text) {
  while_ = text;
  if (!impl_ || !impl_->valid) return;
  impl_->source->setWhile(text);
  impl_->vars.set("cWhileExpression", dbf::Value(text));
}

Result<Document> RpReport::Render() {
  // A failed load answers with its own status; a report never loaded answers InvalidArgument.
  if (!IsValid()) return status_.ok() ? Status::InvalidArgument("the report is not loaded") : status_;
  return impl_->compiled->run(output_->metrics());
}

Status RpReport::PrintPreview(const std::string& reportName, const std::string& prnName, const std::string& title,
                              const std::string& progress) {
  if (!IsValid()) return status_.ok() ? Status::InvalidArgument("the report is not loaded") : status_;
  auto doc = Render();
  // Every outcome of a print is also left in status_.
  if (!doc.ok()) return status_ = doc.status();
  return status_ = output_->preview(impl_->owner, doc.value(), OutputTexts{reportName, prnName, title, progress});
}

PtrDevice& RpReport::PrinterDevice() { return *device_; }

Status RpReport::Print(const std::string& reportName, const std::string& prnName, const std::string& title,
                       const std::string& progress) {
  if (!IsValid()) return status_.ok() ? Status::InvalidArgument("the report is not loaded") : status_;
  auto doc = Render();
  if (!doc.ok()) return status_ = doc.status();
  // The printer is the one chosen through PrinterDevice.
  return status_ = output_->print(impl_->owner, doc.value(), device_->PrinterName(),
                                  OutputTexts{reportName, prnName, title, progress});
}

void RpReport::Close() {
  if (!impl_) return;
  // The compiled report and the source go before the tables they read from.
  impl_->compiled.reset();
  impl_->source.reset();
  for (auto& t : impl_->tables) t->close().ignoreError();  // a report only reads its tables
  impl_.reset();
}

}  // namespace zentor::report
