"""The sidebar strip with no card to show for another reason than an empty board: a search that matches
nothing says so and how to clear it, and an empty Trash says it is empty, instead of the empty board's
"Press Ctrl+V to paste" welcome."""
import unittest

from harness import COMPOSITOR, Box, JourneyCase

RED, GREEN = (230, 30, 30), (30, 200, 60)


@unittest.skipIf(COMPOSITOR, "nothing here differs with a compositor")
class GridEmptyStates(JourneyCase):
    def band(self, app):
        return Box(*app.geometry(self.wait_until(app.main_window, "the strip")))

    def text_area(self, band):
        return Box(band.cx - 200, band.y + 10, 400, band.h - 20)

    def ink(self, app, area):
        """Where the empty strip's mark and texts are drawn within `area`: the pixels well off its background."""
        shot = app.screenshot()
        return frozenset((x, y) for y in range(area.y, area.y + area.h) for x in range(area.x, area.x + area.w)
                         if min(shot.pixel(x, y)) < 200)

    def welcome(self, app, band):
        """The empty board's welcome, as a person first sees it, with the pointer away from the strip."""
        app.move(band.cx, band.y + band.h + 300)
        return self.wait_until(lambda: self.ink(app, self.text_area(band)), "the empty board's welcome")

    def not_welcome(self, app, band, welcome, what):
        area = self.text_area(band)
        shown = self.wait_until(lambda: (lambda ink: ink and ink != welcome and ink)(self.ink(app, area)), what)
        self.assertGreater(len(shown), 100, "a text, not a speck")
        return shown

    def search(self, app, window, keys):
        """Opens the search, types at its end, applies it and closes the panel with Esc."""
        app.activate(window)
        before = set(app.geometries())
        app.key("ctrl+f")
        self.wait_until(lambda: app.focused_window() not in (None, window), "the search field to take the keys")
        app.key("End")
        for key in keys:
            app.key(key)
        app.key("Return")
        app.key("Escape")
        self.wait_until(lambda: set(app.geometries()) <= before, "the search panel closed")

    def test_a_search_that_matches_nothing_says_so_and_clearing_it_brings_the_cards_back(self):
        app = self.launch()
        band = self.band(app)
        welcome = self.welcome(app, band)
        app.paste_files([self.image("red", RED), self.image("green", GREEN)])
        self.wait_until(lambda: len(app.cards()) == 2, "the cards in the store")
        app.wait_for_colour(RED, within=band)
        window = self.wait_until(app.main_window, "the strip")

        self.search(app, window, list("zqx"))
        self.wait_until(lambda: all(app.screenshot().find(c, within=band) is None for c in (RED, GREEN)),
                        "every card searched away")
        app.move(band.cx, band.y + band.h + 300)
        self.not_welcome(app, band, welcome, "the strip telling that no card matches the search")

        # What it tells: the search, cleared, shows the cards again.
        self.search(app, window, ["ctrl+a", "BackSpace"])
        app.wait_for_colour(RED, within=band)
        app.wait_for_colour(GREEN, within=band)
        self.assertEqual(app.quit(), 0)

    def test_an_empty_trash_says_it_is_empty(self):
        app = self.launch()
        band = self.band(app)
        welcome = self.welcome(app, band)

        # The folder button at the toolbar's left, then Trash, fourth in the explorer.
        self.show_controls(app, band)
        before = set(app.windows())
        app.click(45, band.y + band.h + 26)
        panel = self.wait_until(lambda: [g for w, g in app.geometries().items() if w not in before and g[3] > 200],
                                "the explorer")[0]
        app.click(panel[0] + 68, panel[1] + 168)
        app.move(band.cx, band.y + band.h + 300)
        self.not_welcome(app, band, welcome, "the strip telling that the Trash is empty")
        self.assertEqual(app.quit(), 0)


if __name__ == "__main__":
    unittest.main()
