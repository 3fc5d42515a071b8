"""Pointer gestures with modifier keys that the window manager leaves to the application: the hover peek
and its magnification on Ctrl+Shift (in the dock and over the floating window), a preview's resize on
Shift+drag. Alt with a button or the wheel belongs to openbox (it moves windows and switches desktops)."""
import unittest
from contextlib import contextmanager

from harness import COMPOSITOR, Box, JourneyCase, write_png_rows

RED = (230, 30, 30)
BLUE = (40, 60, 230)


def red_with_blue_centre(path, width=400, height=300, side=20):
    """A red picture with a blue square of `side` pixels in its middle: the peek magnifies the square."""
    x0, y0 = (width - side) // 2, (height - side) // 2
    plain = bytes(RED) * width
    marked = bytes(RED) * x0 + bytes(BLUE) * side + bytes(RED) * (width - x0 - side)
    write_png_rows(path, [marked if y0 <= y < y0 + side else plain for y in range(height)], width)
    return path


@contextmanager
def ctrl_shift_held(app):
    """Ctrl and Shift down for the block, released whatever happens in it."""
    app.xdotool("keydown", "ctrl")
    app.xdotool("keydown", "shift")
    try:
        yield
    finally:
        app.xdotool("keyup", "shift")
        app.xdotool("keyup", "ctrl")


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
        with ctrl_shift_held(app):
            # No movement: the keys alone start the peek.
            self.wait_until(lambda: self.big_new_window(app, before, band), "the peek at the card")
            level = self.settings().get("HoverZoomLevel")
            app.scroll(red.cx, red.cy, -3)
            self.wait_until(lambda: self.settings().get("HoverZoomLevel") not in (None, level),
                            "the magnification changed by the wheel")
            self.assertTrue(self.big_new_window(app, before, band), "the peek still shows")
        self.wait_until(lambda: not self.big_new_window(app, before, band), "the peek gone with the keys")

    def marked_card(self, app, within):
        app.paste_files([red_with_blue_centre(self.files / "marked.png")])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        return app.wait_for_colour(RED, within=within, min_count=2000)

    def floating_marked_card(self):
        """The marked card in the 400 x 600 floating window: (app, the window's frame, the card)."""
        app = self.launch()
        window = self.wait_until(app.main_window, "the sidebar")
        app.activate(window)
        app.key("ctrl+d")
        self.wait_until(lambda: app.geometry(window)[2:] == (400, 600), "the 400 x 600 floating window")
        floating = Box(*self.geometries_at_rest(app)[window])
        return app, floating, self.marked_card(app, floating)

    def magnified_square(self, app, least=100):
        """The blue square as the peek shows it, once it is at least `least` pixels wide."""
        found = app.screenshot().find(BLUE, tol=20, min_count=least * least // 2)
        return found if found and found.w >= least else None

    def test_over_the_floating_window_the_peek_follows_the_pointer_and_each_wheel_notch_changes_it_visibly(self):
        app, floating, card = self.floating_marked_card()
        app.move(card.cx, card.cy)
        before = set(app.windows())
        with ctrl_shift_held(app):
            square = self.wait_until(lambda: self.magnified_square(app), "the peek's magnified square on the screen")
            # Three notches down: from 10 times to 7 times, a square a good deal smaller.
            level = self.settings().get("HoverZoomLevel")
            app.scroll(card.cx, card.cy, 3)
            self.wait_until(lambda: self.settings().get("HoverZoomLevel") not in (None, level),
                            "the magnification changed by the wheel")
            smaller = self.wait_until(lambda: (lambda now: now if now and now.w <= square.w * 0.85 else None)(
                self.magnified_square(app, 20)), f"the square smaller than {square.w} px after three notches")
            self.assertGreaterEqual(smaller.w, square.w * 0.55, "three notches, not the whole range")

            # The peek opens over the floating window: the pointer goes on over the card beneath it.
            peek = self.big_new_window(app, before, floating)
            self.assertTrue(card.y < peek.y + 12 < card.y + card.h, f"the peek {peek} over the card {card}")
            for _ in range(card.cy, peek.y + 12, 2):
                app.xdotool("mousemove_relative", "--", 0, 2)
                self.assertTrue(self.big_new_window(app, before, floating), "the peek still shows")
            self.stays(lambda: self.big_new_window(app, before, floating), "the peek still shows under the pointer")
        self.wait_until(lambda: not self.big_new_window(app, before, floating), "the peek gone with the keys")

    def test_a_first_peek_over_the_floating_window_opens_under_the_resting_pointer(self):
        app, floating, card = self.floating_marked_card()
        # Low on the card, where the peek's window comes to lie over the pointer.
        app.move(card.cx, card.y + card.h - 4)
        before = set(app.windows())
        with ctrl_shift_held(app):
            peek = self.wait_until(lambda: self.big_new_window(app, before, floating), "the peek at the card")
            self.assertTrue(peek.y <= card.y + card.h - 4 < peek.y + peek.h and peek.x <= card.cx < peek.x + peek.w,
                            f"the peek {peek} under the pointer")
            self.stays(lambda: self.big_new_window(app, before, floating), "the peek still shows")
        self.wait_until(lambda: not self.big_new_window(app, before, floating), "the peek gone with the keys")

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

    def test_a_ctrl_drag_of_a_card_handle_on_the_canvas_resizes_it_about_its_centre(self):
        app, _ = self.open_canvas([self.image("red", RED)])
        red = self.settled(app, {"red": RED})["red"]
        app.click(red.cx, red.cy)
        # Selected: its corner bracket shows.
        self.wait_until(lambda: app.screenshot().find((10, 132, 255), within=Box(red.x - 9, red.y - 9, 6, 20),
                                                      min_count=10), "the card selected")
        # The right edge's handle, at its middle, dragged 50 to the right with Ctrl held.
        app.drag(red.x + red.w, red.cy, red.x + red.w + 50, red.cy, mods=("ctrl",))
        wider = self.wait_until(lambda: (lambda b: b if b and b.w >= red.w + 80 else None)(app.screenshot().find(RED)),
                                "the card widened on both sides")
        self.assertLessEqual(abs(wider.cx - red.cx), 3, f"the centre stays: {red} became {wider}")
        self.assertLessEqual(abs((red.x - wider.x) - 50), 6, f"the left edge moves out by the travel: {wider}")
