#include "analysis/find_resource.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kvr {
namespace {

namespace fs = std::filesystem;

TEST(FindResource, TriesResourcesFolderThenResourceFolderOnly) {
    const fs::path root = fs::temp_directory_path() / "kvr-find-resource-test";
    fs::remove_all(root);
    const fs::path exe_dir = root / "bin";
    fs::create_directories(exe_dir / "resources" / "folder.d");
    std::ofstream(exe_dir / "resources" / "a.xml") << "a";
    std::ofstream(exe_dir / "a.xml") << "a";
    std::ofstream(exe_dir / "b.xml") << "b";

    EXPECT_EQ(find_resource_in(exe_dir, "a.xml"), exe_dir / "resources" / "a.xml");
    EXPECT_EQ(find_resource_in(exe_dir, "b.xml"), exe_dir / "b.xml");
    EXPECT_EQ(find_resource_in(exe_dir, "folder.d"), exe_dir / "resources" / "folder.d");
    EXPECT_EQ(find_resource_in(exe_dir, "d.xml"), std::nullopt);
    // An unknown resource folder is skipped, never read as the current folder.
    const auto old = fs::current_path();
    fs::current_path(exe_dir);
    EXPECT_EQ(find_resource_in({}, "a.xml"), std::nullopt);
    fs::current_path(old);
    fs::remove_all(root);
}

TEST(FindResource, NeverLooksIntoTheSourceFolder) {
    // A program placed in the source tree's resources/ must not be found from the build tree.
    EXPECT_EQ(find_resource("mediainfo"), std::nullopt);
    EXPECT_EQ(find_resource("icons"), std::nullopt);  // only in the source folder's resources/
}

TEST(FindResource, FindsTheShippedCatalogueFromTheBuildTree) {
    const auto found = find_resource("codecs.xml");
    ASSERT_TRUE(found);
    EXPECT_TRUE(fs::is_regular_file(*found));
}

}  // namespace
}  // namespace kvr
