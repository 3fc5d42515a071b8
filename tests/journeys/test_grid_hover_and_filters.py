"""The sidebar strip as the pointer and the filters leave it: the delete button follows the tile under a
pointer that stays still while the wheel moves the tiles or the tiles close up over a deleted one, and
filters that hide every card say so, and how to clear them, instead of the empty board's welcome."""
import time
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

    def test_after_a_tile_is_deleted_the_tile_sliding_under_the_still_pointer_shows_its_delete_button(self):
        app = self.launch()
        # Tiles of one size: the next one slides into the place of the one deleted.
        app.paste_files([self.image(f"card{i:02}", COLOURS[i % len(COLOURS)], 100, 200) for i in range(8)])
        self.wait_until(lambda: len(app.cards()) == 8, "the cards in the store")
        band = self.band(app)
        first = Box(band.x, band.y, 10 + 100 * len(COLOURS), band.h)
        fourth = app.wait_for_colour(COLOURS[3], within=first)
        # The delete button's disc, in the tile's top right corner.
        x, y = fourth.x + fourth.w - 15, fourth.y + 15
        app.move(x - 20, y + 20)
        app.move(x, y)
        near = Box(fourth.x, band.y, fourth.w, band.h)

        def button_on(colour):
            return app.screenshot().find(under_delete_button(colour), tol=6, within=near, min_count=60)
        self.wait_until(lambda: button_on(COLOURS[3]), "the delete button on the tile under the pointer")

        app.click(x, y)
        self.wait_until(lambda: "card03.png" not in [row["sourceFileName"] for row in app.cards()],
                        "the first card deleted")
        # The pointer has not moved: the tile now under it shows its button, and a click there deletes it.
        self.assertEqual(app.pointer(), (x, y))
        self.wait_until(lambda: button_on(COLOURS[4]), "the delete button on the tile that slid under the pointer")
        app.click(x, y)
        self.wait_until(lambda: "card04.png" not in [row["sourceFileName"] for row in app.cards()],
                        "the card under the pointer deleted")
        self.assertEqual(len(app.cards()), 6, "one card deleted by each click")

    def ink(self, app, area):
        """Where the empty strip's mark and texts are drawn within `area`: the pixels well off its background."""
        shot = app.screenshot()
        return frozenset((x, y) for y in range(area.y, area.y + area.h) for x in range(area.x, area.x + area.w)
                         if min(shot.pixel(x, y)) < 200)

    def test_filters_that_hide_every_card_say_so_and_clear_all_brings_the_cards_back(self):
        app = self.launch()
        band = self.band(app)
        area = Box(band.cx - 200, band.y + 10, 400, band.h - 20)
        app.move(band.cx, band.y + band.h + 300)
        # The empty board's welcome, as a person first sees it.
        welcome = self.wait_until(lambda: self.ink(app, area), "the empty board's welcome")

        app.paste_files([self.image("red", COLOURS[0]), self.image("green", COLOURS[1])])
        self.wait_until(lambda: len(app.cards()) == 2, "the cards in the store")
        app.wait_for_colour(COLOURS[0], within=band)

        # Filter, third of the controls under the strip; its Name section, second of the list.
        self.show_controls(app, band)
        before = set(app.windows())
        pressed = (133, band.y + band.h + 26)
        app.click(*pressed)
        panel = self.wait_until(lambda: [w for w, g in app.geometries().items() if w not in before and g[3] > 100],
                                "the filter panel")[0]
        x, y, w, h = self.geometries_at_rest(app)[panel]
        name = (x + 200, y + 98)
        for step in range(1, 7):  # along a path, as a hand moves: the panel stays up
            app.move(pressed[0] + (name[0] - pressed[0]) * step // 6, pressed[1] + (name[1] - pressed[1]) * step // 6)

        def section_open():
            # The panel may take the first press to come forward.
            if app.geometry(panel)[2] > w + 200:
                return True
            app.click(*name)
            time.sleep(0.5)
            return app.geometry(panel)[2] > w + 200
        self.wait_until(section_open, "the Name section beside the list")
        app.click(x + 405, y + 87)  # its text field
        app.type("no such name")
        app.key("Return")
        self.wait_until(lambda: all(app.screenshot().find(c, within=band) is None for c in COLOURS[:2]),
                        "every card filtered away")

        # Not the welcome of an empty board: the strip tells that the filters hide the cards.
        shown = self.wait_until(lambda: (lambda ink: ink and ink != welcome and ink)(self.ink(app, area)),
                                "the strip telling that the filters hide every card")
        self.assertGreater(len(shown), 100, "a text, not a speck")

        # What it tells: Clear All, at the top of the filter panel, shows the cards again.
        app.click(x + 213, y + 23)
        app.wait_for_colour(COLOURS[0], within=band)
        app.wait_for_colour(COLOURS[1], within=band)


if __name__ == "__main__":
    unittest.main()
