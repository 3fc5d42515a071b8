"""The sidebar strip as the pointer and the filters leave it: the delete button follows the tile under a
pointer that stays still while the wheel moves the tiles."""
import unittest

from harness import COMPOSITOR, Box, JourneyCase

COLOURS = [(230, 30, 30), (30, 200, 60), (40, 60, 230), (240, 200, 20), (235, 140, 20), (150, 90, 170)]


def under_delete_button(rgb):
    """A tile's colour under the delete button's black disc (opacity 0.6)."""
    return tuple(round(c * 0.4) for c in rgb)


@unittest.skipIf(COMPOSITOR, "nothing here differs with a compositor")
class GridHoverAndFilters(JourneyCase):
    def band(self, app):
        return Box(*app.geometry(self.wait_until(app.main_window, "the strip")))

    def test_the_delete_button_follows_the_tile_under_a_still_pointer_when_the_wheel_moves_the_tiles(self):
        app = self.launch()
        # Narrow tiles, 90 points wide: a wheel notch brings another one under the pointer.
        app.paste_files([self.image(f"card{i:02}", COLOURS[i % len(COLOURS)], 100, 200) for i in range(24)])
        self.wait_until(lambda: len(app.cards()) == 24, "the cards in the store")
        band = self.band(app)
        # The first six tiles, one of each colour.
        first = Box(band.x, band.y, 10 + 100 * len(COLOURS), band.h)
        tiles = [app.wait_for_colour(colour, within=first) for colour in COLOURS[:4]]
        self.assertEqual(sorted(tiles, key=lambda box: box.x), tiles, "the cards shown in the order pasted")
        fourth = tiles[3]
        app.move(fourth.cx - 20, fourth.cy)
        app.move(fourth.cx, fourth.cy)

        def button_on(colour, x):
            """The delete button on the tile of `colour` under the pointer's column."""
            return app.screenshot().find(under_delete_button(colour), tol=6, within=Box(x - 60, band.y, 120, band.h),
                                         min_count=60)
        self.wait_until(lambda: button_on(COLOURS[3], fourth.cx), "the delete button on the tile under the pointer")

        app.scroll(fourth.cx, fourth.cy, 1)
        # The tile under the still pointer now: another one.
        now = self.wait_until(lambda: (lambda colour: colour if colour != COLOURS[3] and colour in COLOURS else None)(
            app.screenshot().pixel(fourth.cx, band.y + band.h - 30)), "another tile under the pointer after the wheel")
        self.wait_until(lambda: button_on(now, fourth.cx), "the delete button on the tile now under the pointer")
        self.assertIsNone(app.screenshot().find(under_delete_button(COLOURS[3]), tol=6, within=band, min_count=60),
                          "no delete button left on the tile the pointer was over before")


if __name__ == "__main__":
    unittest.main()
