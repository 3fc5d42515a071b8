"""A small preview with everything open at once: the information stays readable over the annotation toolbar."""
import unittest

import test_preview
from harness import COMPOSITOR, Box, JourneyCase, run

RED = (230, 30, 30)
# The information's plate: black at three quarters over the red picture.
PLATE = tuple(round(c * 64 / 255) for c in RED)
YELLOW_CHIP = (255, 204, 0)


@unittest.skipIf(COMPOSITOR, "nothing here differs with a compositor")
class PreviewFit(JourneyCase):
    def test_the_information_ends_above_the_annotation_toolbar_and_its_rows_scroll(self):
        photo = self.files / "wide.png"
        run(["convert", "-size", "640x400", "xc:rgb(230,30,30)", str(photo)])
        app = self.launch()
        app.paste_files([photo])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        _, panel = test_preview.PreviewJourney.open_preview(self, app, RED)
        app.key("i")
        app.move(panel.cx, panel.cy)
        app.key("ctrl+e")
        chip = app.wait_for_colour(YELLOW_CHIP, within=panel, min_count=20)

        # The plate's right edge, in the strip beside the toolbar, which is as dark.
        beside = Box(panel.x + panel.w - 90, panel.y, 80, panel.h)

        def plate():
            box = app.screenshot().find(PLATE, tol=8, within=beside, min_count=200)
            return box if box and box.h > 100 else None
        overlay = self.wait_until(plate, "the information over the picture")
        self.assertLess(overlay.y + overlay.h, chip.y, "the information ends above the annotation toolbar")

        # Its rows scroll under the wheel in the height left to them.
        rows = Box(panel.x + panel.w - 310, overlay.y + overlay.h - 60, 260, 50)
        before = app.screenshot().mean(rows)
        app.scroll(rows.cx, rows.cy, 3)
        self.wait_until(lambda: app.screenshot().mean(rows) != before, "the rows scrolled")
