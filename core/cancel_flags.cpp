/*
 * Gives scans and hashing one separate cancel flag each, created false on first use.
 */
#include "core/cancel_flags.hpp"

namespace kvr {

std::atomic<bool>& scan_cancel_flag() {
    static std::atomic<bool> flag{false};
    return flag;
}

std::atomic<bool>& crc_cancel_flag() {
    static std::atomic<bool> flag{false};
    return flag;
}

}  // namespace kvr
