"""The canvas keeps its last frame while nothing moves: what changes how the
cards are drawn must show without a pan or a zoom to wake it."""
from harness import Box, JourneyCase, write_png_rows

WHITE = (255, 255, 255)


class CanvasFrameJourney(JourneyCase):
    def greys(self, shot, box):
        """Pixels between black and white: where enlarged pixels are smoothed into each other."""
        count = 0
        for y in range(box.y, box.y + box.h, 2):
            for x in range(box.x, box.x + box.w, 2):
                r, g, b = shot.pixel(x, y)
                count += 40 < (r + g + b) // 3 < 215
        return count

    def test_the_smoothing_switch_redraws_a_still_canvas(self):
        # Black and white squares of one pixel each.
        checks = self.files / "checks.png"
        black, white = bytes(3), bytes(WHITE)
        write_png_rows(checks, [b"".join(white if (x + y) % 2 else black for x in range(80)) for y in range(60)], 80)
        app, _ = self.open_canvas([checks])
        width, height = self.screen_size
        card = app.wait_for_colour(WHITE, within=Box(0, 100, width, height - 100), min_count=400)
        # Zoomed in about five times around the card's middle.
        app.scroll(card.cx, card.cy, -16)
        middle = Box(card.cx - 100, card.cy - 100, 200, 200)
        self.wait_until(lambda: self.greys(app.screenshot(), middle) > 2000, "the enlarged squares, smoothed")
        # Still, the canvas must show the squares sharp once the switch is on.
        switch = (width - 356, 46)
        app.click(*switch)
        self.wait_until(lambda: self.settings().get("CanvasInterpolation") == "none", "smoothing switched off")
        self.wait_until(lambda: self.greys(app.screenshot(), middle) == 0, "the enlarged squares sharp")
        app.click(*switch)
        self.wait_until(lambda: self.greys(app.screenshot(), middle) > 2000, "the squares smoothed again")
        self.assertEqual(app.quit(), 0)
