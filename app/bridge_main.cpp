// kestrova-bridge: the command dispatcher behind standard input and output, one JSON
// request per input line, one JSON reply or event per output line.

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "app/test_switches.hpp"
#include "host/commands.hpp"
#include "host/request_line.hpp"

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
    kvr::apply_test_switches();
    std::ios::sync_with_stdio(false);
    static LineWriter out;  // outlives the background tasks that still write to it
    std::string text;
    for (;;) {
        const auto read = kvr::read_request_line(std::cin, text);
        if (read == kvr::LineRead::End) break;
        if (read == kvr::LineRead::TooLong) {
            out.write_text(kvr::reply_line("null", std::unexpected(kvr::request_too_long_text())));
            continue;
        }
        if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
        auto request = kvr::parse_request(text);
        if (!request) {
            out.write_text(
                kvr::reply_line(request.error().id_text, std::unexpected(request.error().text)));
            continue;
        }
        kvr::dispatch_command(request->cmd, request->args, out,
                              [id = std::move(request->id_text)](kvr::CommandResult result) {
                                  out.write_text(kvr::reply_line(id, result));
                              });
    }
    kvr::wait_for_background_commands();
    return 0;
}
