"""Quitting while the application still works on what was just added: the
process ends cleanly and the next launch finds the board whole. Quitting while
a preview's text is being edited or shapes are drawn over a picture: asked about, or kept."""
import subprocess
import unittest

from harness import COMPOSITOR, Box, JourneyCase
from test_preview_details import NOTE_TILE, WHITE, edit_note, note_holds, paste_note
from test_preview_same_card import ANNOTATION_RED, SWATCH_GREEN, saved_picture
import test_preview

RED, BLUE = (230, 30, 30), (40, 60, 230)
# The bar of the canvas's "Optimizing Assets" panel, at its bottom left.
PROGRESS = (10, 132, 255)


@unittest.skipIf(COMPOSITOR, "quitting does not differ with a compositor")
class QuitWhileBusy(JourneyCase):
    def clip(self, name, size="640x360", seconds=3):
        path = self.files / name
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"testsrc=s={size}:d={seconds}:r=25",
                        "-c:v", "libx264", "-pix_fmt", "yuv420p", str(path)],
                       check=True, capture_output=True, timeout=60)
        return path

    def test_quitting_while_the_canvas_still_makes_pictures_ends_cleanly_and_keeps_the_board(self):
        # Large pictures keep the canvas's thumbnail work going for a while
        # after the paste: the quit lands while it still runs.
        pictures = [self.image(f"picture{i}", RED if i % 2 else BLUE, 6000, 4000) for i in range(8)]
        files = [self.clip("one.mp4"), self.clip("two.mp4", "480x360", 4), *pictures]
        app, _ = self.open_canvas(files)
        width, height = self.screen_size
        app.wait_for_colour(PROGRESS, tol=20, within=Box(0, height - 150, 500, 150), min_count=10, timeout=30)
        self.assertEqual(app.quit(), 0, app.log())
        self.assertIn("Quorvane is quitting; the board was saved.", app.log())

        again = self.launch()
        self.assertEqual(sorted(card["sourceFileName"] for card in again.cards()),
                         sorted(path.name for path in files))
        self.assertNotIn("did not finish starting", again.log().lower())
        self.assertEqual(again.quit(), 0, again.log())


@unittest.skipIf(COMPOSITOR, "quitting does not differ with a compositor")
class QuitWhileEditing(JourneyCase):
    """Text typed into a preview and not yet stored: every way out asks about it, or keeps it."""

    def editing(self, tray=False):
        """The application with "QQQ" typed into a note's preview, not stored yet; (app, preview window,
        the icon in a tray started first, or None)."""
        icon = None
        if tray:
            self.start_tray()
        app = self.launch()
        if tray:
            icon = self.wait_until(lambda: next((Box(*g) for g in app.geometries().values()
                                                 if g[2] <= 32 and g[3] <= 32), None), "our icon in the tray")
        paste_note(self, app, "first line\n")
        # The tile, not the tray's dark icon at the bottom edge.
        width, height = self.screen_size
        tile = app.wait_for_colour(NOTE_TILE, within=Box(0, 0, width, height - 40))
        before = set(app.windows())
        app.click(tile.cx, tile.cy)
        window, panel = self.wait_until(lambda: next(((w, Box(*g)) for w, g in self.geometries_at_rest(app).items()
                                                      if w not in before and g[2] >= 240 and g[3] >= 240), None),
                                        "a preview window")
        app.activate(window)
        edit_note(self, app, panel)
        page = self.wait_until(lambda: app.screenshot().solid(WHITE, within=panel, tol=3, least=100), "the note's page")
        ink = lambda: app.screenshot().count((40, 40, 40), within=page, tol=60)
        before = ink()
        app.type("QQQ")
        # Drawn, as a person sees them before anything ends the edit: on a loaded machine a signal
        # sent at once could come before the keys.
        self.wait_until(lambda: ink() > before + 60, "the typed letters on the note's page")
        self.assertFalse(note_holds(app, b"QQQ"), "typed, not stored yet")
        return app, window, icon

    def question(self, app, before):
        """The "Save Changes?" question that came up, once it has the keys."""
        question = self.wait_until(lambda: next((w for w in app.windows() if w not in before
                                                 and app.window_name(w) == "Quorvane"), None),
                                   "the Save Changes? question")
        self.wait_until(lambda: app.focused_window() == question, "the question to have the keys")
        return question

    def test_ctrl_q_asks_and_save_stores_the_text_before_the_application_ends(self):
        app, _, _ = self.editing()
        before = set(app.windows())
        app.key("ctrl+q")
        self.question(app, before)
        app.key("Return")  # Save, the default
        self.assertEqual(app.wait_exit(), 0, app.log())
        self.assertTrue(note_holds(app, b"QQQ"), "the typed text is in the store")

    def test_the_trays_quit_asks_cancel_keeps_working_and_a_second_quit_saves(self):
        app, window, icon = self.editing(tray=True)
        before = set(app.windows())
        self.pick_from_tray_menu(app, icon, "Quit Quorvane")
        question = self.question(app, before)
        app.key("Escape")  # Cancel
        self.wait_until(lambda: question not in app.windows(), "the question to close")
        self.stays(lambda: app.running() and window in app.windows(), "the application and its preview still there")
        self.assertFalse(note_holds(app, b"QQQ"), "Cancel leaves the text where it is")

        before = set(app.windows())
        self.pick_from_tray_menu(app, icon, "Quit Quorvane")
        self.question(app, before)
        app.key("Return")  # Save
        self.assertEqual(app.wait_exit(), 0, app.log())
        self.assertTrue(note_holds(app, b"QQQ"), "the typed text is in the store")

    def test_sigterm_keeps_the_text_being_edited_without_asking(self):
        app, _, _ = self.editing()
        self.assertEqual(app.terminate(), 0, app.log())
        self.assertTrue(note_holds(app, b"QQQ"), "the typed text is in the store")


@unittest.skipIf(COMPOSITOR, "quitting does not differ with a compositor")
class QuitWhileAnnotating(JourneyCase):
    """Shapes drawn over a picture in a preview and not saved: asked about on quit, or kept on a signal."""

    def annotating(self):
        """The application with a rectangle drawn over a blue picture's upper left quarter, not saved."""
        app = self.launch()
        app.paste_files([self.image("blue", BLUE, 400, 300)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        window, panel = test_preview.PreviewJourney.open_preview(self, app, BLUE)
        image = app.wait_for_colour(BLUE, tol=8, within=Box(panel.x + 24, panel.y + 24, panel.w - 48, panel.h - 48))
        app.activate(window)
        app.key("ctrl+e")
        app.wait_for_colour(SWATCH_GREEN, tol=6, within=panel, min_count=20)
        x0, y0 = image.x + image.w // 10, image.y + image.h // 10
        x1, y1 = image.x + image.w * 4 // 10, image.y + image.h * 4 // 10
        app.drag(x0, y0, x1, y1)
        app.wait_for_colour(ANNOTATION_RED, tol=20, within=Box(x0 - 4, y0 - 4, x1 - x0 + 8, y1 - y0 + 8), min_count=40)
        return app

    def file_holds_the_shapes(self, app):
        picture = saved_picture(app)
        return bool(picture and picture.find(ANNOTATION_RED, tol=40, min_count=20,
                                             within=Box(0, 0, picture.width // 2, picture.height // 2)))

    def test_ctrl_q_asks_and_save_puts_the_shapes_into_the_cards_file_before_the_application_ends(self):
        app = self.annotating()
        before = set(app.windows())
        app.key("ctrl+q")
        QuitWhileEditing.question(self, app, before)
        app.key("Return")  # Save, the default
        self.assertEqual(app.wait_exit(), 0, app.log())
        self.assertTrue(self.file_holds_the_shapes(app), "the shapes are in the card's file")

    def test_sigterm_puts_the_shapes_into_the_cards_file_without_asking(self):
        app = self.annotating()
        self.assertEqual(app.terminate(), 0, app.log())
        self.assertTrue(self.file_holds_the_shapes(app), "the shapes are in the card's file")
