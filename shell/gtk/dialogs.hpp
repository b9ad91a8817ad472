#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/commands.hpp"

namespace kvr::shell {

// Receives the chosen full path, or nothing when the dialog was cancelled.
using DialogAnswer = std::function<void(std::optional<std::string>)>;

using kvr::FileFilter;

// Shows a modal open dialog for a file, or for a folder in directory mode, opening in `folder`
// when that is an existing folder (else the home folder); answers on the main thread when it
// closes.
void show_open_dialog(GtkWindow* parent, bool directory, const std::string& title,
                      const std::string& folder, DialogAnswer answer);

// Shows a modal save dialog with a default name, filters and overwrite confirmation, opening
// in `folder` like the open dialog; answers on the main thread when it closes.
void show_save_dialog(GtkWindow* parent, const std::string& title, const std::string& default_name,
                      const std::vector<FileFilter>& filters, const std::string& folder,
                      DialogAnswer answer);

}  // namespace kvr::shell
