"""A search typed into the sidebar, narrowed, cleared and typed again: the grid shows each list as it stands."""
import unittest

from harness import COMPOSITOR, Box, JourneyCase

RED, GREEN, BLUE = (230, 30, 30), (30, 200, 60), (40, 60, 230)


@unittest.skipIf(COMPOSITOR, "nothing here differs with a compositor")
class GridSearch(JourneyCase):
    def shown(self, app, band):
        shot = app.screenshot()
        return {name for name, colour in (("red", RED), ("green", GREEN), ("blue", BLUE))
                if shot.find(colour, within=band, min_count=200)}

    def expect(self, app, band, names, what):
        self.wait_until(lambda: self.shown(app, band) == names, what)

    def search(self, app, window, keys):
        """Opens the search (it keeps the last text), edits it at its end and applies it."""
        app.activate(window)
        app.key("ctrl+f")
        # The search is a window of its own: keys sent before it has the focus reach the grid.
        self.wait_until(lambda: app.focused_window() not in (None, window), "the search field to take the keys")
        app.key("End")
        for key in keys:
            app.key(key)
        app.key("Return")

    def test_each_keystroke_shows_its_own_list_as_the_search_narrows_widens_and_clears(self):
        # Each list is made in the memory of one before it: a card left over
        # from an earlier list, or one missing once the list grows back, shows here.
        app = self.launch()
        app.paste_files([self.image("red", RED), self.image("green", GREEN), self.image("blue", BLUE)])
        self.wait_until(lambda: len(app.cards()) == 3, "the three cards in the store")
        window = self.wait_until(app.main_window, "the sidebar")
        band = Box(*app.geometry(window))
        everything = {"red", "green", "blue"}
        self.expect(app, band, everything, "the three tiles")

        self.search(app, window, ["g", "r"])
        self.expect(app, band, {"green"}, "green alone for 'gr'")
        self.search(app, window, ["BackSpace"])
        self.expect(app, band, {"green"}, "green alone for 'g'")
        self.search(app, window, ["BackSpace"])
        self.expect(app, band, everything, "every card back once the search is cleared")
        self.search(app, window, ["e"])
        self.expect(app, band, {"red", "green", "blue"}, "all three hold an 'e'")
        self.search(app, window, ["d"])
        self.expect(app, band, {"red"}, "red alone for 'ed'")
        self.search(app, window, ["ctrl+a", "b", "l"])
        self.expect(app, band, {"blue"}, "blue alone for 'bl'")
        self.search(app, window, ["ctrl+a", "BackSpace"])
        self.expect(app, band, everything, "every card back again")
        self.assertEqual(app.quit(), 0)
