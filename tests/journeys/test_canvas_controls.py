"""The canvas's controls as a person uses them: the crop editor's endings, the
held zoom, the deletion and selection keys with modifiers, the smoothing
switch and the undo of a pasted layout."""
import plistlib
import unittest

from harness import COMPOSITOR, Box, JourneyCase

RED, GREEN, BLUE = (230, 30, 30), (30, 200, 60), (40, 60, 230)
WHITE = (255, 255, 255)
ACCENT = (48, 140, 198)  # the crop handles
EMPTY = (1200, 750)


class CanvasControls(JourneyCase):
    # -- helpers ----------------------------------------------------------------
    def card(self, app, name):
        return app.cards("name = ?", name)[0]

    def trashed(self, app, name):
        return bool(app.cards("name = ? AND trashedAt IS NOT NULL", name))

    def crop_buttons(self, app):
        """The white labels of "Done" and "Reset" near the bottom: (Done's point, Reset's point)."""
        width, height = self.screen_size
        labels = app.wait_for_colour(WHITE, tol=40, within=Box(width // 2 - 200, height - 130, 400, 130), min_count=10)
        return (labels.x + 8, labels.cy), (labels.x + labels.w - 8, labels.cy)

    def start_crop(self, app, card):
        """Opens the crop editor on the card; returns the top-left crop handle's box."""
        app.click(card.cx, card.cy)
        app.key("ctrl+p")
        return app.wait_for_colour(ACCENT, tol=16, within=Box(card.x - 4, card.y - 4, card.w // 3, card.h // 3),
                                   min_count=30)

    def shrink_crop(self, app, card, dx, dy):
        """Drags the bottom-right crop handle (dx, dy) inward; returns the stored crop."""
        app.drag(card.x + card.w - 5, card.y + card.h - 5, card.x + card.w - 5 - dx, card.y + card.h - 5 - dy)
        return self.wait_until(lambda: (c := self.card(app, "red"))["cropWidth"] < 0.99 and c, "the crop in the store")

    def cropping_red_card(self):
        """A 300 x 200 red card on the canvas, its crop editor open and its crop shrunk: (app, card, crop)."""
        app, _ = self.open_canvas([self.image("red", RED, 300, 200)])
        card = self.settled(app, {"red": RED})["red"]
        self.start_crop(app, card)
        return app, card, self.shrink_crop(app, card, 100, 20)

    # -- crop ---------------------------------------------------------------------
    @unittest.skipIf(COMPOSITOR, "what the control does does not differ with a compositor")
    def test_every_way_out_of_cropping_keeps_the_crop_and_only_done_fits_the_card_to_it(self):
        app, card, crop = self.cropping_red_card()
        self.assertEqual(crop["height"], 200)

        # A click on the empty canvas ends cropping: the crop kept, the card's size as it was and its
        # picture not stretched to it.
        app.click(*EMPTY)
        app.wait_for_no_colour(ACCENT, tol=16, within=Box(card.x - 4, card.y - 4, 40, 40), min_count=30)
        self.assertEqual(self.card(app, "red")["height"], 200, "the card keeps its size")
        self.assertEqual(self.card(app, "red")["cropWidth"], crop["cropWidth"], "the crop kept")
        self.assertLessEqual(abs(self.settled(app, {"red": RED})["red"].h - card.h), 1, "the card drawn no taller")

        # Done: the card takes the cropped picture's proportions, width kept.
        self.start_crop(app, card)
        done, _ = self.crop_buttons(app)
        app.click(*done)
        expected = 200 * crop["cropHeight"] / crop["cropWidth"]
        self.wait_until(lambda: abs(self.card(app, "red")["height"] - expected) < 0.5,
                        f"Done giving the card a height of {expected:.1f}")
        self.assertEqual(self.card(app, "red")["width"], 300)
        app.wait_for_no_colour(ACCENT, tol=16, within=Box(card.x - 4, card.y - 4, 40, 40), min_count=30)

        # Return ends cropping with the crop kept and the card's size as it
        # was: only Done fits the card to its picture.
        fitted = self.settled(app, {"red": RED})["red"]
        handle = self.start_crop(app, fitted)
        app.drag(handle.x + 5, handle.y + 5, handle.x + 60, handle.y + 5)
        crop = self.wait_until(lambda: (c := self.card(app, "red"))["cropX"] > 0.05 and c, "the new crop in the store")
        expected = crop["height"]
        app.key("Return")
        # The handle moved with the drag: the crop's own bar going is what tells the editor closed.
        width, height = self.screen_size
        app.wait_for_no_colour(WHITE, tol=40, within=Box(width // 2 - 200, height - 130, 400, 130), min_count=10)
        self.wait_until(lambda: self.card(app, "red")["cropX"] == crop["cropX"], "Return keeping the crop")
        self.assertAlmostEqual(self.card(app, "red")["height"], expected, delta=0.01, msg="Return keeps the card's size")
        self.assertLessEqual(abs(self.settled(app, {"red": RED})["red"].h - fitted.h), 1, "the card drawn no taller")

        # Reset: the whole picture again, the card keeping its size.
        self.start_crop(app, app.wait_for_colour(RED))
        _, reset = self.crop_buttons(app)
        app.click(*reset)
        self.wait_until(lambda: self.card(app, "red")["cropWidth"] == 1, "Reset bringing back the whole picture")
        self.assertAlmostEqual(self.card(app, "red")["height"], expected, delta=0.5, msg="Reset keeps the card's size")
        self.assertEqual(self.card(app, "red")["width"], 300)
        self.assertEqual(app.quit(), 0)

    @unittest.skipIf(COMPOSITOR, "what the control does does not differ with a compositor")
    def test_leaving_the_canvas_while_cropping_ends_the_crop_and_the_card_shows_on_return(self):
        app, card, crop = self.cropping_red_card()

        app.key("ctrl+shift+c")
        self.wait_until(lambda: not self.canvas_window(app), "the sidebar again")
        self.enter_canvas(app)
        # The card, with no crop editor left half open: the card filled with its crop's middle, at its own size.
        shown = self.settled(app, {"red": RED})["red"]
        self.assertLessEqual(abs(shown.w - card.w) + abs(shown.h - card.h), 4, f"the card drawn whole: {shown}")
        self.assertIsNone(app.screenshot().find(ACCENT, tol=16, within=Box(shown.x - 4, shown.y - 4, 40, 40),
                                                min_count=30), "no crop handles")
        width, height = self.screen_size
        self.assertIsNone(app.screenshot().find(WHITE, tol=40, within=Box(width // 2 - 200, height - 130, 400, 130),
                                                min_count=10), "no Done and Reset bar")
        stored = self.card(app, "red")
        self.assertEqual((stored["cropWidth"], stored["cropHeight"], stored["height"]),
                         (crop["cropWidth"], crop["cropHeight"], 200), "the crop kept, the card's size as it was")
        self.assertEqual(app.quit(), 0)

    def canvas_window(self, app):
        width, height = self.screen_size
        return next((w for w, g in app.geometries().items() if g[2:] == (width, height)), None)

    # -- the board's name -------------------------------------------------------------
    @unittest.skipIf(COMPOSITOR, "what the control does does not differ with a compositor")
    def test_the_board_name_is_starred_only_after_a_change(self):
        # The star goes with the next autosave: the journeys' one second could
        # pass between two looks on a loaded machine, the usual ten cannot.
        self.autosave_seconds = None
        app, canvas = self.open_canvas()
        name = Box(16, 30, 260, 34)

        def right_edge():
            text = app.screenshot().find((160, 160, 160), tol=100, within=name, min_count=20)
            return text and text.x + text.w
        seen = []

        def steady():
            seen.append(right_edge())
            return len(seen) > 2 and seen[-1] == seen[-2] == seen[-3] and seen[-1]
        clean = self.wait_until(steady, "the board's name drawn on the toolbar")
        # Launching and entering the canvas change nothing.
        self.stays(lambda: right_edge() == clean, "the name without a star", seconds=1.0)
        app.paste_files([self.image("red", RED, 300, 200)], window=canvas)
        card = self.settled(app, {"red": RED})["red"]
        app.drag(card.cx, card.cy, card.cx + 120, card.cy + 40)
        self.wait_until(lambda: (right_edge() or 0) > clean + 4, "the star after a card was moved")
        self.assertEqual(app.quit(), 0)

    # -- the held zoom ------------------------------------------------------------
    @unittest.skipIf(COMPOSITOR, "what the control does does not differ with a compositor")
    def test_a_held_zoom_goes_on_when_the_pointer_slides_off_the_button(self):
        app, _ = self.open_canvas([self.image("red", RED)])
        start = self.settled(app, {"red": RED})["red"]
        width, _ = self.screen_size
        app.move(width - 120, 46)  # "+"
        app.xdotool("mousedown", 1)
        try:
            self.wait_until(lambda: app.screenshot().find(RED).w > start.w + 4, "the held zoom under way")
            # Off the button and its toolbar, still held.
            for _ in range(6):
                app.xdotool("mousemove_relative", "--sync", "0", "15")
            off = app.screenshot().find(RED)
            self.wait_until(lambda: app.screenshot().find(RED).w > off.w + 60,
                            "the zoom going on with the pointer off the button")
        finally:
            app.xdotool("mouseup", 1)
        rest = self.settled(app, {"red": RED})["red"]
        self.wait_until(lambda: app.screenshot().find(RED) == rest, "the zoom ending with the release")

    # -- keys -----------------------------------------------------------------------
    @unittest.skipIf(COMPOSITOR, "what the control does does not differ with a compositor")
    def test_deletion_and_selection_keys_work_with_modifiers_held(self):
        names = {"red": RED, "green": GREEN, "blue": BLUE}
        app, _ = self.open_canvas([self.image(n, c) for n, c in names.items()])
        placed = self.settled(app, names)
        for name, keys in (("red", "ctrl+BackSpace"), ("green", "shift+Delete")):
            app.click(*EMPTY)  # the pasted cards come selected
            app.click(placed[name].cx, placed[name].cy)
            app.key(keys)
            self.wait_until(lambda: self.trashed(app, name), f"{keys} trashing the selected card")
            self.assertFalse(self.trashed(app, "blue"), f"{keys} trashing the selected card only")
        app.click(*EMPTY)
        app.key("ctrl+shift+a")
        app.key("alt+Delete")
        self.wait_until(lambda: self.trashed(app, "blue"), "Ctrl+Shift+A then Alt+Delete trashing the last card")

    # -- the smoothing switch ---------------------------------------------------------
    def test_image_smoothing_is_a_switch_between_its_two_symbols(self):
        app, _ = self.open_canvas()
        width, _ = self.screen_size
        around = Box(width - 420, 30, 100, 32)  # between the explorer and opacity pills
        switch = (width - 366, 46)

        def track():
            return app.screenshot().find(ACCENT, tol=16, within=around, min_count=60)

        self.assertNotEqual(self.settings().get("CanvasInterpolation"), "none")
        self.assertIsNone(track(), "off: no coloured track")
        app.click(*switch)
        self.wait_until(lambda: self.settings().get("CanvasInterpolation") == "none", "smoothing switched off")
        on = self.wait_until(track, "the switch's track coloured while on")
        self.assertLessEqual(on.w, 40, f"a small switch: {on}")
        knob = app.screenshot().find(WHITE, tol=30, within=on, min_count=20)
        self.assertIsNotNone(knob, "a white knob on the track")
        self.assertGreater(knob.cx, on.cx, f"the knob at the track's far end: {knob} on {on}")
        # Glyphs on both sides of it.
        shot = app.screenshot()
        for side in (Box(on.x - 26, 36, 24, 22), Box(on.x + on.w + 2, 36, 24, 22)):
            self.assertGreaterEqual(shot.count(WHITE, side, tol=30), 20, f"a symbol beside the switch in {side}")
        app.click(*switch)
        self.wait_until(lambda: self.settings().get("CanvasInterpolation") == "medium", "smoothing back on")
        self.wait_until(lambda: track() is None, "the track grey again")

    # -- undo of a pasted layout ---------------------------------------------------------
    @unittest.skipIf(COMPOSITOR, "what the control does does not differ with a compositor")
    def test_a_pasted_layout_of_pictures_is_one_undo_step(self):
        app, canvas = self.open_canvas()
        pictures = []
        for i, colour in enumerate((RED, GREEN, BLUE)):
            path = self.image(f"p{i}", colour, 120, 90)
            pictures.append({"x": 150 * i, "y": 0, "w": 120, "h": 90, "data": path.read_bytes()})
        layout = plistlib.dumps({"width": 420, "height": 90, "items": pictures}, fmt=plistlib.FMT_BINARY)
        app.set_clipboard(layout, "com.quorvane.canvas-layout")
        app.activate(canvas)
        app.click(640, 400)
        app.key("ctrl+v")
        self.wait_until(lambda: len(app.cards()) == 3, "the three pasted pictures in the store")
        self.settled(app, {"red": RED, "green": GREEN, "blue": BLUE})
        app.key("ctrl+z")
        self.wait_until(lambda: app.cards() == [], "one undo taking the whole paste back")
        for colour in (RED, GREEN, BLUE):
            app.wait_for_no_colour(colour)

    @unittest.skipIf(COMPOSITOR, "what the control does does not differ with a compositor")
    def test_a_pasted_file_list_of_pictures_is_one_undo_step(self):
        app, canvas = self.open_canvas()
        paths = [self.image(name, colour, 120, 90) for name, colour in (("red", RED), ("green", GREEN), ("blue", BLUE))]
        app.click(640, 400)
        app.paste_files(paths, window=canvas)
        self.wait_until(lambda: len(app.cards()) == 3, "the three pasted pictures in the store")
        at = self.settled(app, {"red": RED, "green": GREEN, "blue": BLUE})
        # Packed beside one another, not piled on the paste point.
        self.assertEqual(len({(box.x, box.y) for box in at.values()}), 3)
        app.key("ctrl+z")
        self.wait_until(lambda: app.cards() == [], "one undo taking the whole paste back")
        for colour in (RED, GREEN, BLUE):
            app.wait_for_no_colour(colour)
        # Redo brings them back where the paste put them.
        app.key("ctrl+shift+z")
        self.wait_until(lambda: len(app.cards()) == 3, "redo bringing the three pictures back")
        again = self.settled(app, {"red": RED, "green": GREEN, "blue": BLUE})
        for name, box in at.items():
            self.assertLessEqual(abs(again[name].cx - box.cx) + abs(again[name].cy - box.cy), 2, name)
