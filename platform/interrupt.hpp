#pragma once
// Ctrl+C for the terminal commands. A signal handler may do almost nothing safely (stopping a
// job runs callbacks and takes locks), so the first interrupt is only noted by the handler and
// handed to a thread of its own, which then calls the program back.
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace kvr::platform {

// While it lives, the first interrupt (SIGINT, Ctrl+C) calls `on_first` once, on a thread of
// its own; a second one ends the program as an interrupt does by default. A blocking read on
// the calling thread (a question on the terminal) fails when the first one comes. Ending it
// restores the previous handling. At most one at a time.
class InterruptWatch {
  public:
    // Starts watching; fails with the system error text when the pipe or thread cannot be made.
    static std::expected<std::unique_ptr<InterruptWatch>, std::string> start(
        std::function<void()> on_first);
    virtual ~InterruptWatch() = default;
    // Whether the first interrupt has come (true as soon as the handler ran, possibly before
    // `on_first` did).
    virtual bool interrupted() const = 0;
};

}  // namespace kvr::platform
