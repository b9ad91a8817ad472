// The remembered results on a real FAT file system (an image mounted through FUSE): its time
// stamps step by two seconds, so a file written again right after its scan, at the same size,
// can look unchanged.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/process.hpp"
#include "tests/support/bridge_client.hpp"
#include "tests/support/temp_dir.hpp"

namespace kvr::test {
namespace {

namespace fs = std::filesystem;

// Waits for the start of an even second (at most two seconds): a file written now gets the
// FAT stamp of this moment, and a scan that follows at once starts within its two seconds.
void at_the_start_of_a_fat_stamp() {
    using namespace std::chrono;
    for (;;) {
        const auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch());
        if (now.count() % 2000 < 200) return;
        std::this_thread::sleep_for(milliseconds(2000 - now.count() % 2000));
    }
}

TEST(ResultsCacheOnFat, AFileRewrittenInTheSecondOfItsScanIsAnalysedAgain) {
    TempDir temp;
    const auto image = temp / "fat.img";
    const auto mount = temp / "mnt";
    fs::create_directories(mount);
    const std::string args[] = {
        "-c",
        "PATH=$PATH:/usr/sbin:/sbin; truncate -s 16M \"$0\" && mkfs.vfat -F 16 \"$0\" >/dev/null "
        "&& fusefat -o rw+ \"$0\" \"$1\" >/dev/null 2>&1",
        image.string(), mount.string()};
    const auto mounted = platform::run_process("sh", args);
    if (!mounted || !mounted->status.success())
        GTEST_SKIP() << "no FAT image can be mounted here (dosfstools, fusefat, /dev/fuse)";
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{mount};

    BridgeClient bridge({{"XDG_CACHE_HOME", (temp / "cache").string()}});
    const auto scan = [&] {
        const auto reply = bridge.call(
            "scan_paths", {{"paths", {mount.string()}}, {"recursive", true}, {"remember", true}});
        EXPECT_TRUE(reply.ok) << reply.error;
        return reply.ok && reply.value.size() == 1 ? reply.value[0] : Json();
    };
    const auto clip = mount / "clip.flac";
    at_the_start_of_a_fat_stamp();
    fs::copy_file(KVR_FIXTURES_DIR "/media/tone.flac", clip);
    EXPECT_EQ(scan()["fileType"], "FLAC");

    // The same size, other bytes, in the same stamp (this FAT driver keeps the time of a
    // rewritten file as it was): the next scan reads the file again.
    const auto size = fs::file_size(clip);
    const auto stamp = fs::last_write_time(clip);
    std::ofstream(clip, std::ios::binary | std::ios::trunc) << std::string(size, '\0');
    ASSERT_EQ(fs::file_size(clip), size);
    const auto again = scan();
    EXPECT_NE(again["fileType"], "FLAC")
        << again.dump() << " stamp kept: " << (fs::last_write_time(clip) == stamp);
}

}  // namespace
}  // namespace kvr::test
