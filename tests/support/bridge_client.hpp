#pragma once
// Test helper: runs the real kestrova-bridge as a child process and talks to it in JSON lines.
//
//   BridgeClient bridge({{"KVR_MEDIAINFO", "/path/to/fake"}});   // extra environment
//   auto reply = bridge.call("probe_file", {{"path", file}});      // waits for the reply
//   reply.ok / reply.value / reply.error / reply.events            // events seen before it
//
// send() writes a request without waiting; wait_reply(id) collects events until that
// reply arrives; close_input() ends standard input; wait_exit() gives the exit status.
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "tests/support/child_process.hpp"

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
                          std::string program = KVR_BRIDGE_PATH)
        : m_child({program},
                  ChildOptions{.env = std::move(env), .input = true, .end_signal = SIGKILL}) {}
    BridgeClient(const BridgeClient&) = delete;
    BridgeClient& operator=(const BridgeClient&) = delete;

    // Writes one raw line to the bridge's standard input.
    void send_raw(const std::string& line) { m_child.write_input(line + "\n"); }

    // Sends a request and returns its id without waiting.
    int send(std::string_view cmd, Json args = Json::object()) {
        const int id = ++m_next_id;
        Json request = {{"id", id}, {"cmd", cmd}, {"args", std::move(args)}};
        send_raw(request.dump());
        return id;
    }

    // Reads output lines until the reply with this id, keeping the events seen meanwhile.
    BridgeReply wait_reply(const Json& id,
                           std::chrono::seconds timeout = std::chrono::seconds(60)) {
        BridgeReply reply;
        for (auto it = m_other_replies.begin(); it != m_other_replies.end(); ++it) {
            if ((*it)["id"] != id) continue;
            reply.ok = (*it)["ok"].get<bool>();
            if (reply.ok)
                reply.value = (*it)["value"];
            else
                reply.error = (*it)["error"].get<std::string>();
            m_other_replies.erase(it);
            return reply;
        }
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            auto line = next_line(deadline);
            if (!line)
                throw std::runtime_error("no reply from kestrova-bridge for id " + id.dump());
            if (line->is_event()) {
                reply.events.push_back(line->json);
                continue;
            }
            if (line->json["id"] != id) {
                m_other_replies.push_back(line->json);
                continue;
            }
            reply.ok = line->json["ok"].get<bool>();
            if (reply.ok)
                reply.value = line->json["value"];
            else
                reply.error = line->json["error"].get<std::string>();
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
        auto text = m_child.next_line(deadline);
        if (!text) return std::nullopt;
        m_lines_seen.push_back(*text);
        return BridgeLine{Json::parse(*text)};
    }

    // Ends the bridge's standard input.
    void close_input() { m_child.close_input(); }

    // The bridge's process id.
    pid_t pid() const { return m_child.pid(); }

    // Waits for the bridge to exit and gives its exit status (-1 on a signal or timeout).
    int wait_exit(std::chrono::seconds timeout = std::chrono::seconds(60)) {
        return m_child.wait_exit(timeout);
    }

    // Replies that arrived while waiting for another id and were not collected yet.
    const std::vector<Json>& other_replies() const { return m_other_replies; }
    // Every raw output line read so far, in order.
    const std::vector<std::string>& lines_seen() const { return m_lines_seen; }

  private:
    ChildProcess m_child;
    int m_next_id = 0;
    std::vector<Json> m_other_replies;
    std::vector<std::string> m_lines_seen;
};

}  // namespace kvr::test
