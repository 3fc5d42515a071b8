"""Drives the real quorvane executable on an X server of its own.

Every case gets a private Xvfb with openbox (and xcompmgr in the composited
mode), a private home, and the application started from the build. Input goes
through the X server (xdotool, xclip); outcomes are read where a person would
see them: the store (read-only), the data, media and thumbnail folders, the
clipboard, window properties and screenshot pixels.

Standard library only. Every wait is for a condition, with a deadline.
"""

import contextlib
import ctypes
import ctypes.util
import json
import os
import random
import shutil
import signal
import sqlite3
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib
from dataclasses import dataclass
from pathlib import Path

APP = os.environ.get("JOURNEY_APP", "")
COMPOSITOR = os.environ.get("JOURNEY_COMPOSITOR") == "1"
SCREEN = (1280, 800)
# A neutral root colour, so that nothing the application draws is taken for the desktop.
ROOT_COLOUR = (64, 64, 72)
POLL = 0.05


class JourneyTimeout(AssertionError):
    pass


class NoWindow(RuntimeError):
    """A window asked about is not there (yet, or any more): a wait keeps polling through it."""


def window_id(window):
    """The window as the X tools take it; NoWindow for none. xwininfo and xprop given no usable id
    wait for a click on the screen instead of failing."""
    if isinstance(window, bool) or not isinstance(window, int) or window <= 0:
        raise NoWindow(f"no window to ask about: {window!r}")
    return str(window)


def _display_numbers():
    """JOURNEY_DISPLAYS=851-859 keeps the X servers to numbers of one's own on a shared machine."""
    low, _, high = os.environ.get("JOURNEY_DISPLAYS", "").partition("-")
    return range(int(low), int(high or low) + 1) if low else range(400, 30000)


DISPLAY_NUMBERS = _display_numbers()


# JOURNEY_TRACE_WAITS=1 prints every wait of a second or more: where a slow journey spends its time.
TRACE_WAITS = bool(os.environ.get("JOURNEY_TRACE_WAITS"))


def wait_until(condition, what, timeout=15.0):
    """Polls until condition() is truthy and returns its value; fails with `what` after `timeout` s.
    A window not found yet (NoWindow) counts as not yet."""
    start = time.monotonic()
    deadline = start + timeout
    missing = None
    while True:
        try:
            value = condition()
        except NoWindow as error:
            value, missing = None, error
        if value:
            if TRACE_WAITS and time.monotonic() - start >= 1.0:
                print(f"    waited {time.monotonic() - start:.1f} s for: {what}", flush=True)
            return value
        if time.monotonic() > deadline:
            raise JourneyTimeout(f"timed out after {timeout:g} s waiting for: {what}"
                                 + (f" ({missing})" if missing else ""))
        time.sleep(POLL)


def run(args, env=None, check=True, input=None, timeout=30):
    result = subprocess.run(args, env=env, input=input, capture_output=True, timeout=timeout)
    if check and result.returncode != 0:
        raise RuntimeError(f"{' '.join(map(str, args))} failed ({result.returncode}): "
                           f"{result.stderr.decode(errors='replace').strip()}")
    return result


def write_png(path, rgb, width, height, alpha=None):
    """A flat-colour PNG, written without any imaging library."""
    channels = 4 if alpha is not None else 3
    pixel = bytes(rgb) + (bytes([alpha]) if alpha is not None else b"")
    write_png_rows(path, [pixel * width for _ in range(height)], width, channels)


def write_stripes(path, width, height, stripe):
    """Black and white stripes `stripe` px wide: a tile drawn soft or stretched smears grey between them."""
    run(["convert", "-size", f"{stripe}x{height}", "xc:black", "-size", f"{stripe}x{height}", "xc:white", "+append",
         "-write", "mpr:t", "+delete", "-size", f"{width}x{height}", "tile:mpr:t", str(path)])
    return path


def write_png_rows(path, rows, width, channels=3):
    """A PNG of the given rows of 8-bit RGB (or RGBA) bytes."""
    height = len(rows)
    raw = b"".join(b"\x00" + row for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6 if channels == 4 else 2, 0, 0, 0)
    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                           + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


@dataclass
class Box:
    x: int
    y: int
    w: int
    h: int
    count: int = 0

    @property
    def cx(self):
        return self.x + self.w // 2

    @property
    def cy(self):
        return self.y + self.h // 2

    def contains(self, x, y):
        return self.x <= x < self.x + self.w and self.y <= y < self.y + self.h


class Shot:
    """A screenshot of the root window."""

    def __init__(self, width, height, data, step=3, channels=(0, 1, 2)):
        # `step` bytes a pixel, red, green and blue at `channels` within it: RGB
        # from a PPM, BGRX as the server gives it.
        self.width, self.height, self.data = width, height, data
        self.step, self.channels = step, channels
        self._masks = {}

    @classmethod
    def take(cls, display_env):
        # Read straight from the server: `import` costs a process and a pipe of
        # the whole screen, most of a second on a busy machine, and journeys
        # poll the screen all the time.
        watch = _ScreenWatch.of(display_env["DISPLAY"])
        try:
            shot = watch.take() if watch else None
        except RuntimeError:
            _ScreenWatch.end(display_env["DISPLAY"])
            shot = None
        shot = shot or _root_image(display_env["DISPLAY"])
        return shot or cls._take_with_import(display_env)

    @classmethod
    def _take_with_import(cls, display_env):
        return cls.from_ppm(run(["import", "-silent", "-window", "root", "-depth", "8", "ppm:-"],
                                env=display_env).stdout)

    @classmethod
    def from_ppm(cls, ppm):
        """An 8-bit binary PPM (P6), as `import` or `convert ... ppm:-` write it."""
        # P6 header: magic, width, height, maxval, each ended by white space.
        fields, at = [], 0
        while len(fields) < 4:
            while ppm[at:at + 1].isspace():
                at += 1
            if ppm[at:at + 1] == b"#":
                at = ppm.index(b"\n", at) + 1
                continue
            end = at
            while not ppm[end:end + 1].isspace():
                end += 1
            fields.append(ppm[at:end])
            at = end
        width, height = int(fields[1]), int(fields[2])
        return cls(width, height, ppm[at + 1:at + 1 + width * height * 3])

    def rgb(self):
        """The pixels as packed RGB bytes."""
        if self.step == 3 and self.channels == (0, 1, 2):
            return self.data
        packed = bytearray(self.width * self.height * 3)
        for at, channel in enumerate(self.channels):
            packed[at::3] = self.data[channel::self.step]
        return bytes(packed)

    def save(self, path):
        Path(path).write_bytes(f"P6\n{self.width} {self.height}\n255\n".encode() + self.rgb())

    def pixel(self, x, y):
        at = (y * self.width + x) * self.step
        return tuple(self.data[at + channel] for channel in self.channels)

    def _mask(self, rgb, tol, rows=None):
        """A byte a pixel, 1 where the pixel is within `tol` of `rgb`, row after row: of the rows in
        `rows` (a range) alone when given, else of the whole screen. Kept with the screenshot: a case
        asks about one screenshot column by column, and an unchanged screen gives the same Shot again."""
        first, end = (rows.start, rows.stop) if rows is not None else (0, self.height)
        key = (tuple(rgb), tol, first, end)
        mask = self._masks.get(key)
        if mask is None:
            span = self.width * self.step
            data = self.data[first * span:end * span]
            acc = -1
            for channel, value in zip(self.channels, rgb):
                table = bytes(1 if abs(v - value) <= tol else 0 for v in range(256))
                acc &= int.from_bytes(data[channel::self.step].translate(table), "little")
            mask = acc.to_bytes(self.width * (end - first), "little")
            if len(self._masks) >= 16:
                self._masks.clear()
            self._masks[key] = mask
        return mask

    def find(self, rgb, tol=12, within=None, min_count=40):
        """The bounding box of the pixels within `tol` of `rgb` (optionally inside `within`), or None."""
        x0, y0 = (within.x, within.y) if within else (0, 0)
        x1 = (within.x + within.w) if within else self.width
        y1 = (within.y + within.h) if within else self.height
        x0, y0 = max(0, x0), max(0, y0)
        # An empty span where the box lies off the screen: a negative end would count from the row's end.
        x1, y1 = max(x0, min(self.width, x1)), max(y0, min(self.height, y1))
        # Only the rows asked about: most questions are about a small part of the screen.
        mask = self._mask(rgb, tol, range(y0, y1))
        left, right, top, bottom, count = None, None, None, None, 0
        for y in range(y0, y1):
            row = (y - y0) * self.width
            first = mask.find(1, row + x0, row + x1)
            if first < 0:
                continue
            last = mask.rfind(1, row + x0, row + x1)
            count += mask.count(1, row + x0, row + x1)
            left = first - row if left is None else min(left, first - row)
            right = last - row if right is None else max(right, last - row)
            top = y if top is None else top
            bottom = y
        if count < min_count or left is None:
            return None
        return Box(left, top, right - left + 1, bottom - top + 1, count)

    def solid(self, rgb, within, tol=3, least=20):
        """The box of the rows and columns of `within` holding at least `least` pixels of `rgb`: a flat
        panel, without the stray pixels of that colour that text leaves around it. None when there is none."""
        y0, y1 = max(0, within.y), min(self.height, within.y + within.h)
        mask = self._mask(rgb, tol, range(y0, max(y0, y1)))
        rows, columns = {}, {}
        for y in range(y0, y1):
            for x in range(max(0, within.x), min(self.width, within.x + within.w)):
                if mask[(y - y0) * self.width + x]:
                    rows[y] = rows.get(y, 0) + 1
                    columns[x] = columns.get(x, 0) + 1
        ys = [y for y, n in rows.items() if n >= least]
        xs = [x for x, n in columns.items() if n >= least]
        if not ys or not xs:
            return None
        return Box(min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)

    def count(self, rgb, within=None, tol=12):
        box = self.find(rgb, tol, within, min_count=0)
        return box.count if box else 0

    def mean(self, box):
        total, n = [0, 0, 0], 0
        for y in range(max(0, box.y), min(self.height, box.y + box.h)):
            for x in range(max(0, box.x), min(self.width, box.x + box.w)):
                for i, value in enumerate(self.pixel(x, y)):
                    total[i] += value
                n += 1
        return tuple(round(t / n) for t in total) if n else (0, 0, 0)


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_IO_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)
_IO_ERROR_EXIT = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p)
# Xlib ends the process when a server goes away under an open connection. On the connections
# made here it is noted instead, and the question asked on it fails (so does the case).
_lost_connections = set()
_quiet_io_error = _IO_ERROR_HANDLER(lambda connection: 0)
_keep_going = _IO_ERROR_EXIT(lambda connection, data: _lost_connections.add(connection))
_libx11_loaded = []
_libx11_lock = threading.Lock()


def _libx11():
    """libX11 with the prototypes used here, loaded once. Threads on: the next case's display starts
    beside the running case. Errors are ignored rather than ending the process: a window asked
    about may close meanwhile, and the call then reports failure."""
    with _libx11_lock:
        if _libx11_loaded:
            return _libx11_loaded[0]
        x11 = ctypes.CDLL("libX11.so.6")
        c_ulong_p = ctypes.POINTER(ctypes.c_ulong)
        c_int_p = ctypes.POINTER(ctypes.c_int)
        x11.XInitThreads()
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x11.XFree.argtypes = [ctypes.c_void_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XGetImage.restype = ctypes.POINTER(_XImage)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XGetSelectionOwner.restype = ctypes.c_ulong
        x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, c_ulong_p, c_ulong_p,
                                   ctypes.POINTER(c_ulong_p), ctypes.POINTER(ctypes.c_uint)]
        x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                           ctypes.c_long, ctypes.c_int, ctypes.c_ulong, c_ulong_p, c_int_p,
                                           c_ulong_p, c_ulong_p, ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]
        x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_XWindowAttributes)]
        x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                              ctypes.c_int, c_int_p, c_int_p, c_ulong_p]
        x11.XGetInputFocus.argtypes = [ctypes.c_void_p, c_ulong_p, c_int_p]
        x11.XQueryPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, c_ulong_p, c_ulong_p, c_int_p, c_int_p,
                                      c_int_p, c_int_p, ctypes.POINTER(ctypes.c_uint)]
        x11.XSetIOErrorExitHandler.argtypes = [ctypes.c_void_p, _IO_ERROR_EXIT, ctypes.c_void_p]
        x11.XSetIOErrorHandler.restype = ctypes.c_void_p
        x11.XSetIOErrorHandler.argtypes = [_IO_ERROR_HANDLER]
        x11.XSetIOErrorHandler(_quiet_io_error)  # the per-connection exit handler decides
        x11.XPending.argtypes = [ctypes.c_void_p]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x11.XGetAtomName.restype = ctypes.c_void_p
        x11.XGetAtomName.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XSetErrorHandler.restype = ctypes.c_void_p
        x11.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
        handler = _ERROR_HANDLER(lambda connection, event: 0)
        x11.XSetErrorHandler(handler)
        _libx11_loaded[:] = [x11, handler]  # the handler lives as long as the library
        return x11


class _XConnection:
    """A connection to an X display for one question; `with` closes it."""

    def __init__(self, display):
        self.x11 = _libx11()
        self.handle = self.x11.XOpenDisplay(display.encode())
        if not self.handle:
            raise RuntimeError(f"cannot open {display}")
        self.x11.XSetIOErrorExitHandler(self.handle, _keep_going, None)

    def __enter__(self):
        return self

    def __exit__(self, *error):
        self.x11.XCloseDisplay(self.handle)
        if _lost_connections and self.handle in _lost_connections:
            _lost_connections.discard(self.handle)
            if not error[0]:
                raise RuntimeError("the X server went away")

    def root(self):
        return self.x11.XDefaultRootWindow(self.handle)

    def attributes(self, window):
        """The window's XWindowAttributes, or None when it is gone."""
        attributes = _XWindowAttributes()
        if not self.x11.XGetWindowAttributes(self.handle, window, ctypes.byref(attributes)):
            return None
        return attributes

    def cardinal(self, window, atom):
        """The first 32-bit CARDINAL of a property, or None."""
        kind, size, count, after = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ubyte)()
        xa_cardinal = 6
        if self.x11.XGetWindowProperty(self.handle, window, atom, 0, 1, 0, xa_cardinal, ctypes.byref(kind),
                                       ctypes.byref(size), ctypes.byref(count), ctypes.byref(after),
                                       ctypes.byref(data)) != 0:
            return None
        try:
            # Xlib hands 32-bit items over as longs.
            return ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] if count.value and size.value == 32 else None
        finally:
            if data:
                self.x11.XFree(data)

    def property(self, window, atom, kind=0):
        """(type, format, bytes) of a property of any type (`kind` 0), up to 256 kB; None when unset
        or the window is gone. 32-bit items come as C longs, as Xlib hands them over."""
        actual, size, count, after = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ubyte)()
        if self.x11.XGetWindowProperty(self.handle, window, atom, 0, 65536, 0, kind, ctypes.byref(actual),
                                       ctypes.byref(size), ctypes.byref(count), ctypes.byref(after),
                                       ctypes.byref(data)) != 0:
            return None
        try:
            if not actual.value or not data:
                return None
            width = {8: 1, 16: ctypes.sizeof(ctypes.c_short), 32: ctypes.sizeof(ctypes.c_long)}[size.value]
            return actual.value, size.value, ctypes.string_at(data, count.value * width)
        finally:
            if data:
                self.x11.XFree(data)

    def atom(self, name):
        return self.x11.XInternAtom(self.handle, name.encode(), 0)

    def atom_name(self, atom):
        name = self.x11.XGetAtomName(self.handle, atom)
        if not name:
            return ""
        try:
            return ctypes.string_at(name).decode(errors="replace")
        finally:
            self.x11.XFree(name)

    def children(self, window):
        root, parent, count = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_uint()
        kids = ctypes.POINTER(ctypes.c_ulong)()
        if not self.x11.XQueryTree(self.handle, window, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(kids),
                                   ctypes.byref(count)):
            return []
        try:
            return [kids[i] for i in range(count.value)]
        finally:
            if kids:
                self.x11.XFree(kids)


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("window_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class _XcbCookie(ctypes.Structure):
    _fields_ = [("sequence", ctypes.c_uint)]


_libxcb_loaded = []


def _libxcb():
    """libxcb with the requests the window search makes, and the XCB side of an Xlib connection, loaded once."""
    with _libx11_lock:
        if _libxcb_loaded:
            return _libxcb_loaded[0]
        xcb = ctypes.CDLL("libxcb.so.1")
        x11_xcb = ctypes.CDLL("libX11-xcb.so.1")
        libc = ctypes.CDLL(ctypes.util.find_library("c"))
        error_p = ctypes.POINTER(ctypes.c_void_p)
        x11_xcb.XGetXCBConnection.restype = ctypes.c_void_p
        x11_xcb.XGetXCBConnection.argtypes = [ctypes.c_void_p]
        for name, args in (("xcb_query_tree", [ctypes.c_uint32]), ("xcb_get_window_attributes", [ctypes.c_uint32]),
                           ("xcb_get_property", [ctypes.c_uint8, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint32,
                                                 ctypes.c_uint32, ctypes.c_uint32])):
            request, reply = getattr(xcb, name), getattr(xcb, name + "_reply")
            request.restype, request.argtypes = _XcbCookie, [ctypes.c_void_p] + args
            reply.restype, reply.argtypes = ctypes.c_void_p, [ctypes.c_void_p, _XcbCookie, error_p]
        xcb.xcb_connection_has_error.argtypes = [ctypes.c_void_p]
        libc.free.argtypes = [ctypes.c_void_p]
        _libxcb_loaded[:] = [(xcb, x11_xcb, libc)]
        return _libxcb_loaded[0]


def _replies(connection, request, windows, *args):
    """Each window's reply to `request` as bytes (None where the window is gone), the requests all sent
    before the first reply is read: one wait for the server a level of the tree, not one a window."""
    xcb, _, libc = _libxcb()
    reply_of = getattr(xcb, request.__name__ + "_reply")
    cookies = [request(connection, *args[:1], window, *args[1:]) if args else request(connection, window)
               for window in windows]
    found = []
    for cookie in cookies:
        error = ctypes.c_void_p()
        reply = reply_of(connection, cookie, ctypes.byref(error))
        if error.value:
            libc.free(error)
        if not reply:
            found.append(None)
            continue
        try:
            # 32 bytes of reply, then `length` words more.
            size = 32 + 4 * struct.unpack_from("=I", ctypes.string_at(reply, 8), 4)[0]
            found.append(ctypes.string_at(reply, size))
        finally:
            libc.free(reply)
    return found


def client_windows(display, pid, visible=True):
    """The windows whose _NET_WM_PID is `pid`, in the order `xdotool search --pid` gives them: a
    window's children, then below each child in turn. Asked in-process, since starting a tool costs
    about a tenth of a second on a busy machine and journeys ask all the time; a level of the tree
    at a time, since asking window by window waited for the server hundreds of times a search."""
    is_viewable, xa_cardinal = 2, 6
    xcb, x11_xcb, _ = _libxcb()
    with _XConnection(display) as x:
        atom = x.atom("_NET_WM_PID")
        connection = x11_xcb.XGetXCBConnection(x.handle)
        below, matches = {}, set()
        root = x.root()
        level = [root]
        while level:
            trees = _replies(connection, xcb.xcb_query_tree, level)
            children = {}
            for parent, tree in zip(level, trees):
                count = struct.unpack_from("=H", tree, 16)[0] if tree else 0
                children[parent] = list(struct.unpack_from(f"={count}I", tree, 32)) if count else []
            everyone = [child for parent in level for child in children[parent]]
            if visible:
                # Nothing below a window that is not viewable is viewable: such a window's part of the
                # tree (the window manager's unmapped frame parts, our hidden windows) is left out.
                states = _replies(connection, xcb.xcb_get_window_attributes, everyone)
                shown = {child for child, state in zip(everyone, states) if state and state[26] == is_viewable}
                everyone = [child for child in everyone if child in shown]
                children = {parent: [child for child in kids if child in shown] for parent, kids in children.items()}
            pids = _replies(connection, xcb.xcb_get_property, everyone, 0, atom, xa_cardinal, 0, 1)
            for child, reply in zip(everyone, pids):
                # Format 32 and at least one value: the first of them.
                if reply and reply[1] == 32 and struct.unpack_from("=I", reply, 16)[0] >= 1 \
                        and struct.unpack_from("=I", reply, 32)[0] == pid:
                    matches.add(child)
            below.update(children)
            level = everyone
        if xcb.xcb_connection_has_error(connection):
            raise RuntimeError("the X server went away")

    found = []

    def search(parent):
        kids = below.get(parent, [])
        found.extend(child for child in kids if child in matches)
        for child in kids:
            search(child)
    search(root)
    return found


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


def _root_image(display, window=None):
    """The root window's pixels (or `window`'s) as a Shot, through libX11's XGetImage; None for a format
    not read here (anything but 32-bit pixels with 8-bit channels in the usual order) or a window gone.
    Under a compositor a window's own pixels are what the application drew, whatever the screen shows."""
    x11 = _libx11()
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        return None
    try:
        if window is None:
            window = x11.XDefaultRootWindow(connection)
            width, height = x11.XDisplayWidth(connection, 0), x11.XDisplayHeight(connection, 0)
        else:
            attributes = _XWindowAttributes()
            if not x11.XGetWindowAttributes(connection, window, ctypes.byref(attributes)):
                return None
            width, height = attributes.width, attributes.height
        z_pixmap, all_planes = 2, (1 << 64) - 1
        image = x11.XGetImage(connection, window, 0, 0, width, height, all_planes, z_pixmap)
        if not image:
            return None
        try:
            info = image.contents
            usual = (info.bits_per_pixel == 32 and info.byte_order == 0 and info.red_mask == 0xFF0000
                     and info.green_mask == 0xFF00 and info.blue_mask == 0xFF)
            if not usual:
                return None
            raw = ctypes.string_at(info.data, info.bytes_per_line * height)
        finally:
            x11.XFree(image.contents.data)
            x11.XFree(image)
        if info.bytes_per_line != width * 4:
            raw = b"".join(raw[row * info.bytes_per_line:row * info.bytes_per_line + width * 4]
                           for row in range(height))
        return Shot(width, height, raw, step=4, channels=(2, 1, 0))
    finally:
        x11.XCloseDisplay(connection)


class _XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort), ("height", ctypes.c_ushort)]


class _ScreenWatch:
    """The screen's pixels kept up to date through the Damage extension: a screenshot reads back
    only what was drawn since the one before. The server copies a whole screen slowly (tens of
    milliseconds of its time, taken from the application under test) and journeys poll the screen
    all the time, mostly while little on it changes.

    One per display, on a connection of its own that lives until the display closes (the damage
    record lives as long as the connection). `Display.close` ends it before the server."""

    _open = {}
    _lock = threading.Lock()

    @classmethod
    def of(cls, display):
        """The watch of `display`, started on first use; None where the server offers no Damage."""
        with cls._lock:
            if display not in cls._open:
                if display not in Display.names:
                    return None  # not one of ours: nothing ends the connection before the server goes
                try:
                    cls._open[display] = cls(display)
                except RuntimeError:
                    cls._open[display] = None
            return cls._open[display]

    @classmethod
    def end(cls, display):
        with cls._lock:
            watch = cls._open.pop(display, None)
        if watch:
            watch.close()

    def __init__(self, display):
        self.x11 = _libx11()
        self.damage_lib = ctypes.CDLL("libXdamage.so.1")
        self.fixes = ctypes.CDLL("libXfixes.so.3")
        int_p = ctypes.POINTER(ctypes.c_int)
        d, f = self.damage_lib, self.fixes
        d.XDamageQueryExtension.argtypes = [ctypes.c_void_p, int_p, int_p]
        d.XDamageQueryVersion.argtypes = [ctypes.c_void_p, int_p, int_p]
        d.XDamageCreate.restype = ctypes.c_ulong
        d.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        d.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
        f.XFixesQueryExtension.argtypes = [ctypes.c_void_p, int_p, int_p]
        f.XFixesQueryVersion.argtypes = [ctypes.c_void_p, int_p, int_p]
        f.XFixesCreateRegion.restype = ctypes.c_ulong
        f.XFixesCreateRegion.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int]
        f.XFixesFetchRegionAndBounds.restype = ctypes.POINTER(_XRectangle)
        f.XFixesFetchRegionAndBounds.argtypes = [ctypes.c_void_p, ctypes.c_ulong, int_p, ctypes.POINTER(_XRectangle)]
        self.handle = self.x11.XOpenDisplay(display.encode())
        if not self.handle:
            raise RuntimeError(f"cannot open {display}")
        self.x11.XSetIOErrorExitHandler(self.handle, _keep_going, None)
        try:
            base, error, major, minor = ctypes.c_int(), ctypes.c_int(), ctypes.c_int(1), ctypes.c_int(1)
            if not d.XDamageQueryExtension(self.handle, ctypes.byref(base), ctypes.byref(error)):
                raise RuntimeError("no Damage extension")
            d.XDamageQueryVersion(self.handle, ctypes.byref(major), ctypes.byref(minor))
            fixes_major, fixes_minor = ctypes.c_int(5), ctypes.c_int(0)
            if not f.XFixesQueryExtension(self.handle, ctypes.byref(base), ctypes.byref(error)):
                raise RuntimeError("no XFixes extension")
            f.XFixesQueryVersion(self.handle, ctypes.byref(fixes_major), ctypes.byref(fixes_minor))
            self.root = self.x11.XDefaultRootWindow(self.handle)
            self.width = self.x11.XDisplayWidth(self.handle, 0)
            self.height = self.x11.XDisplayHeight(self.handle, 0)
            report_non_empty = 3  # one event when damage starts, none for each drawing after it
            self.damage = d.XDamageCreate(self.handle, self.root, report_non_empty)
            self.parts = f.XFixesCreateRegion(self.handle, None, 0)
            self.pixels = None
        except BaseException:
            self.x11.XCloseDisplay(self.handle)
            raise

    def take(self):
        """The screen now as a Shot; None for a pixel format not read here."""
        if self.pixels is None:
            self.damage_lib.XDamageSubtract(self.handle, self.damage, 0, 0)
            whole = self._read(0, 0, self.width, self.height)
            if whole is None:
                return None
            self.pixels = bytearray(whole)
        else:
            # What was drawn since the last read, taken off the damage record and read back
            # after it, so that drawing in between is read now and again the next time.
            self.damage_lib.XDamageSubtract(self.handle, self.damage, 0, self.parts)
            count, bounds = ctypes.c_int(), _XRectangle()
            rectangles = self.fixes.XFixesFetchRegionAndBounds(self.handle, self.parts, ctypes.byref(count),
                                                               ctypes.byref(bounds))
            if rectangles:
                self.x11.XFree(rectangles)
            x0, y0 = max(0, bounds.x), max(0, bounds.y)
            x1, y1 = min(self.width, bounds.x + bounds.width), min(self.height, bounds.y + bounds.height)
            self._check()
            if not (count.value and x1 > x0 and y1 > y0):
                self._drain()
                return self.last  # nothing drawn since: the same pixels
            part = self._read(x0, y0, x1 - x0, y1 - y0)
            if part is None:
                return None
            row, stride = (x1 - x0) * 4, self.width * 4
            for y in range(y0, y1):
                at = y * stride + x0 * 4
                self.pixels[at:at + row] = part[(y - y0) * row:(y - y0 + 1) * row]
        self._drain()
        self.last = Shot(self.width, self.height, bytes(self.pixels), step=4, channels=(2, 1, 0))
        return self.last

    def _check(self):
        if self.handle in _lost_connections:
            raise RuntimeError("the X server went away")

    def _read(self, x, y, width, height):
        """BGRX rows of a part of the screen, packed; None for another format."""
        z_pixmap, all_planes = 2, (1 << 64) - 1
        image = self.x11.XGetImage(self.handle, self.root, x, y, width, height, all_planes, z_pixmap)
        if not image:
            raise RuntimeError("XGetImage failed")
        try:
            info = image.contents
            if not (info.bits_per_pixel == 32 and info.byte_order == 0 and info.red_mask == 0xFF0000
                    and info.green_mask == 0xFF00 and info.blue_mask == 0xFF):
                return None
            raw = ctypes.string_at(info.data, info.bytes_per_line * height)
        finally:
            self.x11.XFree(image.contents.data)
            self.x11.XFree(image)
        if info.bytes_per_line != width * 4:
            raw = b"".join(raw[row * info.bytes_per_line:row * info.bytes_per_line + width * 4]
                           for row in range(height))
        return raw

    def _drain(self):
        """Drops the damage events the server sent: only the record matters here."""
        event = ctypes.create_string_buffer(256)
        while self.x11.XPending(self.handle):
            self.x11.XNextEvent(self.handle, event)

    def close(self):
        self.x11.XCloseDisplay(self.handle)
        _lost_connections.discard(self.handle)


def selection_owner(display, selection):
    """The window owning an X selection (0 for none), asked through libX11."""
    x11 = _libx11()
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        return 0
    try:
        return x11.XGetSelectionOwner(connection, x11.XInternAtom(connection, selection.encode(), 0))
    finally:
        x11.XCloseDisplay(connection)


def input_rectangles(display, window):
    """How many rectangles the window's input region has (0: clicks pass through); None when it is gone."""
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    xext = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xext"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xext.XShapeGetRectangles.restype = ctypes.c_void_p
    xext.XShapeGetRectangles.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                         ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    handle = x11.XOpenDisplay(display.encode())
    if not handle:
        return None
    try:
        count, ordering = ctypes.c_int(-1), ctypes.c_int()
        shape_input = 2
        rectangles = xext.XShapeGetRectangles(handle, window, shape_input, ctypes.byref(count), ctypes.byref(ordering))
        if rectangles:
            x11.XFree(rectangles)
        return count.value if count.value >= 0 else None
    finally:
        x11.XCloseDisplay(handle)


class _CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


@dataclass(frozen=True)
class Cursor:
    """The pointer's shape as the X server shows it: its name (empty when it has none) and image."""
    name: str
    size: tuple
    hotspot: tuple
    pixels: bytes

    def __repr__(self):
        return f"Cursor({self.name!r}, {self.size}, hotspot {self.hotspot}, image {zlib.crc32(self.pixels):08x})"


def current_cursor(display):
    """The cursor the X server shows now, read through XFixes."""
    x11 = _libx11()
    xfixes = ctypes.CDLL("libXfixes.so.3")
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(_CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise RuntimeError(f"cannot open {display}")
    try:
        image = xfixes.XFixesGetCursorImage(connection)
        if not image:
            raise RuntimeError("XFixes gives no cursor image")
        try:
            c = image.contents
            # Each pixel is an unsigned long holding 32-bit ARGB.
            pixels = b"".join(struct.pack("<I", c.pixels[i] & 0xFFFFFFFF) for i in range(c.width * c.height))
            return Cursor((c.name or b"").decode(errors="replace"), (c.width, c.height), (c.xhot, c.yhot), pixels)
        finally:
            x11.XFree(image)
    finally:
        x11.XCloseDisplay(connection)


class Display:
    """A private Xvfb with openbox, and xcompmgr in the composited mode."""

    names = set()  # of the displays open now

    def __init__(self, workdir, compositor, size=SCREEN, owns_workdir=False):
        self.processes = []
        self.workdir = Path(workdir)
        self.key = (compositor, tuple(size))
        self.owns_workdir = owns_workdir
        try:
            self._open(compositor, size)
        except BaseException:
            self.close()
            raise

    def _open(self, compositor, size):
        number = None
        for _ in range(20):
            number = self._start_xvfb(random.choice(DISPLAY_NUMBERS), size)
            if number is not None:
                break
        if number is None:
            raise RuntimeError("Xvfb did not start: " + (self.workdir / "xvfb.log").read_text(errors="replace"))
        self.name = f":{number}"
        Display.names.add(self.name)
        self.env = {k: v for k, v in os.environ.items() if not k.startswith(("QT_QPA", "WAYLAND"))}
        self.env["DISPLAY"] = self.name
        # The window manager and compositor keep their files in the case's folder, not in a
        # home that other cases running at the same time share.
        tools_home = self.workdir / "x-home"
        tools_home.mkdir(exist_ok=True)
        self.tools_env = dict(self.env, HOME=str(tools_home), XDG_CONFIG_HOME=str(tools_home / "config"),
                              XDG_CACHE_HOME=str(tools_home / "cache"), XDG_DATA_HOME=str(tools_home / "data"))
        self.tools_env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.tools_env.pop("SESSION_MANAGER", None)
        run(["xsetroot", "-solid", "#%02x%02x%02x" % ROOT_COLOUR], env=self.env)
        # No key repeat: on a busy machine xdotool may hold a key past the repeat delay between its press
        # and release, and the server's repeats would then reach the application as more presses
        # (Ctrl+Shift+C entering and leaving the canvas).
        run(["xset", "r", "off"], env=self.env)
        # openbox now and then fails to open a display that answers everyone else (seen with
        # several servers starting at once); a second start finds it.
        for attempt in range(3):
            openbox = self._start(["openbox", "--sm-disable"], "openbox.log")
            if wait_until(lambda: self._managed(openbox), "openbox to manage the screen", timeout=30) == "managed":
                break
            self.processes.remove(openbox)
        else:
            raise RuntimeError("openbox did not start: " + (self.workdir / "openbox.log").read_text(errors="replace"))
        if compositor:
            self.start_compositor()

    def start_compositor(self):
        """xcompmgr on this display, now: also for a case whose application was there before it."""
        if self._composited():
            return
        self._start(["xcompmgr"], "xcompmgr.log")
        wait_until(self._composited, "xcompmgr to take the compositing selection", timeout=30)

    def stop_compositor(self):
        """Ends this display's xcompmgr, for a case that watches the application outlive it."""
        xcompmgr = next(p for p in self.processes if p.args[0] == "xcompmgr")
        xcompmgr.terminate()
        xcompmgr.wait(10)
        self.processes.remove(xcompmgr)
        wait_until(lambda: not self._composited(), "the compositor gone")

    def _managed(self, openbox):
        if openbox.poll() is not None:
            return "ended"
        out = run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env, check=False).stdout
        return "managed" if b"window id" in out else None

    def _start_xvfb(self, number, size):
        """Xvfb on a display number drawn at random: a number just freed by a server that is still
        shutting down elsewhere can lose its socket to that server's clean-up."""
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", f":{number}", "-displayfd", str(write_fd), "-screen", "0", f"{size[0]}x{size[1]}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=open(self.workdir / "xvfb.log", "ab"))
        os.close(write_fd)
        with os.fdopen(read_fd, "rb") as pipe:
            ready = pipe.readline()
        if not ready.strip():
            xvfb.wait(10)  # taken: Xvfb ends at once
            return None
        self.processes.append(xvfb)
        return number

    def _composited(self):
        return selection_owner(self.name, "_NET_WM_CM_S0") != 0

    def _start(self, args, log):
        output = open(self.workdir / log, "wb")
        process = subprocess.Popen(args, env=self.tools_env, stdout=output, stderr=output)
        self.processes.append(process)
        return process

    def alive(self):
        return all(process.poll() is None for process in self.processes)

    def close(self):
        name = getattr(self, "name", None)
        if name:
            # The screen's watching connection goes before its server does.
            _ScreenWatch.end(name)
            Display.names.discard(name)
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        if self.owns_workdir:
            shutil.rmtree(self.workdir, ignore_errors=True)


class DisplayPool:
    """Starts the next case's display while this case runs: an X server and its window manager take a
    second or two to come up on a busy machine, and each case gets a new pair all the same. The runner
    says how many cases are to come (`expect`); without it every case starts its own display."""

    def __init__(self):
        self._lock = threading.Lock()
        self._left = 0
        self._spare = None  # (key, thread, [display or error])
        self._closing = []
        self._launched = threading.Event()

    def expect(self, cases):
        self._left = cases

    def take(self, compositor, size):
        key = (compositor, tuple(size))
        with self._lock:
            self._left = max(0, self._left - 1)
            spare, self._spare = self._spare, None
        display = None
        if spare:
            spare[1].join()
            made = spare[2][0] if spare[2] else None
            if isinstance(made, Display):
                if spare[0] == key and made.alive():
                    display = made
                else:
                    self.close_later(made)
        if display is None:
            display = Display(tempfile.mkdtemp(prefix="journey-x-"), compositor, size, owns_workdir=True)
        if self._left > 0:
            # Started once this case's application is up (or the case is over), so that it does
            # not compete with the launch for the cores.
            self._launched.clear()
            holder = []
            thread = threading.Thread(target=self._prepare, args=(key, holder, self._launched), daemon=True)
            with self._lock:
                self._spare = (key, thread, holder)
            thread.start()
        return display

    def launched(self):
        """The running case's application finished launching (or will not): the next display may start."""
        self._launched.set()

    @staticmethod
    def _prepare(key, holder, launched):
        # A case that launches late, or never waits for a launch, still gets its successor prepared.
        launched.wait(10.0)
        try:
            holder.append(Display(tempfile.mkdtemp(prefix="journey-x-"), key[0], key[1], owns_workdir=True))
        except Exception as error:  # the case that takes it starts its own
            holder.append(error)

    def close_later(self, display):
        """Ends a display without holding up the next case."""
        thread = threading.Thread(target=display.close, daemon=True)
        thread.start()
        self._closing.append(thread)

    def finish(self):
        with self._lock:
            spare, self._spare = self._spare, None
        if spare:
            spare[1].join()
            if spare[2] and isinstance(spare[2][0], Display):
                spare[2][0].close()
        for thread in self._closing:
            thread.join()
        self._closing = []


DISPLAYS = DisplayPool()


class App:
    """One running quorvane process, and what a person can do to it."""

    def __init__(self, case, process, log_path, started):
        self.case = case
        self.process = process
        self.pid = process.pid
        self.log_path = log_path
        self.started = started
        self.env = case.display.env

    # -- state ------------------------------------------------------------
    def log(self):
        return self.log_path.read_text(errors="replace") if self.log_path.exists() else ""

    def running(self):
        return self.process.poll() is None

    def windows(self, visible=True):
        """Top-level client windows of this process, ids as ints."""
        return client_windows(self.env["DISPLAY"], self.pid, visible)

    def geometry(self, window):
        """(x, y, width, height) of a window on the screen; NoWindow when there is none."""
        window = int(window_id(window))
        with _XConnection(self.env["DISPLAY"]) as x:
            attributes = x.attributes(window)
            left, top, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
            # The upper-left corner outside the border, as xwininfo gives it.
            if attributes is None or not x.x11.XTranslateCoordinates(
                    x.handle, window, attributes.root, -attributes.border_width, -attributes.border_width,
                    ctypes.byref(left), ctypes.byref(top), ctypes.byref(child)):
                raise NoWindow(f"window {window} is gone")
            return left.value, top.value, attributes.width, attributes.height

    def window_name(self, window):
        """The title as `xdotool getwindowname` gives it: _NET_WM_NAME, else WM_NAME; empty for none."""
        window = int(window_id(window))
        with _XConnection(self.env["DISPLAY"]) as x:
            for name in ("_NET_WM_NAME", "WM_NAME"):
                found = x.property(window, x.atom(name))
                if found and found[1] == 8 and found[2]:
                    return found[2].decode(errors="replace").strip()
        return ""

    def geometries(self):
        """{window: (x, y, width, height)} of the visible windows; one that closes meanwhile is left out."""
        found = {}
        for window in self.windows():
            try:
                found[window] = self.geometry(window)
            except (RuntimeError, KeyError):
                continue
        return found

    def main_window(self):
        """The largest visible window of the process: the sidebar, docked or floating."""
        sizes = {window: g[2] * g[3] for window, g in self.geometries().items()}
        return max(sizes, key=sizes.get) if sizes else None

    def xprop(self, window, prop):
        return run(["xprop", "-id", window_id(window), prop], env=self.env, check=False,
                   timeout=10).stdout.decode().strip()

    def net_wm_state(self, window):
        """The names in the window's _NET_WM_STATE; empty when it has none or is gone."""
        window = int(window_id(window))
        with _XConnection(self.env["DISPLAY"]) as x:
            xa_atom = 4
            found = x.property(window, x.atom("_NET_WM_STATE"), xa_atom)
            if not found or found[1] != 32:
                return set()
            atoms = (ctypes.c_ulong * (len(found[2]) // ctypes.sizeof(ctypes.c_ulong))).from_buffer_copy(found[2])
            return {x.atom_name(atom) for atom in atoms} - {""}

    def focused_window(self):
        with _XConnection(self.env["DISPLAY"]) as x:
            focus, revert = ctypes.c_ulong(), ctypes.c_int()
            x.x11.XGetInputFocus(x.handle, ctypes.byref(focus), ctypes.byref(revert))
            return focus.value

    def keys_holder(self):
        """Who has the keys, for a failure's message: a window of ours by its title, another by its id."""
        focus = self.focused_window()
        if focus in (0, 1):
            return "no window"
        if focus in self.windows():
            return f"our window {self.window_name(focus)!r}"
        return f"window {focus:#x}, not ours"

    def cursor(self):
        """The pointer's shape where it is now (a Cursor)."""
        return current_cursor(self.env["DISPLAY"])

    def screenshot(self, save_as=None):
        shot = Shot.take(self.env)
        if save_as:
            shot.save(save_as)
        return shot

    def wait_for_colour(self, rgb, tol=12, within=None, timeout=15.0, min_count=40):
        """Waits until `rgb` shows on screen and returns where."""
        return self.case.wait_until(lambda: self.screenshot().find(rgb, tol, within, min_count),
                          f"colour {rgb} on the screen", timeout)

    def wait_for_no_colour(self, rgb, tol=12, within=None, timeout=15.0, min_count=40):
        self.case.wait_until(lambda: self.screenshot().find(rgb, tol, within, min_count) is None,
                   f"colour {rgb} to leave the screen", timeout)

    # -- the store ----------------------------------------------------------
    def sql(self, query, *params):
        """Rows of a read-only query on the live store (an empty list while it does not exist)."""
        if not self.case.store.exists():
            return []
        connection = sqlite3.connect(f"file:{self.case.store}?mode=ro", uri=True, timeout=5)
        try:
            connection.row_factory = sqlite3.Row
            return [dict(row) for row in connection.execute(query, params)]
        except sqlite3.OperationalError as error:
            if "no such table" in str(error):
                return []
            raise
        finally:
            connection.close()

    def cards(self, where="trashedAt IS NULL", *params):
        return self.sql(f"SELECT * FROM QorCard WHERE {where} ORDER BY orderIndex", *params)

    # -- input --------------------------------------------------------------
    def xdotool(self, *args):
        return run(["xdotool", *map(str, args)], env=self.env)

    def key(self, *keys):
        """Presses keys as xdotool names them ("ctrl+a", "Escape"), into the focused window."""
        self.xdotool("key", "--delay", "30", *keys)

    def type(self, text):
        self.xdotool("type", "--delay", "20", text)

    def pointer(self):
        """Where the pointer is: (x, y)."""
        with _XConnection(self.env["DISPLAY"]) as x:
            root, child = ctypes.c_ulong(), ctypes.c_ulong()
            at = [ctypes.c_int() for _ in range(4)]
            mask = ctypes.c_uint()
            x.x11.XQueryPointer(x.handle, x.root(), ctypes.byref(root), ctypes.byref(child),
                                *map(ctypes.byref, at), ctypes.byref(mask))
            return at[0].value, at[1].value

    def move(self, x, y):
        # --sync waits for the pointer to move, which it never does when it is there already; a point
        # off the screen is where the server stops it, the edge.
        width, height = self.case.screen_size
        x, y = min(max(int(x), 0), width - 1), min(max(int(y), 0), height - 1)
        if self.pointer() != (x, y):
            self.xdotool("mousemove", "--sync", x, y)

    def glide(self, to_y, step=40):
        """Moves the pointer straight up or down to `to_y` as a mouse does, through every point between."""
        x, y = self.pointer()
        while y != to_y:
            dy = max(-step, min(step, to_y - y))
            self.xdotool("mousemove_relative", "--", "0", str(dy))
            y += dy

    def _with_mods(self, mods, action):
        for mod in mods:
            self.xdotool("keydown", mod)
        try:
            action()
        finally:
            for mod in reversed(mods):
                self.xdotool("keyup", mod)

    def click(self, x, y, button=1, mods=(), repeat=1):
        self.move(x, y)
        self._with_mods(mods, lambda: self.xdotool("click", "--repeat", repeat, "--delay", 60, button))

    def double_click(self, x, y, mods=()):
        self.click(x, y, mods=mods, repeat=2)

    def right_click(self, x, y, mods=()):
        self.click(x, y, button=3, mods=mods)

    def drag(self, x0, y0, x1, y1, button=1, mods=(), steps=12):
        """Press, move in steps, release: what a hand does, not a jump."""
        def gesture():
            self.move(x0, y0)
            self.xdotool("mousedown", button)
            for i in range(1, steps + 1):
                self.move(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps))
            self.xdotool("mouseup", button)
        self._with_mods(mods, gesture)

    def scroll(self, x, y, clicks=1, mods=()):
        """Wheel notches at a point: positive down, negative up."""
        self.move(x, y)
        button = 5 if clicks > 0 else 4
        self._with_mods(mods, lambda: self.xdotool("click", "--repeat", abs(clicks), "--delay", 30, button))

    @contextlib.contextmanager
    def held_still(self):
        """Stops quorvane (SIGSTOP) for the block: what the X server and the window manager do meanwhile
        waits unread in its queue, as on a machine too busy to run it."""
        self.process.send_signal(signal.SIGSTOP)
        try:
            yield
        finally:
            self.process.send_signal(signal.SIGCONT)

    def activate(self, window=None):
        # The sidebar may be between two windows (a board just opened, a mode switched).
        window = window or self.case.wait_until(self.main_window, "a window of quorvane to activate", 15)
        self.xdotool("windowactivate", "--sync", window_id(window))
        self.case.wait_until(lambda: self.focused_window() is not None, "the focus on a window", 5)

    # -- clipboard ------------------------------------------------------------
    def set_clipboard(self, data, target="text/plain"):
        """Owns the clipboard with `data` as `target`, the way another program would."""
        self.case._stop_clipboard_owner()
        owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i"],
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, env=self.env)
        owner.stdin.write(data if isinstance(data, bytes) else data.encode())
        owner.stdin.close()
        self.case._clipboard_owner = owner
        self.case.wait_until(lambda: target.encode() in self.clipboard("TARGETS"), f"{target} on the clipboard", 5)

    def clipboard(self, target="text/plain"):
        # An owner that is busy (or gone mid-transfer) leaves xclip waiting: read as nothing yet.
        try:
            result = run(["xclip", "-o", "-selection", "clipboard", "-t", target], env=self.env, check=False,
                         timeout=10)
        except subprocess.TimeoutExpired:
            return b""
        return result.stdout if result.returncode == 0 else b""

    def paste_files(self, paths, window=None):
        """Puts a file list on the clipboard as text/uri-list and presses Ctrl+V in the application."""
        uris = "".join(Path(p).resolve().as_uri() + "\r\n" for p in paths)
        self.set_clipboard(uris, "text/uri-list")
        if window is not None or self.focused_window() not in self.windows():
            self.activate(window)
        self.key("ctrl+v")

    def add_file(self, path):
        """Chooses `path` in the Add Files dialog (Ctrl+Shift+O), typed into its name field."""
        before = set(self.windows())
        self.activate()
        self.key("ctrl+shift+o")
        dialog = self.case.wait_until(lambda: [w for w in self.windows() if w not in before], "the Add Files dialog")[0]
        self.case.wait_until(lambda: self.focused_window() == dialog, "the dialog to take the keys")
        self.type(str(path))
        self.key("Return")

    # -- ending -----------------------------------------------------------------
    def quit(self, timeout=20):
        """Ctrl+Q in the application; returns the exit code."""
        if self.focused_window() not in self.windows():
            self.activate()
        self.key("ctrl+q")
        return self.wait_exit(timeout)

    def terminate(self, timeout=20):
        self.process.send_signal(signal.SIGTERM)
        return self.wait_exit(timeout)

    def kill9(self):
        self.process.kill()
        return self.process.wait(10)

    def wait_exit(self, timeout=20):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise JourneyTimeout(f"quorvane still running {timeout} s after being asked to quit")


class JourneyCase(unittest.TestCase):
    """A case with its own X server, home and files; `launch()` starts the application."""

    compositor = COMPOSITOR
    screen_size = SCREEN
    # Seconds to the autosave; None keeps the application's own ten.
    autosave_seconds = 1

    def setUp(self):
        if not APP or not os.access(APP, os.X_OK):
            self.fail(f"JOURNEY_APP does not name the quorvane executable: {APP!r}")
        self.workdir = Path(tempfile.mkdtemp(prefix="journey-"))
        self.home = self.workdir / "home"
        self.files = self.workdir / "files"
        self.files.mkdir(parents=True)
        self.home.mkdir()
        self.data_dir = self.home / ".local/share/Quorvane"
        self.store = self.data_dir / "Quorvane.store"
        self.media_dir = self.data_dir / ".Quorvane_SUPPORT"
        self.thumbnails_dir = self.home / ".cache/Quorvane/Thumbnails"
        self.settings_file = self.home / ".config/Quorvane/settings.json"
        self.runtime_dir = self.home / "run"
        self.runtime_dir.mkdir(mode=0o700)
        # No sound card here: a null device keeps ALSA quiet in the logs.
        (self.home / ".asoundrc").write_text("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")
        self.apps = []
        self._clipboard_owner = None
        self.display = None
        self.addCleanup(self._close)
        self.display = DISPLAYS.take(self.compositor, self.screen_size)

    # -- fixtures -----------------------------------------------------------
    def image(self, name, rgb, width=160, height=120, alpha=None):
        """A flat-colour PNG in the case's files folder."""
        path = self.files / f"{name}.png"
        write_png(path, rgb, width, height, alpha)
        return path

    def fake_opener(self):
        """An xdg-open that only writes down what it was asked to open: (launch env, path of its list)."""
        folder = self.workdir / "bin"
        folder.mkdir(exist_ok=True)
        opened = self.workdir / "opened.txt"
        script = folder / "xdg-open"
        script.write_text(f'#!/bin/sh\nprintf "%s\\n" "$*" >> "{opened}"\n')
        script.chmod(0o755)
        return {"PATH": f"{folder}:{os.environ.get('PATH', '/usr/bin:/bin')}"}, opened

    def start_tray(self, reserves_edge=False):
        """A tray (trayer) at the bottom right of the screen, ended with the case; returns its process.
        With `reserves_edge` its panel reserves the bottom 24 pixels, as a desktop's panel does (the work area
        leaves them out); without, it reserves nothing (what this trayer does unless told)."""
        tray = subprocess.Popen(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                                 "--width", "80", "--height", "24"]
                                + (["--SetPartialStrut", "true"] if reserves_edge else []), env=self.display.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (tray.kill(), tray.wait()))
        return tray

    # The tray menu's rows from its top: Screen Capture, Pick Color | Show Quorvane, Settings... | Quit.
    TRAY_MENU_ROWS = {"Screen Capture": 2 + 11, "Show Quorvane": 2 + 22 * 2 + 8 + 11, "Settings...": 2 + 22 * 3 + 8 + 11,
                      "Quit Quorvane": 2 + 22 * 4 + 12}  # the last row, at the menu's foot

    def pick_from_tray_menu(self, app, icon, item):
        """Right-clicks the tray icon and chooses `item` in its menu once the menu is drawn."""
        before = set(app.windows())
        new_menu = lambda: next((Box(*g) for w, g in app.geometries().items() if w not in before and g[2] >= 150),
                                None)
        app.right_click(icon.cx, icon.cy)
        try:
            menu = self.wait_until(new_menu, "the tray menu", 8)
        except JourneyTimeout:
            # A person presses again when a press seems lost.
            app.right_click(icon.cx, icon.cy)
            menu = self.wait_until(new_menu, "the tray menu after a second press")
        self.wait_until(lambda: min(app.screenshot().pixel(menu.x + menu.w // 2, menu.y + 12)) > 200, "the menu drawn")
        app.click(menu.x + 60, menu.y + self.TRAY_MENU_ROWS[item])

    def settings(self):
        try:
            return json.loads(self.settings_file.read_text())
        except (OSError, ValueError):
            return {}

    @contextlib.contextmanager
    def window_manager_held_still(self):
        """Stops openbox (SIGSTOP) for the block: what quorvane asks of it meanwhile is handled all at once
        afterwards, as on a machine too busy to run it."""
        openbox = next(p for p in self.display.processes if p.args[0] == "openbox")
        openbox.send_signal(signal.SIGSTOP)
        try:
            yield
        finally:
            openbox.send_signal(signal.SIGCONT)

    def wait_until(self, condition, what, timeout=15.0):
        try:
            return wait_until(condition, what, timeout)
        except JourneyTimeout:
            self._screenshot_at_timeout()
            raise

    def _screenshot_at_timeout(self):
        """The screen as the wait ran out: the case's own clean-up (keys released, a peek ended) may change it
        before the failure's screenshot is taken."""
        if not self.display:
            return
        try:
            path = self._failure_file("-at-timeout.ppm")
            (_root_image(self.display.env["DISPLAY"]) or Shot.take(self.display.env)).save(path)
            print(f"screenshot as the wait ran out: {path}", file=sys.stderr)
        except Exception as error:  # the X server may be what failed
            print(f"no screenshot as the wait ran out: {error}", file=sys.stderr)

    def stays(self, condition, what, seconds=1.5):
        """Fails as soon as condition() turns falsy within `seconds`: something that must not happen."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.assertTrue(condition(), what)
            time.sleep(POLL)

    def show_controls(self, app, band):
        """Hovers the docked strip until the controls under it are up, so a press lands on them."""
        app.move(band.cx, band.cy)
        self.wait_until(lambda: [g for g in app.geometries().values()
                                 if band.y + band.h <= g[1] <= band.y + band.h + 40 and g[3] < 100],
                        "the controls under the strip")

    def settled(self, app, colours, timeout=15.0, quiet=0.3):
        """Where each colour shows once the layout rests: every look agrees for `quiet` s. Two
        looks in a row may agree while a loaded application has yet to take the last input."""
        last = {"boxes": None, "since": 0.0}

        def at_rest():
            shot = app.screenshot()
            now = time.monotonic()
            boxes = {name: shot.find(rgb) for name, rgb in colours.items()}
            if boxes != last["boxes"] or not all(boxes.values()):
                last.update(boxes=boxes, since=now)
                return None
            return boxes if now - last["since"] >= quiet else None
        return self.wait_until(at_rest, f"{', '.join(colours)} at rest on the canvas", timeout)

    def own_card_window(self, app, tile, at=(640, 480)):
        """The tile Ctrl-dragged out of the sidebar to `at`: the card's own window and its box at rest."""
        before = set(app.windows())
        app.drag(tile.cx, tile.cy, *at, mods=("ctrl",))
        window = self.wait_until(lambda: next((w for w, g in app.geometries().items()
                                               if w not in before and g[2] >= 200 and g[3] >= 200), None),
                                 "the card's own window")
        box = self.wait_until(lambda: self.geometries_at_rest(app).get(window), "the card's own window at rest")
        return window, Box(*box)

    def geometries_at_rest(self, app, quiet=0.5):
        """Every window's geometry once none changed, came or went for `quiet` s.

        Windows that stand beside another (toolbar islands) are shown a while
        after it settles, and a drag seen as reached may still be on its way.
        """
        last = [None, 0.0]

        def quiet_long_enough():
            now = app.geometries()
            if now != last[0]:
                last[0], last[1] = now, time.monotonic()
                return None
            return time.monotonic() - last[1] >= quiet and now
        return self.wait_until(quiet_long_enough, "the windows at rest")

    def new_window_at_rest(self, app, before, what):
        """(window, geometry) of the tallest window come since `before` (a set of windows), once the
        windows are at rest: a menu or popup is laid out a moment after it maps, and what a hover
        shows on the way to it (a toolbar, a tooltip) may come and go meanwhile."""
        self.wait_until(lambda: [w for w in app.windows() if w not in before], what)

        def laid_out():
            new = {w: g for w, g in self.geometries_at_rest(app).items() if w not in before}
            return max(new.items(), key=lambda item: item[1][3]) if new else None
        return self.wait_until(laid_out, f"{what}, laid out")

    def held_drag(self, app, start, end, reached, what):
        """Presses at `start`, moves to `end` and holds the button until `reached()`.

        Whoever carries the drag out (the window manager, or the window by
        hand) may take the pointer a while after the press on a loaded
        machine: the pointer keeps nudging at the end until the window got there.
        A window manager asked late starts from where the pointer is by then, so
        a window that came to rest short of the end is led on, a step at a time.
        """
        app.move(*start)
        app.xdotool("mousedown", 1)
        try:
            steps = 12
            step = ((end[0] - start[0]) / steps, (end[1] - start[1]) / steps)
            for i in range(1, steps + 1):
                app.move(round(start[0] + step[0] * i), round(start[1] + step[1] * i))
            nudge, further = [0], [0]
            rest = [app.geometries(), time.monotonic()]

            def there():
                if reached():
                    return True
                now = app.geometries()
                if now != rest[0]:
                    rest[0], rest[1] = now, time.monotonic()
                elif time.monotonic() - rest[1] >= 1.0 and further[0] < steps:
                    further[0] += 1
                    rest[1] = time.monotonic()
                nudge[0] ^= 1
                app.move(round(end[0] + step[0] * further[0]) + nudge[0], round(end[1] + step[1] * further[0]))
                return False
            self.wait_until(there, what, timeout=30)
        finally:
            app.xdotool("mouseup", 1)

    def enter_canvas(self, app):
        """Switches a launched app to canvas mode; returns the screen-sized canvas window."""
        app.activate()
        app.key("ctrl+shift+c")
        width, height = self.screen_size
        return self.wait_until(
            lambda: next((w for w, g in app.geometries().items() if g[2:] == (width, height)), None),
            "the canvas window over the screen")

    def open_canvas(self, images=()):
        """Launches, enters canvas mode and pastes `images` there; returns (app, canvas window)."""
        app = self.launch()
        canvas = self.enter_canvas(app)
        if images:
            app.paste_files(images, window=canvas)
            wait_until(lambda: len(app.cards()) == len(images), f"{len(images)} pasted cards in the store")
        return app, canvas

    # -- the application ------------------------------------------------------
    def app_env(self, extra=None):
        env = dict(self.display.env)
        env.update({
            "HOME": str(self.home),
            "XDG_DATA_HOME": str(self.home / ".local/share"),
            "XDG_CONFIG_HOME": str(self.home / ".config"),
            "XDG_CACHE_HOME": str(self.home / ".cache"),
            "XDG_RUNTIME_DIR": str(self.runtime_dir),
            "QTWEBENGINE_DISABLE_SANDBOX": "1",
            "QT_QPA_PLATFORM": "xcb",
        })
        # What a journey reads from the store gets there a second after the change, not ten.
        if self.autosave_seconds is not None:
            env["QUORVANE_AUTOSAVE_SECONDS"] = str(self.autosave_seconds)
        for key in ("DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER", "XAUTHORITY"):
            env.pop(key, None)
        env.update(extra or {})
        return env

    def launch(self, *args, env=None, wait=True, timeout=60.0):
        """Starts quorvane; with `wait`, returns once its window is up and the launch has finished."""
        index = len(self.apps)
        log_path = self.workdir / f"quorvane-{index}.log"
        started = time.time()
        process = subprocess.Popen([APP, *map(str, args)], env=self.app_env(env), cwd=self.workdir,
                                   stdout=open(log_path, "wb"), stderr=subprocess.STDOUT)
        app = App(self, process, log_path, started)
        self.apps.append(app)
        if wait:
            def ready():
                if not app.running():
                    raise AssertionError(f"quorvane exited with {process.returncode} during launch:\n{app.log()}")
                try:
                    finished = self.settings_file.stat().st_mtime >= started
                except OSError:
                    return False
                return finished and self.settings().get("lastLaunchSuccessful") is True and app.windows()
            try:
                wait_until(ready, "quorvane to show its window and finish launching", timeout)
            finally:
                DISPLAYS.launched()
        return app

    # -- clean-up ---------------------------------------------------------------
    def _stop_clipboard_owner(self):
        if self._clipboard_owner and self._clipboard_owner.poll() is None:
            self._clipboard_owner.kill()
            self._clipboard_owner.wait()
        self._clipboard_owner = None

    def _close(self):
        failed = self._failed()
        if failed:
            self._report_failure()
        self._stop_clipboard_owner()
        for app in self.apps:
            if app.running():
                app.process.kill()
                app.process.wait()
        DISPLAYS.launched()
        if self.display:
            DISPLAYS.close_later(self.display)
        if failed and os.environ.get("JOURNEY_KEEP_FAILED"):
            print(f"kept: {self.workdir}", file=sys.stderr)
        else:
            shutil.rmtree(self.workdir, ignore_errors=True)

    def _failed(self):
        outcome = getattr(self, "_outcome", None)
        result = getattr(outcome, "result", None)
        if result is None:
            return False
        return not outcome.success or any(test is self for test, _ in result.failures + result.errors)

    def _failure_file(self, suffix):
        """Where this case leaves a picture of a failure: the case's name, its mode and `suffix`."""
        folder = Path(os.environ.get("JOURNEY_ARTIFACTS", tempfile.gettempdir())) / "journey-failures"
        folder.mkdir(parents=True, exist_ok=True)
        return folder / (self.id().replace("/", "_") + ("-composited" if self.compositor else "") + suffix)

    def _report_failure(self):
        try:
            if not self.display:
                raise RuntimeError("the X server did not start")
            # Afresh: the server may be what failed.
            path = self._failure_file(".ppm")
            (_root_image(self.display.env["DISPLAY"]) or Shot.take(self.display.env)).save(path)
            print(f"screenshot at failure: {path}", file=sys.stderr)
        except Exception as error:  # the X server may be what failed
            print(f"no screenshot: {error}", file=sys.stderr)
        # Each window's own pixels beside the screen's: under a compositor they tell a window the
        # application left unpainted from a stale picture of it on the screen.
        for app in self.apps if self.display else ():
            try:
                for window, geometry in app.geometries().items():
                    shot = _root_image(self.display.env["DISPLAY"], window)
                    if shot:
                        path = self._failure_file(f"-window-{window:x}.ppm")
                        shot.save(path)
                        print(f"window {window:#x} at {geometry}: {path}", file=sys.stderr)
            except Exception as error:
                print(f"no window pictures: {error}", file=sys.stderr)
        for app in self.apps:
            tail = app.log().splitlines()[-40:]
            print(f"--- quorvane {app.pid} log (last {len(tail)} lines) ---", file=sys.stderr)
            print("\n".join(tail), file=sys.stderr)
