"""A file dragged from another application: a small XDND source on libX11.

Run with DISPLAY set and the files' paths as the arguments. It owns XdndSelection and, like most
toolkits' sources with three types or fewer, names its types only in XdndEnter (no XdndTypeList).
It follows the pointer while the journey holds the button, talks XDND to the window under it and
drops when a line "drop" arrives on stdin; it prints "ready", then "accepted" or "refused" and
"finished" as the target answers.
"""
import ctypes
import os
import select
import sys
import time
from pathlib import Path

x11 = ctypes.CDLL("libX11.so.6")
c_ulong, c_long, c_int, c_void_p = ctypes.c_ulong, ctypes.c_long, ctypes.c_int, ctypes.c_void_p


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int), ("display", c_void_p),
                ("window", c_ulong), ("message_type", c_ulong), ("format", c_int), ("l", c_long * 5)]


class SelectionRequest(ctypes.Structure):
    _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int), ("display", c_void_p),
                ("owner", c_ulong), ("requestor", c_ulong), ("selection", c_ulong), ("target", c_ulong),
                ("property", c_ulong), ("time", c_ulong)]


class SelectionNotify(ctypes.Structure):
    _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int), ("display", c_void_p),
                ("requestor", c_ulong), ("selection", c_ulong), ("target", c_ulong), ("property", c_ulong),
                ("time", c_ulong)]


class Event(ctypes.Union):
    _fields_ = [("type", c_int), ("client", ClientMessage), ("request", SelectionRequest),
                ("notify", SelectionNotify), ("pad", c_long * 24)]


SELECTION_REQUEST, SELECTION_NOTIFY, CLIENT_MESSAGE = 30, 31, 33
XA_ATOM = 4

x11.XOpenDisplay.restype = c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = c_ulong
x11.XDefaultRootWindow.argtypes = [c_void_p]
x11.XInternAtom.restype = c_ulong
x11.XInternAtom.argtypes = [c_void_p, ctypes.c_char_p, c_int]
x11.XCreateSimpleWindow.restype = c_ulong
x11.XCreateSimpleWindow.argtypes = [c_void_p, c_ulong, c_int, c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint,
                                    c_ulong, c_ulong]
x11.XSetSelectionOwner.argtypes = [c_void_p, c_ulong, c_ulong, c_ulong]
x11.XPending.argtypes = [c_void_p]
x11.XNextEvent.argtypes = [c_void_p, ctypes.POINTER(Event)]
x11.XSendEvent.argtypes = [c_void_p, c_ulong, c_int, c_long, ctypes.POINTER(Event)]
x11.XChangeProperty.argtypes = [c_void_p, c_ulong, c_ulong, c_ulong, c_int, c_int, c_void_p, c_int]
x11.XFlush.argtypes = [c_void_p]
x11.XConnectionNumber.argtypes = [c_void_p]
x11.XQueryPointer.argtypes = [c_void_p, c_ulong] + [ctypes.POINTER(c_ulong)] * 2 + [ctypes.POINTER(c_int)] * 4 + [
    ctypes.POINTER(ctypes.c_uint)]
x11.XGetWindowProperty.argtypes = [c_void_p, c_ulong, c_ulong, c_long, c_long, c_int, c_ulong,
                                   ctypes.POINTER(c_ulong), ctypes.POINTER(c_int), ctypes.POINTER(c_ulong),
                                   ctypes.POINTER(c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]
x11.XFree.argtypes = [c_void_p]

display = x11.XOpenDisplay(None)
root = x11.XDefaultRootWindow(display)
atom = lambda name: x11.XInternAtom(display, name.encode(), 0)
source = x11.XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0)
uri = b"".join(Path(arg).resolve().as_uri().encode() + b"\r\n" for arg in sys.argv[1:])
uri_list, targets = atom("text/uri-list"), atom("TARGETS")
x11.XSetSelectionOwner(display, atom("XdndSelection"), source, 0)
x11.XFlush(display)


def aware(window):
    """The XDND version `window` speaks, or None."""
    kind, fmt, count, after = c_ulong(), c_int(), c_ulong(), c_ulong()
    data = ctypes.POINTER(ctypes.c_ubyte)()
    if x11.XGetWindowProperty(display, window, atom("XdndAware"), 0, 1, 0, XA_ATOM, ctypes.byref(kind),
                              ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after), ctypes.byref(data)) != 0:
        return None
    version = ctypes.cast(data, ctypes.POINTER(c_ulong))[0] if count.value else None
    if data:
        x11.XFree(data)
    return version


def target_under_pointer():
    """(XDND-aware top-level window under the pointer or 0, root x, root y)."""
    window, rx, ry = root, c_int(), c_int()
    found = 0
    while True:
        r, child, wx, wy, mask = c_ulong(), c_ulong(), c_int(), c_int(), ctypes.c_uint()
        x11.XQueryPointer(display, window, ctypes.byref(r), ctypes.byref(child), ctypes.byref(rx), ctypes.byref(ry),
                          ctypes.byref(wx), ctypes.byref(wy), ctypes.byref(mask))
        if not child.value:
            return found, rx.value, ry.value
        window = child.value
        if aware(window) is not None:
            return window, rx.value, ry.value


def send(window, name, *values):
    event = Event()
    event.client.type = CLIENT_MESSAGE
    event.client.window = window
    event.client.message_type = atom(name)
    event.client.format = 32
    for i, value in enumerate(values):
        event.client.l[i] = value
    x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x11.XFlush(display)


def answer(request):
    reply = Event()
    reply.notify.type = SELECTION_NOTIFY
    reply.notify.requestor = request.requestor
    reply.notify.selection = request.selection
    reply.notify.target = request.target
    reply.notify.time = request.time
    reply.notify.property = request.property
    if request.target == targets:
        values = (c_ulong * 2)(targets, uri_list)
        x11.XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, 0, values, 2)
    elif request.target == uri_list:
        x11.XChangeProperty(display, request.requestor, request.property, uri_list, 8, 0, uri, len(uri))
    else:
        reply.notify.property = 0
    x11.XSendEvent(display, request.requestor, 0, 0, ctypes.byref(reply))
    x11.XFlush(display)


print("ready", flush=True)
target, last, dropping = 0, None, False
while True:
    readable, _, _ = select.select([sys.stdin, x11.XConnectionNumber(display)], [], [], 0.03)
    if sys.stdin in readable:
        line = sys.stdin.readline()
        if not line:
            break
        if line.strip() == "drop" and target:
            send(target, "XdndDrop", source, 0, 0)
            dropping = True
    while x11.XPending(display):
        event = Event()
        x11.XNextEvent(display, ctypes.byref(event))
        if event.type == SELECTION_REQUEST:
            answer(event.request)
        elif event.type == CLIENT_MESSAGE:
            name = event.client.message_type
            if name == atom("XdndStatus"):
                print("accepted" if event.client.l[1] & 1 else "refused", flush=True)
            elif name == atom("XdndFinished"):
                print("finished", flush=True)
                sys.exit(0)
    if dropping:
        continue
    window, x, y = target_under_pointer()
    if window != target:
        if target:
            send(target, "XdndLeave", source, 0)
        target = window
        last = None
        if target:
            # Version 5, three types at most: they ride in the message itself.
            send(target, "XdndEnter", source, 5 << 24, uri_list, 0, 0)
    if target and (x, y) != last:
        last = (x, y)
        send(target, "XdndPosition", source, 0, (x << 16) | y, 0, atom("XdndActionCopy"))
