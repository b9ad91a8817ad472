// A child for the process tests on Windows: prints each argument as the C runtime parsed it
// from the command line, in UTF-8 and in brackets, one a line; "--sleep" waits a minute first,
// "--exit N" ends with N, "--stderr" prints its lines on standard error as well.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int wmain(int argc, wchar_t** argv) {
    // Bytes as they are: no carriage return before each line feed.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    bool to_errors = false;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--sleep") Sleep(60'000);
        if (arg == L"--stderr") to_errors = true;
        if (arg == L"--exit" && i + 1 < argc) return std::wcstol(argv[i + 1], nullptr, 10);
        const int length = WideCharToMultiByte(
            CP_UTF8, 0, arg.c_str(), static_cast<int>(arg.size()), nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(length), '\0');
        WideCharToMultiByte(CP_UTF8, 0, arg.c_str(), static_cast<int>(arg.size()), text.data(),
                            length, nullptr, nullptr);
        std::printf("[%s]\n", text.c_str());
        if (to_errors) std::fprintf(stderr, "{%s}\n", text.c_str());
        std::fflush(nullptr);  // a pipe is fully buffered: each line goes at once
    }
    return 0;
}
