#pragma once
// The switches of the test builds of the programs (build/test-programs/, compiled with
// KVR_TEST_SWITCHES); the installed programs have none and read no such variable.
#ifdef KVR_TEST_SWITCHES
#include <cstdlib>
#include <string_view>

#include "analysis/track_mapping.hpp"

namespace kvr {

// KVR_QUICK_ONLY=1: every quick analysis keeps its headers-only record (the benchmarks compare
// with it).
inline void apply_test_switches() {
    const char* quick_only = std::getenv("KVR_QUICK_ONLY");
    if (quick_only != nullptr && std::string_view(quick_only) == "1") keep_quick_records_only(true);
}

}  // namespace kvr
#else
namespace kvr {
inline void apply_test_switches() {}
}  // namespace kvr
#endif
