"""Files a person brings in: a WebM clip by paste and by "Add Files...", a scan too large to decode whole."""
import struct
import subprocess
import zlib

from harness import JourneyCase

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
