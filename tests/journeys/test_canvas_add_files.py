"""The canvas background menu's "Add Files": the canvas shows no text cards, so its dialog takes pictures and videos
only, and what it adds is taken back by one undo, as a paste is."""
import unittest

from harness import COMPOSITOR, JourneyCase

RED, BLUE = (230, 30, 30), (40, 60, 230)


@unittest.skipIf(COMPOSITOR, "the dialog and the store do not differ with a compositor")
class CanvasAddFiles(JourneyCase):
    def add_files_on_canvas(self, app, canvas, paths, at=(640, 500)):
        """Right-click on empty canvas, Add Files, the paths typed quoted into the dialog's name field."""
        app.right_click(*at)
        menu = self.wait_until(lambda: [w for w in app.windows() if w != canvas], "the canvas menu")
        app.key("Down", "Return")  # "Add Files..." comes first
        dialog = self.wait_until(
            lambda: [w for w, g in app.geometries().items() if w != canvas and w not in menu and g[2] > 300],
            "the Add Files dialog")[0]
        self.wait_until(lambda: app.focused_window() == dialog, "the dialog to take the keys")
        app.type(" ".join(f'"{path}"' for path in paths))
        app.key("Return")
        self.wait_until(lambda: dialog not in app.windows(), "the dialog to close")

    def test_text_files_typed_into_the_canvas_dialog_are_not_added(self):
        note = self.files / "note.md"
        note.write_text("# A note\n")
        text = self.files / "t.txt"
        text.write_text("plain text\n")
        picture = self.image("a", RED)
        app, canvas = self.open_canvas()
        self.add_files_on_canvas(app, canvas, [note, text, picture])
        # The files of one dialog arrive together.
        self.wait_until(lambda: app.cards(), "the picture's card in the store", timeout=30)
        self.assertEqual([row["sourceFileName"] for row in app.cards()], ["a.png"],
                         "only the picture became a card")
        app.wait_for_colour(RED)

    def test_one_undo_takes_back_the_cards_added_and_redo_brings_them_back(self):
        app, canvas = self.open_canvas()
        self.add_files_on_canvas(app, canvas, [self.image("a", RED, 300, 200), self.image("b", BLUE, 300, 200)])
        self.wait_until(lambda: len(app.cards()) == 2, "both pictures in the store", timeout=30)
        app.wait_for_colour(RED)
        app.wait_for_colour(BLUE)
        placed = {row["id"]: (row["positionX"], row["positionY"]) for row in app.cards()}
        self.wait_until(lambda: app.focused_window() == canvas, "the canvas to have the keys again")
        app.key("ctrl+z")
        self.wait_until(lambda: app.cards() == [], "one undo taking both added cards back")
        app.wait_for_no_colour(RED)
        app.wait_for_no_colour(BLUE)
        app.key("ctrl+shift+z")
        self.wait_until(lambda: len(app.cards()) == 2, "redo bringing them back")
        self.assertEqual({row["id"]: (row["positionX"], row["positionY"]) for row in app.cards()}, placed,
                         "redo puts the cards where the dialog's import placed them")
        app.wait_for_colour(RED)


if __name__ == "__main__":
    unittest.main()
