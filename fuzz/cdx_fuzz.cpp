// Feeds arbitrary bytes to the CDX reader as an index file: open, tag list, scans, seeks, the
// structural check and one write; walks step by step in both directions. Beyond crashes, hangs and sanitizer reports it
// checks that a file the check finds sound scans in order, and that a write into it keeps it sound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cdx.h"
#include "cdx_page.h"
#include "testkit/memfs.h"

namespace {

using namespace zentor::dbf;

constexpr size_t kMaxInput = 1 << 18;
constexpr size_t kMaxScan = 20000;

bool sound(cdx::CdxFile& c) {
  std::vector<std::string> problems;
  return c.check(&problems).ok() && problems.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  zentor::testkit::MemFileSystem fs;
  const std::string path = "/f/FUZZ.CDX";
  fs.setContents(path, std::vector<uint8_t>(data, data + size));
  auto opened = cdx::CdxFile::open(fs, path, false);
  if (!opened.ok()) return 0;
  cdx::CdxFile& c = **opened;
  bool wasSound = sound(c);
  auto tags = c.tags();
  if (!tags.ok()) return 0;
  for (int t = 0; t < static_cast<int>(tags->size()) && t < 16; ++t) {
    std::vector<cdx::Entry> seen;
    Status st = c.scan(t, [&](const cdx::Entry& e) {
      seen.push_back(e);
      return seen.size() < kMaxScan;
    });
    if (wasSound && st.ok()) {
      for (size_t i = 1; i < seen.size(); ++i)
        if (cdx::detail::compareEntry(seen[i - 1].key, seen[i - 1].recno, seen[i].key, seen[i].recno) >= 0) abort();
    }
    if (!seen.empty()) {
      (void)c.lowerBound(t, seen[seen.size() / 2].key, seen[seen.size() / 2].recno);
      (void)c.next(t, seen.front());
      (void)c.prev(t, seen.back());
    }
    // Walks step by step, as the table's navigation does. Each step must move on or fail: a step
    // that lands on or behind where it started would make a walk go round for ever.
    auto step = c.first(t);
    for (size_t n = 0; step.ok() && step->has_value() && n < kMaxScan; ++n) {
      cdx::Entry at = **step;
      step = c.next(t, at);
      if (step.ok() && step->has_value() &&
          cdx::detail::compareEntry((*step)->key, (*step)->recno, at.key, at.recno) <= 0)
        abort();
    }
    step = c.last(t);
    for (size_t n = 0; step.ok() && step->has_value() && n < kMaxScan; ++n) {
      cdx::Entry at = **step;
      step = c.prev(t, at);
      if (step.ok() && step->has_value() &&
          cdx::detail::compareEntry((*step)->key, (*step)->recno, at.key, at.recno) >= 0)
        abort();
    }
    for (size_t i = 0; i < seen.size(); i += 1 + seen.size() / 64) {
      const cdx::Entry& e = seen[i];
      auto lb = c.lowerBound(t, e.key, e.recno);
      if (lb.ok() && lb->has_value() && cdx::detail::compareEntry((*lb)->key, (*lb)->recno, e.key, e.recno) < 0)
        abort();
    }
    Status w = c.apply({{t, std::nullopt, std::string((*tags)[t].keyLength, 'M'), 12345}});
    if (wasSound && w.ok() && !sound(c)) abort();
  }
  return 0;
}
