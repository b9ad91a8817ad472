#include "platform/process.hpp"

#include <fmt/format.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <utility>

#include "platform/windows/wide.hpp"

namespace kvr::platform {

std::string ExitStatus::describe() const {
    // A process ended by an exception (a crash) exits with its status code, which reads best in
    // hexadecimal (0xC0000005).
    if (signalled) return fmt::format("exit code: 0x{:08X}", static_cast<std::uint32_t>(signal));
    return fmt::format("exit code: {}", code);
}

namespace {

using windows::Handle;

// How often a wait looks at the pipes while nothing comes.
constexpr DWORD k_idle_sleep_ms = 2;

// One argument as the C runtime's command-line parser (and CommandLineToArgvW) reads it back:
// quoted when it is empty or holds white space or quotes, backslashes doubled before a quote.
void append_quoted(std::wstring& line, std::wstring_view arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            line.append(backslashes * 2 + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::wstring command_line(const std::string& program, std::span<const std::string> args) {
    std::wstring line;
    append_quoted(line, windows::to_wide(program));
    for (const auto& arg : args) {
        line += L' ';
        append_quoted(line, windows::to_wide(arg));
    }
    return line;
}

// This process's environment with the entries on top, as CreateProcessW wants it: sorted by
// name without regard to case, each entry ended by a zero, the block by another.
std::wstring environment_block(const std::vector<std::string>& entries) {
    auto less = [](const std::wstring& a, const std::wstring& b) {
        return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                    static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
    };
    std::map<std::wstring, std::wstring, decltype(less)> variables(less);
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
            const std::wstring_view text = entry;
            // Entries such as "=C:=C:\folder" keep the current folder of each drive.
            const auto equals = text.find(L'=', 1);
            if (equals == std::wstring_view::npos) continue;
            variables[std::wstring(text.substr(0, equals))] = std::wstring(text.substr(equals + 1));
        }
        FreeEnvironmentStringsW(block);
    }
    for (const auto& entry : entries) {
        const std::wstring text = windows::to_wide(entry);
        const auto equals = text.find(L'=');
        if (equals == std::wstring::npos || equals == 0) continue;
        variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    std::wstring out;
    for (const auto& [name, value] : variables) {
        out += name;
        out += L'=';
        out += value;
        out += L'\0';
    }
    out += L'\0';
    return out;
}

struct Pipe {
    Handle read;
    Handle write;
};

// A pipe whose write end the child inherits.
std::expected<Pipe, DWORD> open_pipe(bool child_reads = false) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 1 << 16)) return std::unexpected(GetLastError());
    Pipe pipe{Handle(read), Handle(write)};
    // Only the child's end is inherited.
    SetHandleInformation(child_reads ? pipe.write.get() : pipe.read.get(), HANDLE_FLAG_INHERIT, 0);
    return pipe;
}

// A started child in a job object of its own: killing the job kills everything it started,
// and closing the job's last handle (this process ending, however it ends) kills it too.
struct Child {
    Handle process;
    Handle job;
    DWORD id = 0;
};

std::expected<Child, std::string> start_child(const std::string& program,
                                              std::span<const std::string> args,
                                              const std::vector<std::string>& environment,
                                              HANDLE input, HANDLE output, HANDLE errors) {
    Handle job(CreateJobObjectW(nullptr, nullptr));
    if (!job.valid()) return std::unexpected(windows::error_text(GetLastError()));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits))
        return std::unexpected(windows::error_text(GetLastError()));

    // Only the three standard handles are inherited, never another thread's pipes.
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size))
        return std::unexpected(windows::error_text(GetLastError()));
    HANDLE inherited[3] = {input, output, errors};
    UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                              sizeof inherited, nullptr, nullptr);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = errors;
    startup.lpAttributeList = attributes;
    std::wstring line = command_line(program, args);
    std::wstring block = environment_block(environment);
    PROCESS_INFORMATION started{};
    // A program name without a folder is searched as the system searches it (the program's
    // folder, the system folders, PATH); the child starts suspended until it is in the job.
    const BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                   CREATE_NO_WINDOW | CREATE_SUSPENDED |
                                       CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                                   block.data(), nullptr, &startup.StartupInfo, &started);
    const DWORD error = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    if (!ok) return std::unexpected(windows::error_text(error));
    Child child{Handle(started.hProcess), std::move(job), started.dwProcessId};
    Handle thread(started.hThread);
    if (!AssignProcessToJobObject(child.job.get(), child.process.get())) {
        const DWORD assign_error = GetLastError();
        TerminateProcess(child.process.get(), 1);
        return std::unexpected(windows::error_text(assign_error));
    }
    ResumeThread(thread.get());
    return child;
}

ExitStatus exit_status_of(HANDLE process) {
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    ExitStatus status;
    // An NTSTATUS error (0xC0000000 and above): the process ended by an exception.
    if ((code & 0xC0000000u) == 0xC0000000u) {
        status.signalled = true;
        status.signal = static_cast<int>(code);
    } else {
        status.code = static_cast<int>(code);
    }
    return status;
}

// Moves what is waiting in the pipe into `sink` without blocking; false once the pipe has
// ended (the child closed its end).
bool drain(HANDLE pipe, std::string& sink) {
    char chunk[65536];
    for (;;) {
        DWORD waiting = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr)) return false;
        if (waiting == 0) return true;
        DWORD got = 0;
        if (!ReadFile(pipe, chunk, std::min<DWORD>(waiting, sizeof chunk), &got, nullptr))
            return false;
        sink.append(chunk, got);
    }
}

// Kills the job at once from the thread that asks for the stop.
class KillOnStop {
  public:
    KillOnStop(std::stop_token stop, HANDLE job, std::atomic<bool>& killed)
        : m_callback(std::move(stop), Kill{job, &killed}) {}

  private:
    struct Kill {
        HANDLE job;
        std::atomic<bool>* killed;
        void operator()() const {
            killed->store(true);
            TerminateJobObject(job, 1);
        }
    };
    std::stop_callback<Kill> m_callback;
};

HANDLE pipe_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

int owned_fd(Handle& handle) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), 0);
    if (fd >= 0) handle.release();
    return fd;
}

void close_fd(int& fd) {
    if (fd >= 0) _close(fd);
    fd = -1;
}

}  // namespace

std::optional<std::string> utf8_locale_entry(const char*, const char*, const char*) {
    return std::nullopt;  // programs get their arguments as UTF-16: no locale to set
}

std::optional<std::string> utf8_locale_entry() { return std::nullopt; }

std::expected<ProcessOutput, std::string> run_process(const std::string& program,
                                                      std::span<const std::string> args,
                                                      const RunOptions& options) {
    auto out_pipe = open_pipe();
    auto err_pipe = open_pipe();
    if (!out_pipe || !err_pipe)
        return std::unexpected(
            windows::error_text(!out_pipe ? out_pipe.error() : err_pipe.error()));
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle nothing(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr));
    if (!nothing.valid()) return std::unexpected(windows::error_text(GetLastError()));
    const auto started = std::chrono::steady_clock::now();
    auto child = start_child(program, args, options.environment, nothing.get(),
                             out_pipe->write.get(), err_pipe->write.get());
    if (!child) return std::unexpected(child.error());
    out_pipe->write.reset();
    err_pipe->write.reset();
    nothing.reset();

    std::atomic<bool> killed{false};
    std::optional<KillOnStop> kill_on_stop;
    if (options.stop.stop_possible()) kill_on_stop.emplace(options.stop, child->job.get(), killed);
    ProcessOutput result;
    bool out_open = true, err_open = true;
    for (;;) {
        const std::size_t before = result.out.size() + result.err.size();
        if (out_open) out_open = drain(out_pipe->read.get(), result.out);
        if (err_open) err_open = drain(err_pipe->read.get(), result.err);
        const bool ended = WaitForSingleObject(child->process.get(), 0) == WAIT_OBJECT_0;
        if (ended && !out_open && !err_open) break;
        if (ended) {
            // What the program started may still hold the pipes: the run is over anyway.
            drain(out_pipe->read.get(), result.out);
            drain(err_pipe->read.get(), result.err);
            break;
        }
        if (killed.load()) {
            result.stopped = RunStop::Cancelled;
        } else if (options.time_limit &&
                   std::chrono::steady_clock::now() - started >= *options.time_limit) {
            result.stopped = RunStop::TimedOut;
            TerminateJobObject(child->job.get(), 1);
        }
        if (result.stopped != RunStop::None) {
            WaitForSingleObject(child->process.get(), INFINITE);
            break;
        }
        if (result.out.size() + result.err.size() == before) Sleep(k_idle_sleep_ms);
    }
    if (killed.load()) result.stopped = RunStop::Cancelled;
    // Whatever the program started goes with it.
    TerminateJobObject(child->job.get(), 1);
    result.status = exit_status_of(child->process.get());
    return result;
}

std::expected<std::unique_ptr<ResidentProcess>, std::string> ResidentProcess::start(
    const std::string& program, std::span<const std::string> args,
    const std::vector<std::string>& environment) {
    auto in_pipe = open_pipe(true);
    auto out_pipe = open_pipe();
    auto err_pipe = open_pipe();
    for (const auto* pipe : {&in_pipe, &out_pipe, &err_pipe})
        if (!*pipe) return std::unexpected(windows::error_text(pipe->error()));
    auto child = start_child(program, args, environment, in_pipe->read.get(), out_pipe->write.get(),
                             err_pipe->write.get());
    if (!child) return std::unexpected(child.error());
    std::unique_ptr<ResidentProcess> process(new ResidentProcess());
    process->m_pid = static_cast<int>(child->id);
    process->m_input = owned_fd(in_pipe->write);
    process->m_output = owned_fd(out_pipe->read);
    process->m_errors = owned_fd(err_pipe->read);
    process->m_system = std::make_shared<Child>(std::move(*child));
    return process;
}

ResidentProcess::~ResidentProcess() {
    if (!m_finished) finish(true);
}

bool ResidentProcess::send(std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (m_input < 0 || !WriteFile(pipe_of(m_input), bytes.data(), chunk, &written, nullptr))
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

ResidentProcess::Wait ResidentProcess::read_answer(
    std::string& buffer, const std::function<bool(std::string_view)>& answered,
    std::chrono::milliseconds time_limit, std::stop_token stop) {
    const auto deadline = std::chrono::steady_clock::now() + time_limit;
    auto* child = static_cast<Child*>(m_system.get());
    std::atomic<bool> killed{false};
    const KillOnStop kill_on_stop(std::move(stop), child->job.get(), killed);
    for (;;) {
        if (answered(buffer)) return Wait::Answered;
        if (killed.load()) return Wait::Cancelled;
        if (std::chrono::steady_clock::now() >= deadline) return Wait::TimedOut;
        if (m_output < 0) return Wait::Ended;
        const std::size_t before = buffer.size() + m_error_text.size();
        if (m_errors >= 0 && !drain(pipe_of(m_errors), m_error_text)) close_fd(m_errors);
        if (!drain(pipe_of(m_output), buffer)) {
            close_fd(m_output);
            continue;
        }
        if (buffer.size() + m_error_text.size() == before) Sleep(k_idle_sleep_ms);
    }
}

std::string ResidentProcess::take_errors() {
    if (m_errors >= 0 && !drain(pipe_of(m_errors), m_error_text)) close_fd(m_errors);
    return std::exchange(m_error_text, {});
}

bool ResidentProcess::running() const {
    if (m_finished) return false;
    auto* child = static_cast<Child*>(m_system.get());
    return WaitForSingleObject(child->process.get(), 0) == WAIT_TIMEOUT;
}

ExitStatus ResidentProcess::finish(bool kill) {
    if (m_finished) return {};
    m_finished = true;
    auto* child = static_cast<Child*>(m_system.get());
    if (kill) TerminateJobObject(child->job.get(), 1);
    close_fd(m_input);  // a program that reads to the end of its input ends by itself
    close_fd(m_output);
    close_fd(m_errors);
    WaitForSingleObject(child->process.get(), INFINITE);
    return exit_status_of(child->process.get());
}

std::string replace_process(const std::string& program, std::span<const std::string> args) {
    // Windows cannot replace a process: the program runs as a child with this console, and
    // this process waits for it and ends with its exit code.
    std::fflush(nullptr);
    std::wstring line;
    append_quoted(line, windows::to_wide(program));
    for (std::size_t i = 1; i < args.size(); ++i) {
        line += L' ';
        append_quoted(line, windows::to_wide(args[i]));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(windows::to_wide(program).c_str(), line.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &started))
        return windows::error_text(GetLastError());
    CloseHandle(started.hThread);
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(started.hProcess, &code);
    CloseHandle(started.hProcess);
    ExitProcess(code);
}

}  // namespace kvr::platform
