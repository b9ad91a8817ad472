#include "jobs/discovery.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "analysis/codec_catalogue.hpp"
#include "core/path_order.hpp"
#include "tests/support/temp_dir.hpp"

namespace kvr {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

TEST(Discovery, ExtensionOfNames) {
    struct Case {
        std::string path;
        std::optional<std::string> extension;
    } cases[] = {
        {"movie.mkv", "mkv"},
        {"/x/Movie.MKV", "MKV"},
        {"/x/archive.tar.mp4", "mp4"},
        {"/x/movie", std::nullopt},
        {"/x/.mkv", std::nullopt},     // only a leading dot
        {"/x/movie.", ""},             // trailing dot: the empty extension
        {"/x/..mkv", "mkv"},           // the last dot is not the first character
        {"/x.d/movie", std::nullopt},  // a dot in a folder does not count
        {"/x/a.mkv/", "mkv"},          // a trailing slash is not a component
        {"/x/a.mkv/.", "mkv"},
        {"/x/..", std::nullopt},
        {"/", std::nullopt},
        {"", std::nullopt},
        {"/x/a.\xff\xfe", std::nullopt},  // not valid UTF-8
        {"/x/a.m\xc3\xa4", "m\xc3\xa4"},
    };
    for (const auto& c : cases) EXPECT_EQ(extension_of(c.path), c.extension) << c.path;
}

TEST(Discovery, MediaExtensionTest) {
    const ExtensionSet none;
    const ExtensionSet mkv_mp4{"mkv", "mp4"};
    struct Case {
        std::string extension;
        std::optional<ExtensionSet> custom;
        ExtensionSet catalogue;
        bool expected;
    } cases[] = {
        {"mkv", std::nullopt, none, true},
        {"MKV", std::nullopt, none, true},
        {"Mkv", std::nullopt, none, true},
        {"dts", std::nullopt, none, true},
        {"txt", std::nullopt, none, false},
        {"", std::nullopt, none, false},
        {"avi", std::nullopt, mkv_mp4, false},  // the catalogue replaces the built-in list
        {"MP4", std::nullopt, mkv_mp4, true},
        {"mkv", ExtensionSet{}, none, false},  // an empty custom set admits nothing
        {"avi", ExtensionSet{"avi"}, mkv_mp4, true},
        {"mkv", ExtensionSet{"avi"}, mkv_mp4, false},
        {"M\xc3\x84", ExtensionSet{"m\xc3\xa4"}, none, true},  // Unicode lower case
    };
    for (const auto& c : cases)
        EXPECT_EQ(has_media_extension(c.extension, c.custom, c.catalogue), c.expected)
            << c.extension;
}

TEST(Discovery, BuildExtensionSetTrimsDotsAndCase) {
    EXPECT_EQ(build_extension_set({" .MP4", "mkv", "..AVI", ""}),
              (ExtensionSet{"avi", "mkv", "mp4"}));
    // No-break space and em space are white space too; blanks inside or behind dots stay.
    EXPECT_EQ(build_extension_set({"\xc2\xa0ogg\xe2\x80\x83", ". mkv", "m kv", "...", "\xc3\x84"}),
              (ExtensionSet{" mkv", "m kv", "ogg", "\xc3\xa4"}));
    EXPECT_THAT(build_extension_set({}), IsEmpty());
}

TEST(Discovery, MediaExtensionsAreSortedByBytes) {
    const auto builtin = media_extensions(ExtensionSet{});
    EXPECT_TRUE(std::is_sorted(builtin.begin(), builtin.end()));
    EXPECT_EQ(std::adjacent_find(builtin.begin(), builtin.end()), builtin.end());
    EXPECT_THAT(media_extensions(ExtensionSet{"mp4", "mkv"}), ElementsAre("mkv", "mp4"));
}

TEST(Discovery, BuiltinExtensionsCoverWhatMediaInfoReadsAndMatchTheShippedCatalogue) {
    const auto& builtin = builtin_extensions();
    const ExtensionSet set(builtin.begin(), builtin.end());
    for (const auto* extension : {"avi", "mkv", "mp4",  "ts",  "m2ts", "adts", "ac4", "ec3", "ps",
                                  "dv",  "aif", "aifc", "au",  "ra",   "spx",  "mpc", "dsf", "dff",
                                  "tak", "ofr", "shn",  "ivf", "264",  "265",  "m4s", "mid"})
        EXPECT_TRUE(set.contains(extension)) << extension;
    // The shipped catalogue lists the same extensions, so both default rules agree.
    const auto catalogue =
        load_codec_catalogue_file(std::filesystem::path(KVR_PROJECT_DIR) / "resources/codecs.xml");
    EXPECT_EQ(catalogue.extension_set, set);
}

TEST(PathOrder, ComparesComponentsByBytes) {
    struct Case {
        std::string a, b;
        int expected;
    } cases[] = {
        {"/a/b.mkv", "/a b.mkv", -1},  // "a" is a prefix of "a b.mkv"
        {"/x/B.mkv", "/x/a.mkv", -1},  // case-sensitive bytes
        {"/x/y.mkv", "/x//y.mkv", 0},
        {"/x/y.mkv", "/x/./y.mkv", 0},
        {"/x/y", "/x/y/", 0},
        {"/x", "/x/y", -1},           // a prefix sorts first
        {"/z", "a", -1},              // the root first
        {"./a", "a", -1},             // a leading "." counts
        {"/x/..", "/x/-", -1},        // ".." before any name
        {"/x/z", "/x/\xc3\xa9", -1},  // UTF-8 bytes
        {"/x/a.mkv", "/x/a.mkv", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compare_paths(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(compare_paths(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

// A tree with every kind of entry the walk must handle.
class Listing : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name :
             {"Movie.MKV", "movie.mkv", "movie.Mkv", "movie", ".mkv", "movie.", "archive.tar.mp4",
              "notes.txt", "clip.avi", "sub/deep.mp4", "sub/sub2/deeper.flac",
              "onlydirs/inner/x.mkv", "case/X/a.mkv", "case/x/a.mkv"})
            dir.write(std::string("root/") + name);
        dir.write("outside/ext.mkv");
        std::filesystem::create_symlink(dir / "outside/ext.mkv", dir / "root/link-to-file.mkv");
        std::filesystem::create_directory_symlink(dir / "outside", dir / "root/link-dir");
        ASSERT_EQ(mkfifo((dir / "root/pipe.mkv").c_str(), 0600), 0);
    }

    std::vector<std::string> list(const std::vector<std::string>& relative, bool recursive = true,
                                  std::optional<ExtensionSet> custom = std::nullopt,
                                  const ExtensionSet& catalogue = {}) {
        std::vector<std::string> paths;
        for (const auto& r : relative) paths.push_back(r.empty() ? r : (dir / r).string());
        auto found = list_media_files(paths, recursive, custom, catalogue);
        // Relative names keep the expectations short.
        const std::string prefix = dir.path().string() + "/";
        for (auto& f : found)
            if (f.starts_with(prefix)) f.erase(0, prefix.size());
        return found;
    }

    test::TempDir dir;
};

TEST_F(Listing, WalksFoldersSortedWithoutLinksOrRepeats) {
    const std::vector<std::string> everything = {"root/Movie.MKV",    "root/archive.tar.mp4",
                                                 "root/case/X/a.mkv", "root/case/x/a.mkv",
                                                 "root/clip.avi",     "root/movie.Mkv",
                                                 "root/movie.mkv",    "root/onlydirs/inner/x.mkv",
                                                 "root/sub/deep.mp4", "root/sub/sub2/deeper.flac"};
    EXPECT_THAT(list({"root"}), ElementsAreArray(everything));
    // A folder given twice, with and without a trailing slash, and a file inside it.
    EXPECT_THAT(list({"root/", "root/movie.mkv", "root"}), ElementsAreArray(everything));
    EXPECT_THAT(list({"root"}, false),
                ElementsAre("root/Movie.MKV", "root/archive.tar.mp4", "root/clip.avi",
                            "root/movie.Mkv", "root/movie.mkv"));
    EXPECT_THAT(list({"root/onlydirs"}, false), IsEmpty());
}

TEST_F(Listing, GivenPaths) {
    struct Case {
        std::vector<std::string> paths;
        std::vector<std::string> expected;
    } cases[] = {
        {{"root/notes.txt"}, {}},
        {{"root/movie"}, {}},
        {{"missing.mkv"}, {}},
        {{""}, {}},
        {{"root/movie.mkv/x.mkv"}, {}},  // a path through a file
        {{"root/pipe.mkv"}, {}},         // not a file
        {{"root/link-to-file.mkv"}, {"root/link-to-file.mkv"}},
        {{"root/link-dir"}, {"root/link-dir/ext.mkv"}},  // the given folder is followed
        {{"root/case/x/a.mkv", "root/case/X/a.mkv"}, {"root/case/X/a.mkv", "root/case/x/a.mkv"}},
        {{"root//movie.mkv", "root/./movie.mkv", "root/movie.mkv"}, {"root//movie.mkv"}},
        // One file reached through a given link and directly is listed once, first in path order.
        {{"root/link-dir", "outside"}, {"outside/ext.mkv"}},
        {{"root/link-to-file.mkv", "outside/ext.mkv"}, {"outside/ext.mkv"}},
        {{"root/link-dir/", "root/link-to-file.mkv"}, {"root/link-dir/ext.mkv"}},
    };
    for (const auto& c : cases)
        EXPECT_THAT(list(c.paths), ElementsAreArray(c.expected))
            << ::testing::PrintToString(c.paths);
}

TEST_F(Listing, ExtensionRules) {
    EXPECT_THAT(list({"root"}, false, ExtensionSet{}), IsEmpty());
    EXPECT_THAT(list({"root"}, false, build_extension_set({".AVI", " txt "})),
                ElementsAre("root/clip.avi", "root/notes.txt"));
    EXPECT_THAT(
        list({"root"}, false, std::nullopt, ExtensionSet{"mkv", "mp4"}),
        ElementsAre("root/Movie.MKV", "root/archive.tar.mp4", "root/movie.Mkv", "root/movie.mkv"));
}

// A folder that cannot be listed leaves out only its own contents. Root reads any folder,
// so the listing then runs in a child process that has given up root.
TEST(ListingErrors, UnlistableFolderIsSkipped) {
    test::TempDir dir;
    dir.write("tree/a.mkv");
    dir.write("tree/locked/b.mkv");
    dir.write("tree/z.mkv");
    std::filesystem::permissions(dir / "tree/locked", std::filesystem::perms::none);
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    std::filesystem::permissions(dir / "tree", std::filesystem::perms::all);

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Relative paths: the child may not be able to pass the folders above the tree.
        if (chdir(dir.path().c_str()) != 0) _exit(2);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        std::string text;
        for (const auto& f : list_media_files({"tree"}, true, ExtensionSet{"mkv"}, ExtensionSet{}))
            text += f + "\n";
        if (write(out[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(4);
        _exit(0);
    }
    close(out[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, n);
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(text, "tree/a.mkv\ntree/z.mkv\n");
}

}  // namespace
}  // namespace kvr
