#pragma once
// Reading folders for a walk through them.
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace kvr::platform {

// What an entry of a folder is, its links not followed.
enum class EntryKind {
    File,    // a regular file
    Folder,  // a folder
    Other,   // a link (or, on Windows, another name-surrogate reparse point), a device, a pipe
             // or a socket: a walk neither enters nor lists it
};

struct FolderEntry {
    std::string name;  // the entry's own name, no folder
    EntryKind kind = EntryKind::Other;
};

// The entries of the folder at `path` ("." and ".." left out), in the order the system gives
// them; none when it cannot be read. Only when `may_be_link` is the path itself followed when it
// is a link (a walk follows only the folder it was given: a folder replaced by a link meanwhile is
// not entered). Holds one folder handle while it runs. A stop requested on `stop` ends the
// reading between two entries: the entries read so far.
std::optional<std::vector<FolderEntry>> read_folder(const std::string& path, bool may_be_link,
                                                    const std::stop_token& stop = {});

// The path with every link resolved; the path itself when it cannot be resolved.
std::string resolved_path(const std::string& path);

// The separator a walk puts between a folder and a name ('/'; '\' on Windows).
char walk_separator();

// True when the path ends with a separator (after which a walk adds no other).
bool ends_with_separator(const std::string& path);

}  // namespace kvr::platform
