#pragma once
// A cheap look at a file before it is hashed whole: its first and last few KiB, read in one go
// from one open file, so that files of one size that differ there are told apart without
// reading the rest.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/file_facts.hpp"

namespace kvr {

// The length of the first block, and the least of the last (which runs from a page boundary
// to the end of the file, so it spans up to twice this).
inline constexpr std::size_t k_edge_block = 4096;
// A buffer for read_edge_blocks: the first block and the longest last one.
inline constexpr std::size_t k_edge_buffer = 3 * k_edge_block;

struct EdgeSample {
    enum class Kind : std::uint8_t {
        Edges,       // `digest`: the CRC-32 of the first block, then of the last
        Whole,       // the file fit in the blocks: `digest` is the CRC-32 of all of it
        Changed,     // the file's size or time is no longer what was listed
        Unreadable,  // could not be opened or read (hashing it will say why)
    };
    Kind kind = Kind::Unreadable;
    std::uint64_t digest = 0;
};

// Reads the first and last blocks of the regular file at `path` (the whole file when it is
// at most two blocks long) into `buffer` (k_edge_buffer bytes) without read-ahead. Files with
// equal bytes have equal samples; `listed` holds the size and time the file was listed with.
EdgeSample read_edge_blocks(const std::string& path, const platform::FileFacts& listed,
                            std::span<unsigned char> buffer);

}  // namespace kvr
