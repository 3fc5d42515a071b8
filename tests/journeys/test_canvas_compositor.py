"""The canvas as a person sees it when a compositor starts while it shows: it becomes see-through at once,
as a canvas opened under a compositor is, and keeps its cards and the keys."""
import json
import unittest

from harness import COMPOSITOR, Box, JourneyCase

RED = (230, 30, 30)
# Faint enough that the desktop under a see-through canvas shows plainly.
OPACITY = 0.3
# Empty canvas, away from the toolbar and the card.
EMPTY = Box(900, 560, 200, 120)


def seen_through(rgb):
    """The desktop shows through the backdrop (black at 0.9, here at 0.27 with the opacity): xcompmgr draws
    its own grey for a desktop without a picture, so anything far brighter than the opaque backdrop counts."""
    return min(rgb) > 40


@unittest.skipIf(COMPOSITOR, "the case starts and stops the compositor itself")
class CanvasUnderACompositorThatComes(JourneyCase):
    def canvas_with_a_card(self):
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps({"CanvasOpacity": OPACITY}))
        app, canvas = self.open_canvas([self.image("red", RED, 240, 180)])
        return app, canvas

    def card_shows(self, app):
        shot = app.screenshot()
        return shot.find(RED, tol=90, min_count=2000) is not None

    def test_a_compositor_started_while_the_canvas_shows_makes_it_see_through(self):
        app, canvas = self.canvas_with_a_card()
        opaque = self.wait_until(lambda: (lambda m: m if max(m) < 20 else None)(app.screenshot().mean(EMPTY)),
                                 "the canvas's opaque backdrop without a compositor")
        self.display.start_compositor()
        self.wait_until(lambda: seen_through(app.screenshot().mean(EMPTY)),
                        f"the desktop seen through the canvas (was {opaque})", 10)
        # Still the canvas, with its card: canvas mode goes on.
        width, height = self.screen_size
        self.assertTrue(any(g[2:] == (width, height) for g in app.geometries().values()), "the canvas went away")
        self.wait_until(lambda: self.card_shows(app), "the card on the canvas")
        self.assertEqual(len(app.cards()), 1)
        # And it keeps the keys: its own key leaves canvas mode.
        app.key("ctrl+shift+c")
        self.wait_until(lambda: not any(g[2:] == (width, height) for g in app.geometries().values()),
                        "canvas mode left by its key")
