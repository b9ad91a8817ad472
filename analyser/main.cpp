// kestrova-analyser: MediaInfo's library kept loaded, answering one file per request.
//
// Standard input carries one request per line, a JSON object:
//     {"path": "/media/clip.mp4", "thorough": false}
// ("thorough" may be left out: false). Each request gets one framed answer on standard output:
//     report <length>\n<length bytes: the JSON report, exactly as `mediainfo --Output=JSON`
//                       prints it (with --ParseSpeed=0 unless thorough)>
//     error <length>\n<length bytes: why the request could not be served>
// Every file is read by a fresh MediaInfo object, with every option this program sets given
// again for it, so nothing from one file changes the answer for a later one. The program ends
// when standard input ends.
//
// The library is loaded at start (libmediainfo.so.0, Debian's libmediainfo0v5, through its C
// interface); when it cannot be, the program says why on standard error and exits with 2.
//
// For tests only: KVR_ANALYSER_TEST_FAULT="crash:MARK" aborts, "hang:MARK" sleeps for good,
// when a requested path contains MARK.
#include <dlfcn.h>
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/json.hpp"
#include "core/text_utils.hpp"

namespace {

void write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            std::_Exit(1);  // the host is gone
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void answer(std::string_view kind, std::string_view body) {
    std::string framed;
    framed.reserve(body.size() + 32);
    framed.append(kind).append(" ").append(std::to_string(body.size())).append("\n");
    framed.append(body);
    write_all(framed);
}

void injected_fault(const std::string& path) {
    const char* fault = std::getenv("KVR_ANALYSER_TEST_FAULT");
    if (fault == nullptr) return;
    const std::string_view text(fault);
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon + 1 == text.size()) return;
    if (path.find(text.substr(colon + 1)) == std::string::npos) return;
    if (text.substr(0, colon) == "crash") std::abort();
    if (text.substr(0, colon) == "hang")
        for (;;) ::pause();
}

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

// The report as the command-line tool prints it: the library's text, then a line end. A fresh
// object per file, every option given again.
std::string report_for(const Library& library, const std::string& path, bool thorough,
                       const std::wstring& default_parse_speed) {
    void* info = library.create();
    library.option(info, L"ParseSpeed", thorough ? default_parse_speed.c_str() : L"0");
    library.option(info, L"Output", L"JSON");
    library.open(info, wide(path).c_str());
    std::string text = utf8(library.inform(info, 0)) + "\n";
    library.close(info);
    library.destroy(info);
    return text;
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
    // Whatever the library starts with is what the command-line tool uses for a thorough run.
    const std::wstring default_parse_speed = [&library] {
        void* probe = library->create();
        const wchar_t* value = library->option(probe, L"ParseSpeed_Get", L"");
        std::wstring text = value != nullptr && *value != L'\0' ? value : L"0.5";
        library->destroy(probe);
        return text;
    }();
    std::string line;
    while (std::getline(std::cin, line)) {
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
        const auto& file = path->get_ref<const std::string&>();
        injected_fault(file);
        answer("report",
               report_for(*library, file, thorough != request.end() && thorough->get<bool>(),
                          default_parse_speed));
    }
    return 0;
}
