#pragma once
// Text between the program (UTF-8) and the Windows API (UTF-16), for platform/windows/ only.
#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace kvr::platform::windows {

// UTF-8 as UTF-16; ill-formed UTF-8 becomes U+FFFD.
std::wstring to_wide(std::string_view text);
// UTF-16 as UTF-8; an unpaired surrogate (possible in Windows file names) becomes U+FFFD.
std::string to_utf8(std::wstring_view text);
// A path from its UTF-8 text (never through the ANSI code page).
std::filesystem::path to_path(std::string_view text);
// A path's UTF-8 text.
std::string path_text(const std::filesystem::path& path);
// The system's text for a Windows error code followed by " (os error N)".
std::string error_text(DWORD code);

// Closes a handle when it goes.
class Handle {
  public:
    Handle() = default;
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    Handle(Handle&& other) noexcept : m_handle(other.release()) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    HANDLE get() const { return m_handle; }
    bool valid() const { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }
    HANDLE release() {
        HANDLE handle = m_handle;
        m_handle = nullptr;
        return handle;
    }
    void reset(HANDLE handle = nullptr) {
        if (valid()) CloseHandle(m_handle);
        m_handle = handle;
    }

  private:
    HANDLE m_handle = nullptr;
};

}  // namespace kvr::platform::windows
