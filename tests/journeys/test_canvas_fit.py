"""Space on the canvas as a person sees its fit: a tall card framed with as much room below the
toolbar's pills as at the bottom of the screen, and a view moved by the wheel shown again after a quit."""
import time
import unittest

from harness import COMPOSITOR, JourneyCase

RED = (230, 30, 30)
BLUE = (30, 60, 220)
GREEN = (30, 200, 60)


@unittest.skipIf(COMPOSITOR, "the fit's margins do not differ with a compositor")
class CanvasFit(JourneyCase):
    def test_a_tall_card_is_framed_clear_of_the_toolbar(self):
        app, _ = self.open_canvas([self.image("tall", RED, 100, 1000)])
        width, height = self.screen_size
        # Space fits what the canvas shows: a key pressed before the pasted card is drawn fits nothing.
        self.wait_until(lambda: app.screenshot().find(RED), "the pasted card drawn")
        app.key("space")
        seen = []

        def settled():
            box = app.screenshot().find(RED)
            seen.append(box and (box.y, box.h))
            framed = box and box.y > 46 and box.h > height // 2 and box.y + box.h < height - 20
            return len(seen) > 1 and seen[-1] == seen[-2] and framed and box
        card = self.wait_until(settled, "the tall card framed below the toolbar")
        # The zoom pill at the right end of the toolbar: its faint border, below the Fit button, is the
        # first thing above the card's top that is not the bare backdrop.
        # The toolbar may come a moment after the cards on a busy machine.
        x = width - 84

        def pill_bottom_seen():
            shot = app.screenshot()
            backdrop = shot.pixel(5, height // 2)
            bottom = next((y + 1 for y in range(card.y - 1, 0, -1)
                           if any(abs(a - b) > 12 for a, b in zip(shot.pixel(x, y), backdrop))), 0)
            return bottom if bottom > 46 else None
        pill_bottom = self.wait_until(pill_bottom_seen, "the zoom pill's bottom found below its Fit button")
        above, below = card.y - pill_bottom, height - (card.y + card.h)
        self.assertGreater(below, 20, "room at the bottom")
        self.assertLessEqual(abs(above - below), 3, f"{above} px below the toolbar, {below} px at the bottom")

        # On the board saved by the quit, once what entering the canvas moved is written, the wheel
        # moves the view: after the next quit the canvas shows what was seen last.
        self.assertEqual(app.quit(), 0)
        app = self.launch()
        self.enter_canvas(app)
        # What the launch and entering the canvas change is written a second later, and on a busy machine
        # the launch's write may come before entering: the wheel waits until the record has stood still
        # for longer than that.
        stamps = []

        def record_still():
            now = app.sql("SELECT updatedAt FROM CanvasMetadata")[0]["updatedAt"]
            if not stamps or stamps[-1][0] != now:
                stamps.append((now, time.monotonic()))
            return time.monotonic() - stamps[-1][1] >= 3
        self.wait_until(record_still, "the board's view record written and still", timeout=30)
        app.scroll(width // 2, height // 2, 4)
        seen = []

        def moved_and_still():
            box = app.screenshot().find(RED)
            seen.append(box and (box.x, box.y, box.w, box.h))
            return len(seen) > 2 and seen[-1] == seen[-2] == seen[-3] and box and box.y != card.y and box
        left = self.wait_until(moved_and_still, "the view moved by the wheel")
        self.assertEqual(app.quit(), 0)
        app = self.launch()
        self.enter_canvas(app)

        def as_left():
            box = app.screenshot().find(RED)
            seen[:] = [box]
            return box and all(abs(a - b) <= 3 for a, b in zip((box.x, box.y, box.w, box.h),
                                                                 (left.x, left.y, left.w, left.h)))
        try:
            self.wait_until(as_left, "the card where it was left")
        except AssertionError as error:
            raise AssertionError(f"{error}: {seen} after quitting with {left}") from None

    def test_the_first_view_frames_cards_pasted_in_the_sidebar_clear_of_the_toolbar(self):
        app = self.launch()
        app.paste_files([self.image("wide", RED, 600, 400), self.image("tall", BLUE, 300, 500)])
        self.wait_until(lambda: len(app.cards()) == 2, "both pasted cards in the store")
        self.enter_canvas(app)
        width, height = self.screen_size
        # Each card whole on the screen (its own proportions), none under the toolbar's pills.
        boxes = self.settled(app, {"wide": RED, "tall": BLUE})
        for name, aspect in (("wide", 1.5), ("tall", 0.6)):
            box = boxes[name]
            self.assertGreater(box.y, 46, f"{name} under the toolbar: {box}")
            self.assertLess(box.y + box.h, height - 10, f"{name} past the bottom: {box}")
            self.assertTrue(box.x > 0 and box.x + box.w < width, f"{name} past a side: {box}")
            self.assertAlmostEqual(box.w / box.h, aspect, delta=0.05, msg=f"{name} cut off: {box}")

    def test_cards_still_arriving_when_the_canvas_first_shows_are_framed_as_they_come(self):
        app = self.launch()
        # Enough files that the canvas is up before they are all cards: the first view waits for them.
        blue = (40, 60, 230)
        files = [self.image("first", RED, 300, 200)] + [self.image(f"card{i}", blue, 300, 200) for i in range(2998)]
        files.append(self.image("last", GREEN, 300, 200))
        app.paste_files(files)
        self.enter_canvas(app)
        self.wait_until(lambda: len(app.cards()) == len(files), "every pasted card in the store", timeout=90)
        width, height = self.screen_size
        # A loaded machine lays out and draws three thousand new cards for a while after the store has them.
        boxes = self.settled(app, {"first": RED, "last": GREEN}, timeout=90)
        for name, box in boxes.items():
            self.assertTrue(box.y > 46 and box.y + box.h < height and box.x >= 0 and box.x + box.w <= width,
                            f"{name} card not framed whole: {box}")
