// kestrova-analyser: MediaInfo's library kept loaded, answering one file per request.
//
// Standard input carries one request per line, a JSON object:
//     {"path": "/media/clip.mp4", "thorough": false}
// ("thorough" may be left out: false). Each request gets one framed answer on standard output:
//     report <length>\n<length bytes: the JSON report, exactly as `mediainfo --Output=JSON`
//                       prints it (with --ParseSpeed=0, or --ParseSpeed=1 when thorough)>
//     error <length>\n<length bytes: why the request could not be served>
//     stopped <length>\n<length bytes: "signal N" or "exit N": how the analysis of the file ended>
// Before the first request it says once that the library is loaded, and which:
//     ready <length>\n<length bytes: the library's version, as `--Version` prints it>
// so whoever starts it learns both without loading the library in a process of its own.
// MediaInfo's library keeps state of its own between files, beyond its objects (a fresh object
// per file still gave one file's record after some other files different from the command-line
// tool's). So each file is read in a child process forked from this one, which has loaded the
// library and set it up but read no file: the child analyses, hands its report over a pipe and
// exits, and every file meets the library as a fresh `mediainfo` run does. A crash or an abort
// inside the library ends only that child, and is answered as `stopped`, never as a report.
// The program ends when standard input ends.
//
// The library is loaded at start (libmediainfo.so.0, Debian's libmediainfo0v5, through its C
// interface); when it cannot be, the program says why on standard error and exits with 2.
//
// Test builds only (KVR_TEST_SWITCHES, build/test-programs/): KVR_ANALYSER_TEST_FAULT="KIND:MARK"
// misbehaves on a requested path that contains MARK: in the child that reads the file, "crash"
// aborts, "hang" sleeps for good, "flood" writes a report beyond the limit; in the helper itself,
// "oversized" announces an answer beyond the host's limit and writes it, "noise" writes 100 KiB
// on standard error before the answer. The installed program has no such switch.
#include <dlfcn.h>
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/json.hpp"
#include "core/text_utils.hpp"

namespace {

// The most a report may hold: the program that asked reads no more.
constexpr std::size_t k_report_limit = 64ull << 20;

// Writes every byte to `fd`; false when it cannot (the reader is gone).
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void write_all(std::string_view bytes) {
    if (!write_all(STDOUT_FILENO, bytes)) std::_Exit(1);  // the host is gone
}

void answer(std::string_view kind, std::string_view body) {
    std::string framed;
    framed.reserve(body.size() + 32);
    framed.append(kind).append(" ").append(std::to_string(body.size())).append("\n");
    framed.append(body);
    write_all(framed);
}

#ifdef KVR_TEST_SWITCHES
// The kind of fault asked for `path`; empty for none.
std::string_view fault_for(const std::string& path) {
    const char* fault = std::getenv("KVR_ANALYSER_TEST_FAULT");
    if (fault == nullptr) return {};
    const std::string_view text(fault);
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon + 1 == text.size()) return {};
    if (path.find(text.substr(colon + 1)) == std::string::npos) return {};
    return text.substr(0, colon);
}

// In the child that reads the file.
void injected_fault(const std::string& path, int report) {
    const auto kind = fault_for(path);
    if (kind == "crash") std::abort();
    if (kind == "hang")
        for (;;) ::pause();
    if (kind == "flood") {
        const std::string block(1 << 20, ' ');
        for (std::size_t sent = 0; sent <= k_report_limit; sent += block.size())
            if (!write_all(report, block)) std::_Exit(1);
        std::_Exit(0);
    }
}

// In the helper, before the file's answer; true when the answer was given here.
bool injected_answer_fault(const std::string& path) {
    const auto kind = fault_for(path);
    if (kind == "noise") write_all(STDERR_FILENO, std::string(100 << 10, 'n'));
    if (kind != "oversized") return false;
    const std::string block(1 << 20, ' ');
    const std::size_t length = k_report_limit + block.size();
    write_all("report " + std::to_string(length) + "\n");
    for (std::size_t sent = 0; sent < length; sent += block.size()) write_all(block);
    return true;
}
#else
void injected_fault(const std::string&, int) {}
bool injected_answer_fault(const std::string&) { return false; }
#endif

// The library's C interface (wide-character texts), as loaded.
struct Library {
    void* (*create)();
    std::size_t (*open)(void*, const wchar_t*);
    const wchar_t* (*option)(void*, const wchar_t*, const wchar_t*);
    const wchar_t* (*inform)(void*, std::size_t);
    void (*close)(void*);
    void (*destroy)(void*);
};

std::optional<Library> load_library(std::string& why) {
    void* handle = ::dlopen("libmediainfo.so.0", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        why = ::dlerror();
        return std::nullopt;
    }
    Library library{};
    bool complete = true;
    const auto bind = [&](auto& function, const char* name) {
        function =
            reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
        complete = complete && function != nullptr;
    };
    bind(library.create, "MediaInfo_New");
    bind(library.open, "MediaInfo_Open");
    bind(library.option, "MediaInfo_Option");
    bind(library.inform, "MediaInfo_Inform");
    bind(library.close, "MediaInfo_Close");
    bind(library.destroy, "MediaInfo_Delete");
    if (!complete) {
        why = "libmediainfo.so.0 lacks its C interface";
        return std::nullopt;
    }
    return library;
}

std::wstring wide(const std::string& text) {
    std::wstring result(text.size() + 1, L'\0');
    const std::size_t n = std::mbstowcs(result.data(), text.c_str(), result.size());
    if (n == static_cast<std::size_t>(-1)) return {};
    result.resize(n);
    return result;
}

std::string utf8(const wchar_t* text) {
    std::string out;
    for (; text != nullptr && *text != L'\0'; ++text)
        kvr::append_utf8(out, static_cast<char32_t>(*text));
    return out;
}

// The report as the command-line tool prints it: the library's text, then a line end. A quick
// parse reads the file's headers (--ParseSpeed=0), a thorough one the whole file (1).
std::string report_for(const Library& library, const std::string& path, bool thorough) {
    void* info = library.create();
    library.option(info, L"ParseSpeed", thorough ? L"1" : L"0");
    library.option(info, L"Output", L"JSON");
    library.open(info, wide(path).c_str());
    std::string text = utf8(library.inform(info, 0)) + "\n";
    library.close(info);
    library.destroy(info);
    return text;
}

// Makes the library load what it otherwise loads on first use, without reading any file.
void warm_up(const Library& library) {
    void* info = library.create();
    library.option(info, L"ParseSpeed", L"0");
    library.option(info, L"Output", L"JSON");
    for (const wchar_t* tables : {L"Info_Parameters", L"Info_Codecs"})
        library.option(nullptr, tables, L"");
    library.destroy(info);
}

// The report for one file, read in a child process (see the top of this file). The answer's
// kind and body: "report" and the text, or "stopped" and how the child ended, or "error".
std::pair<std::string_view, std::string> analyse_in_child(const Library& library,
                                                          const std::string& path, bool thorough) {
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return {"error", std::string("Could not start the analysis: ") + std::strerror(errno)};
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(channel[0]);
        ::close(channel[1]);
        return {"error", std::string("Could not start the analysis: ") + std::strerror(error)};
    }
    if (child == 0) {
        ::close(channel[0]);
        // Ends with this helper, which itself ends with the program that started it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) std::_Exit(1);
        injected_fault(path, channel[1]);
        const std::string text = report_for(library, path, thorough);
        std::_Exit(write_all(channel[1], text) ? 0 : 1);
    }
    ::close(channel[1]);
    std::string text;
    char block[65536];
    bool too_long = false;
    for (;;) {
        const ssize_t n = ::read(channel[0], block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(block, static_cast<std::size_t>(n));
        if (text.size() > k_report_limit) {
            too_long = true;
            ::kill(child, SIGKILL);
            break;
        }
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (too_long)
        return {"error", "MediaInfo's report of this file is larger than " +
                             std::to_string(k_report_limit >> 20) + " MiB."};
    if (WIFSIGNALED(status)) return {"stopped", "signal " + std::to_string(WTERMSIG(status))};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {"stopped", "exit " + std::to_string(WEXITSTATUS(status))};
    return {"report", std::move(text)};
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    std::string why;
    const auto library = load_library(why);
    if (!library) {
        std::fprintf(stderr, "Could not load MediaInfo's library: %s\n", why.c_str());
        return 2;
    }
    if (argc > 1 && std::string_view(argv[1]) == "--Version") {
        std::printf("%s\n", utf8(library->option(nullptr, L"Info_Version", L"")).c_str());
        return 0;
    }
    // The library turns its wide-character file names into bytes with the locale's character
    // set: a UTF-8 one, whatever the environment asks for, so every valid UTF-8 name opens.
    std::setlocale(LC_ALL, "");
    if (std::string_view(::nl_langinfo(CODESET)) != "UTF-8") std::setlocale(LC_CTYPE, "C.UTF-8");
    answer("ready", utf8(library->option(nullptr, L"Info_Version", L"")));
    std::string line;
    std::size_t requests = 0;
    while (std::getline(std::cin, line)) {
        // The library's one-time set-up (its tables of fields, codecs and texts) happens here,
        // once, so that no later child pays for it; no file is read in this process. It costs
        // about five times a small file's analysis, so a helper asked about one file only (a
        // terminal command's) skips it: it comes before the second request.
        if (++requests == 2) warm_up(*library);
        kvr::Json request;
        try {
            request = kvr::Json::parse(line);
        } catch (const kvr::Json::exception& error) {
            answer("error", std::string("Not a request: ") + error.what());
            continue;
        }
        const auto path = request.find("path");
        const auto thorough = request.find("thorough");
        if (!request.is_object() || path == request.end() || !path->is_string() ||
            (thorough != request.end() && !thorough->is_boolean())) {
            answer("error", "Not a request: {\"path\": text, \"thorough\": true or false}");
            continue;
        }
        if (injected_answer_fault(path->get_ref<const std::string&>())) continue;
        const auto [kind, body] =
            analyse_in_child(*library, path->get_ref<const std::string&>(),
                             thorough != request.end() && thorough->get<bool>());
        answer(kind, body);
    }
    return 0;
}
