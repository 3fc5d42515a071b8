"""The canvas with its explorer panel, the capture toolbar over it, and the
cards it draws: what stays on screen and where the keys go."""
import unittest

from harness import COMPOSITOR, Box, JourneyCase

RED, GREEN = (230, 30, 30), (30, 200, 60)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
DARK = 30
# The row along the top of the canvas that holds the folder button ("All").
TOOLBAR_ROW = Box(560, 20, 305, 55)


class CanvasPanels(JourneyCase):
    def folder_button(self, app):
        """The folder button's white title on the dark canvas toolbar."""
        def title():
            shot = app.screenshot()
            if shot.count(BLACK, TOOLBAR_ROW, tol=DARK) < TOOLBAR_ROW.w * TOOLBAR_ROW.h * 0.6:
                return None
            return shot.find(WHITE, tol=40, within=TOOLBAR_ROW, min_count=15)
        return self.wait_until(title, "the folder button's title on the canvas toolbar")

    def test_the_cards_and_toolbar_stay_drawn_while_the_explorer_is_open(self):
        app, _ = self.open_canvas([self.image("red", RED, 300, 200)])
        card = self.settled(app, {"red": RED})["red"]
        button = self.folder_button(app)
        below = Box(button.x - 40, button.y + 50, 300, 200)

        app.click(button.cx, button.cy)
        self.wait_until(lambda: app.screenshot().count(WHITE, below, tol=60) > 150, "the explorer's rows below the button")
        # The card and the button's own title are still there beside the panel.
        self.stays(lambda: (s := app.screenshot()).count(RED, card) > card.w * card.h * 0.9
                   and s.find(WHITE, tol=40, within=Box(button.x, button.y, button.w, button.h), min_count=15),
                   "the card and the toolbar drawn while the explorer is open")

        app.click(button.cx, button.cy)
        self.wait_until(lambda: app.screenshot().count(WHITE, below, tol=60) == 0, "the explorer closed")
        self.assertGreater(app.screenshot().count(RED, card), card.w * card.h * 0.9)
        self.assertEqual(app.quit(), 0)
