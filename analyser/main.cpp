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
// For tests only: KVR_ANALYSER_TEST_FAULT="crash:MARK" aborts, "hang:MARK" sleeps for good,
// when a requested path contains MARK.
#include <MediaInfo/MediaInfo.h>
#include <ZenLib/Ztring.h>
#include <langinfo.h>
#include <unistd.h>

#include <clocale>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "core/json.hpp"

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

// The report as the command-line tool prints it: the library's text, then a line end.
std::string report_for(const std::string& path, bool thorough,
                       const MediaInfoLib::String& default_parse_speed) {
    MediaInfoLib::MediaInfo info;
    info.Option(__T("ParseSpeed"), thorough ? default_parse_speed : __T("0"));
    info.Option(__T("Output"), __T("JSON"));
    info.Open(ZenLib::Ztring().From_UTF8(path));
    const ZenLib::Ztring text = info.Inform();
    info.Close();
    return text.To_UTF8() + "\n";
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    if (argc > 1 && std::string_view(argv[1]) == "--Version") {
        const ZenLib::Ztring version = MediaInfoLib::MediaInfo::Option_Static(__T("Info_Version"));
        std::printf("%s\n", version.To_UTF8().c_str());
        return 0;
    }
    // The library turns its wide-character file names into bytes with the locale's character
    // set: a UTF-8 one, whatever the environment asks for, so every valid UTF-8 name opens.
    std::setlocale(LC_ALL, "");
    if (std::string_view(::nl_langinfo(CODESET)) != "UTF-8") std::setlocale(LC_CTYPE, "C.UTF-8");
    // Whatever the library starts with is what the command-line tool uses for a thorough run.
    const MediaInfoLib::String default_parse_speed = [] {
        MediaInfoLib::MediaInfo probe;
        const auto value = probe.Option(__T("ParseSpeed_Get"));
        return value.empty() ? MediaInfoLib::String(__T("0.5")) : value;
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
               report_for(file, thorough != request.end() && thorough->get<bool>(),
                          default_parse_speed));
    }
    return 0;
}
