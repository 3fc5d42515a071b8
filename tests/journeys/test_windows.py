"""The sidebar's windows as the window manager and a person handle them."""
from harness import JourneyCase


def near(a, b, tolerance):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


class Windows(JourneyCase):
    def floating(self, app):
        """Ctrl+D in the sidebar: the 400 x 600 floating window."""
        window = app.main_window()
        app.activate(window)
        app.key("ctrl+d")
        self.wait_until(lambda: app.geometry(window)[2:] == (400, 600), "the 400 x 600 floating window")
        return window

    def test_the_floating_window_moves_by_its_strip_and_resizes_by_its_edges_never_below_120(self):
        app = self.launch()
        window = self.floating(app)
        x, y, w, h = app.geometry(window)

        # The strip along the top (below the thin top grip) carries the window.
        app.drag(x + w // 2, y + 12, x + w // 2 - 150, y + 12 + 100)
        self.wait_until(lambda: near(app.geometry(window)[:2], (x - 150, y + 100), 20),
                        "the window to follow the strip")
        x, y, w, h = app.geometry(window)
        self.assertEqual((w, h), (400, 600), "a move keeps the size")

        # The right edge: wider, the left edge stays.
        app.drag(x + w - 2, y + h // 2, x + w - 2 + 100, y + h // 2)
        self.wait_until(lambda: app.geometry(window)[2] >= 480, "the right edge to follow the pointer")
        self.assertLessEqual(abs(app.geometry(window)[0] - x), 1)

        # The bottom-right corner far past the top-left one: 120 x 120, no less.
        x, y, w, h = app.geometry(window)
        app.drag(x + w - 3, y + h - 3, x + 10, y + 10)
        self.wait_until(lambda: app.geometry(window)[2:] == (120, 120), "the floor of 120 x 120")
        app.xdotool("windowsize", window, 300, 300)
        self.wait_until(lambda: app.geometry(window)[2:] == (300, 300), "a resize the window manager is asked for")
        app.xdotool("windowsize", window, 60, 50)
        self.wait_until(lambda: app.geometry(window)[2:] == (120, 120), "the floor for a direct resize too")
