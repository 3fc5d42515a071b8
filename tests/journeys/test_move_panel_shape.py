"""The Move to Folder panel as a person sees it when the compositor it was made under goes away:
nothing black around its rounded card, only the desktop."""
import unittest

from harness import COMPOSITOR, ROOT_COLOUR, Box, JourneyCase, wait_until

GREEN = (30, 200, 60)


def close(a, b, tol=16):
    return all(abs(x - y) <= tol for x, y in zip(a, b))


@unittest.skipIf(COMPOSITOR, "the case starts and stops the compositor itself")
class MovePanelShape(JourneyCase):
    def test_the_panel_made_under_a_compositor_stays_clean_without_it(self):
        self.display.start_compositor()
        app = self.launch()
        app.paste_files([self.image("green", GREEN, 300, 200)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        band = Box(*app.geometry(self.wait_until(app.main_window, "the sidebar")))
        tile = app.wait_for_colour(GREEN, within=band)
        before = set(app.windows())
        app.right_click(tile.cx, tile.cy)
        _, (x, y, w, h) = self.new_window_at_rest(app, before, "the card menu")
        app.click(x + 40, y + h - 33)  # Move to Folder, above Delete
        panel = Box(*self.wait_until(lambda: next((g for w, g in app.geometries().items()
                                                   if app.window_name(w) == "Move to Folder"), None),
                                     "the Move to Folder panel"))
        self.display.stop_compositor()
        # The panel's 12-point margin and the corners of its card show the desktop, not black.
        right, bottom = panel.x + panel.w - 1, panel.y + panel.h - 1
        points = [(panel.x + 3, panel.cy), (right - 3, panel.cy), (panel.cx, bottom - 3),
                  (panel.x + 13, bottom - 13), (right - 13, bottom - 13)]
        self.wait_until(lambda: (lambda shot: all(close(shot.pixel(*p), ROOT_COLOUR) for p in points))(
            app.screenshot()), "the desktop around the panel's card")
