/*
 * Draws the embedded SVG at several sizes and sets the results as the icons of one window and as
 * the default for the program's windows.
 */
#include "shell/gtk/app_icon.hpp"

#include <array>
#include <cstring>

namespace kvr::shell {
namespace {

constexpr const char k_icon_svg[] =
#include "resources/icons/app_icon_svg.inc"
    ;

// Returns a reference the caller must release, or null when the SVG cannot be loaded or drawn.
GdkPixbuf* render(int size) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("svg", nullptr);
    if (loader == nullptr) return nullptr;
    // The size must be set before any data is written, since the loader settles it while reading.
    gdk_pixbuf_loader_set_size(loader, size, size);
    GdkPixbuf* pixbuf = nullptr;
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(k_icon_svg),
                                std::strlen(k_icon_svg), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        // The loader owns the pixbuf, so without this reference it would go with the loader below.
        if (pixbuf != nullptr) g_object_ref(pixbuf);
    } else {
        // A loader must be closed before its last reference goes, even after a failed write.
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
    return pixbuf;
}

}  // namespace

void set_application_icon(GtkWindow* window) {
    // Without an SVG loader the window keeps the theme's generic icon; nothing else changes.
    GList* icons = nullptr;
    for (const int size : std::array{16, 24, 32, 48, 64, 128, 256}) {
        if (GdkPixbuf* pixbuf = render(size)) icons = g_list_append(icons, pixbuf);
    }
    if (icons == nullptr) return;
    gtk_window_set_default_icon_list(icons);
    gtk_window_set_icon_list(window, icons);
    // Frees the list and the references from `render`; GTK holds its own.
    g_list_free_full(icons, g_object_unref);
}

}  // namespace kvr::shell
