/*
 * Converts text and paths between UTF-8 and UTF-16 and turns Windows error codes into readable
 * messages. Each conversion calls the system twice, first to measure and then to fill a string of
 * that size. Paths and error messages go through the same two conversions, so they share their
 * handling of ill-formed text.
 */
#include "platform/windows/wide.hpp"

#include <fmt/format.h>

#include "core/text_utils.hpp"

namespace kvr::platform::windows {

std::wstring to_wide(std::string_view text) {
    if (text.empty()) return {};
    const std::string valid = utf8_lossy(text);
    // The size is passed explicitly, so the length counts no terminating null. Empty text has
    // already returned, because the call rejects a size of 0.
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, valid.data(), static_cast<int>(valid.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, valid.data(), static_cast<int>(valid.size()), out.data(),
                        length);
    return out;
}

std::string to_utf8(std::wstring_view text) {
    // Without WC_ERR_INVALID_CHARS an unpaired surrogate is written as U+FFFD.
    if (text.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length,
                        nullptr, nullptr);
    return out;
}

std::filesystem::path to_path(std::string_view text) {
    return std::filesystem::path(to_wide(text));
}

std::string path_text(const std::filesystem::path& path) { return to_utf8(path.native()); }

std::string error_text(DWORD code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer to its own block in `buffer`, hence the
    // cast and the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 alone, as no
    // arguments are given.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length > 0 ? to_utf8(std::wstring_view(buffer, length)) : std::string();
    if (buffer != nullptr) LocalFree(buffer);
    // System messages usually end in a line break, which would split the suffix from the text.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (text.empty()) text = "Unknown error";
    return fmt::format("{} (os error {})", text, code);
}

}  // namespace kvr::platform::windows
