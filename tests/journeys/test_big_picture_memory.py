"""Opening a big picture holds it about once: the decode, plus small levels for the screen."""
import time
import unittest

from harness import COMPOSITOR, Box, JourneyCase, run
from test_windows import named

DECODED_MB = 6000 * 4000 * 4 / 2**20  # the 8-bit decode, 32 bits a pixel


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


class BigPictureMemory(JourneyCase):
    def settled_rss(self, app, what):
        """The resident size once two readings a second apart agree within a few MB."""
        last = [rss_mb(app.pid)]
        def steady():
            time.sleep(1)
            now = rss_mb(app.pid)
            agree = abs(now - last[0]) < 4
            last[0] = now
            return agree
        self.wait_until(steady, what, 40)
        return last[0]

    @unittest.skipIf(COMPOSITOR, "what the process holds does not differ with a compositor")
    def test_clicking_a_big_picture_card_holds_its_decode_about_once(self):
        # ImageMagick writes gAMA and cHRM: a profile that is not sRGB, so the screen copy cannot be the decode.
        path = self.files / "big.png"
        run(["convert", "-size", "6000x4000", "gradient:red-blue", "-depth", "8", str(path)], timeout=120)
        app = self.launch()
        app.paste_files([path])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store", 60)
        band = Box(*app.geometry(self.wait_until(app.main_window, "the sidebar")))
        tile = app.wait_for_colour((250, 0, 10), tol=20, within=band, min_count=200)
        before = self.settled_rss(app, "the memory to settle after the paste")
        app.click(tile.cx, tile.cy)
        window = self.wait_until(lambda: named(app, "Preview"), "the preview window")
        app.move(5, 995)
        app.wait_for_colour((250, 0, 10), tol=20, within=Box(*app.geometry(window)), min_count=2000, timeout=30)
        # What stays once the levels are made.
        grown = self.settled_rss(app, "the memory to settle with the preview open") - before
        # A second full-size copy beside the decode made it 2.1 times; the room above 1.3 is the heap's own
        # growth, which varies with how busy the machine is.
        self.assertLess(grown, 1.6 * DECODED_MB,
                        f"opening the preview grew the process by {grown:.0f} MB for a {DECODED_MB:.0f} MB decode")
