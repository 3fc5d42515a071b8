"""Text notes deleted on the canvas, with pictures or alone, brought back from the Trash after a relaunch:
the Trash lists them beside the pictures, its Restore takes them out of the trash, and they come back on the
canvas where they were, in the style they had."""
import unittest

from harness import COMPOSITOR, Box, JourneyCase

RED, GREEN = (230, 30, 30), (30, 200, 60)
WHITE = (255, 255, 255)
# What the Trash draws behind a note without a background of its own.
NOTE_TILE = (30, 30, 30)
# The empty canvas.
EMPTY = (1200, 750)
ALL_ROW, TRASH_ROW = 0, 3
KEPT = ("positionX", "positionY", "width", "height", "rotation", "orderIndex", "commentTargetID", "commentFontSize",
        "commentFontName", "commentIsBold", "commentIsItalic", "commentIsUnderline", "commentTextColorHex",
        "commentBackgroundColorHex", "commentCornerStyle", "commentAlignment")


class TrashNotesJourney(JourneyCase):
    def notes(self, app, where="1"):
        return {row["id"]: row for row in app.sql(f"SELECT * FROM QorCard WHERE typeString = 'comment' AND {where}")}

    def note_text(self, app):
        return sorted(row["bytes"] for row in app.sql("SELECT c.bytes FROM QorCard_content c JOIN QorCard q "
                                                       "ON q.pk = c.pk WHERE q.typeString = 'comment'"))

    def kept(self, rows):
        return {key: {field: row[field] for field in KEPT} for key, row in rows.items()}

    def write_note(self, app, text, count):
        """Ctrl+M with nothing selected: a note mid-view, typed into; ends once the store holds it."""
        app.click(*EMPTY)
        app.key("ctrl+m")
        self.wait_until(lambda: len(self.notes(app)) == count, f"note {count} in the store")
        app.type(text)
        app.click(*EMPTY)
        self.wait_until(lambda: text.encode() in self.note_text(app), f"the text of note {count} stored")

    def show_trash(self, app):
        """The folder button at the toolbar's left, then Trash, fourth in the explorer, which stays open;
        returns the sidebar and the explorer."""
        band = Box(*app.geometry(self.wait_until(app.main_window, "the sidebar")))
        self.show_controls(app, band)
        before = set(app.windows())
        app.click(45, band.y + band.h + 26)
        panel = Box(*self.wait_until(lambda: [g for w, g in app.geometries().items()
                                              if w not in before and g[3] > 200], "the explorer")[0])
        app.click(panel.x + 68, self.row(panel, TRASH_ROW))
        return band, panel

    @staticmethod
    def row(panel, index):
        """The middle of the explorer's row `index` (All, Unfiled, Recent, Trash)."""
        return panel.y + 66 + 34 * index

    def restore_all_from_trash(self, app, tiles):
        """A click on the first of the note tiles `tiles` (their bounds), Ctrl+A, then the card menu's Restore
        on that tile and Return to the question."""
        x, y = tiles.x + 20, tiles.cy
        app.click(x, y)
        app.key("ctrl+a")
        before = set(app.windows())
        app.right_click(x, y)
        menu, (x, y, w, h) = self.new_window_at_rest(app, before, "the Trash's card menu")
        app.click(x + 40, y + 11)  # Restore, the only entry
        question = self.wait_until(lambda: [w for w in app.windows() if w not in before and w != menu],
                                   "the question before restoring")[0]
        app.activate(question)
        app.key("Return")

    def note_letters_on_canvas(self, app, where):
        """White letters of a note at `where` (a box) on the canvas."""
        return app.screenshot().count(WHITE, within=where, tol=60) >= 20

    def test_notes_deleted_with_pictures_come_back_from_the_trash_after_a_relaunch(self):
        app, _ = self.open_canvas([self.image("red", RED, 300, 200), self.image("green", GREEN, 300, 200)])
        self.write_note(app, "MMMMMMMM", 1)
        self.write_note(app, "WWWW", 2)
        before = self.kept(self.notes(app))
        # Where the notes' letters show now: the same place must show them after the restore.
        letters = self.wait_until(lambda: app.screenshot().find(WHITE, tol=60, min_count=20,
                                                                within=Box(0, 80, 1280, 900)),
                                  "the notes' letters on the canvas")

        app.click(*EMPTY)
        app.key("ctrl+a")
        app.key("Delete")
        self.wait_until(lambda: len(app.cards("trashedAt IS NOT NULL")) == 4, "pictures and notes in the trash")
        self.wait_until(lambda: not self.note_letters_on_canvas(app, letters), "the notes gone from the canvas")
        self.assertEqual(app.quit(), 0)

        app = self.launch()
        band, panel = self.show_trash(app)
        app.wait_for_colour(RED, within=band)
        app.wait_for_colour(GREEN, within=band)
        note = self.wait_until(lambda: app.screenshot().find(NOTE_TILE, tol=4, within=band, min_count=400),
                               "the notes listed in the Trash")
        self.restore_all_from_trash(app, note)
        self.wait_until(lambda: not app.cards("trashedAt IS NOT NULL"), "every card out of the trash in the store")
        self.assertEqual(self.kept(self.notes(app)), before, "the notes where they were, in their style")
        self.assertEqual(self.note_text(app), [b"MMMMMMMM", b"WWWW"])

        # The whole board on the canvas: the notes' letters where they were, and the pictures.
        app.click(panel.x + 68, self.row(panel, ALL_ROW))
        self.enter_canvas(app)
        self.wait_until(lambda: self.note_letters_on_canvas(app, letters), "the notes' letters on the canvas again")
        self.wait_until(lambda: app.screenshot().find(RED) and app.screenshot().find(GREEN),
                        "the pictures on the canvas again")

    def test_a_note_deleted_alone_is_listed_in_the_trash_restored_and_emptied_with_it(self):
        app, _ = self.open_canvas([self.image("red", RED, 300, 200)])
        self.write_note(app, "MMMMMMMM", 1)
        self.write_note(app, "WW", 2)
        before = self.kept(self.notes(app))
        letters = self.wait_until(lambda: app.screenshot().find(WHITE, tol=60, min_count=20,
                                                                within=Box(0, 80, 1280, 900)),
                                  "the notes' letters on the canvas")
        # The second note alone: selected by a click on its letters, then Delete.
        app.click(letters.cx, letters.cy)
        app.key("Delete")
        self.wait_until(lambda: len(self.notes(app, "trashedAt IS NOT NULL")) == 1, "one note in the trash")
        self.assertEqual(app.quit(), 0)

        app = self.launch()
        band, panel = self.show_trash(app)
        tile = self.wait_until(lambda: app.screenshot().find(NOTE_TILE, tol=4, within=band, min_count=400),
                               "the note listed in the Trash")
        self.wait_until(lambda: app.screenshot().count(WHITE, within=tile, tol=60) >= 10, "its letters in its tile")
        self.assertIsNone(app.screenshot().find(RED, within=band), "the picture is not in the Trash")
        self.restore_all_from_trash(app, tile)
        self.wait_until(lambda: not app.cards("trashedAt IS NOT NULL"), "the note out of the trash in the store")
        self.assertEqual(self.kept(self.notes(app)), before, "the note where it was, in its style")

        # Deleted again, then Empty Trash removes it from the store for good.
        app.click(panel.x + 68, self.row(panel, ALL_ROW))
        self.enter_canvas(app)
        self.wait_until(lambda: self.note_letters_on_canvas(app, letters), "the notes' letters on the canvas again")
        app.click(letters.cx, letters.cy)
        app.key("Delete")
        self.wait_until(lambda: self.notes(app, "trashedAt IS NOT NULL"), "a note in the trash again")
        gone = set(self.notes(app, "trashedAt IS NOT NULL"))
        self.assertEqual(app.quit(), 0)
        app = self.launch()
        band, panel = self.show_trash(app)
        self.wait_until(lambda: app.screenshot().find(NOTE_TILE, tol=4, within=band, min_count=400),
                        "the note listed in the Trash")
        self.empty_trash(app, panel)
        self.wait_until(lambda: not (gone & set(self.notes(app))), "the trashed note gone from the store")
        self.assertEqual(len(self.notes(app)), 1, "the other note stays")

    def test_the_trash_on_the_canvas_restores_a_note_from_its_menu(self):
        app, _ = self.open_canvas([self.image("red", RED, 300, 200)])
        self.write_note(app, "MMMMMMMM", 1)
        before = self.kept(self.notes(app))
        letters = self.wait_until(lambda: app.screenshot().find(WHITE, tol=60, min_count=20,
                                                                within=Box(0, 80, 1280, 900)),
                                  "the note's letters on the canvas")
        app.click(letters.cx, letters.cy)
        app.key("Delete")
        self.wait_until(lambda: self.notes(app, "trashedAt IS NOT NULL"), "the note in the trash")
        self.assertEqual(app.quit(), 0)

        # The Trash chosen in the sidebar, then the canvas: it shows the trashed note alone.
        app = self.launch()
        self.show_trash(app)
        self.enter_canvas(app)
        self.wait_until(lambda: self.note_letters_on_canvas(app, letters), "the trashed note on the canvas")
        shown = set(app.windows())
        app.right_click(letters.cx, letters.cy)
        menu, (x, y, w, h) = self.new_window_at_rest(app, shown, "the note's menu")
        self.assertLess(h, 60, "Restore is the menu's one entry")
        app.click(x + 40, y + h // 2)
        question = self.wait_until(lambda: [w for w in app.windows() if w not in shown and w != menu],
                                   "the question before restoring")[0]
        app.activate(question)
        app.key("Return")
        self.wait_until(lambda: not app.cards("trashedAt IS NOT NULL"), "the note out of the trash in the store")
        self.assertEqual(self.kept(self.notes(app)), before, "the note where it was, in its style")
        self.wait_until(lambda: not self.note_letters_on_canvas(app, letters), "the note gone from the Trash's canvas")

    def empty_trash(self, app, panel):
        """The Trash row's menu in the open explorer: Empty Trash..., then Return to the question."""
        shown = set(app.windows())
        app.right_click(panel.x + 68, self.row(panel, TRASH_ROW))
        menu, (x, y, w, h) = self.new_window_at_rest(app, shown, "the Trash row's menu")
        app.click(x + 40, y + h // 2)
        question = self.wait_until(lambda: [w for w in app.windows() if w not in shown and w != menu],
                                   "the question before emptying")[0]
        app.activate(question)
        app.key("Return")


if __name__ == "__main__":
    unittest.main()
