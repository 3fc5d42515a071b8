"""Pointer gestures with modifier keys that the window manager leaves to the application: the hover peek
and its magnification on Ctrl+Shift, a preview's resize on Shift+drag. Alt with a button or the wheel
belongs to openbox (it moves windows and switches desktops)."""
import unittest

from harness import COMPOSITOR, Box, JourneyCase

RED = (230, 30, 30)


@unittest.skipIf(COMPOSITOR, "nothing here differs with a compositor")
class Gestures(JourneyCase):
    def red_card(self):
        app = self.launch()
        app.paste_files([self.image("red", RED, 400, 300)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        band = Box(*app.geometry(self.wait_until(app.main_window, "the sidebar")))
        return app, band, app.wait_for_colour(RED, within=band)

    def big_new_window(self, app, before, band):
        return next((Box(*g) for w, g in app.geometries().items()
                     if w not in before and g[2] >= 240 and g[3] >= 240 and Box(*g) != band), None)

    def test_ctrl_shift_held_over_a_resting_pointer_peeks_and_its_wheel_magnifies(self):
        app, band, red = self.red_card()
        app.move(red.cx, red.cy)
        before = set(app.windows())
        app.xdotool("keydown", "ctrl")
        app.xdotool("keydown", "shift")
        try:
            # No movement: the keys alone start the peek.
            self.wait_until(lambda: self.big_new_window(app, before, band), "the peek at the card")
            level = self.settings().get("HoverZoomLevel")
            app.scroll(red.cx, red.cy, -3)
            self.wait_until(lambda: self.settings().get("HoverZoomLevel") not in (None, level),
                            "the magnification changed by the wheel")
            self.assertTrue(self.big_new_window(app, before, band), "the peek still shows")
        finally:
            app.xdotool("keyup", "shift")
            app.xdotool("keyup", "ctrl")
        self.wait_until(lambda: not self.big_new_window(app, before, band), "the peek gone with the keys")

    def test_a_shift_drag_in_a_preview_resizes_it_from_its_top_left(self):
        app, band, red = self.red_card()
        before = set(app.windows())
        app.click(red.cx, red.cy)
        preview = self.wait_until(lambda: self.big_new_window(app, before, band), "the preview")
        window = next(w for w, g in app.geometries().items() if Box(*g) == preview)
        app.activate(window)
        app.drag(preview.cx, preview.cy, preview.cx + 120, preview.cy + 80, mods=("shift",))
        self.wait_until(lambda: (lambda g: abs(g[2] - preview.w - 120) <= 4 and abs(g[3] - preview.h - 80) <= 4)(
            app.geometry(window)), "the preview 120 wider and 80 higher")
        x, y, _, _ = app.geometry(window)
        self.assertLessEqual(abs(x - preview.x) + abs(y - preview.y), 2, "the top-left corner stays")
