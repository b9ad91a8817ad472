// rename_file and save_text on real files in a temporary folder.
#include "actions/file_actions.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kvr {
namespace {

namespace fs = std::filesystem;

// Owns a fresh directory for one test and deletes it with everything inside at the end of the
// scope, also when an ASSERT returns early.
class TempFolder {
  public:
    TempFolder() {
        // mkdtemp replaces the six X in place with a unique suffix and creates the directory, so
        // it needs a writable buffer, and the pattern holds the real path only after the call.
        std::string pattern = (fs::temp_directory_path() / "kvr-file-actions-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempFolder() { fs::remove_all(m_path); }
    fs::path operator/(const fs::path& name) const { return m_path / name; }
    const fs::path& path() const { return m_path; }

  private:
    fs::path m_path;
};

// The stream is a temporary, so it is flushed and closed at the end of the statement and the bytes
// can be read back as soon as this returns. An existing file is truncated.
void write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as "", the same as an empty one, so a test that must tell
// them apart has to check existence or success separately.
std::string read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Every entry in the folder, with the content of files, so a test can see that a refused
// rename touched nothing.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    // Sorted by relative path, so two snapshots compare equal whatever order the directory is
    // walked in.
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const auto name = e.path().lexically_relative(folder).string();
        // The link test must come first: is_directory follows links, and reading a dangling link
        // would give "" and hide where it points.
        if (e.is_symlink())
            entries[name] = "-> " + fs::read_symlink(e.path()).string();
        else
            entries[name] = e.is_directory() ? "<folder>" : read(e.path());
    }
    return entries;
}

struct RefusedRename {
    std::string from;  // relative to the folder; "" and "/" as they stand
    std::string new_name;
    std::string error;
};

TEST(RenameFile, RefusesWithTheTextOfTheFirstFailingCheck) {
    TempFolder folder;
    write(folder / "clip.mkv", "clip");
    write(folder / "other.mkv", "other");
    fs::create_directory(folder / "sub");
    // A symlink may be created without its target existing, which gives a name that is taken
    // although following it finds nothing.
    fs::create_symlink(folder / "gone.mkv", folder / "dangling.mkv");
    // The new name is trimmed before it is checked, Unicode spaces included: " other.mkv " is
    // refused as "other.mkv", and the message quotes the trimmed form. Renaming clip.mkv to itself
    // is refused too, since the name is taken. The missing source comes last because it passes the
    // checks on name and folder and fails with the system's own text.
    const RefusedRename cases[] = {
        {"clip.mkv", "", "The new name is empty."},
        {"clip.mkv", "    ", "The new name is empty."},
        {"clip.mkv", "\t\u3000\u00A0\u2029\n", "The new name is empty."},
        // The name is judged before the folder: a bad name wins over a bad source.
        {"", " ", "The new name is empty."},
        {"", "a:b", "The name contains characters not allowed in a filename."},
        {"clip.mkv", "a/b.mkv", "The name contains characters not allowed in a filename."},
        {"clip.mkv", "a\\b.mkv", "The name contains characters not allowed in a filename."},
        {"clip.mkv", "a*.mkv", "The name contains characters not allowed in a filename."},
        {"clip.mkv", "clip: the cut.mkv",
         "The name contains characters not allowed in a filename."},
        {"clip.mkv", "a?.mkv", "The name contains characters not allowed in a filename."},
        {"clip.mkv", "\"a\".mkv", "The name contains characters not allowed in a filename."},
        {"clip.mkv", "<a>.mkv", "The name contains characters not allowed in a filename."},
        {"clip.mkv", "a|b.mkv", "The name contains characters not allowed in a filename."},
        {"", "new.mkv", "Could not determine the folder."},
        {"/", "new.mkv", "Could not determine the folder."},
        {"clip.mkv", "clip.mkv", "\"clip.mkv\" already exists in this folder."},
        {"clip.mkv", " other.mkv ", "\"other.mkv\" already exists in this folder."},
        {"clip.mkv", "sub", "\"sub\" already exists in this folder."},
        // A link whose target is gone still takes the name: it is never overwritten.
        {"clip.mkv", "dangling.mkv", "\"dangling.mkv\" already exists in this folder."},
        {"missing.mkv", "new.mkv", "No such file or directory (os error 2)"},
    };
    // One snapshot serves all cases, since a refusal must leave the names, the contents and the
    // link target as they were.
    const auto before = snapshot(folder.path());
    for (const auto& c : cases) {
        // "" and "/" are passed unjoined. Joined to the folder, "" would become the folder's own
        // path with a trailing slash and no longer test a source without a parent.
        const std::string from =
            c.from.empty() || c.from == "/" ? c.from : (folder / c.from).string();
        const auto renamed = rename_file(from, c.new_name);
        // error() is valid only on a failed result, so an unexpected success has to end the test
        // here.
        ASSERT_FALSE(renamed.has_value()) << c.from << " -> " << c.new_name;
        EXPECT_EQ(renamed.error(), c.error) << c.from << " -> " << c.new_name;
    }
    EXPECT_EQ(snapshot(folder.path()), before);
}

struct GoodRename {
    std::string from;
    std::string new_name;
    std::string answer;  // relative to the folder
};

TEST(RenameFile, RenamesInTheSameFolderAndAnswersTheNewPath) {
    TempFolder folder;
    write(folder / "a.mkv", "a");
    write(folder / "b.mkv", "b");
    write(folder / "Case.mkv", "case");
    fs::create_directory(folder / "season");
    write(folder / "season" / "ep.mkv", "ep");
    // The cases run in order on one folder, each with its own source. The answers show the trimmed
    // name, UTF-8 kept byte for byte, and "season/" answered as "series" without the trailing
    // slash.
    const GoodRename cases[] = {
        {"a.mkv", "  clip.mkv  ", "clip.mkv"},
        {"b.mkv", "Ça été.mkv", "Ça été.mkv"},
        {"Case.mkv", "case.mkv", "case.mkv"},  // a change of case only is a new name here
        {"season/", "series", "series"},       // a folder, named with a trailing slash
    };
    for (const auto& c : cases) {
        const auto renamed = rename_file((folder / c.from).string(), c.new_name);
        ASSERT_TRUE(renamed.has_value()) << c.from << ": " << renamed.error();
        EXPECT_EQ(*renamed, (folder / c.answer).string());
    }
    // Comparing the whole folder also proves that the old names are gone, that each content
    // followed its file, and that ep.mkv moved along with its folder.
    EXPECT_EQ(snapshot(folder.path()), (std::map<std::string, std::string>{
                                           {"clip.mkv", "a"},
                                           {"Ça été.mkv", "b"},
                                           {"case.mkv", "case"},
                                           {"series", "<folder>"},
                                           {"series/ep.mkv", "ep"},
                                       }));
}

TEST(RenameFile, ABareNameRenamesInTheCurrentFolder) {
    TempFolder folder;
    write(folder / "a.mkv", "a");
    const auto previous = fs::current_path();
    // The current folder belongs to the whole process. It is put back before the first assertion,
    // because a failing ASSERT returns at once and would leave later tests in a folder that has
    // been deleted.
    fs::current_path(folder.path());
    const auto renamed = rename_file("a.mkv", "b.mkv");
    fs::current_path(previous);
    ASSERT_TRUE(renamed.has_value()) << renamed.error();
    // A relative source gets a relative answer: the bare name, with no "./" and no absolute path.
    EXPECT_EQ(*renamed, "b.mkv");
    EXPECT_EQ(read(folder / "b.mkv"), "a");
}

TEST(SaveText, WritesTheBytesExactlyAndTruncates) {
    TempFolder folder;
    const std::string texts[] = {
        "a,b\r\nc,d\n",              // line endings kept as they are
        "Ça été\t\xF0\x9F\x8E\xAC",  // UTF-8, no byte-order mark added
        "",                          // an empty text makes an empty file
    };
    // The longest text is 14 bytes, so a write without truncation would leave thousands of x
    // behind it. The empty text comes last and must shrink the file to nothing.
    write(folder / "out.csv", std::string(10000, 'x'));  // longer than any text: truncated
    for (const auto& text : texts) {
        ASSERT_TRUE(save_text((folder / "out.csv").string(), text).has_value());
        EXPECT_EQ(read(folder / "out.csv"), text);
    }
}

TEST(SaveText, RefusesAFifoOrDeviceWithoutWaitingOrTouchingIt) {
    TempFolder folder;
    const auto fifo = folder / "out.csv";
    // Opening a FIFO for writing normally blocks until a reader appears, and none ever does here,
    // so a plain open would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // /dev/null accepts any write, so without a check of the file type this save would report
    // success while the text is lost.
    for (const std::string& path : {fifo.string(), std::string("/dev/null")}) {
        const auto saved = save_text(path, "a,b\n");
        ASSERT_FALSE(saved.has_value()) << path;
        EXPECT_EQ(saved.error(), "Could not write " + path + ": Not a regular file.");
    }
    // The path must still be the FIFO, not a regular file put in its place.
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(SaveText, FailsWithThePathAndTheSystemText) {
    TempFolder folder;
    write(folder / "file", "keep");
    fs::create_directory(folder / "dir");
    // Each path fails for its own reason: a missing parent, a regular file used as a parent, a
    // folder as the target, and an empty path. In the last case the message reads "Could not write
    // : No such file or directory (os error 2)", with nothing between the two parts.
    const std::pair<std::string, std::string> cases[] = {
        {(folder / "missing" / "out.csv").string(), "No such file or directory (os error 2)"},
        {(folder / "file" / "out.csv").string(), "Not a directory (os error 20)"},
        {(folder / "dir").string(), "Is a directory (os error 21)"},
        {"", "No such file or directory (os error 2)"},
    };
    for (const auto& [path, system_text] : cases) {
        const auto saved = save_text(path, "text");
        ASSERT_FALSE(saved.has_value()) << path;
        EXPECT_EQ(saved.error(), "Could not write " + path + ": " + system_text);
    }
    EXPECT_FALSE(fs::exists(folder / "missing"));  // no folder is made for the file
    // The file used as a parent folder keeps its content.
    EXPECT_EQ(read(folder / "file"), "keep");
}

}  // namespace
}  // namespace kvr
