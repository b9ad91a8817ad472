#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_result.hpp"
#include "core/event_sink.hpp"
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

// Where a command runs: on the calling thread, or as a task that answers later.
enum class RunMode { Inline, Background };

// Runs a command and gives its outcome.
using Handler = std::function<CommandResult(const DecodedArgs& args, EventSink& events)>;
// Runs a command that answers later on its own (a dialog answers when it closes); `reply` is
// called exactly once.
using ReplyingHandler = std::function<void(const DecodedArgs& args, Reply reply)>;

// One row of the command table. A row has a handler or a replying handler.
struct CommandSpec {
    std::string_view name;
    std::vector<ArgSpec> args;
    RunMode mode;
    Handler handler;
    ReplyingHandler replying = {};
};

// The whole command table: the host's commands in their fixed order, then the rows that
// were registered.
std::span<const CommandSpec> command_table();

// Adds a row to the command table (the window shell's "shell:*" facilities). Only at
// start-up, before the first call is dispatched; a name already in the table is refused.
void register_command(CommandSpec command);

// Decodes a call's arguments against the declaration, in declaration order; the first
// failure gives the invalid-args text.
std::expected<DecodedArgs, std::string> decode_args(const CommandSpec& command, const Json& args);

// Routes one call: inline commands answer before this returns (a replying handler when it
// is done); background commands return at once and answer from a task when their work
// ends. Every call is answered exactly once.
void dispatch_command(std::string_view name, const Json& args, EventSink& events, Reply reply);

// Blocks until every background command started so far has answered.
void wait_for_background_commands();

}  // namespace kvr
