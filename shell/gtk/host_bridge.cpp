#include "shell/gtk/host_bridge.hpp"

#include <string>

#include "host/commands.hpp"
#include "host/request_line.hpp"
#include "shell/gtk/relay_script.hpp"

namespace kvr::shell {
namespace {

struct Bridge {
    PageChannel& channel;
};

// One call from the relay: the JSON text {id, cmd, args}, read by the same parser as
// kestrova-bridge's request lines (the same limits and texts). The message itself is answered
// at once (an acknowledgement, or the reason a malformed call was refused); the command's
// answer follows through the channel, in order with the events.
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
    auto* bridge = static_cast<Bridge*>(data);
    std::expected<Request, RequestError> request =
        std::unexpected(RequestError{"null", "request is not a JSON object"});
    if (jsc_value_is_string(value)) {
        gchar* text = jsc_value_to_string(value);
        request = parse_request(text);
        g_free(text);
    }
    if (!request) {
        webkit_script_message_reply_return_error_message(reply, request.error().text.c_str());
        return TRUE;
    }
    JSCValue* accepted = jsc_value_new_null(jsc_value_get_context(value));
    webkit_script_message_reply_return_value(reply, accepted);
    g_object_unref(accepted);

    PageChannel* channel = &bridge->channel;
    Reply answer = [channel, id = std::move(request->id_text)](CommandResult result) {
        channel->post_reply(id, result);
    };
    dispatch_command(request->cmd, request->args, bridge->channel, std::move(answer));
    return TRUE;
}

}  // namespace

void attach_host_bridge(WebKitWebView* view, PageChannel& channel) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    auto* bridge = new Bridge{channel};  // lives as long as the process
    g_signal_connect(content, "script-message-with-reply-received::bridge", G_CALLBACK(on_message),
                     bridge);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "bridge",
                                                                           k_relay_world);
    static const char* const k_allow[] = {"kestrova://app/*", nullptr};
    WebKitUserScript* relay = webkit_user_script_new_for_world(
        k_relay_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, k_relay_world, k_allow, nullptr);
    webkit_user_content_manager_add_script(content, relay);
    webkit_user_script_unref(relay);
}

}  // namespace kvr::shell
