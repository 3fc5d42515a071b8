"""The canvas window closed by the window manager (Alt+F4): canvas mode ends and the sidebar comes back,
rather than nothing being left on screen while canvas mode goes on."""
import unittest

from harness import COMPOSITOR, JourneyCase

RED = (230, 30, 30)


@unittest.skipIf(COMPOSITOR, "nothing here is painted differently with a compositor")
class CanvasWindowClosed(JourneyCase):
    def canvas_shown(self, app):
        width, height = self.screen_size
        return any(g[2:] == (width, height) for g in app.geometries().values())

    def test_closing_the_canvas_window_brings_the_sidebar_back(self):
        app, canvas = self.open_canvas([self.image("red", RED, 300, 200)])
        screen = self.screen_size
        app.activate(canvas)
        app.key("alt+F4")
        self.wait_until(lambda: not self.canvas_shown(app), "the canvas closed")
        sidebar = self.wait_until(lambda: [g for g in app.geometries().values() if g[2] >= 200 and g[3] >= 100],
                                  "the sidebar back on screen")
        self.assertTrue(all(g[2:] != screen for g in sidebar), sidebar)
        # Canvas mode is over: its key enters it again rather than leaving it.
        self.enter_canvas(app)
        self.assertEqual(len(app.cards()), 1)
