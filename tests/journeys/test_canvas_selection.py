"""The canvas's selection highlight as a person sees it, through every way a
selection changes or a selected card is edited: the highlight must follow
each change on the first frame after it, never keep an old one."""
import unittest

from harness import COMPOSITOR, JourneyCase

RED, GREEN, BLUE = (230, 30, 30), (30, 200, 60), (40, 60, 230)
EMPTY = (1200, 750)


@unittest.skipIf(COMPOSITOR, "the highlight is drawn the same with or without a compositor")
class CanvasSelectionJourney(JourneyCase):
    def at(self, app, rgb, box):
        """Whether the colour shows where `box` is (the outline may take the edge pixels)."""
        found = app.screenshot().find(rgb)
        return found is not None and abs(found.cx - box.cx) <= 1 and abs(found.cy - box.cy) <= 1

    def ring(self, shot, box):
        """Rows where the selection's outline shows just outside the card's
        left and right edges, short of the corners and the handles in the
        middle (cards one above the other share their top and bottom edges).
        The one-pixel outline is smoothed over two pixels: the selection's
        blue, green half its blue, faded into the dark backdrop (the blue
        card is another blue)."""
        def bluish(x, y):
            r, g, b = shot.pixel(x, y)
            return b >= 90 and b - r >= 60 and abs(2 * g - b) <= 40
        rows = [y for y in range(box.y + 12, box.y + box.h - 12) if abs(y - box.cy) > 10]
        return sum(any(bluish(x, y) for x in (box.x - 3, box.x - 2, box.x - 1)) for y in rows) + \
            sum(any(bluish(x, y) for x in (box.x + box.w, box.x + box.w + 1, box.x + box.w + 2)) for y in rows)

    def expect_highlighted(self, app, cards, selected, what):
        """Waits until exactly the cards named in `selected` show the highlight."""
        def shows():
            shot = app.screenshot()
            lit = {name for name, box in cards.items() if self.ring(shot, box) >= 40}
            return lit == set(selected) and shot
        shot = self.wait_until(shows, f"{what}: the highlight on {sorted(selected) or 'no card'} alone")
        return shot

    def test_the_highlight_follows_every_change_of_the_selection_and_of_selected_cards(self):
        app, _ = self.open_canvas([self.image("red", RED), self.image("green", GREEN), self.image("blue", BLUE)])
        cards = self.settled(app, {"red": RED, "green": GREEN, "blue": BLUE})
        red, green, blue = cards["red"], cards["green"], cards["blue"]

        app.click(*EMPTY)
        self.expect_highlighted(app, cards, [], "a click on the empty canvas")
        app.click(red.cx, red.cy)
        self.expect_highlighted(app, cards, ["red"], "a click on a card")
        app.click(green.cx, green.cy, mods=("shift",))
        self.expect_highlighted(app, cards, ["red", "green"], "Shift-click adding a card")
        app.click(green.cx + 6, green.cy + 6, mods=("shift",))
        self.expect_highlighted(app, cards, ["red", "green"], "Shift-click on a selected card keeping it")
        app.click(blue.cx, blue.cy)
        self.expect_highlighted(app, cards, ["blue"], "a click on another card alone")
        app.click(*EMPTY)
        self.expect_highlighted(app, cards, [], "a click on the empty canvas")
        # A rubber band from the empty canvas below and left of the three to
        # above and right of them.
        boxes = cards.values()
        app.drag(min(b.x for b in boxes) - 40, max(b.y + b.h for b in boxes) + 30,
                 max(b.x + b.w for b in boxes) + 40, min(b.y for b in boxes) - 30)
        self.expect_highlighted(app, cards, list(cards), "a rubber band over the three")
        app.click(*EMPTY)
        app.key("ctrl+a")
        self.expect_highlighted(app, cards, list(cards), "Ctrl+A")
        app.click(*EMPTY)
        self.expect_highlighted(app, cards, [], "a click on the empty canvas")

        # A selected card moved by a drag: the highlight goes with it, and
        # with it again when the move is undone.
        app.click(blue.cx, blue.cy)
        self.expect_highlighted(app, cards, ["blue"], "a click on the blue card")
        app.drag(blue.cx, blue.cy, blue.cx, blue.cy + 160)
        moved = dict(cards, blue=self.settled(app, {"blue": BLUE})["blue"])
        self.assertGreater(moved["blue"].y, blue.y + 100, "the card moved down")
        self.expect_highlighted(app, moved, ["blue"], "the moved card")
        self.assertLess(self.ring(app.screenshot(), blue), 40, "no highlight left where the card was")
        app.key("ctrl+z")
        self.wait_until(lambda: self.at(app, BLUE, blue), "Ctrl+Z putting the card back")
        self.expect_highlighted(app, cards, ["blue"], "the card put back")

        # A selected card deleted takes its highlight with it; brought back
        # by Ctrl+Z, it is selected again by a click like any other.
        app.click(*EMPTY)
        app.click(green.cx, green.cy)
        self.expect_highlighted(app, cards, ["green"], "a click on the green card")
        app.key("Delete")
        self.wait_until(lambda: app.screenshot().find(GREEN) is None, "Delete taking the green card away")
        rest = {name: box for name, box in cards.items() if name != "green"}
        self.expect_highlighted(app, rest, [], "the card deleted")
        app.key("ctrl+z")
        self.wait_until(lambda: self.at(app, GREEN, green), "Ctrl+Z bringing the card back")
        app.click(*EMPTY)
        app.click(green.cx, green.cy)
        self.expect_highlighted(app, cards, ["green"], "a click on the card brought back")
        self.assertEqual(app.quit(), 0)
