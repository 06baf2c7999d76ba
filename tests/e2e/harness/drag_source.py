#!/usr/bin/env python3
"""A small GTK 3 window that offers the given paths when it is dragged, as a
file manager does.  Xvfb has no file manager to drag from.
usage: drag_source.py [--actions copy|all] [--text] X Y PATH...
  --actions all  offers COPY|MOVE|LINK|ASK, as some file managers do (default COPY)
  --text         offers the URIs as text/plain too, as editors and browsers do
DISPLAY comes from the environment. Prints "ready" once the window is shown;
ends when killed."""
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
gtk.gtk_selection_data_set_text.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
gtk.gtk_target_list_add_uri_targets.argtypes = [ctypes.c_void_p, ctypes.c_uint]
gtk.gtk_target_list_add_text_targets.argtypes = [ctypes.c_void_p, ctypes.c_uint]
gtk.gtk_drag_source_get_target_list.restype = ctypes.c_void_p
gtk.gtk_drag_source_get_target_list.argtypes = [ctypes.c_void_p]
gtk.gtk_selection_data_set_uris.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p)]
gtk.gtk_widget_show_all.argtypes = [ctypes.c_void_p]
gobject.g_signal_connect_data.argtypes = [
    ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int]

args = sys.argv[1:]
all_actions = False
with_text = False
while args and args[0].startswith("--"):
    flag = args.pop(0)
    if flag == "--actions":
        all_actions = args.pop(0) == "all"
    elif flag == "--text":
        with_text = True
x, y = int(args[0]), int(args[1])
uris = [("file://" + urllib.parse.quote(p)).encode() for p in args[2:]]
uri_array = (ctypes.c_char_p * (len(uris) + 1))(*uris, None)

URI_INFO, TEXT_INFO = 1, 2
DATA_GET = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint,
                            ctypes.c_void_p)


@DATA_GET
def on_data_get(widget, context, selection, info, time, data):
    if info == TEXT_INFO:
        text = b"\n".join(uris)
        gtk.gtk_selection_data_set_text(selection, text, len(text))
    else:
        gtk.gtk_selection_data_set_uris(selection, uri_array)


gtk.gtk_init(None, None)
window = gtk.gtk_window_new(0)
gtk.gtk_window_set_title(window, b"drag-source")
gtk.gtk_window_set_default_size(window, 120, 120)
gtk.gtk_window_move(window, x, y)
box = gtk.gtk_event_box_new()
gtk.gtk_container_add(box, gtk.gtk_label_new(b"drag me"))
gtk.gtk_container_add(window, box)
GDK_BUTTON1_MASK = 1 << 8
GDK_ACTION_COPY, GDK_ACTION_MOVE, GDK_ACTION_LINK, GDK_ACTION_ASK = 1 << 1, 1 << 2, 1 << 3, 1 << 5
actions = GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK | GDK_ACTION_ASK if all_actions else GDK_ACTION_COPY
gtk.gtk_drag_source_set(box, GDK_BUTTON1_MASK, None, 0, actions)
targets = gtk.gtk_drag_source_get_target_list(box)
gtk.gtk_target_list_add_uri_targets(targets, URI_INFO)
if with_text:
    gtk.gtk_target_list_add_text_targets(targets, TEXT_INFO)
gobject.g_signal_connect_data(box, b"drag-data-get", ctypes.cast(on_data_get, ctypes.c_void_p), None, None, 0)
gtk.gtk_widget_show_all(window)
print("ready", flush=True)
gtk.gtk_main()
