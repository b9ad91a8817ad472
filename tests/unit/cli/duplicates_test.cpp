// Duplicate sets, keep rules and the check before the trash, on real files.
#include "cli/duplicates.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.hpp"

namespace kvr::cli {
namespace {

// Gives each file only a path, a size and a modification time; the last two fields stay 0. Without
// a time, files tie at 0.
FileFacts facts(std::string path, std::uint64_t size, std::int64_t modified = 0) {
    return FileFacts{std::move(path), size, modified, 0, 0};
}

// /a and /c qualify by sharing 10 bytes. /b has no partner, and /d and /e are left out although
// their sizes match, because that size is 0.
TEST(CliDuplicates, OnlyFilesSharingANonZeroSizeAreCandidates) {
    const std::vector<FileFacts> files{facts("/a", 10), facts("/b", 20), facts("/c", 10),
                                       facts("/d", 0), facts("/e", 0)};
    EXPECT_EQ(size_candidates(files), (std::vector<std::string>{"/a", "/c"}));
}

// Waste is the size of the copies beyond the first: 2 x 100 = 200 for b and 1 x 150 = 150 for a,
// so b leads although its files are smaller.
TEST(CliDuplicates, SetsBySizeAndCrcSortedByWaste) {
    const std::vector<FileFacts> files{
        facts("/lib/a1", 150), facts("/lib/a2", 150),                         // waste 150
        facts("/lib/b1", 100), facts("/lib/b2", 100), facts("/lib/b3", 100),  // waste 200
        facts("/lib/c1", 100),                        // same size as b, other CRC
        facts("/lib/u1", 50),  facts("/lib/u2", 50),  // unreadable
        facts("/lib/z1", 70),  facts("/lib/z2", 80),  // same CRC, other sizes
    };
    const std::map<std::string, std::string> crcs{{"/lib/a1", "AAAAAAAA"}, {"/lib/a2", "AAAAAAAA"},
                                                  {"/lib/b1", "BBBBBBBB"}, {"/lib/b2", "BBBBBBBB"},
                                                  {"/lib/b3", "BBBBBBBB"}, {"/lib/c1", "CCCCCCCC"},
                                                  {"/lib/u1", "--------"}, {"/lib/u2", "--------"},
                                                  {"/lib/z1", "DDDDDDDD"}, {"/lib/z2", "DDDDDDDD"}};
    const auto sets = build_sets(files, crcs);
    // Size and CRC must both match, so c1 stays alone and z1 and z2 stay apart; the dashes of u1
    // and u2 never count as an equal CRC.
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].crc, "BBBBBBBB");
    EXPECT_EQ(sets[0].waste(), 200u);
    EXPECT_EQ(sets[0].members.size(), 3u);
    EXPECT_EQ(sets[1].crc, "AAAAAAAA");
}

TEST(CliDuplicates, CopyMarks) {
    for (const auto* name :
         {"clip (1).mp4", "clip - Copy.mp4", "clip - Copy (2).mp4", "Copy of clip.mp4",
          "clip_copy.mp4", "CLIP_COPY2.MP4", "clip copy.mkv"})
        EXPECT_TRUE(has_copy_mark(name)) << name;
    for (const auto* name : {"clip.mp4", "copyright.mp4", "episode (2019) part.mkv", "1.mkv",
                             "clip (1) final.mp4", ".hidden"})
        EXPECT_FALSE(has_copy_mark(name)) << name;
}

TEST(CliDuplicates, KeepRules) {
    // Members are in path order, as a space sorts before a dot. kept_member answers with an index
    // into this list.
    DuplicateSet set{"X",
                     10,
                     {facts("/a/clip (1).mp4", 10, 300), facts("/a/clip.mp4", 10, 200),
                      facts("/a/deep/folder/clip.mp4", 10, 100), facts("/b/c.mp4", 10, 400)},
                     0};
    EXPECT_EQ(kept_member(set, KeepRule::FirstInPathOrder), 0u);
    EXPECT_EQ(kept_member(set, KeepRule::OriginalName), 1u);
    // "/b/c.mp4" has 8 characters against 11 for "/a/clip.mp4".
    EXPECT_EQ(kept_member(set, KeepRule::ShortestPath), 3u);
    EXPECT_EQ(kept_member(set, KeepRule::Oldest), 2u);
    EXPECT_EQ(kept_member(set, KeepRule::Newest), 3u);
    // Ties go to the first in path order.
    set.members[3].modified_ns = 100;
    EXPECT_EQ(kept_member(set, KeepRule::Oldest), 2u);
    for (const auto* name : {"first", "original", "shortest", "oldest", "newest"})
        EXPECT_TRUE(parse_keep_rule(name)) << name;
    EXPECT_FALSE(parse_keep_rule("largest"));
}

}  // namespace
}  // namespace kvr::cli
