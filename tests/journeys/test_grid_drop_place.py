"""A file dragged in from another program onto a strip sorted by hand lands where its placeholder showed:
under the pointer as soon as the pointer is over a tile, also when the drag came in over the strip's edge or
brought a collapsed dock out, and not at the end of a long list."""
import json
import unittest

import test_import
from harness import COMPOSITOR, ROOT_COLOUR, Box, JourneyCase

COLOURS = [(230, 30, 30), (30, 200, 60), (40, 60, 230), (240, 200, 20), (235, 140, 20), (150, 90, 170)]
DROPPED = (20, 20, 20)
PLACEHOLDER = (229, 234, 237)  # the drop placeholder's faint accent fill on the strip
CARDS = 60


@unittest.skipIf(COMPOSITOR, "where a dropped card goes does not differ with a compositor")
class GridDropPlace(JourneyCase):
    def board_sorted_by_hand(self, app):
        """Sixty cards in the strip, sorted by hand (Sort, then Manual in its field's list)."""
        app.paste_files([self.image(f"card{i:02}", COLOURS[i % len(COLOURS)]) for i in range(CARDS)])
        self.wait_until(lambda: len(app.cards()) == CARDS, "every card in the store", timeout=60)
        band = Box(*app.geometry(self.wait_until(app.main_window, "the strip")))
        self.show_controls(app, band)
        sort_button = (103, band.y + band.h + 26)  # second of the controls under the strip
        before = set(app.windows())
        app.click(*sort_button)
        panel = self.wait_until(lambda: [w for w, g in app.geometries().items() if w not in before and g[3] > 100],
                                "the sort panel")[0]
        x, y, w, h = self.geometries_at_rest(app)[panel]
        field = (x + 140, y + 60)
        for step in range(1, 7):  # along a path, as a hand moves: the panel stays up
            app.move(sort_button[0] + (field[0] - sort_button[0]) * step // 6,
                     sort_button[1] + (field[1] - sort_button[1]) * step // 6)
        shown = set(app.windows())
        app.click(*field)
        fields = self.wait_until(lambda: [w for w, g in app.geometries().items() if w not in shown and g[2] > 150],
                                 "the list of sort fields")[0]
        fx, fy, fw, fh = self.geometries_at_rest(app)[fields]
        app.click(fx + 60, fy + fh - 22)  # Manual, the last of the list
        self.wait_until(lambda: app.sql("SELECT sidebarSortFieldRawValue AS f FROM BoardPreferences")
                        == [{"f": "manual"}], "the strip sorted by hand")
        app.click(*sort_button)
        self.wait_until(lambda: panel not in app.windows(), "the sort panel closed")
        return band

    def third_tile(self, app, band):
        """The third tile from the strip's start, found by its colour."""
        return app.wait_for_colour(COLOURS[2], within=band)

    def place_of_dropped(self, app):
        names = [row["sourceFileName"] for row in app.sql(
            "SELECT sourceFileName FROM QorCard WHERE trashedAt IS NULL ORDER BY orderIndex, createdAt DESC")]
        return names.index("dropped.png") if "dropped.png" in names else None

    @staticmethod
    def slide(app, to_x, step=10):
        """Moves the pointer straight sideways to `to_x` through every point between, as a hand does."""
        x, _ = app.pointer()
        while x != to_x:
            dx = max(-step, min(step, to_x - x))
            app.xdotool("mousemove_relative", "--", str(dx), "0")
            x += dx

    def drop_over(self, app, tile, enter):
        """Holds a dragged file, comes in by `enter` (the pointer's way in, with the button down), moves
        over the middle of `tile`, waits for the placeholder there and drops."""
        source = test_import.FilesDraggedIn(self, [self.image("dropped", DROPPED)])
        app.xdotool("mousedown", "1")
        try:
            enter()
            x, y = app.pointer()
            while (x, y) != (tile.cx, tile.cy):
                dx, dy = max(-10, min(10, tile.cx - x)), max(-10, min(10, tile.cy - y))
                app.xdotool("mousemove_relative", "--", dx, dy)
                x, y = x + dx, y + dy

            def under_pointer():
                found = app.screenshot().solid(PLACEHOLDER, Box(0, 0, self.screen_size[0], 220), tol=2, least=60)
                return found and found.contains(tile.cx, tile.cy) and found
            self.wait_until(lambda: source.said("accepted"), "the strip to take the file", timeout=10)
            self.wait_until(under_pointer, "the placeholder under the pointer, where the third tile was")
            source.process.stdin.write("drop\n")
            source.process.stdin.flush()
            self.wait_until(lambda: source.said("finished"), "the drop finished", timeout=10)
        finally:
            app.xdotool("mouseup", "1")
        self.wait_until(lambda: len(app.cards()) == CARDS + 1, "the dropped file as a card", timeout=30)
        self.wait_until(lambda: self.place_of_dropped(app) is not None, "the dropped card in the order")
        self.assertEqual(self.place_of_dropped(app), 2, "the dropped card takes the third place, where it was dropped")

    def test_a_file_coming_in_over_the_strips_edge_lands_on_the_tile_it_is_dropped_on(self):
        app = self.launch()
        band = self.board_sorted_by_hand(app)
        tile = self.third_tile(app, band)

        # The controls under the strip go once the pointer is away from it.
        beside = tile.x + tile.w + 10 + tile.w // 2  # the fourth tile's middle, clear of the controls
        app.move(beside, band.y + band.h + 200)
        self.wait_until(lambda: not [g for g in app.geometries().values()
                                     if band.y + band.h - 10 <= g[1] <= band.y + band.h and 20 < g[3] < 100],
                        "the controls under the strip gone")

        def up_through_the_edge():
            # From the desktop under the strip up over its edge, where no tile is, on over the fourth tile to
            # the strip's top edge and along it to above the third.
            app.glide(band.y + 4, step=8)
            self.slide(app, tile.cx)
        self.drop_over(app, tile, up_through_the_edge)
        # Shown there too: the dropped card's tile between the second and the fourth.
        dropped = app.wait_for_colour(DROPPED, within=band, timeout=30)
        self.assertLess(abs(dropped.cx - tile.cx), tile.w // 2, (dropped, tile))

    def test_a_file_that_brings_a_collapsed_dock_out_lands_on_the_tile_it_is_dropped_on(self):
        app = self.launch()
        band = self.board_sorted_by_hand(app)
        tile = self.third_tile(app, band)
        self.assertEqual(app.quit(), 0)
        settings = self.settings()
        settings["IsDockCollapsed"] = True
        self.settings_file.write_text(json.dumps(settings))
        app = self.launch()
        revealed = lambda: app.screenshot().pixel(tile.cx, band.y + band.h // 2) != ROOT_COLOUR
        app.move(tile.cx, self.screen_size[1] // 2)
        self.wait_until(lambda: not revealed(), "the dock collapsed")

        def up_to_the_top_edge():
            app.glide(0)
            self.wait_until(revealed, "the strip out for the dragged file", timeout=5)
        self.drop_over(app, tile, up_to_the_top_edge)


if __name__ == "__main__":
    unittest.main()
