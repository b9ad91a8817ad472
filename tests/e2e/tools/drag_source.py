#!/usr/bin/python3
"""A small GTK window that offers files as a drag (text/uri-list), for drop tests.

Usage: drag_source.py X Y PATH...   (the window opens at X, Y with the title
"kestrova-drag-source"; it prints "ready" once shown and "drag-end" after each drag)
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gio, Gtk  # noqa: E402

x, y = int(sys.argv[1]), int(sys.argv[2])
uris = [Gio.File.new_for_path(path).get_uri() for path in sys.argv[3:]]

window = Gtk.Window(title="kestrova-drag-source")
window.set_default_size(160, 160)
window.move(x, y)
source = Gtk.EventBox()
source.add(Gtk.Label(label="drag me"))
window.add(source)

source.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
source.drag_source_add_uri_targets()
source.connect("drag-data-get", lambda _w, _c, data, _i, _t: data.set_uris(uris))
source.connect("drag-end", lambda *_: print("drag-end", flush=True))
window.connect("map-event", lambda *_: print("ready", flush=True))
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
