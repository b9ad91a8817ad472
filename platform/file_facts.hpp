#pragma once
// What the file system says of a file without reading it, and a file opened for reading only.
// The one place that asks the system for sizes, times and identities of files.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kvr::platform {

// A file's size, times and identity. Times are whole nanoseconds since the epoch.
struct FileFacts {
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;  // last modification of the content
    std::int64_t ctime_ns = 0;  // last change of the content or of the entry
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool regular = false;     // a regular file (not a folder, device, pipe or socket)
    std::uint64_t links = 1;  // names it has; 0 for an open file whose last name went
    bool folder = false;      // a folder

    // True when both are the same file under two names (or one name twice).
    bool same_file(const FileFacts& other) const {
        return device == other.device && inode == other.inode;
    }
};

// The facts of the file at `path`, links followed; fails with the system's error code.
std::expected<FileFacts, int> file_facts(const std::string& path);

// What the entry at `path` is to this user, a link not followed: a file a program may write
// into as its own, or a link (writing through it would change whatever it points at) or a file
// of another user.
enum class EntryOwner { Missing, Own, Link, OtherUser };
EntryOwner entry_owner(const std::string& path);

// Why the file at `path` cannot be opened for reading, as the system's error code; none when
// it can. Never blocks: a pipe without a writer opens at once.
std::optional<int> open_for_reading_failure(const std::string& path);

// The decimal text of a modification time, as it travels on the wire (JSON numbers cannot
// hold nanoseconds since the epoch exactly).
std::string mtime_text(std::int64_t mtime_ns);

// A modification time read back from its wire text; none for anything else.
std::optional<std::int64_t> parse_mtime_text(std::string_view text);

// A file opened for reading only, closed when it goes. Opening never blocks, and refuses what
// may never end (a pipe, a socket, a character device) with EINVAL; reads then block as usual.
class ReadOnlyFile {
  public:
    // Opens `path` (links followed); fails with the system's error code.
    static std::expected<ReadOnlyFile, int> open(const std::string& path);

    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile();

    // The facts of the open file; fails with the system's error code.
    std::expected<FileFacts, int> facts() const;
    // Reads up to `length` bytes at the current position (0 at the end); fails with the error
    // code (a folder gives EISDIR).
    std::expected<std::size_t, int> read(void* buffer, std::size_t length) const;
    // Fills `length` bytes unless the end comes first; fewer only at the end.
    std::expected<std::size_t, int> read_full(void* buffer, std::size_t length) const;
    // Reads up to `length` bytes at `offset` without moving the position.
    std::expected<std::size_t, int> read_at(void* buffer, std::size_t length,
                                            std::uint64_t offset) const;
    // Moves the position, for whoever watches it (`progress`, `pv -d`).
    void seek(std::uint64_t offset) const;
    // Tells the system the file will be read from start to end.
    void expect_sequential() const;
    // Tells the system only the bytes asked for will be read: no read-ahead.
    void expect_random() const;

  private:
    explicit ReadOnlyFile(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

}  // namespace kvr::platform
