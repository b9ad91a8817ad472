#include "platform/interrupt.hpp"

#include <windows.h>

#include <atomic>

#include "platform/windows/wide.hpp"

namespace kvr::platform {
namespace {

std::atomic<bool> g_interrupted{false};
std::atomic<bool> g_called{false};
// The watch that takes the interrupts; null while nobody watches.
std::atomic<class WindowsInterruptWatch*> g_watch{nullptr};

class WindowsInterruptWatch final : public InterruptWatch {
  public:
    WindowsInterruptWatch(std::function<void()> on_first, HANDLE caller)
        : m_on_first(std::move(on_first)), m_caller(caller) {}
    ~WindowsInterruptWatch() override;
    bool interrupted() const override { return g_interrupted.load(); }

    // Runs on the thread the system starts for the console's control event.
    BOOL take() {
        if (g_called.exchange(true)) return FALSE;  // the second: the program ends as usual
        g_interrupted.store(true);
        // A question on the terminal waits in a read on the calling thread: end it.
        CancelSynchronousIo(m_caller.get());
        m_on_first();
        return TRUE;
    }

  private:
    std::function<void()> m_on_first;
    windows::Handle m_caller;
};

BOOL WINAPI on_control(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    WindowsInterruptWatch* watch = g_watch.load();
    return watch != nullptr ? watch->take() : FALSE;
}

WindowsInterruptWatch::~WindowsInterruptWatch() {
    SetConsoleCtrlHandler(on_control, FALSE);
    g_watch.store(nullptr);
}

}  // namespace

std::expected<std::unique_ptr<InterruptWatch>, std::string> InterruptWatch::start(
    std::function<void()> on_first) {
    HANDLE caller = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &caller, 0,
                         FALSE, DUPLICATE_SAME_ACCESS))
        return std::unexpected(windows::error_text(GetLastError()));
    auto watch = std::make_unique<WindowsInterruptWatch>(std::move(on_first), caller);
    g_interrupted.store(false);
    g_called.store(false);
    g_watch.store(watch.get());
    if (!SetConsoleCtrlHandler(on_control, TRUE)) {
        g_watch.store(nullptr);
        return std::unexpected(windows::error_text(GetLastError()));
    }
    return watch;
}

}  // namespace kvr::platform
