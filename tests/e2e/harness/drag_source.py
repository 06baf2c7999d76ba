#!/usr/bin/env python3
"""A small GTK 3 window that offers the given paths as a uri-list when it is
dragged, as a file manager does.  Xvfb has no file manager to drag from.
usage: drag_source.py X Y PATH...   (DISPLAY from the environment)
Prints "ready" once the window is shown; ends when killed."""
import ctypes
import sys
import urllib.parse

gtk = ctypes.cdll.LoadLibrary("libgtk-3.so.0")
gobject = ctypes.cdll.LoadLibrary("libgobject-2.0.so.0")

gtk.gtk_init.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
gtk.gtk_window_new.restype = ctypes.c_void_p
gtk.gtk_window_new.argtypes = [ctypes.c_int]
gtk.gtk_event_box_new.restype = ctypes.c_void_p
gtk.gtk_label_new.restype = ctypes.c_void_p
gtk.gtk_label_new.argtypes = [ctypes.c_char_p]
gtk.gtk_container_add.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
gtk.gtk_window_set_title.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
gtk.gtk_window_set_default_size.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
gtk.gtk_window_move.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
gtk.gtk_drag_source_set.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
gtk.gtk_drag_source_add_uri_targets.argtypes = [ctypes.c_void_p]
gtk.gtk_selection_data_set_uris.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p)]
gtk.gtk_widget_show_all.argtypes = [ctypes.c_void_p]
gobject.g_signal_connect_data.argtypes = [
    ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int]

x, y = int(sys.argv[1]), int(sys.argv[2])
uris = [("file://" + urllib.parse.quote(p)).encode() for p in sys.argv[3:]]
uri_array = (ctypes.c_char_p * (len(uris) + 1))(*uris, None)

DATA_GET = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint,
                            ctypes.c_void_p)


@DATA_GET
def on_data_get(widget, context, selection, info, time, data):
    gtk.gtk_selection_data_set_uris(selection, uri_array)


gtk.gtk_init(None, None)
window = gtk.gtk_window_new(0)
gtk.gtk_window_set_title(window, b"drag-source")
gtk.gtk_window_set_default_size(window, 120, 120)
gtk.gtk_window_move(window, x, y)
box = gtk.gtk_event_box_new()
gtk.gtk_container_add(box, gtk.gtk_label_new(b"drag me"))
gtk.gtk_container_add(window, box)
GDK_BUTTON1_MASK, GDK_ACTION_COPY = 1 << 8, 1 << 1
gtk.gtk_drag_source_set(box, GDK_BUTTON1_MASK, None, 0, GDK_ACTION_COPY)
gtk.gtk_drag_source_add_uri_targets(box)
gobject.g_signal_connect_data(box, b"drag-data-get", ctypes.cast(on_data_get, ctypes.c_void_p), None, None, 0)
gtk.gtk_widget_show_all(window)
print("ready", flush=True)
gtk.gtk_main()
