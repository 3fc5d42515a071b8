"""A card removed for good takes its media file with it: Delete, Empty Trash, and the file leaves the
support folder once the removal is saved; a file left behind by a crash goes at the next launch."""
import unittest
import uuid
from pathlib import Path

from harness import COMPOSITOR, Box, JourneyCase

RED, GREEN = (230, 30, 30), (30, 200, 60)


@unittest.skipIf(COMPOSITOR, "nothing here differs with a compositor")
class RemovedMedia(JourneyCase):
    def _media_of(self, app, name):
        rows = app.sql("SELECT sourceFilePath FROM QorCard WHERE sourceFileName = ?", name)
        return rows[0]["sourceFilePath"] if rows else None

    def _empty_trash(self, app, band):
        """The folder button at the toolbar's left, then Empty Trash... in the Trash entry's menu, confirmed."""
        self.show_controls(app, band)
        before = set(app.windows())
        app.click(45, band.y + band.h + 26)
        panel = self.wait_until(lambda: [g for w, g in app.geometries().items() if w not in before and g[3] > 200],
                                "the explorer")[0]
        opened = set(app.windows())
        app.right_click(panel[0] + 68, panel[1] + 168)
        menu = self.wait_until(lambda: [w for w in app.windows() if w not in opened], "the Trash's menu")[0]
        x, y, w, h = app.geometry(menu)
        app.click(x + 40, y + 11)
        question = self.wait_until(lambda: [w for w in app.windows() if w not in opened and w != menu],
                                   "the question before emptying the Trash")[0]
        app.activate(question)
        app.key("Return")

    def test_an_emptied_cards_file_leaves_the_disk_and_a_crash_leftover_goes_at_launch(self):
        app = self.launch()
        app.paste_files([self.image("red", RED), self.image("green", GREEN)])
        self.wait_until(lambda: len(app.cards()) == 2, "the two cards in the store")
        red_file = Path(self.wait_until(lambda: self._media_of(app, "red.png"), "the red card's file"))
        green_file = Path(self._media_of(app, "green.png"))
        self.assertTrue(red_file.is_file() and red_file.parent == self.media_dir)

        band = Box(*app.geometry(self.wait_until(app.main_window, "the sidebar")))
        red = app.wait_for_colour(RED, within=band)
        app.activate()
        app.click(red.cx, red.cy, mods=("ctrl",))
        app.key("Delete")
        self.wait_until(lambda: [r["sourceFileName"] for r in app.cards("trashedAt IS NOT NULL")] == ["red.png"],
                        "the red card in the Trash")
        self.assertTrue(red_file.exists(), "a trashed card keeps its file")

        self._empty_trash(app, band)
        # The removal reaches the store with the autosave; the file goes with it.
        self.wait_until(lambda: self._media_of(app, "red.png") is None, "the red card's row gone", timeout=30)
        self.wait_until(lambda: not red_file.exists(), "the red card's file gone")
        self.assertTrue(green_file.is_file(), "the other card keeps its file")
        self.assertEqual(app.quit(), 0)

        # A crash between a removal and its file's leaves a file no card names: the launch removes it,
        # and nothing a card names or a name the application does not make.
        orphan = self.media_dir / f"{str(uuid.uuid4()).upper()}.mp4"
        orphan.write_bytes(b"a removed card's video")
        mine = self.media_dir / "holiday.mp4"
        mine.write_bytes(b"not the application's")
        app = self.launch()
        self.assertFalse(orphan.exists())
        self.assertTrue(mine.exists())
        self.assertTrue(green_file.is_file())
        self.assertEqual([c["sourceFileName"] for c in app.cards()], ["green.png"])
        app.wait_for_colour(GREEN)
        self.assertEqual(app.quit(), 0)
