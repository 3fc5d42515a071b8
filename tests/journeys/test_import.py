"""Files a person brings in: a WebM clip by paste and by "Add Files...", a scan too large to decode whole,
pictures under every extension of their type, text files, files the board cannot take, a batch in its order,
several pictures pasted at once from another program's clipboard, and files dragged in."""
import plistlib
import queue
import struct
import subprocess
import sys
import threading
import unittest
import zlib
from pathlib import Path

from harness import COMPOSITOR, Box, JourneyCase, run

ORANGE = (235, 140, 20)


def write_large_png(path, rgb, width, height):
    """A flat-colour PNG written a row at a time: the Up filter makes every row after the first zeros."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    compressor = zlib.compressobj(1)
    first = b"\x00" + bytes(rgb) * width
    rest = b"\x02" + bytes(3 * width)
    data = compressor.compress(first) + b"".join(compressor.compress(rest) for _ in range(height - 1))
    data += compressor.flush()
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) + chunk(b"IEND", b""))


@unittest.skipIf(COMPOSITOR, "what a file becomes does not differ with a compositor")
class WebmImport(JourneyCase):
    def webm(self, name="clip"):
        path = self.files / f"{name}.webm"
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=96x48:duration=0.3:rate=10",
                        "-c:v", "libvpx", str(path)], check=True, capture_output=True, timeout=60)
        return path

    def assert_one_video_card(self, app, name):
        cards = self.wait_until(lambda: app.cards() or None, "a card in the store")
        self.assertEqual(len(cards), 1, cards)
        card = cards[0]
        self.assertEqual(card["sourceFileName"], name)
        videos = self.wait_until(lambda: list(self.media_dir.glob("*.webm")), "the clip in the media folder")
        self.assertEqual(len(videos), 1)
        self.assertEqual(card["typeString"], "video", "the clip is a video card, not an image")
        self.assertEqual((card["width"], card["height"]), (96, 48), "sized from the stream")
        # The test pattern's magenta bar: the card shows a frame, not a grey tile.
        app.wait_for_colour((255, 0, 255), tol=48, timeout=30)

    def test_a_pasted_webm_becomes_a_video_card(self):
        clip = self.webm()
        app = self.launch()
        app.paste_files([clip])
        self.assert_one_video_card(app, "clip.webm")

    def test_a_webm_chosen_in_add_files_becomes_a_video_card(self):
        clip = self.webm("chosen")
        app = self.launch()
        app.add_file(clip)
        self.assert_one_video_card(app, "chosen.webm")


class LargeImageImport(JourneyCase):
    def test_a_scan_over_the_pixel_budget_shows_its_picture(self):
        # 72 megapixels: more than one image may hold when decoded whole.
        scan = self.files / "scan.png"
        write_large_png(scan, ORANGE, 9000, 8000)
        app = self.launch()
        app.paste_files([scan])
        self.wait_until(lambda: len(app.cards()) == 1, "the scan's card in the store")
        box = app.wait_for_colour(ORANGE, timeout=30)
        self.assertGreater(box.w, 40, "the card shows the picture, not an empty tile")


RED = (220, 30, 30)
BLUE = (30, 60, 220)
GREEN = (30, 180, 60)
YELLOW = (240, 220, 20)


@unittest.skipIf(COMPOSITOR, "what a file becomes does not differ with a compositor")
class FileKinds(JourneyCase):
    def picture(self, name, rgb):
        """A flat-colour picture in the format its extension names."""
        png = self.image(f"source-{name}", rgb)
        path = self.files / name
        run(["convert", str(png), str(path)])
        png.unlink()
        return path

    def alert_text(self, app):
        """The text of the alert in front, as Ctrl+C copies it; the alert is then closed."""
        main = app.main_window()
        found = []

        def shown():
            found[:] = [w for w in app.windows() if w != main and app.window_name(w) == "Quorvane"
                        and "_NET_WM_STATE_MODAL" in app.net_wm_state(w)]
            return bool(found)
        self.wait_until(shown, "an alert", timeout=30)
        self.wait_until(lambda: app.focused_window() == found[0], "the alert to have the keys")
        # The pasted file list is still on the clipboard until the copy replaces it.
        before = app.clipboard()
        app.key("ctrl+c")
        text = self.wait_until(lambda: (lambda now: now != before and now.decode(errors="replace").strip())(
            app.clipboard()), "the alert's text copied")
        app.key("Return")
        self.wait_until(lambda: found[0] not in app.windows(), "the alert to close")
        return text

    def names(self, app):
        return sorted(card["sourceFileName"] for card in app.cards())

    def test_a_pasted_tif_becomes_a_card_like_the_other_pictures(self):
        files = [self.picture("big.png", RED), self.picture("big.webp", BLUE), self.picture("big.tif", GREEN),
                 self.picture("big2.tiff", YELLOW)]
        app = self.launch()
        app.paste_files(files)
        self.wait_until(lambda: len(app.cards()) == 4, "a card for each of the four pictures")
        self.assertEqual(self.names(app), ["big.png", "big.tif", "big.webp", "big2.tiff"])
        tif = app.cards("sourceFileName = ?", "big.tif")[0]
        self.assertEqual((tif["typeString"], tif["width"], tif["height"]), ("image", 160, 120))
        self.assertTrue(list(self.media_dir.glob("*.tif")), "the .tif copied into the media folder")
        app.wait_for_colour(GREEN, timeout=30)

    def test_a_tif_chosen_in_add_files_becomes_a_card(self):
        tif = self.picture("SCAN.TIF", GREEN)
        app = self.launch()
        app.add_file(tif)
        self.wait_until(lambda: len(app.cards()) == 1, "the scan's card")
        self.assertEqual(app.cards()[0]["typeString"], "image")
        app.wait_for_colour(GREEN, timeout=30)

    def test_pasted_text_files_become_cards_and_a_file_the_board_cannot_take_is_named(self):
        texts = {"note.txt": "a note\n", "readme.md": "# Read me\n", "tool.py": "print('hi')\n",
                 "data.json": '{"a": 1}\n'}
        for name, body in texts.items():
            (self.files / name).write_text(body)
        bundle = self.files / "bundle.zip"
        bundle.write_bytes(b"PK\x03\x04\x14\x00\x00\x00\xff\xfe\x00\x01")
        pasted = [self.files / name for name in texts] + [self.image("pic", RED), bundle]
        app = self.launch()
        app.paste_files(pasted)
        message = self.alert_text(app)
        self.assertIn("bundle.zip", message)
        self.assertIn("could not be added", message)
        # The text cards are written by the autosave.
        self.wait_until(lambda: len(app.cards()) == 5, "a card for each text and the picture", timeout=30)
        self.assertEqual(self.names(app), sorted(list(texts) + ["pic.png"]))
        stored = app.sql("SELECT c.sourceFileName AS name, c.typeString AS kind, e.bytes AS bytes FROM QorCard c "
                         "JOIN QorCard_content e ON e.pk = c.pk WHERE c.typeString = 'text'")
        self.assertEqual({row["name"]: (row["kind"], row["bytes"].decode()) for row in stored},
                         {name: ("text", body) for name, body in texts.items()})

    def test_every_pasted_file_the_board_cannot_take_is_named(self):
        picture = self.image("pic", RED)
        dangling = self.files / "dangling.png"
        dangling.symlink_to(self.files / "gone.png")
        folder = self.files / "folder.png"
        folder.mkdir()
        notutf = self.files / "notutf.txt"
        notutf.write_bytes(b"\xff\xfe\xfa not text\n")
        app = self.launch()
        # The list as a file manager gives it: the link itself, not where it points.
        app.set_clipboard("".join(path.as_uri() + "\r\n" for path in (picture, dangling, folder, notutf)),
                          "text/uri-list")
        app.activate()
        app.key("ctrl+v")
        message = self.alert_text(app)
        self.assertIn("3 files could not be added", message)
        for name in ("dangling.png", "folder.png", "notutf.txt"):
            self.assertIn(name, message)
        self.wait_until(lambda: self.names(app) == ["pic.png"], "the picture's card")

    def test_several_quoted_names_in_add_files_all_become_cards_in_the_chosen_order(self):
        (self.files / "note.txt").write_text("first of all\n")
        self.image("a", RED)
        self.image("b", BLUE)
        app = self.launch()
        before = set(app.windows())
        app.activate()
        app.key("ctrl+shift+o")
        dialog = self.wait_until(lambda: [w for w in app.windows() if w not in before], "the Add Files dialog")[0]
        self.wait_until(lambda: app.focused_window() == dialog, "the dialog to take the keys")
        # Three names where they are, the text first; the dialog shows another folder.
        app.type(" ".join(f'"{self.files / name}"' for name in ("note.txt", "a.png", "b.png")))
        app.key("Return")
        self.wait_until(lambda: dialog not in app.windows(), "the dialog to close")
        self.wait_until(lambda: len(app.cards()) == 3, "a card for each of the three names", timeout=30)
        # The grid's order: newest import first, then the order values.
        shown = app.sql("SELECT sourceFileName, orderIndex FROM QorCard WHERE trashedAt IS NULL "
                        "ORDER BY createdAt DESC, orderIndex ASC")
        self.assertEqual([row["sourceFileName"] for row in shown], ["note.txt", "a.png", "b.png"])
        self.assertEqual(len({row["orderIndex"] for row in shown}), 3, "each card has its own place")
        red = app.wait_for_colour(RED, timeout=30)
        blue = app.wait_for_colour(BLUE, timeout=30)
        self.assertLess((red.y, red.x), (blue.y, blue.x), "a.png is shown before b.png")


@unittest.skipIf(COMPOSITOR, "the cards' order does not differ with a compositor")
class PastedPictures(JourneyCase):
    def test_several_pictures_pasted_at_once_come_in_front_of_older_cards_in_their_order(self):
        purple = (150, 90, 170)
        app, canvas = self.open_canvas([self.image("purple", purple, 100, 80), self.image("orange", ORANGE, 1200, 800)])
        # Both framed: the middle of the view, where Ctrl+V pastes, lies on the later and larger of them.
        app.key("space")
        target = self.wait_until(lambda: (lambda box: box if box.contains(640, 400) and box.w > 800 else None)(
            self.settled(app, {"purple": purple, "orange": ORANGE})["orange"]), "the orange card framed")
        # Another program's list of pictures.
        pasted = {"red": RED, "green": GREEN, "blue": BLUE}
        pictures = [self.image(name, colour, 100, 80).read_bytes() for name, colour in pasted.items()]
        app.set_clipboard(plistlib.dumps(pictures, fmt=plistlib.FMT_BINARY), "com.quorvane.images")
        app.activate(canvas)
        app.key("ctrl+v")
        self.wait_until(lambda: len(app.cards()) == 5, "the three pasted pictures in the store")
        for name, box in self.settled(app, pasted).items():
            self.assertTrue(target.contains(box.cx, box.cy), f"{name} pasted over the orange card: {box}")

        # In the grid, newest first: the pasted batch ahead of the older cards, in the clipboard's order.
        app.key("ctrl+shift+c")
        band = Box(*self.wait_until(lambda: next((g for g in app.geometries().values() if g[3] == 200), None),
                                    "the sidebar back along the top"))
        tiles = {name: app.wait_for_colour(colour, within=band) for name, colour in
                 {**pasted, "purple": purple, "orange": ORANGE}.items()}
        order = sorted(tiles, key=lambda name: (tiles[name].y, tiles[name].x))
        self.assertEqual(order, ["red", "green", "blue", "purple", "orange"])

        # Opened again, the stacking comes from the store alone: the pasted pictures whole over the orange card.
        self.assertEqual(app.quit(), 0)
        app = self.launch()
        self.enter_canvas(app)
        target = self.settled(app, {"orange": ORANGE})["orange"]

        def whole(name):
            box = app.screenshot().find(pasted[name], within=target)
            return box if box and box.count >= 0.9 * box.w * box.h else None
        for name in pasted:
            self.wait_until(lambda: whole(name), f"{name} drawn whole in front of the orange card")


class FilesDraggedIn:
    """drag_source.py holding `paths`: files dragged in from another application."""

    def __init__(self, case, paths):
        self.lines = queue.Queue()
        self.seen = []
        self.process = subprocess.Popen([sys.executable, str(Path(__file__).with_name("drag_source.py")),
                                         *map(str, paths)], env=case.display.env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        case.addCleanup(self.close)
        threading.Thread(target=lambda: [self.lines.put(line.strip()) for line in self.process.stdout],
                         daemon=True).start()
        case.wait_until(lambda: self.said("ready"), "the drag source ready")

    def said(self, word):
        while not self.lines.empty():
            self.seen.append(self.lines.get())
        return word in self.seen

    def drop_at(self, case, app, x, y):
        """Presses at (x, y) offset by 60 px, moves there as a mouse does and lets go."""
        app.move(x - 60, y - 60)
        app.xdotool("mousedown", "1")
        try:
            for _ in range(12):
                app.xdotool("mousemove_relative", "--", "5", "5")
            case.wait_until(lambda: self.said("accepted"), "the window to take the files", timeout=10)
            self.process.stdin.write("drop\n")
            self.process.stdin.flush()
            case.wait_until(lambda: self.said("finished"), "the drop finished", timeout=10)
        finally:
            app.xdotool("mouseup", "1")

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


@unittest.skipIf(COMPOSITOR, "where new cards are kept does not differ with a compositor")
class DroppedFiles(JourneyCase):
    def rows(self, app):
        return app.sql("SELECT sourceFileName AS name, orderIndex AS o, positionX AS x, positionY AS y, width AS w, "
                       "height AS h FROM QorCard WHERE trashedAt IS NULL ORDER BY orderIndex")

    def test_files_dropped_on_the_canvas_are_stacked_above_the_cards_already_there(self):
        app, canvas = self.open_canvas([self.image("older", RED)])
        top = max(row["o"] for row in self.rows(app))
        dropped = [self.image("one", BLUE, 80, 60), self.image("two", GREEN, 80, 60)]
        x, y, w, h = app.geometry(canvas)
        FilesDraggedIn(self, dropped).drop_at(self, app, x + w // 2, y + h // 2)
        self.wait_until(lambda: len(self.rows(app)) == 3, "the dropped files as cards", timeout=30)
        orders = {row["name"]: row["o"] for row in self.rows(app)}
        # Above the older card, each in a place of its own: so after a relaunch too.
        self.assertGreater(orders["one.png"], top, orders)
        self.assertGreater(orders["two.png"], top, orders)
        self.assertNotEqual(orders["one.png"], orders["two.png"], orders)

    def test_a_pasted_copy_and_a_picture_pasted_as_data_are_stacked_above_the_cards_already_there(self):
        app, canvas = self.open_canvas([self.image("older", RED), self.image("newer", GREEN)])
        top = max(row["o"] for row in self.rows(app))
        app.activate(canvas)
        app.key("ctrl+a", "ctrl+c", "ctrl+v")
        self.wait_until(lambda: len(self.rows(app)) == 4, "the pasted copies in the store")
        copies = [row["o"] for row in self.rows(app)[2:]]
        self.assertGreater(min(copies), top, self.rows(app))
        # One picture from another program, as image data rather than a file.
        app.set_clipboard(self.image("data", BLUE, 80, 60).read_bytes(), "image/png")
        app.activate(canvas)
        app.key("ctrl+v")
        self.wait_until(lambda: len(self.rows(app)) == 5, "the pasted picture in the store")
        rows = self.rows(app)
        self.assertNotIn(rows[-1]["name"], ("older.png", "newer.png"), rows)
        self.assertGreater(rows[-1]["o"], max(copies), rows)

    def test_a_dropped_batch_keeps_its_order_and_a_video_its_real_size(self):
        jpeg = self.files / "d2.jpg"
        run(["convert", str(self.image("source", RED, 120, 90)), str(jpeg)])
        png = self.image("d1", BLUE, 120, 90)
        note = self.files / "d3.md"
        note.write_text("# d3\n")
        clip = self.files / "d5.mp4"
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=0x1EB43C:s=320x240:d=0.5:r=10",
                        "-c:v", "libx264", "-pix_fmt", "yuv420p", str(clip)], check=True, capture_output=True,
                       timeout=60)
        app = self.launch()
        x, y, w, h = app.geometry(app.main_window())
        FilesDraggedIn(self, [jpeg, png, note, clip]).drop_at(self, app, x + w // 2, y + h // 2)
        self.wait_until(lambda: len(self.rows(app)) == 4, "the dropped files as cards", timeout=30)
        # The grid's order: newest import first, then the order values.
        shown = app.sql("SELECT sourceFileName FROM QorCard WHERE trashedAt IS NULL "
                        "ORDER BY createdAt DESC, orderIndex ASC")
        self.assertEqual([row["sourceFileName"] for row in shown], ["d2.jpg", "d1.png", "d3.md", "d5.mp4"])
        band = Box(x, y, w, h)
        red = app.wait_for_colour(RED, tol=30, within=band, timeout=30)
        blue = app.wait_for_colour(BLUE, tol=30, within=band, timeout=30)
        self.assertLess((red.y, red.x), (blue.y, blue.x), "d2.jpg is shown before d1.png")
        video = app.cards("sourceFileName = ?", "d5.mp4")[0]
        self.assertEqual((video["typeString"], video["width"], video["height"]), ("video", 320, 240))
        self.assertEqual((video["sourcePixelWidth"], video["sourcePixelHeight"]), (320, 240))

    def test_files_dropped_on_the_sidebar_strip_land_beside_the_canvas_cards(self):
        app = self.launch()
        app.paste_files([self.image("older", RED, 300, 200)])
        self.wait_until(lambda: len(self.rows(app)) == 1, "the older card")
        older = self.rows(app)[0]
        dropped = [self.image("one", BLUE, 80, 60), self.image("two", GREEN, 80, 60)]
        x, y, w, h = app.geometry(app.main_window())
        FilesDraggedIn(self, dropped).drop_at(self, app, x + w // 2, y + h // 2)
        self.wait_until(lambda: len(self.rows(app)) == 3, "the dropped files as cards", timeout=30)

        def frame(row):
            return (row["x"], row["y"], row["x"] + row["w"], row["y"] + row["h"])

        def overlap(a, b):
            return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]
        new = [row for row in self.rows(app) if row["name"] != older["name"]]
        for row in new:
            self.assertFalse(overlap(frame(row), frame(older)), (row, older))
        self.assertFalse(overlap(frame(new[0]), frame(new[1])), new)


@unittest.skipIf(COMPOSITOR, "which window the window manager stacks in front does not differ with a compositor")
class AddFilesDialog(JourneyCase):
    def stacking(self, app):
        """Client windows bottom to top, as the window manager stacks them."""
        text = run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], env=app.env, check=False).stdout.decode()
        return [int(w.strip(), 16) for w in text.partition("#")[2].split(",") if w.strip()]

    def test_the_dialog_stays_in_front_of_the_toolbar_that_a_pointer_brings_up(self):
        app = self.launch()
        band = Box(*app.geometry(app.main_window()))
        before = set(app.windows())
        app.activate()
        app.key("ctrl+shift+o")
        dialog = self.wait_until(lambda: [w for w in app.windows() if w not in before], "the Add Files dialog")[0]
        self.wait_until(lambda: app.focused_window() == dialog, "the dialog to take the keys")
        shown = set(app.windows())
        # The pointer passes over the strip beside the dialog, as a hand does: the toolbar comes up.
        app.move(band.x + 100, band.y + band.h // 2 + 30)
        for _ in range(3):
            app.xdotool("mousemove_relative", "--", "0", "-10")
        bars = self.wait_until(lambda: [w for w in app.windows() if w not in shown], "the toolbar under the strip")

        def in_front():
            order = self.stacking(app)
            return dialog in order and all(order.index(dialog) > order.index(w) for w in bars if w in order)
        self.wait_until(in_front, "the dialog in front of the toolbar")
        self.stays(in_front, "the toolbar came over the dialog")
        app.key("Escape")
        self.wait_until(lambda: dialog not in app.windows(), "the dialog to close")
