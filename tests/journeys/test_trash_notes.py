"""Text notes deleted on the canvas, with pictures or alone, brought back after a relaunch: the Trash chosen
in the explorer and shown on the canvas, a trashed card's menu there offers Restore, and the notes come back
on the canvas where they were, in the style they had."""
import time
import unittest

from harness import COMPOSITOR, Box, JourneyCase

RED, GREEN = (230, 30, 30), (30, 200, 60)
WHITE = (255, 255, 255)
SELECTION_BLUE = (10, 132, 255)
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

    def restore_on_canvas(self, app, at):
        """On the canvas showing the Trash: Ctrl+A, a right click on the trashed card at `at` (a box), the
        menu's one entry, Restore, and Return to the question."""
        app.click(*EMPTY)
        app.key("ctrl+a")
        shown = set(app.windows())
        app.right_click(at.cx, at.cy)
        menu, (x, y, w, h) = self.new_window_at_rest(app, shown, "the trashed card's menu")
        self.assertLess(h, 60, "Restore is the menu's one entry")
        app.click(x + 40, y + h // 2)
        question = self.wait_until(lambda: [w for w in app.windows() if w not in shown and w != menu],
                                   "the question before restoring")[0]
        app.activate(question)
        app.key("Return")

    def note_letters_on_canvas(self, app, where):
        """White letters of a note at `where` (a box) on the canvas."""
        return app.screenshot().count(WHITE, within=where, tol=60) >= 20

    def trash_on_canvas(self, app, letters):
        """A fresh launch: the Trash chosen in the explorer, then the canvas, with the trashed letters at
        `letters` (a box) on it; returns the explorer."""
        _, panel = self.show_trash(app)
        self.enter_canvas(app)
        self.wait_until(lambda: self.note_letters_on_canvas(app, letters), "the trashed notes on the Trash's canvas")
        return panel

    def delete_lone_note(self, app, letters):
        """A click on a note's letters at `letters` selects it alone; Delete trashes it."""
        app.click(letters.cx, letters.cy)
        app.key("Delete")
        self.wait_until(lambda: len(self.notes(app, "trashedAt IS NOT NULL")) == 1, "the note in the trash")

    def test_notes_deleted_with_pictures_come_back_through_the_canvas_after_a_relaunch(self):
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
        self.trash_on_canvas(app, letters)
        self.restore_on_canvas(app, letters)
        self.wait_until(lambda: not app.cards("trashedAt IS NOT NULL"), "every card out of the trash in the store")
        self.assertEqual(self.kept(self.notes(app)), before, "the notes where they were, in their style")
        self.assertEqual(self.note_text(app), [b"MMMMMMMM", b"WWWW"])
        self.wait_until(lambda: not self.note_letters_on_canvas(app, letters), "the Trash's canvas emptied")
        self.assertEqual(app.quit(), 0)

        # The whole board on the canvas: the notes' letters where they were, and the pictures.
        app = self.launch()
        self.enter_canvas(app)
        self.wait_until(lambda: self.note_letters_on_canvas(app, letters), "the notes' letters on the canvas again")
        self.wait_until(lambda: app.screenshot().find(RED) and app.screenshot().find(GREEN),
                        "the pictures on the canvas again")

    def test_a_note_deleted_alone_comes_back_through_the_canvas_and_empty_trash_removes_it(self):
        app, _ = self.open_canvas([self.image("red", RED, 300, 200)])
        self.write_note(app, "MMMMMMMM", 1)
        self.write_note(app, "WW", 2)
        before = self.kept(self.notes(app))
        letters = self.wait_until(lambda: app.screenshot().find(WHITE, tol=60, min_count=20,
                                                                within=Box(0, 80, 1280, 900)),
                                  "the notes' letters on the canvas")
        self.delete_lone_note(app, letters)
        self.assertEqual(app.quit(), 0)

        app = self.launch()
        self.trash_on_canvas(app, letters)
        self.assertIsNone(app.screenshot().find(RED), "the picture is not in the Trash")
        self.restore_on_canvas(app, letters)
        self.wait_until(lambda: not app.cards("trashedAt IS NOT NULL"), "the note out of the trash in the store")
        self.assertEqual(self.kept(self.notes(app)), before, "the note where it was, in its style")
        self.assertEqual(self.note_text(app), [b"MMMMMMMM", b"WW"])
        self.assertEqual(app.quit(), 0)

        # On the whole board again, deleted again; after a relaunch Empty Trash removes it for good.
        app = self.launch()
        self.enter_canvas(app)
        self.wait_until(lambda: self.note_letters_on_canvas(app, letters), "the notes' letters on the canvas again")
        self.delete_lone_note(app, letters)
        gone = set(self.notes(app, "trashedAt IS NOT NULL"))
        self.assertEqual(app.quit(), 0)
        app = self.launch()
        _, panel = self.show_trash(app)
        self.empty_trash(app, panel)
        self.wait_until(lambda: not (gone & set(self.notes(app))), "the trashed note gone from the store")
        self.assertEqual(len(self.notes(app)), 1, "the other note stays")
        self.assertFalse(app.cards("trashedAt IS NOT NULL"), "nothing left in the trash")

    def style_bar_over(self, app, letters):
        """The style bar's glyphs in a row above a note's letters at `letters` (a box): a font name, bold,
        italic, underline, colours, corners and alignment, each a run of light columns."""
        shot = app.screenshot()
        band = Box(0, letters.y - 62, 1280, 28)
        lit = [x for x in range(band.x, band.x + band.w)
               if any(min(shot.pixel(x, y)) >= 195 for y in range(band.y, band.y + band.h))]
        runs = sum(1 for i, x in enumerate(lit) if i == 0 or x - lit[i - 1] > 5)
        return runs >= 8

    @unittest.skipIf(COMPOSITOR, "the bar's showing does not differ with a compositor")
    def test_a_trashed_note_selected_on_the_trashs_canvas_has_no_style_bar(self):
        app, _ = self.open_canvas()
        letters = self.one_note_on_canvas(app)
        # Selected on the board, the note shows its bar above it.
        app.click(letters.cx, letters.cy)
        self.wait_until(lambda: self.style_bar_over(app, letters), "the style bar over the live note")
        app.key("Delete")
        self.wait_until(lambda: len(self.notes(app, "trashedAt IS NOT NULL")) == 1, "the note in the trash")
        self.assertEqual(app.quit(), 0)

        app = self.launch()
        self.trash_on_canvas(app, letters)
        app.click(letters.cx, letters.cy)
        app.wait_for_colour(SELECTION_BLUE, tol=30, min_count=10)
        self.stays(lambda: not self.style_bar_over(app, letters), "a style bar over the trashed note")
        # It is still the Trash's to restore.
        self.restore_on_canvas(app, letters)
        self.wait_until(lambda: not app.cards("trashedAt IS NOT NULL"), "the note out of the trash")

    def one_note_on_canvas(self, app):
        """Writes one note and returns where its letters show."""
        self.write_note(app, "MMMMMMMM", 1)
        return self.wait_until(lambda: app.screenshot().find(WHITE, tol=60, min_count=20,
                                                             within=Box(0, 80, 1280, 700)),
                               "the note's letters on the canvas")

    def width_of_the_note(self, app):
        return next(iter(self.notes(app).values()))["width"]

    def test_a_trashed_note_on_the_trashs_canvas_takes_no_typing_and_no_refit(self):
        app, _ = self.open_canvas()
        letters = self.one_note_on_canvas(app)
        # Widened by its right edge well past its text, so that a refit to the text would show.
        fitted = self.width_of_the_note(app)
        app.click(letters.cx, letters.cy)
        outline = app.wait_for_colour(SELECTION_BLUE, tol=30, min_count=10)
        right = outline.x + outline.w - 5
        app.drag(right, outline.cy, right + 200, outline.cy, steps=20)
        self.wait_until(lambda: self.width_of_the_note(app) > fitted + 100, "the widened note in the store")
        app.click(*EMPTY)
        letters = self.wait_until(lambda: app.screenshot().find(WHITE, tol=60, min_count=20,
                                                                within=Box(0, 80, 1280, 700)),
                                  "the widened note's letters on the canvas")
        self.delete_lone_note(app, letters)
        widened = self.width_of_the_note(app)
        self.assertEqual(app.quit(), 0)

        app = self.launch()
        self.trash_on_canvas(app, letters)
        # A click selects it; Return on it does not fit its width to its text.
        app.click(letters.cx, letters.cy)
        app.wait_for_colour(SELECTION_BLUE, tol=30, min_count=10)
        app.key("Return")
        self.stays(lambda: self.width_of_the_note(app) == widened, "the trashed note's width rewritten", seconds=3)
        # A second click, well after the first, would begin an edit on a live note.
        app.click(letters.cx, letters.cy)
        app.type("ZZ")
        self.stays(lambda: self.note_text(app) == [b"MMMMMMMM"], "the trashed note's text rewritten")
        app.key("Escape")
        # A double click on it unselected does not open it either.
        app.click(*EMPTY)
        app.double_click(letters.cx, letters.cy)
        app.type("QQ")
        self.stays(lambda: self.note_text(app) == [b"MMMMMMMM"], "the trashed note's text rewritten")
        self.assertEqual(len(self.notes(app, "trashedAt IS NOT NULL")), 1, "the note still in the trash")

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
