#include "jobs/edge_blocks.hpp"

#include <isa-l/crc.h>

namespace kvr {
namespace {

bool same_as_listed(const platform::FileFacts& now, const platform::FileFacts& listed) {
    return now.size == listed.size && now.mtime_ns == listed.mtime_ns;
}

// Fills `length` bytes at `offset`; false when the file ends first or a read fails.
bool read_exactly(const platform::ReadOnlyFile& file, unsigned char* buffer, std::size_t length,
                  std::uint64_t offset) {
    std::size_t done = 0;
    while (done < length) {
        const auto got = file.read_at(buffer + done, length - done, offset + done);
        if (!got || *got == 0) return false;
        done += *got;
    }
    return true;
}

}  // namespace

EdgeSample read_edge_blocks(const std::string& path, const platform::FileFacts& listed,
                            std::span<unsigned char> buffer) {
    using Kind = EdgeSample::Kind;
    auto file = platform::ReadOnlyFile::open(path);
    if (!file) return {};
    const auto facts = file->facts();
    if (!facts || !facts->regular) return {};
    if (!same_as_listed(*facts, listed)) return {Kind::Changed, 0};
    // Only the pages asked for: read-ahead would fetch what the blocks are meant to spare.
    file->expect_random();
    const std::uint64_t size = facts->size;
    if (size <= 2 * k_edge_block) {
        const auto length = static_cast<std::size_t>(size);
        if (!read_exactly(*file, buffer.data(), length, 0)) return {};
        // Nothing may follow the size read at the start, and the time must not have moved.
        unsigned char more = 0;
        const auto beyond = file->read_at(&more, 1, size);
        const auto after = file->facts();
        if (!beyond || *beyond != 0 || !after || !same_as_listed(*after, listed))
            return {Kind::Changed, 0};
        return {Kind::Whole, crc32_gzip_refl(0, buffer.data(), length)};
    }
    const std::uint64_t tail = (size - k_edge_block) / k_edge_block * k_edge_block;
    const auto tail_length = static_cast<std::size_t>(size - tail);
    unsigned char* const first = buffer.data();
    unsigned char* const last = buffer.data() + k_edge_block;
    if (!read_exactly(*file, first, k_edge_block, 0) ||
        !read_exactly(*file, last, tail_length, tail))
        return {};
    const std::uint64_t head_crc = crc32_gzip_refl(0, first, k_edge_block);
    return {Kind::Edges, head_crc << 32 | crc32_gzip_refl(0, last, tail_length)};
}

}  // namespace kvr
