/*
 * Decides which addresses may leave the program and passes those to the desktop's default handler,
 * repeating the check at the point of opening so that a caller need not have made it.
 */
#include "shell/gtk/external_uri.hpp"

#include <fmt/format.h>
#include <gio/gio.h>

namespace kvr::shell {

bool is_external_uri(const char* text) {
    if (text == nullptr) return false;
    GUri* uri = g_uri_parse(text, G_URI_FLAGS_NONE, nullptr);
    if (uri == nullptr) return false;
    const char* scheme = g_uri_get_scheme(uri);
    const bool external = g_ascii_strcasecmp(scheme, "http") == 0 ||
                          g_ascii_strcasecmp(scheme, "https") == 0 ||
                          g_ascii_strcasecmp(scheme, "mailto") == 0;
    // The scheme string belongs to the parsed URI, so the comparisons must be finished before this
    // release.
    g_uri_unref(uri);
    return external;
}

std::expected<void, std::string> open_external_uri(const std::string& uri) {
    if (!is_external_uri(uri.c_str())) {
        return std::unexpected(
            fmt::format("Only http, https and mailto addresses can be opened: {}", uri));
    }
    // Synchronous and honest: it fails when no program handles the address, where
    // gtk_show_uri_on_window would report success.
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
        std::string text = error != nullptr ? error->message : "unknown error";
        if (error != nullptr) g_error_free(error);
        return std::unexpected(fmt::format("Could not open {}: {}", uri, text));
    }
    return {};
}

}  // namespace kvr::shell
