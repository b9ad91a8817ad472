#include "shell/gtk/web_view.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <string>

#include "shell/gtk/embedded_documents.hpp"
#include "shell/gtk/external_uri.hpp"
#include "shell/gtk/page_channel.hpp"
#include "shell/gtk/shell_config.hpp"

namespace kvr::shell {
namespace {

constexpr const char* k_scheme = "kestrova";
constexpr const char* k_host = "app";

void finish_not_found(WebKitURISchemeRequest* request) {
    static constexpr char k_text[] = "Not found";
    GInputStream* stream = g_memory_input_stream_new_from_data(k_text, sizeof k_text - 1, nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, sizeof k_text - 1);
    webkit_uri_scheme_response_set_status(response, 404, "Not Found");
    webkit_uri_scheme_response_set_content_type(response, "text/plain");
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// Hands `size` bytes at `data` to WebKit as a 200 response of type `mime`, not cached;
// `release` (may be null) frees them when WebKit is done.
void finish_with_bytes(WebKitURISchemeRequest* request, const void* data, std::size_t size,
                       const std::string& mime, GDestroyNotify release, void* owner) {
    GBytes* bytes = release != nullptr ? g_bytes_new_with_free_func(data, size, release, owner)
                                       : g_bytes_new_static(data, size);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    // A module script served without a JavaScript type never runs: set the type both ways.
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", mime.c_str());
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// Answers kestrova://app/PATH from the embedded document table, or with an answer the page
// was told to fetch (each served once).
void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
    GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
    const EmbeddedDocument* document = nullptr;
    std::optional<std::string> answer;
    if (uri != nullptr && g_strcmp0(g_uri_get_host(uri), k_host) == 0) {
        document = find_embedded_document(g_uri_get_path(uri));
        if (document == nullptr) answer = take_answer(g_uri_get_path(uri));
    }
    if (uri != nullptr) g_uri_unref(uri);
    if (answer) {
        auto* owned = new std::string(std::move(*answer));
        finish_with_bytes(
            request, owned->data(), owned->size(), "application/json",
            [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
        return;
    }
    if (document == nullptr) {
        finish_not_found(request);
        return;
    }
    finish_with_bytes(request, document->bytes.data(), document->bytes.size(),
                      std::string(document->mime_type), nullptr, nullptr);
}

// Only our own pages may load. A link the user really clicked that leads to the web or to
// mail opens in the default program instead; everything else is refused, new windows too.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_interface_uri(uri)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    if (webkit_navigation_action_get_navigation_type(action) ==
            WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
        webkit_navigation_action_is_user_gesture(action) && is_external_uri(uri)) {
        if (auto opened = open_external_uri(uri); !opened) {
            std::fprintf(stderr, "kestrova: %s\n", opened.error().c_str());
        }
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// window.open and target links never get a window of their own.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The interface draws its own context menu.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
    return TRUE;
}

// The first view the driver asks for is ours; the program has no other.
WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer view) {
    return static_cast<WebKitWebView*>(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
    const auto& config = shell_config();
    unsigned major = 0;
    unsigned minor = 0;
    unsigned micro = 0;
    std::sscanf(std::string(config.version).c_str(), "%u.%u.%u", &major, &minor, &micro);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, std::string(config.product_name).c_str());
    webkit_application_info_set_version(info, static_cast<guint64>(major),
                                        static_cast<guint64>(minor), static_cast<guint64>(micro));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), view);
}

}  // namespace

bool is_interface_uri(const char* text) {
    if (text == nullptr) return false;
    GUri* uri = g_uri_parse(text, G_URI_FLAGS_NONE, nullptr);
    if (uri == nullptr) return false;
    const bool ours = g_strcmp0(g_uri_get_scheme(uri), k_scheme) == 0 &&
                      g_strcmp0(g_uri_get_host(uri), k_host) == 0;
    g_uri_unref(uri);
    return ours;
}

WebKitWebView* create_web_view(bool automation) {
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    if (context == nullptr) return nullptr;
    // One document, served from the program: no resource or page caches to keep.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(context, k_scheme, on_scheme_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, k_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, k_scheme);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    // The page is a few hundred elements drawn in software at no visible cost; GPU
    // compositing would load the GL stack into the web process (about 100 MB more on
    // a software GL driver) and made every repaint of the grid slower in measurements.
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    auto* view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, "user-content-manager",
        content, "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
    g_object_unref(content);
    g_object_unref(settings);
    if (view == nullptr) return nullptr;
    if (automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
    }
    // The context lives as long as the process, like the view.
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    return view;
}

void load_interface(WebKitWebView* view) {
    const std::string uri =
        fmt::format("{}://{}{}", k_scheme, k_host, shell_config().main_window.document);
    webkit_web_view_load_uri(view, uri.c_str());
}

}  // namespace kvr::shell
