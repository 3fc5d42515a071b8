"""The sidebar grid's menus and tiles as a person uses them: Restore of a selection in the Trash, Move to
Folder from an unselected card, a wide tile drawn sharp, and clipboard data that cannot be read."""
import unittest
from pathlib import Path

from harness import COMPOSITOR, Box, JourneyCase, run

RED, GREEN = (230, 30, 30), (30, 200, 60)
BLACK, WHITE = (0, 0, 0), (255, 255, 255)
SELECTED = (48, 140, 198)
PASTE_DATA = Path(__file__).resolve().parent.parent / "data" / "paste"


@unittest.skipIf(COMPOSITOR, "nothing here differs with a compositor")
class GridDetails(JourneyCase):
    def stripes(self):
        """900 x 300 of black and white stripes 12 px wide: soft edges show as grey between them."""
        path = self.files / "stripes.png"
        run(["convert", "-size", "12x300", "xc:black", "-size", "12x300", "xc:white", "+append", "-write", "mpr:t",
             "+delete", "-size", "900x300", "tile:mpr:t", str(path)])
        return path

    def trashed(self, app):
        return {row["sourceFileName"] for row in app.cards("trashedAt IS NOT NULL")}

    def test_restore_of_a_selection_move_to_folder_a_sharp_wide_tile_and_unreadable_clipboard_data(self):
        app = self.launch()
        app.paste_files([self.image("red", RED), self.image("green", GREEN), self.stripes()])
        self.wait_until(lambda: len(app.cards()) == 3, "the three cards in the store")
        band = Box(*app.geometry(app.main_window()))

        # The wide tile is drawn from a picture at least its own size: no grey smear between the stripes.
        def sharpness():
            shot = app.screenshot()
            tile = shot.find(BLACK, tol=20, within=band, min_count=2000)
            if not tile or tile.w < 400:
                return None
            inner = Box(tile.x + 12, tile.y + 12, tile.w - 24, tile.h - 24)
            return (shot.count(BLACK, inner, tol=40) + shot.count(WHITE, inner, tol=40)) / (inner.w * inner.h)
        self.wait_until(lambda: (sharpness() or 0) > 0.8, "the wide tile's stripes drawn sharp")

        # Move to Folder from a card outside the selection selects that card first.
        red, green = app.wait_for_colour(RED, within=band), app.wait_for_colour(GREEN, within=band)
        app.click(red.cx, red.cy)
        preview = self.wait_until(lambda: next((g for w, g in app.geometries().items() if g[2] >= 240 and g[3] >= 240),
                                               None), "the red card's preview")
        app.click(preview[0] + 22, preview[1] + 22)  # its close button
        self.wait_until(lambda: preview not in app.geometries().values(), "the preview closed")
        before = set(app.windows())
        app.right_click(green.cx, green.cy)
        menu = self.wait_until(lambda: [w for w in app.windows() if w not in before], "the card menu")[0]
        x, y, w, h = app.geometry(menu)
        app.click(x + 40, y + h - 33)  # Move to Folder, above Delete
        ring = lambda tile: app.screenshot().count(SELECTED, Box(tile.x - 4, tile.y - 4, tile.w + 8, tile.h + 8), tol=8)
        self.wait_until(lambda: ring(green) > 200, "the clicked card selected")
        self.assertEqual(ring(red), 0, "the card selected before is not")
        app.key("Escape")

        # Both small cards to the Trash, then both back with one Restore.
        app.activate()
        app.click(red.cx, red.cy, mods=("ctrl",))
        app.key("Delete")
        self.wait_until(lambda: self.trashed(app) == {"red.png", "green.png"}, "both cards in the trash")
        self.show_trash(app, band)
        red, green = app.wait_for_colour(RED, within=band), app.wait_for_colour(GREEN, within=band)
        app.click(red.cx, red.cy)
        app.click(green.cx, green.cy, mods=("ctrl",))
        before = set(app.windows())
        app.right_click(green.cx, green.cy)
        menu = self.wait_until(lambda: [w for w in app.windows() if w not in before], "the Trash's card menu")[0]
        x, y, w, h = app.geometry(menu)
        app.click(x + 40, y + 11)  # Restore comes first
        # "Restore 2 cards from Trash?", Restore the default.
        question = self.wait_until(lambda: [w for w in app.windows() if w not in before and w != menu],
                                   "the question before restoring")[0]
        app.activate(question)
        app.key("Return")
        self.wait_until(lambda: not self.trashed(app), "both cards restored")

        # Clipboard data that claims impossible sizes pastes nothing and harms nothing.
        for sample in sorted(PASTE_DATA.glob("*.bplist")):
            for target in ("com.quorvane.canvas-layout", "com.quorvane.images"):
                app.set_clipboard(sample.read_bytes(), target)
                app.activate()
                app.key("ctrl+v")
        app.paste_files([self.image("blue", (40, 60, 230))])
        self.wait_until(lambda: len(app.cards()) == 4, "a good paste after the bad ones")
        self.assertTrue(app.running())

    def show_trash(self, app, band):
        """The folder button at the toolbar's left, then Trash, fourth in the explorer."""
        app.move(band.cx, band.cy)
        before = set(app.windows())
        app.click(45, band.y + band.h + 26)
        panel = self.wait_until(lambda: [g for w, g in app.geometries().items() if w not in before and g[3] > 200],
                                "the explorer")[0]
        app.click(panel[0] + 68, panel[1] + 168)
