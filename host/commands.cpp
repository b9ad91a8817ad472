#include "host/commands.hpp"

#include <fmt/format.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "host/host_commands.hpp"
#include "platform/paths.hpp"

namespace kvr {

std::expected<DecodedArgs, std::string> decode_args(const CommandSpec& command, const Json& args) {
    return decode_arguments(command.name, command.args, args);
}

namespace {

// The table: filled with the host's own rows on first use, extended by register_command at
// start-up only, read-only once calls are dispatched.
std::vector<CommandSpec>& table() {
    static std::vector<CommandSpec> commands = host_commands();
    return commands;
}

std::string broken_invariant(const CommandSpec& command, const std::exception& e) {
    return fmt::format("{} failed: {}", command.name, e.what());
}

// Decodes and runs one call, turning a broken invariant into a failure text so that every
// call is answered. A job row gets `stop`.
CommandResult run_command(const CommandSpec& command, const Json& args, EventSink& events,
                          std::stop_token stop = {}) {
    auto decoded = decode_args(command, args);
    if (!decoded) return std::unexpected(decoded.error());
    try {
        if (command.job_handler) return command.job_handler(*decoded, std::move(stop), events);
        return command.handler(*decoded, events);
    } catch (const std::exception& e) {
        return std::unexpected(broken_invariant(command, e));
    }
}

// The same for a command that replies on its own: a handler that throws before it replied
// is answered with the failure text; one that already replied is not answered twice.
void run_replying_command(const CommandSpec& command, const Json& args, Reply reply) {
    auto decoded = decode_args(command, args);
    if (!decoded) return reply(std::unexpected(decoded.error()));
    auto replied = std::make_shared<std::atomic<bool>>(false);
    Reply once = [replied, reply](CommandResult result) {
        if (!replied->exchange(true)) reply(std::move(result));
    };
    try {
        command.replying(*decoded, once);
    } catch (const std::exception& e) {
        once(std::unexpected(broken_invariant(command, e)));
    }
}

// Background commands in flight, so the headless runner can wait for them at the end.
struct Outstanding {
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t count = 0;
};

Outstanding& outstanding() {
    static Outstanding state;
    return state;
}

}  // namespace

std::span<const CommandSpec> command_table() { return table(); }

void register_command(CommandSpec command) {
    for (const auto& row : table()) {
        if (row.name == command.name)
            throw std::logic_error(fmt::format("command {} registered twice", command.name));
    }
    table().push_back(std::move(command));
}

void dispatch_command(std::string_view name, const Json& args, EventSink& events, Reply reply) {
    const CommandSpec* command = nullptr;
    for (const auto& row : table()) {
        if (row.name == name) command = &row;
    }
    if (command == nullptr) {
        reply(std::unexpected(fmt::format("Command {} not found", name)));
        return;
    }
    if (command->mode == RunMode::Inline) {
        if (command->replying)
            run_replying_command(*command, args, std::move(reply));
        else
            reply(run_command(*command, args, events));
        return;
    }
    {
        std::lock_guard lock(outstanding().mutex);
        ++outstanding().count;
    }
    // Background tasks live as long as their work; the process may end while one runs, so
    // the thread is not joined (a job's own worker pool is always joined by the job).
    const auto finished = [] {
        std::lock_guard lock(outstanding().mutex);
        if (--outstanding().count == 0) outstanding().idle.notify_all();
    };
    // The reply is shared so that it is still there when no thread could be started.
    auto shared_reply = std::make_shared<Reply>(std::move(reply));
    // Registered here, on the dispatching thread, not when the task starts: a cancel that the
    // caller sends right after this request is dispatched after it and so always finds it.
    std::optional<JobStop> stop;
    if (command->job) stop.emplace(*command->job);
    try {
        std::thread([command, args, &events, shared_reply, finished,
                     stop = std::move(stop)]() mutable {
            auto result =
                run_command(*command, args, events, stop ? stop->token() : std::stop_token());
            stop.reset();  // the job is over: a later cancel finds nothing of it
            (*shared_reply)(std::move(result));
            finished();
        }).detach();
    } catch (const std::system_error& e) {
        (*shared_reply)(std::unexpected(platform::system_error_text(e.code().value())));
        finished();
    }
}

void wait_for_background_commands() {
    std::unique_lock lock(outstanding().mutex);
    outstanding().idle.wait(lock, [] { return outstanding().count == 0; });
}

}  // namespace kvr
