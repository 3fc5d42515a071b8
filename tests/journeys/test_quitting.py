"""Quitting while the application still works on what was just added: the
process ends cleanly and the next launch finds the board whole."""
import subprocess
import unittest

from harness import COMPOSITOR, Box, JourneyCase

RED, BLUE = (230, 30, 30), (40, 60, 230)
# The bar of the canvas's "Optimizing Assets" panel, at its bottom left.
PROGRESS = (10, 132, 255)


@unittest.skipIf(COMPOSITOR, "quitting does not differ with a compositor")
class QuitWhileBusy(JourneyCase):
    def clip(self, name, size="640x360", seconds=3):
        path = self.files / name
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"testsrc=s={size}:d={seconds}:r=25",
                        "-c:v", "libx264", "-pix_fmt", "yuv420p", str(path)],
                       check=True, capture_output=True, timeout=60)
        return path

    def test_quitting_while_the_canvas_still_makes_pictures_ends_cleanly_and_keeps_the_board(self):
        # Large pictures keep the canvas's thumbnail work going for a while
        # after the paste: the quit lands while it still runs.
        pictures = [self.image(f"picture{i}", RED if i % 2 else BLUE, 6000, 4000) for i in range(8)]
        files = [self.clip("one.mp4"), self.clip("two.mp4", "480x360", 4), *pictures]
        app, _ = self.open_canvas(files)
        width, height = self.screen_size
        app.wait_for_colour(PROGRESS, tol=20, within=Box(0, height - 150, 500, 150), min_count=10, timeout=30)
        self.assertEqual(app.quit(), 0, app.log())
        self.assertIn("Quorvane is quitting; the board was saved.", app.log())

        again = self.launch()
        self.assertEqual(sorted(card["sourceFileName"] for card in again.cards()),
                         sorted(path.name for path in files))
        self.assertNotIn("did not finish starting", again.log().lower())
        self.assertEqual(again.quit(), 0, again.log())
