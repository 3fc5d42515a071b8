"""A board zoomed far out: every card still shows its picture, from the one
file of micro pictures the thumbnail pass keeps, across a restart."""
import struct
import uuid

from harness import JourneyCase, run

COLOURS = [(230, 30, 30), (30, 200, 60), (40, 60, 230), (240, 200, 20)]
CARDS = 240
MICRO_FILE = ".micro-thumbnails"


def micro_entries(path):
    """{card id: (width, height)} of the micro picture file; {} while it is missing or partial."""
    try:
        data = path.read_bytes()
    except OSError:
        return {}
    if len(data) < 16 or data[:8] != b"QORMICRO":
        return {}
    (count,) = struct.unpack_from("<I", data, 12)
    if 16 + count * 56 > len(data):
        return {}
    entries = {}
    for i in range(count):
        record = data[16 + i * 56:16 + (i + 1) * 56]
        entries[str(uuid.UUID(bytes=record[:16])).upper()] = (record[40], record[42])
    return entries


class MicroPictureJourney(JourneyCase):
    def card_ids(self, app):
        return {str(row["id"]).upper().strip("{}") for row in app.cards()}

    def card_area(self, shot):
        """Points on screen per card: the pixels of the most drawn colour over its cards."""
        return max(shot.count(c, tol=24) for c in COLOURS) / (CARDS // len(COLOURS))

    def colours_shown(self, app):
        shot = app.screenshot()
        return sum(1 for c in COLOURS if shot.count(c, tol=24) >= CARDS // len(COLOURS))

    def zoom_far_out(self, app):
        """Wheel steps out from the middle until a card covers about 10 by 8 points."""
        width, height = self.screen_size

        def small():
            area = self.card_area(app.screenshot())
            if 0 < area <= 80:
                return True
            app.scroll(width // 2, height // 2, clicks=2)
            return False
        self.wait_until(small, "cards of a few points on screen", timeout=60)

    def thumbnail_files(self, size=None):
        return [p for p in self.thumbnails_dir.glob("*") if p.suffix in (".jpg", ".png")
                and (size is None or f"-thumb-{size}-" in p.name)]

    def test_a_board_zoomed_far_out_shows_every_card_and_keeps_the_pictures_across_a_restart(self):
        files = [self.image(f"card{i:03}", COLOURS[i % 4], 64, 48) for i in range(CARDS)]
        app = self.launch()
        canvas = self.enter_canvas(app)
        app.paste_files(files, window=canvas)
        self.wait_until(lambda: len(app.cards()) == CARDS, f"{CARDS} pasted cards in the store", timeout=90)
        ids = self.card_ids(app)
        app.key("space")  # the pasted cards are selected: the whole board

        # The pass after the first complete frame leaves a micro picture of every card.
        micro = self.thumbnails_dir / MICRO_FILE
        self.wait_until(lambda: set(micro_entries(micro)) == ids, "a micro picture of every card", timeout=90)
        self.assertTrue(all(size == (16, 12) for size in micro_entries(micro).values()))
        self.zoom_far_out(app)
        self.wait_until(lambda: self.colours_shown(app) == 4, "every card colour on the zoomed-out canvas")
        app.quit()

        # Without a single thumbnail file, a second start shows every card at
        # once from the micro pictures, and has none of them to make again:
        # a store that lagged behind would be written when the program quits.
        written = micro.stat().st_mtime_ns
        for path in self.thumbnail_files():
            path.unlink()
        app = self.launch()
        self.enter_canvas(app)
        self.zoom_far_out(app)
        self.wait_until(lambda: self.colours_shown(app) == 4, "every card colour after the restart")
        self.wait_until(lambda: all(len(self.thumbnail_files(size)) == CARDS for size in (64, 256, 512)),
                        "the pass making the thumbnail files again", timeout=90)
        app.quit()
        self.assertEqual(set(micro_entries(micro)), ids)
        self.assertEqual(micro.stat().st_mtime_ns, written, "the micro pictures were not made again")


class PalettePictureJourney(JourneyCase):
    def test_palette_pictures_keep_their_colour_in_the_grid(self):
        # Flat colours written with a palette, one bit a pixel, as image tools
        # do; tall ones, whose grid picture is made at its own size.
        colours = {"cyan": (0, 255, 255), "orange": (255, 165, 0), "magenta": (255, 0, 255)}
        files = []
        for name in colours:
            path = self.files / f"{name}.png"
            run(["convert", "-size", "360x640", f"xc:{name}", str(path)])
            files.append(path)
        app = self.launch()
        app.paste_files(files)
        self.wait_until(lambda: len(app.cards()) == len(files), "the pasted cards in the store", timeout=60)

        def every_colour():
            shot = app.screenshot()
            return all(shot.count(rgb, tol=30) >= 400 for rgb in colours.values())
        self.wait_until(every_colour, "each card in its own colour, not grey", timeout=60)
