"""Zooming into a picture in the preview and moving around it as a person does: wheel notches, drags with the
right and middle buttons (in a presentation too), zooming out again after a drag, stepping to the next card with
an arrow key, and drawing on a picture shown in gray."""
import time
import unittest

import test_preview
from harness import COMPOSITOR, Box, JourneyCase, run

SCREEN = (1600, 1000)  # the preview opens at half of it: 800 x 500
GROUND = (60, 120, 140)
MARK = (230, 30, 30)
LIGHT_BAR = (246, 246, 246)
# Light: its gray stays far from the annotation red's.
YELLOW = (240, 220, 120)
ANNOTATION_RED = (255, 59, 48)
# The annotation red as the gray picture's levels show it: its luma.
ANNOTATION_GRAY = ((255 * 77 + 59 * 150 + 48 * 29) >> 8,) * 3
GRAYSCALE_BUTTON = 106  # from the left edge of the image card's toolbar
# Two big deep pictures told apart by the colour in their middle.
DEEP = {"warm": ("red-yellow", (255, 129, 0)), "cool": ("green-blue", (0, 61, 128))}


def marked_picture(path):
    """1500 x 1000 of GROUND with a 300 x 200 MARK in its middle: fitted into 800 x 500, half its size."""
    run(["convert", "-size", "1500x1000", "xc:rgb(%d,%d,%d)" % GROUND, "-fill", "rgb(%d,%d,%d)" % MARK,
         "-draw", "rectangle 600,400 899,599", str(path)])
    return path


class PreviewZoom(JourneyCase):
    screen_size = SCREEN

    def open_marked(self, app):
        """Pastes the marked picture and opens its preview; returns the panel and the mark's box, the pointer off
        the window."""
        app.paste_files([marked_picture(self.files / "marked.png")])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        window, panel = test_preview.PreviewJourney.open_preview(self, app, GROUND)
        app.move(SCREEN[0] - 5, SCREEN[1] - 5)
        self.window = window
        return panel, self.mark_at_rest(app, panel)

    def picture_at_rest(self, app, panel, colour, what):
        """The box of `colour` inside the panel once two looks in a row agree."""
        last = [None]

        def same_twice():
            box = app.screenshot().find(colour, tol=16, within=panel, min_count=40)
            seen = box and (box.x, box.y, box.w, box.h)
            agreed = seen and seen == last[0]
            last[0] = seen
            return box if agreed else None
        return self.wait_until(same_twice, what)

    def mark_at_rest(self, app, panel):
        return self.picture_at_rest(app, panel, MARK, "the picture's mark at rest")

    def zoom_in_until(self, app, panel, fitted, factor):
        """Wheel notches at the middle, five at a time, until the mark is `factor` times its fitted width."""
        for _ in range(16):
            app.scroll(panel.cx, panel.cy, -5)
            app.move(SCREEN[0] - 5, SCREEN[1] - 5)
            mark = self.mark_at_rest(app, panel)
            if mark.w >= fitted.w * factor:
                return mark
        self.fail(f"the picture zoomed in to {factor} times its fitted size")

    def hand_drag(self, app, start, by, button):
        """Press `button` at `start`, move by `by` in small relative steps as a hand does, release."""
        app.move(*start)
        app.xdotool("mousedown", button)
        steps = 10
        for _ in range(steps):
            app.xdotool("mousemove_relative", "--", by[0] // steps, by[1] // steps)
            time.sleep(0.02)
        app.xdotool("mouseup", button)

    @unittest.skipIf(COMPOSITOR, "how far a notch zooms does not differ with a compositor")
    def test_ten_wheel_notches_zoom_a_fitted_picture_about_two_and_a_half_times(self):
        app = self.launch()
        panel, fitted = self.open_marked(app)
        app.scroll(panel.cx, panel.cy, -10)  # up: in
        app.move(SCREEN[0] - 5, SCREEN[1] - 5)
        zoomed = self.wait_until(
            lambda: (lambda box: box if box.w > fitted.w * 1.5 else None)(self.mark_at_rest(app, panel)),
            "the picture zoomed in well past its fitted size by ten notches", 10)
        # A tenth a notch: 1.1 ** 10.
        self.assertAlmostEqual(zoomed.w / fitted.w, 1.1 ** 10, delta=0.15)
        self.assertAlmostEqual(zoomed.h / fitted.h, 1.1 ** 10, delta=0.15)
        # About the pointer, here the middle: the mark stays where it was.
        self.assertLessEqual(abs(zoomed.cx - fitted.cx), 2)
        self.assertLessEqual(abs(zoomed.cy - fitted.cy), 2)

    def test_a_middle_or_right_drag_moves_around_a_zoomed_picture(self):
        app = self.launch()
        panel, fitted = self.open_marked(app)
        before = self.zoom_in_until(app, panel, fitted, 1.5)
        window_box = tuple(app.geometry(self.window))
        # The middle button as Linux image viewers have it, then the right one back again.
        for button, by in ((2, (100, 40)), (3, (-100, -40))):
            name = "middle" if button == 2 else "right"
            self.hand_drag(app, (panel.cx, panel.cy), by, button)
            app.move(SCREEN[0] - 5, SCREEN[1] - 5)
            wanted = (before.x + by[0], before.y + by[1])
            moved = self.wait_until(
                lambda: (lambda box: box if abs(box.x - wanted[0]) <= 4 and abs(box.y - wanted[1]) <= 4 else None)(
                    self.mark_at_rest(app, panel)),
                f"the zoomed picture following a {name} drag by {by}", 10)
            self.assertEqual((moved.w, moved.h), (before.w, before.h), f"a {name} drag does not zoom")
            self.assertEqual(tuple(app.geometry(self.window)), window_box,
                             f"a {name} drag leaves the window where it is")
            before = moved

    def test_a_middle_drag_moves_around_a_zoomed_picture_in_a_presentation(self):
        app = self.launch()
        green = (30, 200, 60)
        app.paste_files([marked_picture(self.files / "marked.png"), self.image("green", green, 400, 300)])
        self.wait_until(lambda: len(app.cards()) == 2, "the cards in the store")
        band = Box(*app.geometry(self.wait_until(app.main_window, "the sidebar")))
        tiles = [app.wait_for_colour(colour, within=band) for colour in (green, GROUND)]
        # Both selected, without a preview; the presentation starts at the marked one.
        for tile in tiles:
            app.click(tile.cx, tile.cy, mods=("ctrl",))
        before = set(app.windows())
        app.right_click(tiles[1].cx, tiles[1].cy)
        _, (x, y, w, h) = self.new_window_at_rest(app, before, "the card menu")
        app.click(x + 40, y + h - 33)  # Presentation Mode, above Delete
        screen = Box(0, 0, *SCREEN)
        self.wait_until(lambda: (0, 0, *SCREEN) in app.geometries().values(), "the presentation")
        app.move(SCREEN[0] - 5, SCREEN[1] - 5)
        fitted = self.mark_at_rest(app, screen)
        zoomed = self.zoom_in_until(app, screen, fitted, 1.5)
        self.hand_drag(app, (screen.cx, screen.cy), (100, 40), 2)
        app.move(SCREEN[0] - 5, SCREEN[1] - 5)
        self.wait_until(
            lambda: (lambda box: box if abs(box.x - zoomed.x - 100) <= 4 and abs(box.y - zoomed.y - 40) <= 4
                     else None)(self.mark_at_rest(app, screen)),
            "the zoomed picture following a middle drag in the presentation", 10)
        app.key("Escape")

    @unittest.skipIf(COMPOSITOR, "where the picture comes to rest does not differ with a compositor")
    def test_zooming_out_after_a_drag_leaves_the_picture_whole_and_centred(self):
        app = self.launch()
        panel, fitted_mark = self.open_marked(app)
        fitted = self.picture_at_rest(app, panel, GROUND, "the fitted picture")
        zoomed = self.zoom_in_until(app, panel, fitted_mark, 1.6)
        self.hand_drag(app, (panel.cx, panel.cy), (150, 60), 3)
        app.move(SCREEN[0] - 5, SCREEN[1] - 5)
        self.wait_until(lambda: (lambda box: box if box.x > zoomed.x + 100 else None)(self.mark_at_rest(app, panel)),
                        "the picture moved by the drag")
        # All the way out with the pointer near a corner of the picture, far from its middle.
        app.scroll(panel.x + 90, panel.y + 110, 30)
        app.move(SCREEN[0] - 5, SCREEN[1] - 5)
        mark = self.wait_until(lambda: (lambda box: box if box.w <= fitted_mark.w + 2 else None)(
            self.mark_at_rest(app, panel)), "the picture zoomed all the way out")
        whole = self.picture_at_rest(app, panel, GROUND, "the picture at rest")
        for got, want, what in ((whole, fitted, "the picture"), (mark, fitted_mark, "its mark")):
            self.assertLessEqual(abs(got.cx - want.cx), 2, f"{what} centred again: {got} against {want}")
            self.assertLessEqual(abs(got.cy - want.cy), 2, f"{what} centred again: {got} against {want}")
            self.assertLessEqual(abs(got.w - want.w), 2, f"{what} whole, at its fitted size: {got} against {want}")
            self.assertLessEqual(abs(got.h - want.h), 2, f"{what} whole, at its fitted size: {got} against {want}")

    def test_an_arrow_key_to_a_big_deep_picture_shows_it_at_once(self):
        app = self.launch()
        # Pasted as picture data, as from another program: cards that are new to the board.
        for name, (gradient, _) in DEEP.items():
            path = self.files / f"{name}.png"
            run(["convert", "-size", "6000x4000", f"gradient:{gradient}", "-depth", "16", str(path)], timeout=120)
            app.set_clipboard(path.read_bytes(), "image/png")
            count = len(app.cards())
            app.activate()
            app.key("ctrl+v")
            self.wait_until(lambda: len(app.cards()) == count + 1, f"the {name} card in the store", 30)
        band = Box(*app.geometry(self.wait_until(app.main_window, "the sidebar")))
        tiles = {name: app.wait_for_colour(middle, tol=30, within=band, min_count=20, timeout=30)
                 for name, (_, middle) in DEEP.items()}
        first, second = sorted(DEEP, key=lambda name: tiles[name].x)
        window, panel = test_preview.PreviewJourney.open_preview(self, app, DEEP[first][1])
        middle = Box(panel.cx - 20, panel.cy - 20, 40, 40)

        def shows(name, shot=None):
            shot = shot if shot is not None else app.screenshot()
            return shot.find(DEEP[name][1], tol=16, within=middle, min_count=400)

        def showing():
            shot = app.screenshot()
            return next((name for name in (second, first) if shows(name, shot)), None)
        self.wait_until(lambda: shows(first), f"the {first} picture in the preview", 30)
        app.move(SCREEN[0] - 5, SCREEN[1] - 5)
        app.activate(window)
        app.key("Right")
        # Its own decode takes seconds; the grid's picture of it is at hand, so every look from the key on
        # finds one picture or the other in the middle, never the empty dark panel.
        looks = []
        self.wait_until(lambda: looks.append(showing()) or looks[-1] == second, f"the {second} picture in the preview",
                        60)
        self.assertNotIn(None, looks, f"the preview's middle after the key, look by look: {looks}")

    def test_a_shape_drawn_on_a_gray_picture_is_gray_while_it_is_drawn(self):
        app = self.launch()
        app.paste_files([self.image("yellow", YELLOW, 400, 300)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        window, panel = test_preview.PreviewJourney.open_preview(self, app, YELLOW)
        # Gray from the preview's own toolbar.
        app.move(panel.cx, panel.cy)
        bottom = Box(panel.x, panel.y + panel.h - 80, panel.w, 80)
        bar = self.wait_until(lambda: app.screenshot().solid(LIGHT_BAR, within=bottom, least=30), "the toolbar")
        app.click(bar.x + GRAYSCALE_BUTTON, bar.cy)
        inner = Box(panel.x + 60, panel.y + 40, panel.w - 120, panel.h - 140)
        self.wait_until(lambda: app.screenshot().find(YELLOW, within=inner) is None, "the picture in gray")
        app.activate(window)
        app.key("ctrl+e")
        # A rectangle in the upper middle, held before the button comes up.
        x0, y0 = panel.cx - 120, panel.y + 80
        shape = Box(x0 - 6, y0 - 6, 240 + 12, 120 + 12)
        app.move(x0, y0)
        app.xdotool("mousedown", 1)
        try:
            for _ in range(12):
                app.xdotool("mousemove_relative", "--", 20, 10)
                time.sleep(0.02)
            # A loaded application may still be taking the drag's moves: the shape grows until it spans them.
            def drawn_across():
                drawn = app.screenshot().find(ANNOTATION_GRAY, tol=14, within=shape, min_count=60)
                return drawn if drawn and drawn.w > 200 else None
            self.wait_until(drawn_across, "the shape drawn across, in gray like the picture under it")
            shot = app.screenshot()
            shot.save(self.workdir / "drawing.ppm")
            self.assertIsNone(shot.find(ANNOTATION_RED, tol=40, within=shape, min_count=5),
                              "no colour in the shape while it is drawn")
        finally:
            app.xdotool("mouseup", 1)

