#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/event_sink.hpp"
#include "core/json.hpp"

namespace kvr {

// One hashed file: its CRC-32, none when it could not be read; its size and modification time
// as the open file gave them right before it was read (0 when it could not be read), so that
// a copy can be checked again before it is acted on.
struct CrcResult {
    std::string path;
    std::optional<std::uint32_t> crc;
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
};

// A CRC as it is written for the user and on the wire: 8 upper-case hexadecimal digits, or
// "--------" for none.
std::string crc_text(std::optional<std::uint32_t> crc);

// The CRC an 8-digit hexadecimal text stands for; none for anything else ("--------").
std::optional<std::uint32_t> parse_crc_text(std::string_view text);

// {"path", "crc", "size", "mtime"} in that order: the CRC's text, the time's decimal text
// ("" when the file could not be read).
Json to_json(const CrcResult& result);

// Why crc_file gave no value.
enum class CrcStop { Unreadable, Cancelled };

// How many threads read one file: `Two` splits a regular file of more than one block between
// two threads taking every other block, for a file hashed while a core would stand idle.
enum class CrcReaders { One, Two };

// The CRC-32 (ISO-HDLC) of a whole file, read in 256 KiB blocks, `stop` checked before every
// block. Only regular files are read: pipes, sockets, devices (a character device may never
// end, a block device is a whole disk) and folders count as unreadable, never opened for
// long; so does a file that changes while it is read. `bytes_read`, when given, grows
// by every block read.
std::expected<std::uint32_t, CrcStop> crc_file(const std::string& path, const std::stop_token& stop,
                                               std::atomic<std::uint64_t>* bytes_read = nullptr,
                                               CrcReaders readers = CrcReaders::One);

// When a file still being hashed is announced with its percentage ("crc:file").
struct SlowFileNotice {
    std::chrono::milliseconds after{1000};  // a file hashed for this long is announced
    std::chrono::milliseconds every{250};   // and again at most this often
};

// The background part of hashing: crc:begin, the files on `workers` threads, crc:done; while
// it runs, the file hashed longest (once past `notice.after`) as "crc:file" {name, percent}.
std::expected<std::vector<CrcResult>, std::string> run_crc_job(
    const std::vector<std::string>& paths, std::size_t workers, const std::stop_token& stop,
    EventSink& events, SlowFileNotice notice = {});

// The compute_crcs command: hashes the files, with events; answers the results in the
// order of the paths or fails with one text. Blocks until the job ends; a stop requested on
// `stop` ends it after the current block of each file being read.
std::expected<std::vector<CrcResult>, std::string> compute_crcs(
    const std::vector<std::string>& paths, std::size_t workers, std::stop_token stop,
    EventSink& events);

}  // namespace kvr
