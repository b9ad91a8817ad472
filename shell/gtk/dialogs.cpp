/*
 * Shows native GTK file choosers for opening and saving, and hands the chosen path to a callback.
 * Both entry points configure a chooser, pick its starting folder and pass it to `run`, which
 * shows it and returns without waiting. The dialog and its callback then live in a heap record
 * until the response signal arrives. The response handler reads the path, frees both and calls the
 * callback last.
 */
#include "shell/gtk/dialogs.hpp"

namespace kvr::shell {
namespace {

// Keeps the dialog's reference and the callback alive between `run` and `on_response`, which
// releases the one and deletes the record.
struct PendingDialog {
    GtkFileChooserNative* dialog;
    DialogAnswer answer;
};

void on_response(GtkNativeDialog*, gint response, gpointer data) {
    auto* pending = static_cast<PendingDialog*>(data);
    std::optional<std::string> path;
    // Only "accept" is an answer; Escape, closing and "cancel" all mean nothing was chosen.
    if (response == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(pending->dialog))) {
            // Copies the name, since GTK's string must be freed with g_free.
            path = name;
            g_free(name);
        }
    }
    // The callback is moved out first because deleting the record would destroy it. Calling it
    // after the cleanup means it can open another dialog without this one still being held.
    DialogAnswer answer = std::move(pending->answer);
    g_object_unref(pending->dialog);
    delete pending;
    answer(std::move(path));
}

// "*.csv" matching any letter case, since the user's files are not always lower case.
std::string case_insensitive_pattern(const std::string& extension) {
    std::string pattern = "*.";
    for (const char c : extension) {
        if (g_ascii_isalpha(c)) {
            // Each letter becomes a two-letter set: "csv" gives "*.[cC][sS][vV]" and "mp3" gives
            // "*.[mM][pP]3".
            pattern += '[';
            pattern += g_ascii_tolower(c);
            pattern += g_ascii_toupper(c);
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']') {
            // Brackets make a wildcard character stand for itself, so "*" becomes "[*]".
            pattern += '[';
            pattern += c;
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

// In the folder asked for while it still exists, else at home: GTK would otherwise open on
// "Recent", where a folder cannot be chosen at all.
void start_in(GtkFileChooser* chooser, const std::string& folder) {
    const bool there = !folder.empty() && g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR);
    gtk_file_chooser_set_current_folder(chooser, there ? folder.c_str() : g_get_home_dir());
}

// Takes over the caller's reference to the dialog, so the caller must not release it or use it
// after the response.
void run(GtkFileChooserNative* dialog, DialogAnswer answer) {
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    auto* pending = new PendingDialog{dialog, std::move(answer)};
    // Connected before the dialog is shown, so that no response can be missed.
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

void show_open_dialog(GtkWindow* parent, bool directory, const std::string& title,
                      const std::string& folder, DialogAnswer answer) {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), parent,
        directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr,
        nullptr);
    // The answer is a file system path, so only files that have one may be chosen.
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
    start_in(GTK_FILE_CHOOSER(dialog), folder);
    run(dialog, std::move(answer));
}

void show_save_dialog(GtkWindow* parent, const std::string& title, const std::string& default_name,
                      const std::vector<FileFilter>& filters, const std::string& folder,
                      DialogAnswer answer) {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    start_in(chooser, folder);
    // Only a suggestion, which the user can edit; an empty name leaves the field as it is.
    if (!default_name.empty()) gtk_file_chooser_set_current_name(chooser, default_name.c_str());
    for (const auto& filter : filters) {
        GtkFileFilter* file_filter = gtk_file_filter_new();
        std::string name = filter.name;
        for (const auto& extension : filter.extensions) {
            gtk_file_filter_add_pattern(file_filter, case_insensitive_pattern(extension).c_str());
        }
        // A filter without a name is labelled by its patterns: "csv" and "txt" give "*.csv *.txt".
        // The label shows the extensions as given, not the bracketed patterns used for matching.
        if (name.empty()) {
            for (const auto& extension : filter.extensions) {
                name += (name.empty() ? "*." : " *.") + extension;
            }
        }
        gtk_file_filter_set_name(file_filter, name.c_str());
        gtk_file_chooser_add_filter(chooser, file_filter);  // takes the floating reference
    }
    run(dialog, std::move(answer));
}

}  // namespace kvr::shell
