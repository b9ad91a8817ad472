// kestrova-bridge: the command dispatcher behind standard input and output, one JSON
// request per input line, one JSON reply or event per output line.
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "host/commands.hpp"

namespace {

// Writes whole lines under one lock, so replies and events never interleave and keep the
// order in which they happened.
class LineWriter final : public kvr::EventSink {
  public:
    void emit(std::string_view name, kvr::Json payload) override {
        kvr::Json line = kvr::Json::object();
        line["event"] = name;
        line["payload"] = std::move(payload);
        write(line);
    }

    void write(const kvr::Json& line) { write_text(kvr::to_wire(line)); }

    void write_text(std::string text) {
        text += '\n';
        std::lock_guard lock(m_mutex);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }

  private:
    std::mutex m_mutex;
};

}  // namespace

int main() {
    std::ios::sync_with_stdio(false);
    static LineWriter out;  // outlives the background tasks that still write to it
    std::string text;
    while (std::getline(std::cin, text)) {
        if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
        const kvr::Json request = kvr::Json::parse(text, nullptr, false);
        if (request.is_discarded() || !request.is_object()) {
            out.write_text(
                kvr::reply_text(nullptr, std::unexpected("request is not a JSON object")));
            continue;
        }
        const kvr::Json id = request.contains("id") ? request["id"] : kvr::Json(nullptr);
        const auto cmd = request.find("cmd");
        if (cmd == request.end() || !cmd->is_string()) {
            out.write_text(
                kvr::reply_text(id, std::unexpected("request has no text member \"cmd\"")));
            continue;
        }
        const auto args = request.find("args");
        const kvr::Json arguments =
            args == request.end() || args->is_null() ? kvr::Json::object() : *args;
        kvr::dispatch_command(
            cmd->get<std::string>(), arguments, out,
            [id](kvr::CommandResult result) { out.write_text(kvr::reply_text(id, result)); });
    }
    kvr::wait_for_background_commands();
    return 0;
}
