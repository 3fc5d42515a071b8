"""Where a paste puts several things on the canvas, and where its undo and redo
put them again: files pasted together form one block centred on the paste
point, with Ctrl+V (the middle of the view) and with the menu's Paste (the
clicked point); copies of cards pasted together come back from a redo where
the paste packed them."""
import unittest

from harness import COMPOSITOR, JourneyCase

RED, GREEN = (230, 30, 30), (30, 200, 60)
# Small pictures beside the big one, each of its own size.
SMALL = [(100, 100, (40, 60, 230)), (800, 600, (230, 210, 40)), (300, 200, (150, 60, 200)),
         (640, 480, (40, 200, 210)), (120, 400, (240, 140, 20)), (500, 500, (120, 120, 120)),
         (200, 150, (250, 250, 250))]


@unittest.skipIf(COMPOSITOR, "where the cards land does not differ with a compositor")
class CanvasPastePlace(JourneyCase):
    def places(self, app, ids=None):
        """Stored (x, y) of each card, by identifier."""
        return {row["id"]: (row["positionX"], row["positionY"]) for row in app.cards()
                if ids is None or row["id"] in ids}

    def block_centre(self, app):
        rows = app.cards()
        left = min(r["positionX"] for r in rows)
        top = min(r["positionY"] for r in rows)
        right = max(r["positionX"] + r["width"] for r in rows)
        bottom = max(r["positionY"] + r["height"] for r in rows)
        return (left + right) / 2, (top + bottom) / 2

    def pictures(self):
        """One big picture and seven of 100 to 800 points."""
        paths = [self.image("big", RED, 2400, 1600)]
        paths += [self.image(f"small{i}", rgb, w, h) for i, (w, h, rgb) in enumerate(SMALL)]
        return paths

    def assertCentredOn(self, app, point):
        x, y = self.block_centre(app)
        self.assertLessEqual(abs(x - point[0]), 0.5, f"the pasted block centred across on {point[0]}, not on {x}")
        self.assertLessEqual(abs(y - point[1]), 0.5, f"the pasted block centred up and down on {point[1]}, not on {y}")

    def paste_from_menu(self, app, canvas, at):
        """The canvas menu's Paste at a point of empty canvas."""
        app.activate(canvas)
        app.right_click(*at)
        menu = self.wait_until(lambda: [w for w in app.windows() if w != canvas], "the canvas menu")[0]
        app.key("Down", "Down", "Return")  # Add Files, then Paste
        self.wait_until(lambda: menu not in app.windows(), "the menu closed")

    def test_files_pasted_together_are_centred_on_the_view_and_undo_redo_keep_the_place(self):
        app, canvas = self.open_canvas()
        paths = self.pictures()
        app.paste_files(paths, window=canvas)
        self.wait_until(lambda: len(app.cards()) == len(paths), "the pasted pictures in the store")
        # At scale 1 on a new board the middle of the view is that point of the canvas.
        width, height = self.screen_size
        self.assertCentredOn(app, (width / 2, height / 2))
        # In sight without a key pressed: the big picture fills most of the view.
        app.wait_for_colour(RED, min_count=width * height // 4)

        placed = self.places(app)
        app.key("ctrl+z")
        self.wait_until(lambda: app.cards() == [], "one undo taking the whole paste back")
        app.key("ctrl+shift+z")
        self.wait_until(lambda: len(app.cards()) == len(paths), "redo bringing the pictures back")
        self.assertEqual(self.places(app), placed, "redo puts the pictures where the paste did")

    def test_files_pasted_from_the_menu_are_centred_on_the_clicked_point(self):
        app, canvas = self.open_canvas()
        paths = self.pictures()
        uris = "".join(p.resolve().as_uri() + "\r\n" for p in paths)
        app.set_clipboard(uris, "text/uri-list")
        self.paste_from_menu(app, canvas, (300, 250))
        self.wait_until(lambda: len(app.cards()) == len(paths), "the pasted pictures in the store")
        self.assertCentredOn(app, (300, 250))

    def test_a_big_picture_between_two_small_ones_is_centred_on_the_point_both_ways(self):
        # The big one packed above the small ones: a block much taller than wide a row.
        app, canvas = self.open_canvas()
        paths = [self.image("a", GREEN), self.image("big", RED, 2400, 1600), self.image("c", (40, 60, 230))]
        width, height = self.screen_size
        ways = [("Ctrl+V", (width / 2, height / 2), lambda: app.paste_files(paths, window=canvas)),
                ("the menu's Paste", (300, 250), lambda: self.paste_from_menu(app, canvas, (300, 250)))]
        for way, point, paste in ways:
            with self.subTest(way):
                app.set_clipboard("".join(p.resolve().as_uri() + "\r\n" for p in paths), "text/uri-list")
                paste()
                self.wait_until(lambda: len(app.cards()) == len(paths), "the pasted pictures in the store")
                self.assertCentredOn(app, point)
                app.activate(canvas)
                app.key("ctrl+z")
                self.wait_until(lambda: app.cards() == [], "one undo taking the paste back")

    def test_redo_of_pasted_copies_puts_them_back_where_the_paste_packed_them(self):
        # Pasted one at a time, each centred on the middle of the view: overlapping, as no pack leaves
        # them, so the pack of their copies moves one.
        app, canvas = self.open_canvas([self.image("card", RED, 400, 300)])
        app.paste_files([self.image("other", GREEN, 320, 240)], window=canvas)
        self.wait_until(lambda: len(app.cards()) == 2, "the second picture in the store")
        originals = set(self.places(app))
        app.key("ctrl+a")
        app.key("ctrl+c")
        app.key("ctrl+v")
        self.wait_until(lambda: len(app.cards()) == 4, "the pasted copies in the store")
        placed = {i: p for i, p in self.places(app).items() if i not in originals}
        self.assertEqual(len(placed), 2)

        app.key("ctrl+z")
        self.wait_until(lambda: len(app.cards()) == 2, "undo taking the copies away")
        app.key("ctrl+shift+z")
        self.wait_until(lambda: len(app.cards()) == 4, "redo bringing the copies back")
        self.assertEqual(self.places(app, set(placed)), placed, "redo puts each copy where the paste did")


if __name__ == "__main__":
    unittest.main()
