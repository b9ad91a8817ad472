/*
 * Gives the page commands for the window, the file dialogs and the default browser or mail
 * program, and can print the whole command table. Each command is a row with a name, its
 * arguments, a run mode and a handler. Most handlers return their result directly; the two dialog
 * rows leave that handler empty and take a Reply instead, which they call once the dialog reports
 * a path or none. Registration has to come before any dispatch or listing, since both work from
 * the table.
 */
#include "shell/gtk/shell_facilities.hpp"

#include <cstdio>
#include <optional>
#include <string>

#include "host/command_listing.hpp"
#include "host/commands.hpp"
#include "shell/gtk/dialogs.hpp"
#include "shell/gtk/external_uri.hpp"
#include "shell/gtk/shell_config.hpp"

namespace kvr::shell {
namespace {

// Keeps "no path" distinct from any string: an empty optional becomes JSON null, while
// "/tmp/a.txt" becomes that string.
Json path_or_null(const std::optional<std::string>& path) {
    return path ? Json(*path) : Json(nullptr);
}

}  // namespace

// The handlers capture the bare window pointer, so the window must outlive every dispatch. A null
// window is acceptable only while no row that uses it runs.
void register_shell_commands(GtkWindow* window) {
    using enum ArgType;
    using enum RunMode;
    register_command({"shell:version", {}, Inline, [](const DecodedArgs&, EventSink&) {
                          return CommandResult(Json(std::string(shell_config().version)));
                      }});
    // The page names the file manager and the trash the way this desktop does.
    register_command({"shell:platform", {}, Inline, [](const DecodedArgs&, EventSink&) {
                          return CommandResult(Json("linux"));
                      }});
    register_command({"shell:set_title",
                      {{"title", Text, false}},
                      Inline,
                      [window](const DecodedArgs& args, EventSink&) {
                          gtk_window_set_title(window, args.text("title").c_str());
                          return CommandResult(Json(nullptr));
                      }});
    register_command({"shell:open_url",
                      {{"url", Text, false}},
                      Inline,
                      [](const DecodedArgs& args, EventSink&) -> CommandResult {
                          // A refused address and a failed launch both come back as the command's
                          // error, with the text unchanged.
                          if (auto opened = open_external_uri(args.text("url")); !opened)
                              return std::unexpected(opened.error());
                          return Json(nullptr);
                      }});
    register_command({"shell:open_dialog",
                      {{"directory", Flag, true}, {"title", Text, true}, {"folder", Text, true}},
                      Inline,
                      {},
                      [window](const DecodedArgs& args, Reply reply) {
                          // Arguments the page left out get defaults here: a missing "directory"
                          // counts as false, and a missing title or folder looks the same to the
                          // dialog as an empty one.
                          show_open_dialog(window, args.optional_flag("directory").value_or(false),
                                           args.optional_text("title").value_or(""),
                                           args.optional_text("folder").value_or(""),
                                           [reply](std::optional<std::string> path) {
                                               // The callback holds its own copy of the Reply, so
                                               // it can still answer after this handler has
                                               // returned.
                                               reply(path_or_null(path));
                                           });
                      }});
    register_command({"shell:save_dialog",
                      {{"title", Text, true},
                       {"defaultName", Text, true},
                       {"filters", FileFilters, true},
                       {"folder", Text, true}},
                      Inline,
                      {},
                      [window](const DecodedArgs& args, Reply reply) {
                          show_save_dialog(window, args.optional_text("title").value_or(""),
                                           args.optional_text("defaultName").value_or(""),
                                           args.file_filters("filters"),
                                           args.optional_text("folder").value_or(""),
                                           [reply](std::optional<std::string> path) {
                                               reply(path_or_null(path));
                                           });
                      }});
}

int print_command_table() {
    // The rows are only listed: none of them runs, so none meets the missing window.
    register_shell_commands(nullptr);
    const std::string text = command_table_json().dump(2) + "\n";
    // Output is buffered, so a write error may only show at the flush; both the full count and a
    // clean flush are needed for status 0.
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                   std::fflush(stdout) == 0
               ? 0
               : 1;
}

}  // namespace kvr::shell
