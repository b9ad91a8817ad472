// Duplicate sets and keep rules: the shared case table on real files, and the rules' corners.
#include "actions/duplicate_sets.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "actions/duplicate_search.hpp"
#include "core/event_sink.hpp"
#include "jobs/crc_job.hpp"
#include "tests/support/duplicate_cases.hpp"
#include "tests/support/temp_dir.hpp"

namespace kvr {
namespace {

namespace fs = std::filesystem;

TEST(DuplicateSets, SharedCaseTable) {
    test::TempDir dir;
    int n = 0;
    for (const auto& c : test::duplicate_cases()) {
        const auto what = c.at("what").get<std::string>();
        // The files are made in table order, so a hard link's target has to stand before the link
        // in its case. The running number keeps the cases apart inside the one temporary folder.
        const auto root = test::make_case_files(dir, c, "case" + std::to_string(n++));
        DuplicateSearch search;
        for (const auto& f : c.at("files"))
            search.paths.push_back((root / f.at("name").get<std::string>()).string());
        NullEventSink sink;
        const auto found = find_duplicates(search, {}, sink);
        ASSERT_TRUE(found) << what;
        // ASSERT rather than EXPECT, because sets[0] is read further down and a wrong count could
        // make that an access past the end.
        ASSERT_EQ(found->sets.size(), c.at("sets").get<std::size_t>()) << what;
        // The reclaimable size is worked out with the First rule for every case, whatever rule the
        // case names in "keep".
        EXPECT_EQ(duplicate_totals(found->sets, KeepRule::First).reclaim,
                  c.at("reclaim").get<std::uint64_t>())
            << what;
        // A case without sets has nothing to keep, so its "keep" and "kept" are not read and the
        // table may leave them out.
        if (found->sets.empty()) continue;
        const auto rule = parse_keep_rule(c.at("keep").get<std::string>());
        ASSERT_TRUE(rule) << what;
        EXPECT_EQ(fs::path(found->sets[0].kept_by(*rule).path).filename(),
                  c.at("kept").get<std::string>())
            << what;
        // The CRC is optional in the table, and only the first set is checked against it.
        if (c.contains("crc")) {
            EXPECT_EQ(crc_text(found->sets[0].crc), c.at("crc").get<std::string>()) << what;
        }
    }
}

// The held CRC is made up on purpose. If "a" were hashed again, its real CRC would match the
// others and the set would have three members; two members show that the held value was used.
TEST(FindDuplicates, ReusesKnownCrcsOnlyOfUnchangedFiles) {
    test::TempDir dir;
    const auto a = dir.write("a.mkv", "same");
    const auto b = dir.write("b.mkv", "same");
    const auto c = dir.write("c.mkv", "same");
    // Reads the real facts of a file just written, so the entry for "a" matches to the nanosecond.
    // The entry for "b" is a single nanosecond off, which must already be enough to have it hashed
    // again.
    const auto facts = [](const std::string& p) { return *platform::file_facts(p); };
    DuplicateSearch search;
    search.paths = {a, b, c};
    // a: held and unchanged; b: held with another time; c: held as unreadable.
    search.known = {CrcResult{a, 0x12345678, 4, facts(a).mtime_ns},
                    CrcResult{b, 0x12345678, 4, facts(b).mtime_ns + 1},
                    CrcResult{c, std::nullopt, 0, 0}};
    NullEventSink sink;
    const auto found = find_duplicates(search, {}, sink);
    ASSERT_TRUE(found);
    std::vector<std::string> hashed;
    for (const auto& r : found->hashed) hashed.push_back(r.path);
    EXPECT_EQ(hashed, (std::vector<std::string>{b, c}));
    // The held CRC of "a" is taken at its word: it differs from the others' real one.
    ASSERT_EQ(found->sets.size(), 1u);
    // The two members are "b" and "c", which were both read afresh and hold the same bytes.
    EXPECT_EQ(found->sets[0].members.size(), 2u);
    // The held "unreadable" result for "c" must not be carried over once the file has been read.
    EXPECT_EQ(found->unreadable, std::vector<std::string>{});
}

// Makes a listing entry without touching the disk. An inode of 0 asks for a fresh one, from 1001
// upwards, so entries count as separate files unless a test gives them the same inode. Inodes
// given by hand should stay below that range, as 5 and 7 do, or they could meet a generated one.
ListedFile file(std::string path, std::uint64_t size, std::optional<std::uint32_t> crc,
                std::int64_t mtime = 0, std::uint64_t inode = 0) {
    static std::uint64_t next_inode = 1000;
    platform::FileFacts facts{size, mtime, 0, 1, inode != 0 ? inode : ++next_inode, true};
    return ListedFile{std::move(path), facts, crc};
}

TEST(DuplicateSets, CandidatesShareASizeWithAnotherFile) {
    const std::vector<ListedFile> files{file("/a", 10, {}),
                                        file("/b", 20, {}),
                                        file("/c", 10, {}),
                                        file("/d", 0, {}),
                                        file("/e", 0, {}),
                                        file("/f", 30, {}, 0, 7),
                                        file("/f-link", 30, {}, 0, 7)};
    // The result holds positions in the listing. Only "/a" and "/c" share a size: the empty files
    // are left out, and the two entries of 30 bytes have one inode, so they are a single file with
    // no partner.
    EXPECT_EQ(hash_candidates(files), (std::vector<std::size_t>{0, 2}));
    // Every file once, empty ones too; a second name of one file is not hashed again.
    EXPECT_EQ(hash_candidates(files, true), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
}

TEST(DuplicateSets, SetsBySizeAndCrcSortedByWaste) {
    const std::vector<ListedFile> files{
        file("/lib/a1", 150, 0xA), file("/lib/a2", 150, 0xA),  // waste 150
        file("/lib/b1", 100, 0xB), file("/lib/b2", 100, 0xB), file("/lib/b3", 100, 0xB),  // 200
        file("/lib/c1", 100, 0xC),                            // same size as b, other CRC
        file("/lib/u1", 50, {}),   file("/lib/u2", 50, {}),   // unreadable
        file("/lib/z1", 70, 0xD),  file("/lib/z2", 80, 0xD),  // same CRC, other sizes
        file("/lib/e1", 0, 0),     file("/lib/e2", 0, 0),     // empty
        file("/lib/x1", 75, 0xE),  file("/lib/x2", 75, 0xE),  // waste 75 each: listing order
        file("/lib/w1", 75, 0xF),  file("/lib/w2", 75, 0xF),
    };
    const auto sets = build_duplicate_sets(files);
    // Of the eight groups of names, b, a, x and w make sets. The c file stands alone, the u files
    // have no CRC, the z files differ in size and the e files are empty.
    ASSERT_EQ(sets.size(), 4u);
    EXPECT_EQ(sets[0].crc, 0xBu);
    // Waste is the size times the members beyond the one kept: 100 * (3 - 1) = 200. That puts b
    // ahead of a, whose files are larger but waste only 150 * 1.
    EXPECT_EQ(sets[0].waste(), 200u);
    EXPECT_EQ(sets[1].crc, 0xAu);
    // The x files come before the w files, so the tie at 75 is not settled by path, which would
    // put w first.
    EXPECT_EQ(sets[2].crc, 0xEu);
    EXPECT_EQ(sets[3].crc, 0xFu);
    // One member stays in each set, so 2 + 1 + 1 + 1 files are redundant.
    EXPECT_EQ(duplicate_totals(sets, KeepRule::First).redundant, 5u);
}

// Three of the four entries share inode 5, and "/m/a" is listed twice. They must fold into one
// member, with the repeated path not showing up among its other names. The link carries no CRC of
// its own; the member gets it from the "/m/a" entries.
TEST(DuplicateSets, HardLinksAreOneMemberWithItsOtherNames) {
    const std::vector<ListedFile> files{file("/m/b-link", 10, {}, 0, 5), file("/m/a", 10, 1, 0, 5),
                                        file("/m/c", 10, 1), file("/m/a", 10, 1, 0, 5)};
    const auto sets = build_duplicate_sets(files);
    ASSERT_EQ(sets.size(), 1u);
    ASSERT_EQ(sets[0].members.size(), 2u);
    EXPECT_EQ(sets[0].members[0].path, "/m/a");
    EXPECT_EQ(sets[0].members[0].other_names, (std::vector<std::string>{"/m/b-link"}));
    EXPECT_EQ(sets[0].waste(), 10u);
    // Kept: "/m/a"; "/m/c" goes. Kept "/m/c": both names of the other file go.
    EXPECT_EQ(duplicate_totals(sets, KeepRule::First).redundant, 1u);
    // All modification times are 0 here, so Oldest meets a tie, and the count is the same as for
    // First.
    EXPECT_EQ(duplicate_totals(sets, KeepRule::Oldest).redundant, 1u);
}

TEST(DuplicateSets, KeepRules) {
    const std::vector<ListedFile> files{file("/a/clip (1).mp4", 10, 1, 300),
                                        file("/a/clip.mp4", 10, 1, 200),
                                        file("/a/deep/folder/clip.mp4", 10, 1, 100),
                                        file("/b/c.mp4", 10, 1, 400), file("/b/d.mp4", 10, 1, 100)};
    const auto sets = build_duplicate_sets(files);
    ASSERT_EQ(sets.size(), 1u);
    // Original passes over "clip (1).mp4" for its copy mark and takes the next path without one,
    // not the shortest. Shortest has a tie, "/b/c.mp4" and "/b/d.mp4" at 8 characters each, and
    // the earlier path wins.
    const auto kept = [&](KeepRule rule) { return sets[0].kept_by(rule).path; };
    EXPECT_EQ(kept(KeepRule::First), "/a/clip (1).mp4");
    EXPECT_EQ(kept(KeepRule::Original), "/a/clip.mp4");
    EXPECT_EQ(kept(KeepRule::Shortest), "/b/c.mp4");
    EXPECT_EQ(kept(KeepRule::Oldest), "/a/deep/folder/clip.mp4");  // tie: first in path order
    EXPECT_EQ(kept(KeepRule::Newest), "/b/c.mp4");
    // Every listed name must parse back to its own rule, and an unknown name gives no rule rather
    // than a default.
    for (const auto& r : keep_rule_names()) EXPECT_EQ(parse_keep_rule(r.name), r.rule);
    EXPECT_FALSE(parse_keep_rule("largest"));
}

TEST(DuplicateSets, CopyMarks) {
    // The mark may stand at the end of the name before the extension, at its front or in
    // parentheses, and letter case does not matter, even for the accented "CÓPIA". In the last
    // name it is the "(1)" that counts, not the year.
    for (const auto* name : {"clip (1).mp4",
                             "clip - Copy.mp4",
                             "clip - Copy (2).mp4",
                             "Copy of clip.mp4",
                             "Copy (2) of clip.mp4",
                             "clip_copy.mp4",
                             "CLIP_COPY2.MP4",
                             "clip copy.mkv",
                             "clip copy 2.mkv",
                             "clip - Kopie.mp4",
                             "Kopie von clip.mp4",
                             "clip - copie.mp4",
                             "Copie de clip.mp4",
                             "clip - copia.mp4",
                             "clip - CÓPIA.mp4",
                             "clip - kopia.mp4",
                             "clip - kopio.mp4",
                             "clip (copy).mp4",
                             "clip (another copy).mp4",
                             "clip (3rd copy).mp4",
                             "Film (2019) (1).mkv"})
        EXPECT_TRUE(has_copy_mark(name)) << name;
    // A number in parentheses is no mark when it is a year or when more text follows it, and
    // "copy" inside a longer word does not count.
    for (const auto* name :
         {"clip.mp4", "copyright.mp4", "Film (2019).mkv", "1.mkv", "clip (1) final.mp4", ".hidden",
          "episode (2019) part.mkv", "photocopy.mkv"})
        EXPECT_FALSE(has_copy_mark(name)) << name;
}

TEST(DuplicateSets, DisplayedLengthCountsCharacters) {
    // 3 + 5 + 4 characters, though the path takes 17 bytes in UTF-8. Counted in bytes it would be
    // longer than the 14 of the next path instead of shorter.
    EXPECT_EQ(displayed_length("/m/ééééé.mkv"), 12u);
    EXPECT_EQ(displayed_length("/m/abcdefg.mkv"), 14u);
    EXPECT_EQ(displayed_length("/m/\xff.mkv"), 8u);  // an undecodable byte is one character
}

}  // namespace
}  // namespace kvr
