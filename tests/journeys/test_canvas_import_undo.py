"""An import onto the canvas taken back by undo leaves no pictures of its cards behind: their thumbnail files go
with the next save, and the cards that stay keep theirs."""
import unittest

from harness import COMPOSITOR, JourneyCase

COLOURS = [(230, 30, 30), (30, 200, 60), (40, 60, 230), (240, 200, 20)]


@unittest.skipIf(COMPOSITOR, "the store and the thumbnail files do not differ with a compositor")
class CanvasImportUndo(JourneyCase):
    def files_of(self, ids):
        return sorted(p.name for p in self.thumbnails_dir.glob("*") if p.name[:36] in ids)

    def test_undoing_an_import_deletes_its_cards_thumbnails_and_keeps_the_others(self):
        app, canvas = self.open_canvas([self.image("kept", COLOURS[0], 160, 120)])
        kept = {row["id"] for row in app.sql("SELECT id FROM QorCard")}
        self.wait_until(lambda: self.files_of(kept), "the kept card's thumbnails on disk", 30)

        app.paste_files([self.image(f"pasted{i}", COLOURS[i], 160, 120) for i in (1, 2, 3)], window=canvas)
        self.wait_until(lambda: len(app.cards()) == 4, "the pasted cards in the store")
        pasted = {row["id"] for row in app.sql("SELECT id FROM QorCard")} - kept
        self.wait_until(lambda: {name[:36] for name in self.files_of(pasted)} == pasted,
                        "thumbnails of every pasted card on disk", 30)

        app.key("ctrl+z")
        self.wait_until(lambda: len(app.cards()) == 1, "the pasted cards out of the store")
        app.quit()
        self.assertEqual(self.files_of(pasted), [], "thumbnails of the undone import left on disk")
        self.assertTrue(self.files_of(kept), "the kept card lost its thumbnails")
