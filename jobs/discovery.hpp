#pragma once
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace kvr {

// A set of file-name extensions: lower case, without a leading dot.
using ExtensionSet = std::set<std::string>;

// The extensions scanned when neither the user nor the codec catalogue names any, in their
// fixed order.
const std::vector<std::string>& builtin_extensions();

// The extension of the path's last component: the text after its last dot; none when the
// name has no dot, only a leading one, no name at all, or the extension is not valid UTF-8.
// A name ending in a dot has the empty extension.
std::optional<std::string> extension_of(std::string_view path);

// Whether an extension counts as media: the custom set when there is one, else the
// catalogue's set when it is not empty, else the built-in list; compared in lower case.
bool has_media_extension(std::string_view extension, const std::optional<ExtensionSet>& custom,
                         const ExtensionSet& catalogue_set);
// The same test against the process-wide codec catalogue.
bool has_media_extension(std::string_view extension, const std::optional<ExtensionSet>& custom);

// The custom set from the user's list: white space trimmed, every leading dot removed, lower
// case; entries that end up empty are skipped.
ExtensionSet build_extension_set(const std::vector<std::string>& texts);

// The media files named by the paths: files given directly (links followed) and the files
// found in the given folders (to any depth or one level; links inside the walk neither
// entered nor listed), sorted in path order without repeats. Errors leave entries out.
// `stop` is looked at before each folder entry: once it is requested the listing ends at
// once and gives the files found so far, unsorted (cut short, the list is only counted).
std::vector<std::string> list_media_files(const std::vector<std::string>& paths, bool recursive,
                                          const std::optional<ExtensionSet>& custom,
                                          const ExtensionSet& catalogue_set,
                                          const std::stop_token& stop = {});
// The same listing with the process-wide codec catalogue.
std::vector<std::string> list_media_files(const std::vector<std::string>& paths, bool recursive,
                                          const std::optional<ExtensionSet>& custom,
                                          const std::stop_token& stop = {});

// The default extensions for a catalogue set, sorted by their bytes.
std::vector<std::string> media_extensions(const ExtensionSet& catalogue_set);
// The media_extensions command: the extensions scanned when the user chose none.
std::vector<std::string> media_extensions();

}  // namespace kvr
