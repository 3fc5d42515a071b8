"""A board with more cards than the thumbnail folder keeps files for: the
pass makes no more files than the folder keeps, the grid and the canvas still
show every card's real picture, and a restart of the unchanged board makes
nothing again."""
import os
import struct
import time
import zlib

from harness import JourneyCase

LIMIT = 30  # files the folder keeps; the pass plans for nine tenths of them
CARDS = 48
COLOURS = [(230, 30, 30), (30, 200, 60), (40, 60, 230), (240, 200, 20)]
MARK = (0, 255, 255)  # a square in the middle of every picture: no micro picture shows it sharp
MICRO_FILE = ".micro-thumbnails"


def write_marked_png(path, rgb, width=160, height=120, side=24):
    """A flat-colour PNG with a square of MARK in its middle."""
    x0, y0 = (width - side) // 2, (height - side) // 2
    plain = bytes(rgb) * width
    marked = bytes(rgb) * x0 + bytes(MARK) * side + bytes(rgb) * (width - x0 - side)
    raw = b"".join(b"\x00" + (marked if y0 <= y < y0 + side else plain) for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 6))
                     + chunk(b"IEND", b""))
    return path


def regions(shot, rgb, tol=16, within=None):
    """Bounding boxes (x0, y0, x1, y1) of the connected areas of `rgb`, from runs row by row."""
    mask = shot._mask(rgb, tol)
    x_lo, y_lo = (within[0], within[1]) if within else (0, 0)
    x_hi, y_hi = (within[2], within[3]) if within else (shot.width, shot.height)
    parent, boxes, previous = {}, {}, []

    def root(i):
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i

    for y in range(y_lo, y_hi):
        row, x, runs = y * shot.width, x_lo, []
        while True:
            start = mask.find(1, row + x, row + x_hi)
            if start < 0:
                break
            end = mask.find(0, start, row + x_hi)
            end = row + x_hi if end < 0 else end
            label = len(parent)
            parent[label] = label
            boxes[label] = [start - row, y, end - row, y + 1]
            for (a, b, other) in previous:
                if a < end - row and start - row < b:
                    parent[root(other)] = root(label)
            runs.append((start - row, end - row, label))
            x = end - row
        previous = runs
    merged = {}
    for label, box in boxes.items():
        top = root(label)
        old = merged.get(top)
        merged[top] = box if old is None else [min(old[0], box[0]), min(old[1], box[1]),
                                                max(old[2], box[2]), max(old[3], box[3])]
    return list(merged.values())


class ThumbnailLimitJourney(JourneyCase):
    def launch_limited(self):
        return self.launch(env={"QUORVANE_THUMBNAIL_FILE_LIMIT": str(LIMIT)})

    def thumbnail_files(self):
        # The app prunes while we list: a file gone between the listing and
        # its stat was simply pruned.
        files = {}
        for p in self.thumbnails_dir.glob("*"):
            if p.suffix not in (".jpg", ".png"):
                continue
            try:
                files[p.name] = p.stat().st_mtime_ns
            except FileNotFoundError:
                pass
        return files

    def sharp_cards(self, shot, within=None):
        """(cards shown whole, those of them showing their sharp middle square)."""
        bodies = [b for c in COLOURS for b in regions(shot, c, within=within)]
        bodies = [b for b in bodies if (b[2] - b[0]) * (b[3] - b[1]) >= 600]
        if not bodies:
            return 0, 0
        widest = max(b[2] - b[0] for b in bodies)
        whole = [b for b in bodies if b[2] - b[0] >= 0.9 * widest]
        marks = regions(shot, MARK, tol=8, within=within)
        sharp = sum(1 for b in whole
                    if any(b[0] < (m[0] + m[2]) / 2 < b[2] and b[1] < (m[1] + m[3]) / 2 < b[3]
                           and m[2] - m[0] >= 3 for m in marks))
        return len(whole), sharp

    def every_card_sharp_on_the_canvas(self, app):
        def shown():
            whole, sharp = self.sharp_cards(app.screenshot())
            return whole == CARDS and sharp == CARDS
        self.wait_until(shown, f"all {CARDS} cards with their real pictures on the canvas", timeout=60)

    def test_a_board_past_the_folders_limit_shows_real_pictures_and_a_restart_makes_nothing(self):
        files = [write_marked_png(self.files / f"card{i:03}.png", COLOURS[i % 4]) for i in range(CARDS)]
        app = self.launch_limited()
        canvas = self.enter_canvas(app)
        app.paste_files(files, window=canvas)
        self.wait_until(lambda: len(app.cards()) == CARDS, f"{CARDS} pasted cards in the store", timeout=90)
        app.key("space")  # the pasted cards are selected: the whole board
        self.every_card_sharp_on_the_canvas(app)

        # Every card gets its micro picture, but the folder never holds more
        # files than it keeps once the pass has pruned it.
        micro = self.thumbnails_dir / MICRO_FILE
        self.wait_until(lambda: micro.exists() and micro.stat().st_size >= 16 + CARDS * 56,
                        "a micro picture of every card", timeout=90)
        self.wait_until(lambda: len(self.thumbnail_files()) <= LIMIT, f"at most {LIMIT} thumbnail files",
                        timeout=30)
        tiny = [n for n in self.thumbnail_files() if "-thumb-64-" in n]
        self.assertGreaterEqual(len(tiny), LIMIT * 9 // 10, "the pass's 64-pixel files stay")

        # The sidebar grid shows real pictures too.
        app.key("ctrl+shift+c")
        main = self.wait_until(app.main_window, "the sidebar")
        x, y, w, h = app.geometry(main)

        def grid_sharp():
            whole, sharp = self.sharp_cards(app.screenshot(), within=(x, y, x + w, y + h))
            return whole >= 4 and sharp == whole
        self.wait_until(grid_sharp, "the grid's cards with their real pictures", timeout=30)
        app.quit()

        # Over the limit, so that the next pass's prune shows when it has run:
        # the oldest files, named like no card's, go first.
        planned = {n: t for n, t in self.thumbnail_files().items() if "-thumb-64-" in n}
        micro_written = micro.stat().st_mtime_ns
        spare = LIMIT + 1 - len(self.thumbnail_files())
        old = time.time() - 10 * 365 * 86400
        for i in range(max(1, spare)):
            stale = self.thumbnails_dir / f"00000000-0000-0000-0000-{i:012}-thumb-64-Medium-1-0.0000-0.0000-1.0000-1.0000.jpg"
            stale.write_bytes(b"x")
            os.utime(stale, (old, old))

        app = self.launch_limited()
        self.enter_canvas(app)
        app.key("ctrl+a")
        app.key("space")
        self.every_card_sharp_on_the_canvas(app)
        self.wait_until(lambda: not any(n.startswith("00000000-") for n in self.thumbnail_files()),
                        "the pass's prune after the restart", timeout=30)
        now = self.thumbnail_files()
        for name, written in planned.items():
            self.assertEqual(now.get(name), written, f"{name} left as it was")
        app.quit()
        self.assertEqual(micro.stat().st_mtime_ns, micro_written, "no micro picture made again")
