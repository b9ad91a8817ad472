// Finding duplicates on real files: the first and last blocks tell same-size files apart
// without dropping a true copy, and a file that changes before it is hashed is no copy.
#include "actions/duplicate_search.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>

#include "core/event_sink.hpp"
#include "jobs/crc_job.hpp"
#include "jobs/edge_blocks.hpp"
#include "tests/support/temp_dir.hpp"

namespace kvr {
namespace {

namespace fs = std::filesystem;

// Bytes that differ from place to place, so a block in the wrong place shows.
std::string pattern(std::size_t size, char seed = 'a') {
    std::string bytes(size, '\0');
    // Multiplying by 7 walks through all 23 values before repeating, and i / 251 shifts the walk
    // by one at every 251st byte, so the data is not one plain 23-byte repeat. With seed 'a', byte
    // 250 is 'c' and byte 251 is 'k', where the unshifted walk would give 'j'.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + static_cast<char>((i * 7 + i / 251) % 23));
    return bytes;
}

// The XOR mask is not zero, so the byte at `at` always changes while the size stays the same. `at`
// must be below the size. The string is taken by value, so the caller's bytes are untouched.
std::string with_byte(std::string bytes, std::size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    return bytes;
}

std::string name_of(const std::string& path) { return fs::path(path).filename().string(); }

// Sets of sets drop the order of the findings, so a comparison here checks only which files were
// grouped, not how the groups are sorted.
std::set<std::set<std::string>> set_names(const DuplicateFindings& found) {
    std::set<std::set<std::string>> out;
    for (const auto& s : found.sets) {
        std::set<std::string> names;
        for (const auto& m : s.members) names.insert(name_of(m.path));
        out.insert(names);
    }
    return out;
}

std::set<std::string> hashed_names(const DuplicateFindings& found) {
    std::set<std::string> out;
    for (const auto& r : found.hashed) out.insert(name_of(r.path));
    return out;
}

// The hook is handed to the search as before_hashing, which lets a test alter files in the middle
// of a run. A failed search is reported with EXPECT, since ASSERT cannot be used in a function
// that returns a value, and then yields empty findings.
DuplicateFindings find_in(const std::vector<std::string>& paths,
                          std::function<void()> before_hashing = {}) {
    DuplicateSearch search;
    search.paths = paths;
    search.workers = 2;
    search.before_hashing = std::move(before_hashing);
    NullEventSink sink;
    auto found = find_duplicates(search, {}, sink);
    EXPECT_TRUE(found) << (found ? "" : found.error());
    return found ? std::move(*found) : DuplicateFindings{};
}

TEST(FindDuplicates, BlocksNeverDropATrueCopyAndSpareFilesToldApart) {
    constexpr std::size_t b = k_edge_block;
    // The extra 123 bytes keep the size from being a whole number of blocks, so the end of the
    // file does not fall on a block boundary.
    const std::size_t big = 64 * b + 123;
    struct Case {
        std::string what;
        std::vector<std::string> contents;  // files f0, f1, ...
        std::set<std::set<std::string>> sets;
        std::set<std::string> hashed;  // the files that got a CRC
    };
    // Empty `hashed` means the blocks alone told the files apart; names in `hashed` but no sets
    // means only the CRC did. With 3 * b + 1 bytes, offset b + 10 lies past the first block and
    // before the last, so both files must be hashed. Offset big - b - 1 is just before the final b
    // bytes, yet no CRC is expected, so the read at the end has to reach back further than b
    // bytes.
    const std::vector<Case> cases{
        {"equal except in the middle",
         {pattern(big), with_byte(pattern(big), big / 2)},
         {},
         {"f0", "f1"}},
        {"equal files, one apart at the end",
         {pattern(big), pattern(big), with_byte(pattern(big), big - 1)},
         {{"f0", "f1"}},
         {"f0", "f1"}},
        {"apart at the start", {pattern(big), with_byte(pattern(big), 0)}, {}, {}},
        {"apart in the last page but one of the last block",
         {pattern(big), with_byte(pattern(big), big - b - 1)},
         {},
         {}},
        {"equal 1-byte files", {"x", "x", "y"}, {{"f0", "f1"}}, {"f0", "f1"}},
        {"empty files take part in none", {"", ""}, {}, {}},
        {"shorter than a block",
         {pattern(100), pattern(100), with_byte(pattern(100), 50)},
         {{"f0", "f1"}},
         {"f0", "f1"}},
        {"two blocks exactly, apart in the middle",
         {pattern(2 * b), with_byte(pattern(2 * b), b), pattern(2 * b)},
         {{"f0", "f2"}},
         {"f0", "f2"}},
        {"a byte over two blocks",
         {pattern(2 * b + 1), pattern(2 * b + 1)},
         {{"f0", "f1"}},
         {"f0", "f1"}},
        {"three blocks, apart between the blocks read",
         {pattern(3 * b + 1), with_byte(pattern(3 * b + 1), b + 10)},
         {},
         {"f0", "f1"}},
    };
    for (const auto& c : cases) {
        // Each case gets its own folder, so the names f0, f1 and so on can be used again without
        // files left from the case before.
        test::TempDir dir;
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < c.contents.size(); ++i)
            paths.push_back(dir.write("f" + std::to_string(i), c.contents[i]));
        const auto found = find_in(paths);
        EXPECT_EQ(set_names(found), c.sets) << c.what;
        EXPECT_EQ(hashed_names(found), c.hashed) << c.what;
        // The CRC shown is the whole file's, however it was reached.
        for (const auto& r : found.hashed) {
            const auto whole = crc_file(r.path, {});
            ASSERT_TRUE(whole) << c.what;
            EXPECT_EQ(r.crc, *whole) << c.what << ": " << r.path;
        }
        for (const auto& s : found.sets) EXPECT_EQ(s.crc, *crc_file(s.members[0].path, {}));
    }
}

TEST(FindDuplicates, FileChangedBetweenBlocksAndHashIsNoCopy) {
    const std::size_t size = 40 * k_edge_block;
    const auto same = pattern(size);
    const auto moved_time = [](const std::string& path, int seconds) {
        fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(seconds));
    };
    struct Change {
        std::string what;
        std::function<void(const test::TempDir&, const std::string&)> apply;
    };
    // Each change leaves "b" different from what was listed in another way. The first keeps the
    // bytes and moves only the time, and that alone must rule the file out. The second keeps size
    // and modification time, and its changed byte, 20 blocks into 40, is out of reach of the first
    // and last blocks.
    const std::vector<Change> changes{
        {"the same bytes written again later",
         [&](const test::TempDir& dir, const std::string& path) {
             dir.write("b", same);
             moved_time(path, 5);
         }},
        {"a middle byte changed, the time put back",
         [&](const test::TempDir& dir, const std::string& path) {
             const auto listed = fs::last_write_time(path);
             dir.write("b", with_byte(same, size / 2));
             fs::last_write_time(path, listed);
         }},
        {"grown by a byte",
         [&](const test::TempDir& dir, const std::string&) { dir.write("b", same + "z"); }},
        {"cut to half", [&](const test::TempDir& dir,
                            const std::string&) { dir.write("b", same.substr(0, size / 2)); }},
    };
    for (const auto& change : changes) {
        test::TempDir dir;
        const std::vector<std::string> paths{dir.write("a", same), dir.write("b", same),
                                             dir.write("c", same)};
        // This has to come before the search, so that the old time is the one listed. A rewrite
        // then lands about a minute later, however coarse the file system's clock is.
        moved_time(paths[1], -60);  // so that writing it again shows
        // Shows that the hook really ran; otherwise a failure below could not be told from a
        // change that was never made.
        bool called = false;
        const auto found = find_in(paths, [&] {
            called = true;
            change.apply(dir, paths[1]);
        });
        EXPECT_TRUE(called) << change.what;
        // Losing "b" must not cost the other two their set: "a" and "c" are still true copies.
        EXPECT_EQ(set_names(found), (std::set<std::set<std::string>>{{"a", "c"}})) << change.what;
    }
}

// Without hash_all none of these would need a CRC: "a" and "b" differ in their first byte, which
// the blocks show, and "c" has a size of its own. The option adds CRCs but must not turn files
// into duplicates.
TEST(FindDuplicates, HashAllReadsEveryFileWhole) {
    test::TempDir dir;
    const auto size = 3 * k_edge_block;
    const std::vector<std::string> paths{dir.write("a", pattern(size)),
                                         dir.write("b", with_byte(pattern(size), 0)),
                                         dir.write("c", "alone")};
    DuplicateSearch search;
    search.paths = paths;
    search.hash_all = true;
    NullEventSink sink;
    const auto found = find_duplicates(search, {}, sink);
    ASSERT_TRUE(found);
    EXPECT_EQ(hashed_names(*found), (std::set<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(found->sets.empty());
}

}  // namespace
}  // namespace kvr
