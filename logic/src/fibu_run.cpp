#include "logic/fibu_run.h"

#include <cstdio>

#include "data/functions.h"
#include "data/tables.h"
#include "dbf/session.h"

// The journal is a small text file of our own (UTF-8, one item per line, fields split by tabs):
//
//   ZENTOR FIBULAUF 1
//   STATE <tab> PREPARED | COMMITTED
//   FILE <tab> final path <tab> staging path      (one per file, in the order they are renamed)
//   MARK <tab> order number <tab> document number (one per document)
//   ROW <tab> count <tab> number <tab> customer <tab> gross <tab> R | G   (invoice or credit note)
//   CHECK <tab> FNV-1a 64 of every byte before this line, 16 hex digits
//
// It is always replaced whole (temporary file, flush, rename), so it is either the old or the new
// one; the check line catches a file damaged otherwise, which is refused rather than guessed at.

namespace zentor::logic {
namespace {

constexpr const char* kMagic = "ZENTOR FIBULAUF 1";
constexpr const char* kStagingSuffix = ".~fb";

std::string hex64(uint64_t v) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

uint64_t fnv1a(std::string_view bytes) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

// A field may hold no tab or line break (customer names come from the tables).
std::string field(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return out;
}

std::string stagingOf(const std::string& path) { return path + kStagingSuffix; }

std::string journalText(const FibuRunRecord& run, bool committed) {
  std::string t = std::string(kMagic) + "\n";
  t += std::string("STATE\t") + (committed ? "COMMITTED" : "PREPARED") + "\n";
  for (const FibuOutputFile& f : run.files) t += "FILE\t" + field(f.path) + "\t" + field(stagingOf(f.path)) + "\n";
  for (const FibuMark& m : run.marks) t += "MARK\t" + std::to_string(m.auftrag) + "\t" + std::to_string(m.typnr) + "\n";
  for (const FibuListRow& r : run.rows) {
    t += "ROW\t" + std::to_string(r.count) + "\t" + field(r.number) + "\t" + field(r.customer) + "\t" + field(r.gross) +
         (r.creditNote ? "\tG\n" : "\tR\n");
  }
  t += "CHECK\t" + hex64(fnv1a(t)) + "\n";
  return t;
}

std::vector<std::string> split(std::string_view line) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    const size_t tab = line.find('\t', from);
    out.emplace_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
    if (tab == std::string_view::npos) return out;
    from = tab + 1;
  }
}

uint32_t number(const std::string& s, bool* ok) {
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) {
    *ok = false;
    return 0;
  }
  return static_cast<uint32_t>(std::stoul(s));
}

struct ParsedJournal {
  bool committed = false;
  FibuRunRecord run;
};

base::Result<ParsedJournal> parseJournal(const std::string& path, const std::string& text) {
  const base::Status damaged = base::Status::Corruption(path + ": transfer journal damaged");
  const size_t check = text.rfind("CHECK\t");
  if (text.rfind(std::string(kMagic) + "\n", 0) != 0 || check == std::string::npos ||
      text.substr(check) != "CHECK\t" + hex64(fnv1a(std::string_view(text).substr(0, check))) + "\n") {
    return damaged;
  }
  ParsedJournal j;
  bool ok = true, state = false;
  size_t from = std::string(kMagic).size() + 1;
  while (from < check) {
    const size_t end = text.find('\n', from);
    const std::vector<std::string> f = split(std::string_view(text).substr(from, end - from));
    from = end + 1;
    if (f[0] == "STATE" && f.size() == 2 && (f[1] == "PREPARED" || f[1] == "COMMITTED")) {
      j.committed = f[1] == "COMMITTED";
      state = true;
    } else if (f[0] == "FILE" && f.size() == 3 && f[2] == stagingOf(f[1])) {
      j.run.files.push_back({f[1], {}});
    } else if (f[0] == "MARK" && f.size() == 3) {
      j.run.marks.push_back({number(f[1], &ok), number(f[2], &ok)});
    } else if (f[0] == "ROW" && f.size() == 6 && (f[5] == "R" || f[5] == "G")) {
      j.run.rows.push_back({number(f[1], &ok), f[2], f[3], f[4], f[5] == "G"});
    } else {
      ok = false;
    }
  }
  if (!ok || !state) return damaged;
  return j;
}

std::string directoryOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Writes `bytes` as the whole of `path` and forces them to the disk. Not atomic: used for files
// nobody reads before the step that follows has made them count.
base::Status writeWhole(dbf::FileSystem& fs, const std::string& path, std::string_view bytes) {
  dbf::FileOpenOptions o;
  o.create = true;
  o.truncate = true;
  auto f = fs.open(path, o);
  if (!f.ok()) return f.status();
  base::Status s = f.value()->write(0, bytes.data(), bytes.size());
  if (s.ok()) s = f.value()->sync();
  return s;
}

// The journal is replaced whole: written beside it, forced to the disk, renamed over it, and the
// rename forced too, since from the rename of the committed journal on the run counts as done.
base::Status writeJournal(const Context& ctx, const FibuRunRecord& run, bool committed) {
  dbf::FileSystem& fs = ctx.env.session->fs();
  const std::string path = fibuJournalPath(ctx), next = path + kStagingSuffix;
  if (base::Status s = writeWhole(fs, next, journalText(run, committed)); !s.ok()) return s;
  if (base::Status s = fs.rename(next, path); !s.ok()) return s;
  return fs.syncDirectory(directoryOf(path));
}

// What a run killed while writing its first journal left of it.
void removeUnfinishedJournal(dbf::FileSystem& fs, const std::string& journal) {
  if (fs.exists(journal + kStagingSuffix)) fs.remove(journal + kStagingSuffix).ignoreError();
}

// Removes the staging files of a run that did not count as done, then its journal.
base::Status rollBack(const Context& ctx, const FibuRunRecord& run) {
  dbf::FileSystem& fs = ctx.env.session->fs();
  for (const FibuOutputFile& f : run.files) {
    const std::string staging = stagingOf(f.path);
    if (fs.exists(staging)) {
      if (base::Status s = fs.remove(staging); !s.ok()) return s;
    }
  }
  removeUnfinishedJournal(fs, fibuJournalPath(ctx));
  return fs.remove(fibuJournalPath(ctx));
}

// Step 4: what is left of the renames and marks, then the journal goes.
base::Result<FibuCommitResult> complete(const Context& ctx, const FibuRunRecord& run,
                                        std::chrono::milliseconds markWait) {
  dbf::FileSystem& fs = ctx.env.session->fs();
  for (const FibuOutputFile& f : run.files) {
    const std::string staging = stagingOf(f.path);
    // Without its staging file the file was renamed in already (and may have been taken away
    // since by the person who fetched it).
    if (fs.exists(staging)) {
      if (base::Status s = fs.rename(staging, f.path); !s.ok()) return s;
    }
  }
  for (const FibuOutputFile& f : run.files) {
    if (base::Status s = fs.syncDirectory(directoryOf(f.path)); !s.ok()) return s;
  }
  FibuCommitResult result;
  if (!run.marks.empty()) {
    data::DBAKO ako(ctx.env);
    if (!ako.ok()) return ako.status();
    if (base::Status s = ako->selectTag("AUFTRAG"); !s.ok()) return s;
    for (const FibuMark& m : run.marks) {
      char key[16];
      std::snprintf(key, sizeof key, "%8u", m.auftrag);
      if (base::Status s = ako->seek(key, false); !s.ok()) return s;
      // An order deleted since (the deletion of transferred orders after a completed run) has
      // nothing left to mark.
      if (!ako->found() || static_cast<uint32_t>(ako->getNumber("TYPNR")) != m.typnr) continue;
      if (ako->getLogical("FIBU_DONE")) continue;
      const auto until = std::chrono::steady_clock::now() + markWait;
      base::Status s;
      if (!data::WAIT4LOCK(
              ako.table(), ctx.pendingEvents, [&] { return std::chrono::steady_clock::now() >= until; }, &s)) {
        if (!s.ok()) return s;
        result.unmarked.push_back(m.typnr);
        continue;
      }
      s = ako->put("FIBU_DONE", dbf::Value::logical(true));
      if (s.ok()) s = ako->commit();
      ako->unlock().ignoreError();  // the mark is written, or the error is on its way
      if (!s.ok()) return s;
    }
    // The marks reach the disk before the journal that would set them again goes.
    if (base::Status s = ako->sync(); !s.ok()) return s;
    if (base::Status s = ako.close(); !s.ok()) return s;
  }
  if (base::Status s = fs.remove(fibuJournalPath(ctx)); !s.ok()) return s;
  return result;
}

}  // namespace

std::string fibuJournalPath(const Context& ctx) { return ctx.env.dataDir + "FIBU.JNL"; }

base::Result<FibuCommitResult> commitFibuRun(const Context& ctx, const FibuRunRecord& run,
                                             std::chrono::milliseconds markWait) {
  dbf::FileSystem& fs = ctx.env.session->fs();
  if (fs.exists(fibuJournalPath(ctx)))
    return base::Status::InvalidArgument(fibuJournalPath(ctx) + ": an earlier transfer is not yet completed");
  removeUnfinishedJournal(fs, fibuJournalPath(ctx));
  if (base::Status s = writeJournal(ctx, run, false); !s.ok()) return s;
  auto undo = [&](base::Status why) {
    rollBack(ctx, run).ignoreError();  // what stays is rolled back by the next run
    return why;
  };
  for (const FibuOutputFile& f : run.files) {
    if (base::Status s = writeWhole(fs, stagingOf(f.path), f.bytes); !s.ok()) return undo(s);
  }
  if (base::Status s = writeJournal(ctx, run, true); !s.ok()) return undo(s);
  return complete(ctx, run, markWait);
}

base::Result<FibuRecovery> recoverFibuRun(const Context& ctx, std::chrono::milliseconds markWait) {
  FibuRecovery r;
  const std::string path = fibuJournalPath(ctx);
  if (!ctx.env.session->fs().exists(path)) return r;
  std::string text;
  {
    dbf::FileOpenOptions o;
    o.readOnly = true;
    auto f = ctx.env.session->fs().open(path, o);
    if (!f.ok()) return f.status();
    uint64_t size = 0;
    if (base::Status s = f.value()->size(&size); !s.ok()) return s;
    text.resize(static_cast<size_t>(size));
    size_t got = 0;
    if (base::Status s = f.value()->read(0, text.data(), text.size(), &got); !s.ok()) return s;
    text.resize(got);
  }
  auto parsed = parseJournal(path, text);
  if (!parsed.ok()) return parsed.status();
  r.run = std::move(parsed.value().run);
  if (!parsed.value().committed) {
    if (base::Status s = rollBack(ctx, r.run); !s.ok()) return s;
    r.found = FibuRecovery::Found::kRolledBack;
    return r;
  }
  auto done = complete(ctx, r.run, markWait);
  if (!done.ok()) return done.status();
  r.found = FibuRecovery::Found::kCompleted;
  r.unmarked = done.value().unmarked;
  return r;
}

}  // namespace zentor::logic
