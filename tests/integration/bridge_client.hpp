#pragma once
// Test helper: runs the real kestrova-bridge as a child process and talks to it in JSON lines.
//
//   BridgeClient bridge({{"KVR_MEDIAINFO", "/path/to/fake"}});   // extra environment
//   auto reply = bridge.call("probe_file", {{"path", file}});      // waits for the reply
//   reply.ok / reply.value / reply.error / reply.events            // events seen before it
//
// send() writes a request without waiting; wait_reply(id) collects events until that
// reply arrives; close_input() ends standard input; wait_exit() gives the exit status.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/json.hpp"

extern char** environ;

namespace kvr::test {

// One line of output: a reply or an event.
struct BridgeLine {
    Json json;
    bool is_event() const { return json.contains("event"); }
};

// A reply with the events that arrived before it.
struct BridgeReply {
    bool ok = false;
    Json value;
    std::string error;
    std::vector<Json> events;  // {"event": ..., "payload": ...}, in arrival order
    // The events with the given name.
    std::vector<Json> named(std::string_view name) const {
        std::vector<Json> out;
        for (const auto& e : events)
            if (e["event"] == name) out.push_back(e["payload"]);
        return out;
    }
};

class BridgeClient {
public:
    // Starts the bridge with extra (or, with an empty value, removed) environment variables.
    explicit BridgeClient(std::map<std::string, std::string> env = {},
                          std::string program = KVR_BRIDGE_PATH) {
        int in_pipe[2], out_pipe[2];
        if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        std::vector<std::string> env_text;
        for (char** e = environ; *e != nullptr; ++e) {
            std::string entry(*e);
            const auto key = entry.substr(0, entry.find('='));
            if (!env.contains(key)) env_text.push_back(entry);
        }
        for (const auto& [key, value] : env)
            if (!value.empty()) env_text.push_back(key + "=" + value);
        std::vector<char*> envp;
        for (auto& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
        char* argv[] = {program.data(), nullptr};
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            throw std::runtime_error("cannot start " + program);
        posix_spawn_file_actions_destroy(&actions);
        close(in_pipe[0]);
        close(out_pipe[1]);
        m_in = in_pipe[1];
        m_out = out_pipe[0];
    }

    ~BridgeClient() {
        close_input();
        if (m_out >= 0) close(m_out);
        if (m_pid > 0 && !m_exited) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    BridgeClient(const BridgeClient&) = delete;
    BridgeClient& operator=(const BridgeClient&) = delete;

    // Writes one raw line to the bridge's standard input.
    void send_raw(const std::string& line) {
        const std::string text = line + "\n";
        if (write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            throw std::runtime_error("write to bridge failed");
    }

    // Sends a request and returns its id without waiting.
    int send(std::string_view cmd, Json args = Json::object()) {
        const int id = ++m_next_id;
        Json request = {{"id", id}, {"cmd", cmd}, {"args", std::move(args)}};
        send_raw(request.dump());
        return id;
    }

    // Reads output lines until the reply with this id, keeping the events seen meanwhile.
    BridgeReply wait_reply(const Json& id, std::chrono::seconds timeout = std::chrono::seconds(60)) {
        BridgeReply reply;
        for (auto it = m_other_replies.begin(); it != m_other_replies.end(); ++it) {
            if ((*it)["id"] != id) continue;
            reply.ok = (*it)["ok"].get<bool>();
            if (reply.ok) reply.value = (*it)["value"];
            else reply.error = (*it)["error"].get<std::string>();
            m_other_replies.erase(it);
            return reply;
        }
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            auto line = next_line(deadline);
            if (!line) throw std::runtime_error("no reply from kestrova-bridge for id " + id.dump());
            if (line->is_event()) {
                reply.events.push_back(line->json);
                continue;
            }
            if (line->json["id"] != id) {
                m_other_replies.push_back(line->json);
                continue;
            }
            reply.ok = line->json["ok"].get<bool>();
            if (reply.ok) reply.value = line->json["value"];
            else reply.error = line->json["error"].get<std::string>();
            return reply;
        }
    }

    // Sends a request and waits for its reply.
    BridgeReply call(std::string_view cmd, Json args = Json::object(),
                     std::chrono::seconds timeout = std::chrono::seconds(60)) {
        return wait_reply(send(cmd, std::move(args)), timeout);
    }

    // Next output line (reply or event), or nothing at end of output or timeout.
    std::optional<BridgeLine> next_line(std::chrono::steady_clock::time_point deadline) {
        for (;;) {
            if (const auto nl = m_buffer.find('\n'); nl != std::string::npos) {
                std::string text = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                m_lines_seen.push_back(text);
                return BridgeLine{Json::parse(text)};
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{m_out, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[65536];
            const ssize_t n = read(m_out, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Ends the bridge's standard input.
    void close_input() {
        if (m_in >= 0) close(m_in);
        m_in = -1;
    }

    // Waits for the bridge to exit and gives its exit status (-1 on a signal or timeout).
    int wait_exit(std::chrono::seconds timeout = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) return -1;
            usleep(10000);
        }
        m_exited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Replies that arrived while waiting for another id and were not collected yet.
    const std::vector<Json>& other_replies() const { return m_other_replies; }
    // Every raw output line read so far, in order.
    const std::vector<std::string>& lines_seen() const { return m_lines_seen; }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    bool m_exited = false;
    int m_next_id = 0;
    std::string m_buffer;
    std::vector<Json> m_other_replies;
    std::vector<std::string> m_lines_seen;
};

}  // namespace kvr::test
