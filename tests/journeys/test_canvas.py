"""The canvas as a person uses it: selection, keys, gestures, undo and menus."""
import unittest

from harness import COMPOSITOR, JourneyCase, run

RED, GREEN, BLUE = (230, 30, 30), (30, 200, 60), (40, 60, 230)


@unittest.skipIf(COMPOSITOR, "selection, keys and menus do not differ with a compositor")
class CanvasJourney(JourneyCase):
    # -- helpers ----------------------------------------------------------------
    def trashed(self, app, name):
        rows = app.cards("name = ?", name)
        return bool(rows) and rows[0]["trashedAt"] is not None

    def stacking(self, app):
        """The client windows from bottom to top, as the window manager stacks them."""
        text = run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], env=app.env).stdout.decode()
        _, _, ids = text.partition("#")
        return [int(w.strip(), 16) for w in ids.split(",") if w.strip()]

    def empty_spot(self, app):
        """A point of the canvas below the toolbar where no card is drawn."""
        shot = app.screenshot()
        for y in range(700, 200, -50):
            for x in (100, 640, 1180):
                if all(shot.find(c, within=_square(x, y, 30), min_count=1) is None for c in (RED, GREEN, BLUE)):
                    return x, y
        self.fail("no empty canvas on the screen")

    # -- selection and keys -----------------------------------------------------
    def test_shift_click_adds_to_the_selection_and_ctrl_a_selects_all(self):
        app, _ = self.open_canvas([self.image("red", RED), self.image("green", GREEN), self.image("blue", BLUE)])
        red, green = app.wait_for_colour(RED), app.wait_for_colour(GREEN)
        app.click(*self.empty_spot(app))
        app.click(red.cx, red.cy)
        app.click(green.cx, green.cy, mods=("shift",))
        app.key("Delete")
        self.wait_until(lambda: self.trashed(app, "red") and self.trashed(app, "green"),
                        "the two cards of the Shift-click selection in the trash")
        self.assertFalse(self.trashed(app, "blue"), "the card left out of the selection stays")

        app.key("ctrl+a")
        app.key("Delete")
        self.wait_until(lambda: self.trashed(app, "blue"), "Ctrl+A then Delete trashing the last card")

    def test_space_frames_the_selection_then_the_board_also_after_a_toolbar_click(self):
        app, _ = self.open_canvas([self.image("red", RED), self.image("green", GREEN), self.image("blue", BLUE)])
        red = app.wait_for_colour(RED)
        app.click(*self.empty_spot(app))
        app.click(red.cx, red.cy)
        width, _ = self.screen_size

        def red_width(test, what):
            """The red card's width once the fit's animation is over (two frames agree)."""
            seen = []

            def settled():
                box = app.screenshot().find(RED)
                seen.append(box.w if box else None)
                return len(seen) > 1 and seen[-1] == seen[-2] and seen[-1] is not None and test(seen[-1]) \
                    and seen[-1]
            return self.wait_until(settled, what)

        app.key("space")
        red_width(lambda w: w > 700, "Space framing the selected card")
        app.key("space")
        small = red_width(lambda w: w < 500, "the next Space framing the whole board")
        app.click(width - 84, 46)  # the toolbar's Fit
        red_width(lambda w: abs(w - small) <= 2, "Fit framing the whole board")
        app.key("space")
        red_width(lambda w: w > 700, "Space after the click framing the selection again")
        app.key("space")
        red_width(lambda w: w < 500, "and the whole board again")

    def test_a_text_card_draws_nothing_on_the_canvas(self):
        app = self.launch()
        app.set_clipboard("# A heading\n\nSome words.\n")
        app.activate()
        app.key("ctrl+v")
        self.wait_until(lambda: app.cards("typeString = 'text'"), "the text card in the store")
        self.enter_canvas(app)
        # The grey of a card still waiting for its picture (lighter over a lighter
        # backdrop): a text card never gets one.
        width, height = self.screen_size
        below_toolbar = _box(0, 80, width, height - 80)
        self.stays(lambda: app.screenshot().count((36, 36, 36), within=below_toolbar, tol=14) < 40,
                   "no grey box on the canvas", seconds=3)

    def test_tab_in_a_text_note_stays_in_the_note(self):
        app, _ = self.open_canvas()
        app.key("ctrl+m")  # a new text note, open for typing
        self.wait_until(lambda: app.cards("typeString = 'comment'"), "the note in the store")
        app.type("ab")
        app.key("Tab")
        app.type("cd")
        app.key("Return")
        self.assertEqual(app.quit(), 0)
        self.wait_until(lambda: app.sql("SELECT c.bytes FROM QorCard_content c JOIN QorCard q ON q.pk = c.pk "
                                        "WHERE q.typeString = 'comment'") == [{"bytes": b"abcd"}],
                        "the note holding every letter typed around the Tab")

    def test_a_new_note_stays_in_front_of_the_picture_it_was_written_on(self):
        app, _ = self.open_canvas([self.image("red", RED, 900, 600)])
        picture = self.settled(app, {"red": RED})["red"]
        app.click(5, picture.y + picture.h + 20)  # nothing selected: the note goes mid-view, over the picture
        app.key("ctrl+m")
        self.wait_until(lambda: app.cards("typeString = 'comment'"), "the note in the store")
        app.type("MMMMMMMM")
        app.key("Return")
        notes, images = app.cards("typeString = 'comment'"), app.cards("typeString = 'image'")
        self.assertGreater(notes[0]["orderIndex"], images[0]["orderIndex"], "the note stored above the picture")
        self.assertEqual(app.quit(), 0)
        # Opened again, the order comes from the store alone: the note's white
        # letters show on the red picture.
        app = self.launch()
        self.enter_canvas(app)
        picture = self.settled(app, {"red": RED})["red"]
        app.move(5, picture.y + picture.h + 20)
        self.wait_until(lambda: app.screenshot().find((255, 255, 255), tol=40, within=picture, min_count=20),
                        "the note's letters in front of the picture")

    # -- gestures and undo --------------------------------------------------------
    def test_a_drag_leaves_no_copy_behind_and_undo_takes_back_the_drag_then_the_paste(self):
        app, _ = self.open_canvas([self.image("red", RED)])
        start = app.wait_for_colour(RED)
        moved_place = _box(start.x + 240, start.y, start.w, start.h)
        app.move(start.cx, start.cy)
        app.xdotool("mousedown", 1)
        try:
            for step in range(1, 9):
                app.move(start.cx + 30 * step, start.cy)
            moved = app.wait_for_colour(RED, within=moved_place, min_count=start.count // 2)
            ghost = app.screenshot().find(RED, within=_box(start.x, start.y, 200, start.h))
            self.assertIsNone(ghost, f"a copy of the moving card stays at its start place: {ghost}; moved {moved}")
        finally:
            app.xdotool("mouseup", 1)

        app.key("ctrl+z")
        app.wait_for_colour(RED, within=start, min_count=start.count - 50)
        self.assertIsNone(app.screenshot().find(RED, within=_box(start.x + start.w, start.y, 240, start.h)),
                          "one Ctrl+Z puts the whole drag back")
        app.key("ctrl+z")
        app.wait_for_no_colour(RED)
        self.assertEqual(app.quit(), 0)
        self.assertEqual(app.cards(), [], "the undone paste left nothing in the store")

    # -- menus --------------------------------------------------------------------
    def test_right_click_on_a_locked_canvas_offers_no_card_menu(self):
        app, canvas = self.open_canvas([self.image("red", RED)])
        red = app.wait_for_colour(RED)
        app.click(*self.empty_spot(app))
        app.key("ctrl+l")  # nothing selected: the canvas locks
        app.right_click(red.cx, red.cy)
        menu = self.wait_until(lambda: [w for w in app.windows() if w != canvas], "a menu")[0]
        # The first entry: the card's own Lock in a card's menu, Unlock Canvas
        # in the locked canvas's.
        x, y, _, _ = app.geometry(menu)
        app.click(x + 40, y + 11)
        self.wait_until(lambda: menu not in app.windows(), "the menu closed")
        app.click(red.cx, red.cy)
        app.key("Delete")
        self.wait_until(lambda: self.trashed(app, "red"), "the unlocked canvas deleting the card")

    def test_add_files_from_the_canvas_menu_opens_above_the_canvas(self):
        app, canvas = self.open_canvas()
        app.right_click(640, 500)
        menu = self.wait_until(lambda: [w for w in app.windows() if w != canvas], "the canvas menu")
        app.key("Down", "Return")  # "Add Files..." comes first
        dialog = self.wait_until(
            lambda: [w for w, g in app.geometries().items() if w != canvas and w not in menu and g[2] > 300],
            "the Add Files dialog")[0]
        order = self.wait_until(lambda: self.stacking(app) if dialog in self.stacking(app) else None,
                                "the dialog in the window manager's stacking")
        self.assertGreater(order.index(dialog), order.index(canvas), "the dialog lies above the canvas")
        x, y, w, h = app.geometry(dialog)
        shot = app.screenshot()
        self.assertNotEqual(shot.pixel(x + w // 2, y + h // 2), shot.pixel(5, 790), "the dialog is seen")
        app.key("Escape")
        self.wait_until(lambda: dialog not in app.windows(), "Escape closing the dialog")


def _box(x, y, w, h):
    from harness import Box
    return Box(x, y, w, h)


def _square(x, y, half):
    return _box(x - half, y - half, 2 * half, 2 * half)
