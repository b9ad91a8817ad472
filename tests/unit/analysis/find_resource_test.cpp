#include "analysis/find_resource.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kvr {
namespace {

namespace fs = std::filesystem;

TEST(FindResource, TriesResourcesFolderThenResourceFolderThenProject) {
    const fs::path root = fs::temp_directory_path() / "kvr-find-resource-test";
    fs::remove_all(root);
    const fs::path exe_dir = root / "bin", project = root / "project";
    fs::create_directories(exe_dir / "resources");
    fs::create_directories(project / "resources" / "folder.d");
    std::ofstream(exe_dir / "resources" / "a.xml") << "a";
    std::ofstream(exe_dir / "a.xml") << "a";
    std::ofstream(exe_dir / "b.xml") << "b";
    std::ofstream(project / "resources" / "b.xml") << "b";
    std::ofstream(project / "resources" / "c.xml") << "c";

    EXPECT_EQ(find_resource_in(exe_dir, project, "a.xml"), exe_dir / "resources" / "a.xml");
    EXPECT_EQ(find_resource_in(exe_dir, project, "b.xml"), exe_dir / "b.xml");
    EXPECT_EQ(find_resource_in(exe_dir, project, "c.xml"), project / "resources" / "c.xml");
    EXPECT_EQ(find_resource_in(exe_dir, project, "folder.d"), project / "resources" / "folder.d");
    EXPECT_EQ(find_resource_in(exe_dir, project, "d.xml"), std::nullopt);
    // An unknown resource folder is skipped, never read as the current folder.
    const auto old = fs::current_path();
    fs::current_path(exe_dir);
    EXPECT_EQ(find_resource_in({}, project, "a.xml"), std::nullopt);
    EXPECT_EQ(find_resource_in({}, project, "c.xml"), project / "resources" / "c.xml");
    fs::current_path(old);
    fs::remove_all(root);
}

TEST(FindResource, FindsTheShippedCatalogueFromTheBuildTree) {
    const auto found = find_resource("codecs.xml");
    ASSERT_TRUE(found);
    EXPECT_TRUE(fs::is_regular_file(*found));
}

}  // namespace
}  // namespace kvr
