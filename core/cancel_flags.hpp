#pragma once
#include <atomic>

namespace kvr {

// Process-wide cancel flag of scans: set by cancel_scan, cleared when a scan starts.
std::atomic<bool>& scan_cancel_flag();
// Process-wide cancel flag of hashing: set by cancel_crc, cleared when hashing starts.
std::atomic<bool>& crc_cancel_flag();

}  // namespace kvr
