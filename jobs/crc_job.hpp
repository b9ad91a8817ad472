#pragma once
#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "core/event_sink.hpp"
#include "core/json.hpp"

namespace kvr {

// One hashed file: 8 upper-case hexadecimal digits, or "--------" when unreadable.
struct CrcResult {
    std::string path;
    std::string crc;
};

// {"path": ..., "crc": ...} in that order.
Json to_json(const CrcResult& result);

// Why crc_file gave no value.
enum class CrcStop { Unreadable, Cancelled };

// The CRC-32 (ISO-HDLC) of a whole file, the cancel flag checked before every block (at most
// 1 MiB); a large file is read on a second thread while the checksum runs. Pipes, sockets and
// character devices count as unreadable (they may never end).
std::expected<std::uint32_t, CrcStop> crc_file(const std::string& path,
                                               const std::atomic<bool>& cancel);

// The background part of hashing: crc:begin, the files on `workers` threads, crc:done.
std::expected<std::vector<CrcResult>, std::string> run_crc_job(
    const std::vector<std::string>& paths, std::size_t workers, const std::atomic<bool>& cancel,
    EventSink& events);

// The compute_crcs command: hashes the files, with events; answers the results in the
// order of the paths or fails with one text. Blocks until the job ends.
std::expected<std::vector<CrcResult>, std::string> compute_crcs(
    const std::vector<std::string>& paths, std::size_t workers, EventSink& events);

}  // namespace kvr
