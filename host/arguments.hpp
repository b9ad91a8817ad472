#pragma once
// The arguments of a command call: the types they are declared with, and their decoding from
// the call's JSON object into checked values (one wording for every argument error).
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "jobs/crc_job.hpp"

namespace kvr {

// JSON type that a command argument is declared with.
enum class ArgType {
    Text,
    Flag,
    TextList,
    Count,
    FileFilters,  // [{name?: text, extensions: [text]}]
    Path,         // a path or file name: text without NUL, decoded to its bytes (path_text)
    PathList,     // a sequence of such paths
    HashList,     // [{path, crc: text, size: count, mtime: text}], as compute_crcs answers them
};

// One declared argument of a command.
struct ArgSpec {
    std::string_view key;
    ArgType type;
    bool optional;
};

// A file type choice of a save dialog.
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the leading dot
};

// The arguments of one call after decoding: only declared keys that were given.
class DecodedArgs {
  public:
    // Stores a decoded value (used by the decoder).
    void set(std::string_view key, Json value);
    // A required text argument.
    const std::string& text(std::string_view key) const;
    // A required flag argument.
    bool flag(std::string_view key) const;
    // A required list of texts.
    std::vector<std::string> texts(std::string_view key) const;
    // An optional text; empty when not given.
    std::optional<std::string> optional_text(std::string_view key) const;
    // An optional flag; empty when not given.
    std::optional<bool> optional_flag(std::string_view key) const;
    // An optional count; empty when not given.
    std::optional<std::uint64_t> optional_count(std::string_view key) const;
    // An optional list of texts; empty when not given.
    std::optional<std::vector<std::string>> optional_texts(std::string_view key) const;
    // A list of file filters (empty when not given); filters without extensions are left out.
    std::vector<FileFilter> file_filters(std::string_view key) const;
    // A list of hashed files (empty when not given); an entry whose CRC or time text does not
    // read has no CRC.
    std::vector<CrcResult> hash_list(std::string_view key) const;

  private:
    const Json* find(std::string_view key) const;
    std::map<std::string, Json, std::less<>> m_values;
};

// Decodes a call's arguments against the declaration `specs` of `command`, in declaration
// order; the first failure gives the invalid-args text.
std::expected<DecodedArgs, std::string> decode_arguments(std::string_view command,
                                                         std::span<const ArgSpec> specs,
                                                         const Json& args);

}  // namespace kvr
