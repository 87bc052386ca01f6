// The program's own paths on the simulated share (bench/share_fs): a benchmark writes its data on
// the local disk, where writing 100,000 records is seconds rather than the better part of an hour,
// then moves the company onto the share and times there what a user waits for.
//
// ZENTOR_BENCH_SHARE names the share's root (a mount of share_fs); without it the benchmarks run
// on the local disk as before.
#pragma once

#include <map>
#include <string>

#include "testkit/company/scratch_company.h"

namespace zentor::bench {

// The share's root, empty when ZENTOR_BENCH_SHARE is not set.
std::string shareRoot();

// Copies the company's files below the share's root and points the company (its directories and
// its session) at the copy, which goes again when the program ends. Every table must be closed.
// Without a share it leaves the company as it is. False, with a line on stderr, when the copy
// fails.
bool moveToShare(testkit::ScratchCompany& company);

// The calls the share has answered so far, by kind (its ".share-calls"); empty without a share
// or when that file cannot be read.
using ShareCalls = std::map<std::string, long long>;
ShareCalls shareCalls();

// "<label>: <calls> calls per <unit> (<kind> <calls>, ...)" on stdout, the calls made since
// `before` divided by `units`; nothing without a share.
void reportCalls(const char* label, const ShareCalls& before, long units, const char* unit);

}  // namespace zentor::bench
