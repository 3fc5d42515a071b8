"""Keys of the sidebar grid as a person presses them: Ctrl+A selects every shown card, floating and docked."""
import unittest

from harness import COMPOSITOR, Box, JourneyCase

RED, GREEN, BLUE = (230, 30, 30), (30, 200, 60), (40, 60, 230)
SELECTED = (48, 140, 198)


@unittest.skipIf(COMPOSITOR, "nothing here differs with a compositor")
class GridKeys(JourneyCase):
    def preview(self, app, band):
        return self.wait_until(lambda: next((Box(*g) for g in app.geometries().values()
                                             if g[2] >= 240 and g[3] >= 240 and Box(*g) != band), None),
                               "the preview")

    def select_one_and_close_its_preview(self, app, band, tile):
        app.click(tile.cx, tile.cy)
        panel = self.preview(app, band)
        app.move(panel.cx, panel.cy)
        app.click(panel.x + 22, panel.y + 22)
        self.wait_until(lambda: panel not in [Box(*g) for g in app.geometries().values()], "the preview closed")

    @staticmethod
    def ring(app, tile):
        return app.screenshot().count(SELECTED, Box(tile.x - 4, tile.y - 4, tile.w + 8, tile.h + 8), tol=8)

    def assert_ctrl_a_selects_all(self, app, window):
        band = Box(*app.geometry(window))
        # Where the tiles stand once the grid's slide after the paste or the mode switch is over.
        last = []

        def settled():
            shot = app.screenshot()
            now = [shot.find(c, within=band, min_count=40) for c in (RED, GREEN, BLUE)]
            still = all(now) and now == last
            last[:] = now
            return now if still else None
        tiles = self.wait_until(settled, "the three tiles standing still")
        self.select_one_and_close_its_preview(app, band, tiles[0])
        self.wait_until(lambda: self.ring(app, tiles[0]) > 200 and self.ring(app, tiles[1]) == 0
                        and self.ring(app, tiles[2]) == 0, "the clicked card alone selected")
        app.activate(window)
        app.key("ctrl+a")
        self.wait_until(lambda: all(self.ring(app, t) > 200 for t in tiles), "every shown card selected")

    def test_ctrl_a_selects_every_shown_card_floating_and_docked(self):
        app = self.launch()
        app.paste_files([self.image("red", RED), self.image("green", GREEN), self.image("blue", BLUE)])
        self.wait_until(lambda: len(app.cards()) == 3, "the three cards in the store")
        window = self.wait_until(app.main_window, "the sidebar")
        first = app.geometry(window)
        self.assert_ctrl_a_selects_all(app, window)

        app.activate(window)
        app.key("ctrl+d")
        self.wait_until(lambda: app.geometry(window)[2:] != first[2:], "the other sidebar mode")
        self.assert_ctrl_a_selects_all(app, window)
