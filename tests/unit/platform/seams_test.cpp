// The platform seams that every build has, on the real file system.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file_facts.hpp"
#include "platform/file_ops.hpp"
#include "platform/folder_walk.hpp"
#include "platform/temp_folder.hpp"
#include "tests/support/temp_dir.hpp"

namespace kvr::platform {
namespace {

namespace fs = std::filesystem;

// A name with letters beyond Latin-1 and an astral character (two UTF-16 units on Windows).
const std::string k_name = "Ärger \xE2\x9C\x93 \xF0\x9F\x98\x80.mkv";

// The detour through u8string makes filesystem read the bytes as UTF-8. A plain std::string would
// be read in the native narrow encoding, on Windows a code page, and k_name would come out
// garbled.
fs::path path_of(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// The way back from path_of: u8string() yields char8_t, so the bytes are copied into the plain
// UTF-8 string that the platform calls take.
std::string text_of(const fs::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

TEST(PlatformSeams, ReadsAFolderWithItsKindsAndUnicodeNames) {
    test::TempDir dir;
    // The unnamed stream closes at the end of the statement, so the five bytes are written before
    // the folder is read.
    std::ofstream(dir.path() / path_of(k_name), std::ios::binary) << "12345";
    fs::create_directory(dir.path() / "inner");
    const auto entries = read_folder(text_of(dir.path()), false);
    ASSERT_TRUE(entries.has_value());
    std::vector<std::pair<std::string, EntryKind>> seen;
    for (const auto& e : *entries) seen.emplace_back(e.name, e.kind);
    // A folder lists its entries in no fixed order. Strings compare as unsigned bytes, so "inner"
    // (0x69) comes before the name whose first UTF-8 byte is 0xC3.
    std::sort(seen.begin(), seen.end());
    const std::vector<std::pair<std::string, EntryKind>> expected{
        {"inner", EntryKind::Folder}, {k_name, EntryKind::File}};  // in byte order
    EXPECT_EQ(seen, expected);
    // A missing folder and a path that is a file must both fail rather than look like an empty
    // folder.
    EXPECT_FALSE(read_folder(text_of(dir.path() / "missing"), true).has_value());
    EXPECT_FALSE(read_folder(text_of(dir.path() / path_of(k_name)), true).has_value());
    EXPECT_TRUE(ends_with_separator(text_of(dir.path()) + walk_separator()));
}

TEST(PlatformSeams, FileFactsKnowFilesFoldersAndIdentity) {
    test::TempDir dir;
    const auto file = dir.path() / path_of(k_name);
    std::ofstream(file, std::ios::binary) << "12345";
    const auto facts = file_facts(text_of(file));
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->size, 5u);
    EXPECT_TRUE(facts->regular);
    EXPECT_FALSE(facts->folder);
    // This pins the unit too: the present time in microseconds is only about 1.7e15, far below the
    // bound.
    EXPECT_GT(facts->mtime_ns, 1'600'000'000'000'000'000);  // after 2020
    // The same file by another spelling of its path, and through an open handle.
    const auto again = file_facts(text_of(dir.path() / "." / path_of(k_name)));
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(facts->same_file(*again));
    auto opened = ReadOnlyFile::open(text_of(file));
    ASSERT_TRUE(opened.has_value());
    const auto open_facts = opened->facts();
    ASSERT_TRUE(open_facts.has_value());
    EXPECT_TRUE(facts->same_file(*open_facts));
    char buffer[8] = {};
    // Three bytes from offset 2 of "12345" are "345".
    EXPECT_EQ(opened->read_at(buffer, 3, 2).value_or(0), 3u);
    EXPECT_EQ(std::string(buffer, 3), "345");
    // Asking for 8 bytes of a 5-byte file gives a short count, not an error.
    EXPECT_EQ(opened->read_full(buffer, 8).value_or(0), 5u);  // read_at left the position
    std::ofstream(dir.path() / "other.mkv", std::ios::binary) << "12345";
    // Same size and same bytes, yet another file: identity must not rest on content.
    EXPECT_FALSE(facts->same_file(*file_facts(text_of(dir.path() / "other.mkv"))));

    const auto folder = file_facts(text_of(dir.path()));
    ASSERT_TRUE(folder.has_value());
    EXPECT_TRUE(folder->folder);
    EXPECT_FALSE(folder->regular);
    EXPECT_FALSE(file_facts(text_of(dir.path() / "missing.mkv")).has_value());
    // The sense is reversed here: a value means that opening failed, an empty result that the file
    // can be read.
    EXPECT_TRUE(open_for_reading_failure(text_of(dir.path() / "missing.mkv")).has_value());
    EXPECT_FALSE(open_for_reading_failure(text_of(file)).has_value());
}

TEST(PlatformSeams, ReplacesReadsAndRenamesWithoutReplacing) {
    test::TempDir dir;
    const auto file = dir.path() / path_of(k_name);
    // The first call creates the file, since nothing is there to replace; the second must
    // overwrite it whole.
    ASSERT_TRUE(replace_file(file, "first").has_value());
    ASSERT_TRUE(replace_file(file, "second, longer").has_value());
    EXPECT_EQ(read_file(file).value_or(""), "second, longer");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "no temporary file left behind";
    ASSERT_TRUE(write_file(dir.path() / "b.mkv", "b").has_value());
    // The taken name must be reported through destination_exists, and b.mkv must keep its own
    // content.
    const auto refused = rename_no_replace(file, dir.path() / "b.mkv");
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().destination_exists);
    EXPECT_EQ(read_file(dir.path() / "b.mkv").value_or(""), "b");
    // With a free name the same call succeeds: the content is found under c.mkv and the old name
    // is gone.
    ASSERT_TRUE(rename_no_replace(file, dir.path() / "c.mkv").has_value());
    EXPECT_EQ(read_file(dir.path() / "c.mkv").value_or(""), "second, longer");
    EXPECT_FALSE(read_file(file).has_value());
    EXPECT_FALSE(read_file(dir.path()).has_value());  // a folder has no content
}

TEST(PlatformSeams, PrivateTemporaryFoldersAreNew) {
    const auto a = make_private_temp_folder("kvr-seam-");
    const auto b = make_private_temp_folder("kvr-seam-");
    ASSERT_TRUE(a.has_value() && b.has_value());
    EXPECT_NE(*a, *b);
    EXPECT_TRUE(fs::is_directory(*a));
    EXPECT_TRUE(a->filename().string().starts_with("kvr-seam-"));
    // fs::remove deletes a folder only when it is empty, which is enough here as nothing was put
    // into either one.
    fs::remove(*a);
    fs::remove(*b);
}

}  // namespace
}  // namespace kvr::platform
