#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_result.hpp"
#include "core/event_sink.hpp"
#include "host/arguments.hpp"
#include "host/job_stops.hpp"
#include "jobs/crc_job.hpp"

namespace kvr {

// Where a command runs: on the calling thread, or as a task that answers later.
enum class RunMode { Inline, Background };

// Runs a command and gives its outcome.
using Handler = std::function<CommandResult(const DecodedArgs& args, EventSink& events)>;
// Runs a command that answers later on its own (a dialog answers when it closes); `reply` is
// called exactly once.
using ReplyingHandler = std::function<void(const DecodedArgs& args, Reply reply)>;
// Runs a job that the cancel command of its kind stops through `stop`.
using JobHandler =
    std::function<CommandResult(const DecodedArgs& args, std::stop_token stop, EventSink& events)>;

// One row of the command table. A row has a handler, a replying handler or (a background row
// with a job kind) a job handler.
struct CommandSpec {
    std::string_view name;
    std::vector<ArgSpec> args;
    RunMode mode;
    Handler handler;
    ReplyingHandler replying = {};
    std::optional<JobKind> job = std::nullopt;
    JobHandler job_handler = {};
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
// ends. Every call is answered exactly once. A job's stop source is registered before this
// returns, so a cancel dispatched after the request always reaches the job, even when its
// task has not started yet.
void dispatch_command(std::string_view name, const Json& args, EventSink& events, Reply reply);

// Blocks until every background command started so far has answered.
void wait_for_background_commands();

}  // namespace kvr
