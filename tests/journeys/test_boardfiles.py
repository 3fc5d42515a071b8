"""Board files as a person uses them: Save As, New, Open, a second start
handing over a board, one dragged in from another program, and crashes in
the middle of an open or a save."""
import sqlite3
import time
import unittest
import zipfile
from contextlib import closing

from harness import COMPOSITOR, JourneyCase
from test_shell_details import DragSource

RED, GREEN, BLUE, YELLOW = (230, 30, 30), (30, 200, 60), (40, 60, 230), (240, 220, 40)


@unittest.skipIf(COMPOSITOR, "board files and their crashes do not differ with a compositor")
class BoardFileSteps(JourneyCase):
    """What a person does with board files, step by step."""

    def _dialog(self, app, title):
        """The board file dialog with `title`, once it is up and has the keys."""
        found = []

        def shown():
            for window in app.windows():
                if app.window_name(window) == title:
                    found[:] = [window]
                    return True
            return False
        self.wait_until(shown, f"the \"{title}\" dialog")
        self.wait_until(lambda: app.focused_window() == found[0], f"the \"{title}\" dialog to have the keys")
        return found[0]

    def _command(self, app, keys, done, what):
        """Presses `keys` until `done()`. A board command given while the previous one is
        still winding down is refused (and logged); a person would press it again."""
        refused = app.log().count("another board file operation is still running")
        app.activate()
        app.key(keys)

        def taken():
            nonlocal refused
            if done():
                return True
            now = app.log().count("another board file operation is still running")
            if now > refused:
                refused = now
                app.key(keys)
            return False
        self.wait_until(taken, what)

    def _titled(self, app, title):
        return any(app.window_name(w) == title for w in app.windows())

    def _new(self, app):
        self._command(app, "ctrl+n", lambda: app.cards() == [], "New to empty the board")

    def _choose(self, app, title, path):
        """Types `path` into the board file dialog and accepts it."""
        dialog = self._dialog(app, title)
        app.key("ctrl+a")
        app.type(str(path))
        app.key("Return")
        self.wait_until(lambda: dialog not in app.windows(), f"the \"{title}\" dialog to close")

    def _save_as(self, app, path):
        self._command(app, "ctrl+shift+s", lambda: self._titled(app, "Save Board"), "the Save Board dialog")
        self._choose(app, "Save Board", path)
        self.wait_until(lambda: path.exists() and f"Successfully saved snapshot to: {path}" in app.log(),
                        f"{path.name} written")

    def _open(self, app, path):
        self._command(app, "ctrl+o", lambda: self._titled(app, "Open Board"), "the Open Board dialog")
        self._choose(app, "Open Board", path)

    def _opened(self, app, path):
        self.wait_until(lambda: f"Successfully restored snapshot from: {path}" in app.log(), f"{path.name} opened")

    def _relaunch(self, *args, env=None):
        """A launch right after a killed one: the settings it reads may still be the dead one's."""
        app = self.launch(*args, env=env)
        self.wait_until(lambda: app.main_window() is not None, "the main window")
        return app

    def _card_names(self, app):
        return sorted(card["sourceFileName"] for card in app.cards())

    def _paste_and_draw(self, app, images, colours):
        app.paste_files(images)
        self.wait_until(lambda: len(app.cards()) == len(images), f"{len(images)} cards in the store")
        for colour in colours:
            app.wait_for_colour(colour)

    def _launch_after_saving_blue(self, path):
        """Launches, saves a board of one blue card as `path` and starts a new board; returns the app."""
        app = self.launch()
        self._paste_and_draw(app, [self.image("blue", BLUE)], [BLUE])
        self._save_as(app, path)
        self._new(app)
        # New winds down for a moment after the board is empty: the board is used once it has.
        self.stays(lambda: app.cards() == [], "the board empty while New ends", seconds=1.0)
        return app


class BoardFiles(BoardFileSteps):
    def test_a_board_file_dropped_over_unsaved_changes_ends_the_other_programs_drag_before_asking(self):
        board = self.files / "blue.qor"
        app = self._launch_after_saving_blue(board)
        self._paste_and_draw(app, [self.image("red", RED)], [RED])
        source = DragSource(self, board)
        # Pressed on the desktop below the band, as a drag from another program comes in.
        width, _ = self.screen_size
        app.move(width // 2, 500)
        app.xdotool("mousedown", "1")
        try:
            app.glide(100)
            self.wait_until(lambda: source.said("accepted"), "the grid to take the board file", timeout=10)
            before = set(app.windows())
            source.drop()
            question = self.wait_until(lambda: next((w for w, g in app.geometries().items() if w not in before
                                                     and app.window_name(w) == "Quorvane" and g[3] >= 80), None),
                                       "the Save Changes? question")
            # The other program gets its finish while the question still waits for an answer.
            self.wait_until(lambda: source.said("finished"), "the drag finished with the question up", timeout=10)
            self.assertIn(question, app.windows(), "the question still waits")
        finally:
            app.xdotool("mouseup", "1")
        self.wait_until(lambda: app.focused_window() == question, "the question to have the keys")
        app.key("shift+Tab", "space")  # Don't Save, left of the default Save
        self._opened(app, board)
        self.wait_until(lambda: self._card_names(app) == ["blue.png"], "the dropped board open")

    def test_a_board_saved_after_images_were_drawn_opens_again_and_a_second_start_hands_over_another(self):
        other = self.files / "other.qor"
        board = self.files / "board.qor"
        app = self._launch_after_saving_blue(other)
        app.wait_for_no_colour(BLUE)

        self._paste_and_draw(app, [self.image("red", RED), self.image("green", GREEN)], [RED, GREEN])
        self._save_as(app, board)
        self._new(app)
        app.wait_for_no_colour(RED)

        # The main road: Open after images were drawn, through the application's own loader.
        self._open(app, board)
        self._opened(app, board)
        self.assertNotIn("Failed to Load Board", app.log())
        self.assertEqual(self._card_names(app), ["green.png", "red.png"])
        self.assertEqual(len(list(self.media_dir.glob("*.png"))), 2, "their media came back")
        app.wait_for_colour(RED)
        app.wait_for_colour(GREEN)

        # A second start hands its board over to the running one, which opens it.
        second = self.launch(other, wait=False)
        self.assertEqual(second.wait_exit(), 0)
        self._opened(app, other)
        self.assertEqual(self._card_names(app), ["blue.png"])
        app.wait_for_colour(BLUE)
        app.wait_for_no_colour(RED)
        self.assertEqual(app.quit(), 0)
        self.assertEqual([p.name for p in self.data_dir.glob(".*-staging-*")], [])

    def test_a_board_opened_on_the_canvas_shows_there_and_a_picture_pasted_after_comes_in_front(self):
        board = self.files / "board.qor"
        app = self.launch()
        self._paste_and_draw(app, [self.image("red", RED), self.image("green", GREEN)], [RED, GREEN])
        self._save_as(app, board)
        self._new(app)
        app.wait_for_no_colour(RED)

        # Open from the canvas: the sidebar stays hidden all along.
        canvas = self.enter_canvas(app)
        app.activate(canvas)
        app.key("ctrl+o")
        self._choose(app, "Open Board", board)
        self._opened(app, board)
        app.wait_for_colour(RED)
        app.wait_for_colour(GREEN)

        app.paste_files([self.image("blue", BLUE)], window=canvas)
        self.wait_until(lambda: len(app.cards()) == 3, "the pasted picture in the store")
        orders = {card["sourceFileName"]: card["orderIndex"] for card in app.cards()}
        self.assertGreater(orders["blue.png"], max(orders["red.png"], orders["green.png"]), orders)
        app.wait_for_colour(BLUE)

    def test_a_board_opened_from_the_canvas_out_of_the_taskbar_leaves_it_the_keys_without_a_click(self):
        # With a tray icon the canvas is out of the taskbar: openbox then gives the keys to none of our
        # windows when the Open Board panel closes, and the application gives them back itself.
        self.start_tray()
        board = self.files / "board.qor"
        pictures = [self.image(f"picture-{i:03d}", ((i * 37) % 256, (i * 91) % 256, (i * 53) % 256), 64, 48)
                    for i in range(200)]
        app = self.launch()
        app.paste_files(pictures)
        self.wait_until(lambda: len(app.cards()) == len(pictures), "the pictures in the store", 60)
        self._save_as(app, board)
        windows = set(app.windows())
        self.wait_until(lambda: set(app.windows()) <= windows, "the save's progress gone", 30)
        app.paste_files([self.image("red", RED)])
        self.wait_until(lambda: len(app.cards()) == len(pictures) + 1, "a change no board file holds")

        canvas = self.enter_canvas(app)
        self.wait_until(lambda: "_NET_WM_STATE_SKIP_TASKBAR" in app.net_wm_state(canvas), "the canvas out of the taskbar")
        app.activate(canvas)
        before = set(app.windows())
        app.key("ctrl+o")
        question = self.wait_until(lambda: next((w for w in app.windows() if w not in before
                                                 and app.window_name(w) == "Quorvane"), None),
                                   "the Save Changes? question")
        self.wait_until(lambda: app.focused_window() == question, "the question to have the keys")
        app.key("shift+Tab", "space")  # Don't Save, left of the default Save
        # The panel's completer is up as Return takes the typed path.
        self._choose(app, "Open Board", board)
        self._opened(app, board)
        self.wait_until(lambda: app.focused_window() == canvas, "the keys back on the canvas", 5)
        # Typed on at once, with no click: Ctrl+O asks for another board.
        app.key("ctrl+o")
        self._dialog(app, "Open Board")
        app.key("Escape")

    def _sizes_of(self, card_id):
        """The sizes of the card's picture files in the thumbnail folder."""
        return {int(p.name.split("-thumb-")[1].split("-")[0]) for p in self.thumbnails_dir.glob("*")
                if p.name[:36] == card_id and "-thumb-" in p.name}

    def test_a_board_opened_on_the_canvas_gets_the_pictures_of_every_level_made(self):
        board = self.files / "board.qor"
        app = self.launch()
        self._paste_and_draw(app, [self.image("red", RED, 900, 600), self.image("green", GREEN, 900, 600)],
                             [RED, GREEN])
        self._save_as(app, board)
        self._new(app)
        self._paste_and_draw(app, [self.image("blue", BLUE, 900, 600)], [BLUE])
        self._save_as(app, self.files / "other.qor")
        blue = app.cards()[0]["id"]

        # The canvas's pass makes the blue card's sizes; then the other board is opened there.
        canvas = self.enter_canvas(app)
        passed = {64, 256, 512}
        self.wait_until(lambda: passed <= self._sizes_of(blue), "every size of the blue card's picture", 30)
        app.activate(canvas)
        app.key("ctrl+o")
        self._choose(app, "Open Board", board)
        self._opened(app, board)
        app.wait_for_colour(RED)
        opened_ids = [card["id"] for card in app.cards()]
        self.assertEqual(len(opened_ids), 2)
        self.wait_until(lambda: all(passed <= self._sizes_of(i) for i in opened_ids),
                        "every size of the opened board's pictures, made by its pass", 30)

    def test_a_second_start_while_the_save_panel_is_up_waits_and_the_saved_file_holds_the_board_saved(self):
        other = self.files / "other.qor"
        nested = self.files / "nested.qor"
        app = self._launch_after_saving_blue(other)
        self._paste_and_draw(app, [self.image("red", RED)], [RED])
        question = self._save_changes_question(app, "ctrl+o")
        app.key("Return")  # Save
        self.wait_until(lambda: question not in app.windows(), "the question to close")
        dialog = self._dialog(app, "Save Board")

        second = self.launch(other, wait=False)
        self.assertEqual(second.wait_exit(), 0)
        self.wait_until(lambda: "other.qor\" opens when it ends" in app.log(), "the handed-over file to wait")
        self.stays(lambda: self._card_names(app) == ["red.png"] and dialog in app.windows(),
                   "the board under the panel left as it is")
        app.activate(dialog)
        app.key("ctrl+a")
        app.type(str(nested))
        app.key("Return")
        self.wait_until(lambda: f"Successfully saved snapshot to: {nested}" in app.log(), "nested.qor written")
        open_panel = self._dialog(app, "Open Board")
        app.key("Escape")
        self.wait_until(lambda: open_panel not in app.windows(), "the Open Board panel to close")
        self._opened(app, other)
        self.assertEqual(self._card_names(app), ["blue.png"])

        self._open(app, nested)
        self._opened(app, nested)
        self.assertEqual(self._card_names(app), ["red.png"], "the file named in the panel holds the board saved")

    def _save_changes_question(self, app, key):
        """Presses `key` in the sidebar; the "Save Changes?" question it brings up, once it has the keys."""
        main = self.wait_until(app.main_window, "the sidebar")
        app.activate()
        app.key(key)
        question = self.wait_until(lambda: next((w for w in app.windows()
                                                 if w != main and app.window_name(w) == "Quorvane"), None),
                                   "the Save Changes? question")
        self.wait_until(lambda: app.focused_window() == question, "the question to have the keys")
        return question

    def test_new_asks_before_it_throws_away_cards_no_board_file_holds(self):
        app = self.launch()
        self._paste_and_draw(app, [self.image("red", RED)], [RED])
        # The card is safe in the store (its autosave ran), yet in no board file.
        question = self._save_changes_question(app, "ctrl+n")
        app.key("Escape")
        self.wait_until(lambda: question not in app.windows(), "the question to close")
        self.assertEqual(len(app.cards()), 1, "Cancel keeps the card")
        self.assertEqual(len(list(self.media_dir.glob("*.png"))), 1, "and its media")
        app.wait_for_colour(RED)

    def test_a_picture_pasted_while_new_clears_the_board_stays_and_open_asks_before_replacing_it(self):
        app = self.launch()
        self._paste_and_draw(app, [self.image("red", RED)], [RED])
        # Pasted right after New is chosen, and as New ends.
        for picture, colour, delay_ms in (("blue", BLUE, 30), ("green", GREEN, 250)):
            windows = set(app.windows())
            self._save_as(app, self.files / f"before-{picture}.qor")
            # Asked for while the save's progress is still up, New would wait for it, and the paste
            # would go to the board saved: the question would then be right.
            self.wait_until(lambda: set(app.windows()) <= windows, "the save's progress gone")
            uris = self.image(picture, colour).resolve().as_uri() + "\r\n"
            app.set_clipboard(uris, "text/uri-list")
            app.activate()
            app.xdotool("key", "--delay", delay_ms, "ctrl+n", "ctrl+v")
            self.wait_until(lambda: self._card_names(app) == [f"{picture}.png"], f"only the {picture} card on the board")
            app.wait_for_colour(colour)
            self.stays(lambda: self._card_names(app) == [f"{picture}.png"], f"the {picture} card kept as New ends")
            question = self._save_changes_question(app, "ctrl+o")
            app.key("Escape")
            self.wait_until(lambda: question not in app.windows(), "the question to close")
            self.assertEqual(self._card_names(app), [f"{picture}.png"], "Cancel keeps the card")

    def _names_in(self, board):
        """The card file names a board file holds."""
        store = self.workdir / f"{board.stem}-inside.store"
        with zipfile.ZipFile(board) as archive:
            store.write_bytes(archive.read("Quorvane.store"))
        with closing(sqlite3.connect(store)) as db:
            return sorted(row[0] for row in db.execute("SELECT sourceFileName FROM QorCard WHERE trashedAt IS NULL"))

    def test_a_picture_pasted_while_new_saves_first_or_an_open_runs_goes_to_the_board_there_is_after(self):
        first, second = self.files / "first.qor", self.files / "second.qor"
        app = self.launch()
        self._paste_and_draw(app, [self.image("red", RED)], [RED])
        self._save_as(app, first)
        app.paste_files([self.image("blue", BLUE)])
        self.wait_until(lambda: self._card_names(app) == ["blue.png", "red.png"], "the blue card beside the red")
        app.wait_for_colour(BLUE)

        # New, Save (into first.qor), and a paste at once: it waits for the new board.
        app.set_clipboard(self.image("green", GREEN).resolve().as_uri() + "\r\n", "text/uri-list")
        question = self._save_changes_question(app, "ctrl+n")
        app.key("Return")
        # The save stays under way half a second at least once the question has gone.
        self.wait_until(lambda: question not in app.windows(), "the question to close")
        app.key("ctrl+v")
        self.wait_until(lambda: self._card_names(app) == ["green.png"], "the green card alone on the new board")
        self.stays(lambda: self._card_names(app) == ["green.png"], "the green card kept as New ends")
        app.wait_for_colour(GREEN)
        self.assertEqual(self._names_in(first), ["blue.png", "red.png"], "the saved board, without the paste")

        # An Open, and a paste as its panel closes: it waits for the opened board.
        windows = set(app.windows())
        self._save_as(app, second)
        self.wait_until(lambda: set(app.windows()) <= windows, "the save's progress gone")
        app.set_clipboard(self.image("yellow", YELLOW).resolve().as_uri() + "\r\n", "text/uri-list")
        self._command(app, "ctrl+o", lambda: self._titled(app, "Open Board"), "the Open Board dialog")
        dialog = self._dialog(app, "Open Board")
        app.key("ctrl+a")
        app.type(str(first))
        app.key("Return")
        # The open stays under way half a second at least once its panel has gone.
        self.wait_until(lambda: dialog not in app.windows(), "the Open Board dialog to close")
        # Pressed once the keys are back on the sidebar (the open is then under way or just over).
        main = app.main_window()
        self.wait_until(lambda: app.focused_window() == main, "the sidebar to have the keys")
        app.key("ctrl+v")
        self._opened(app, first)
        self.wait_until(lambda: self._card_names(app) == ["blue.png", "red.png", "yellow.png"],
                        "the yellow card on the opened board")
        app.wait_for_colour(YELLOW)
        self.assertEqual(self._names_in(second), ["green.png"])
        question = self._save_changes_question(app, "ctrl+n")
        app.key("Escape")
        self.wait_until(lambda: question not in app.windows(), "the question to close")
        self.assertEqual(len(app.cards()), 3, "Cancel keeps the cards")

    def test_save_before_open_starts_in_the_data_folder_with_no_name_typed(self):
        app = self.launch()
        self._paste_and_draw(app, [self.image("red", RED)], [RED])
        question = self._save_changes_question(app, "ctrl+o")
        app.key("Return")  # Save
        dialog = self._dialog(app, "Save Board")
        # Enter on the panel as it comes writes nothing: no name is proposed.
        app.key("Return")
        data_folder = self.home / "Documents" / "Quorvane"
        self.stays(lambda: dialog in app.windows() and not list(data_folder.parent.glob("*.qor")),
                   "the panel up and no board file written")
        # A bare name goes into the data folder itself.
        app.type("mine")
        app.key("Return")
        self.wait_until(lambda: (data_folder / "mine.qor").exists()
                        and f"Successfully saved snapshot to: {data_folder / 'mine.qor'}" in app.log(),
                        "mine.qor written in the data folder")
        self.assertEqual(list(data_folder.parent.glob("*.qor")), [])
        self._dialog(app, "Open Board")
        app.key("Escape")

    def test_save_pressed_again_while_the_board_is_written_saves_once_more(self):
        mine = self.files / "mine.qor"
        app = self.launch()
        self._paste_and_draw(app, [self.image("red", RED)], [RED])
        self._save_as(app, mine)
        saved = f"Successfully saved snapshot to: {mine}"
        app.paste_files([self.image("blue", BLUE)])
        self.wait_until(lambda: len(app.cards()) == 2, "the blue card")
        app.activate()
        # The second press comes while the first save runs (it stays up half a second at least).
        app.key("ctrl+s", "ctrl+s")
        waiting = "A save is running; the board is saved again when it ends"

        def written_after_the_wait():
            # Presses that come while the Save As still winds down both wait, for one more write.
            log = app.log()
            return waiting in log and log.rfind(saved) > log.rfind(waiting)
        self.wait_until(written_after_the_wait, "the board written again once the running save ended", timeout=30)
        self.assertGreaterEqual(app.log().count(saved), 2)
        self.assertNotIn("another board file operation is still running", app.log())

    def _asks_nothing(self, app, keys, done, what):
        """A board command that goes through at once: the Save Changes? question would hold it up."""
        self._command(app, keys, done, f"{what}, with no Save Changes? question")

    def _without_names(self, board, copy):
        """`board` as a file of another making whose cards carry no names."""
        with zipfile.ZipFile(board) as source, zipfile.ZipFile(copy, "w", zipfile.ZIP_DEFLATED) as target:
            for entry in source.infolist():
                data = source.read(entry)
                if entry.filename == "Quorvane.store":
                    store = self.workdir / "nameless.store"
                    store.write_bytes(data)
                    with closing(sqlite3.connect(store)) as db:
                        db.execute("UPDATE QorCard SET name = ''")
                        db.commit()
                    data = store.read_bytes()
                target.writestr(entry.filename, data)

    def test_a_board_only_looked_at_since_its_file_was_written_asks_nothing_before_new_or_open(self):
        board = self.files / "board.qor"
        other = self.files / "other.qor"
        nameless = self.files / "nameless.qor"
        app = self._launch_after_saving_blue(other)
        self._paste_and_draw(app, [self.image("red", RED)], [RED])
        self._save_as(app, board)
        self._without_names(board, nameless)

        # The launch names the cards the file left without one.
        self._asks_nothing(app, "ctrl+o", lambda: self._titled(app, "Open Board"), "the Open Board dialog")
        self._choose(app, "Open Board", nameless)
        self._opened(app, nameless)
        app.wait_for_colour(RED)
        self.assertEqual(app.quit(), 0)
        self.assertEqual([c["name"] for c in app.cards()], ["red"], "the card was named")
        self.assertFalse(self.settings().get("boardChangedSinceFile", False), "a given name is no change")

        # A look at the card in its preview.
        app = self._relaunch()
        stamped = app.cards()[0]["lastAccessedAt"]
        tile = app.wait_for_colour(RED)
        before = set(app.windows())
        app.click(tile.cx, tile.cy)
        self.wait_until(lambda: any(w not in before and g[2] >= 240 and g[3] >= 240
                                    for w, g in app.geometries().items()), "the card's preview")
        self.assertEqual(app.quit(), 0)
        self.assertNotEqual(app.cards()[0]["lastAccessedAt"], stamped, "the look was noted")
        self.assertFalse(self.settings().get("boardChangedSinceFile", False), "a look is no change")

        app = self._relaunch()
        self.assertEqual(app.quit(), 0)
        self.assertFalse(self.settings().get("boardChangedSinceFile", False), "nor is a launch")

        app = self._relaunch()
        app.wait_for_colour(RED)
        self._asks_nothing(app, "ctrl+o", lambda: self._titled(app, "Open Board"), "the Open Board dialog")
        self._choose(app, "Open Board", other)
        self._opened(app, other)
        self.assertEqual(self._card_names(app), ["blue.png"])
        self._asks_nothing(app, "ctrl+n", lambda: app.cards() == [], "New to empty the board")
        self.assertEqual(app.quit(), 0)


    def test_new_clears_nothing_while_the_settings_cannot_forget_the_board_file(self):
        board = self.files / "board.qor"
        app = self.launch()
        self._paste_and_draw(app, [self.image("red", RED)], [RED])
        self._save_as(app, board)
        # Where the settings file was, a folder: no settings write can land.
        # A write of the application's own may put the file back between the
        # two steps: then again.
        for _ in range(20):
            self.settings_file.unlink(missing_ok=True)
            try:
                (self.settings_file / "x").mkdir(parents=True)
                break
            except (FileExistsError, NotADirectoryError):
                time.sleep(0.05)
        self.assertTrue(self.settings_file.is_dir(), "a folder where the settings file was")
        self._command(app, "ctrl+n", lambda: app.cards() == [] or "Failed to forget the board file" in app.log(),
                      "New to clear the board or give up")
        self.stays(lambda: len(app.cards()) == 1, "the card stays in the store")
        app.wait_for_colour(RED)
        main = self.wait_until(app.main_window, "the main window")
        self.wait_until(lambda: [w for w in app.windows() if w != main and app.window_name(w) == "Quorvane"],
                        "the failure to be shown")


class CrashDuringBoardFiles(BoardFileSteps):
    """`kill -9` at each moment of an open or a save; the relaunch shows one board whole."""

    def _prepare(self):
        """The user's board (red, not in any file) and another board file (blue) to open."""
        other = self.files / "other.qor"
        app = self.launch()
        app.paste_files([self.image("blue", BLUE)])
        self.wait_until(lambda: len(app.cards()) == 1, "the blue card")
        self._save_as(app, other)
        self._new(app)
        app.paste_files([self.image("red", RED)])
        self.wait_until(lambda: len(app.cards()) == 1, "the red card")
        # Kept in a file of its own, so that opening another board asks nothing.
        self._save_as(app, self.files / "mine.qor")
        self.assertEqual(app.quit(), 0)
        return other

    def _relaunched_board(self):
        app = self._relaunch()
        names = sorted(card["sourceFileName"] for card in app.cards())
        self.assertIn(names, (["red.png"], ["blue.png"]), "one board, whole")
        colour = RED if names == ["red.png"] else BLUE
        app.wait_for_colour(colour)
        media = sorted(p.name.split(".")[-1] for p in self.media_dir.iterdir() if not p.name.startswith("."))
        self.assertEqual(media, ["png"], "its media and nothing of the other board")
        self.assertEqual([p.name for p in self.data_dir.glob(".*-staging-*")], [], "no staging folder left")
        self.assertFalse((self.data_dir / ".board-swap").exists())
        return app, names

    def test_kill_during_open_at_each_step_of_the_swap(self):
        other = self._prepare()
        moments = [("swap-marker-written", "red"), ("swap-old-aside:Quorvane.store", "red"),
                   ("swap-old-aside:.Quorvane_SUPPORT", "red"), ("swap-new-in:Quorvane.store", "red"),
                   ("swap-new-in:.Quorvane_SUPPORT", "red"), ("swap-opened", "red"), ("swap-committed", "blue")]
        for moment, expected in moments:
            with self.subTest(moment=moment):
                app = self.launch(other, env={"QUORVANE_HOLD_AT": moment}, wait=False)
                self.wait_until(lambda: f"Holding at {moment}" in app.log(), f"the open to reach {moment}")
                app.kill9()
                app, names = self._relaunched_board()
                self.assertEqual(names, [f"{expected}.png"])
                self.assertEqual(app.quit(), 0)

    def _reopen_mine(self):
        """Back to the user's own board (red, in mine.qor) after a kill that kept the opened one."""
        mine = self.files / "mine.qor"
        app = self.launch(mine)
        self._opened(app, mine)
        self.assertEqual(app.quit(), 0)

    def test_after_a_kill_at_any_moment_of_an_open_the_remembered_file_is_the_boards_own(self):
        other = self._prepare()
        mine = self.files / "mine.qor"
        files = {"red": mine, "blue": other}
        moments = [("swap-marker-written", "red"), ("swap-new-in:.Quorvane_SUPPORT", "red"), ("swap-opened", "red"),
                   ("swap-committed", "blue"), ("swap-file-remembered", "blue")]
        for moment, expected in moments:
            with self.subTest(moment=moment):
                app = self.launch(other, env={"QUORVANE_HOLD_AT": moment}, wait=False)
                self.wait_until(lambda: f"Holding at {moment}" in app.log(), f"the open to reach {moment}", timeout=45)
                app.kill9()
                mine_before = mine.read_bytes()
                app, names = self._relaunched_board()
                self.assertEqual(names, [f"{expected}.png"])
                settings = self.settings()
                self.assertEqual(settings.get("lastOpenedFileURL"), str(files[expected]),
                                 "the board and the file it is saved to agree")
                self.assertFalse(settings.get("boardChangedSinceFile", False), "the board is the file's, unchanged")
                # Save writes the board to its own file, never over the other one.
                written = files[expected].stat().st_mtime_ns
                self._command(app, "ctrl+s",
                              lambda: f"Successfully saved snapshot to: {files[expected]}" in app.log(), "the save")
                self.assertGreater(files[expected].stat().st_mtime_ns, written)
                if expected == "blue":
                    self.assertEqual(mine.read_bytes(), mine_before, "the user's board file is untouched")
                self.assertEqual(app.quit(), 0)
                if expected == "blue":
                    self._reopen_mine()

    def test_after_a_kill_at_any_moment_of_new_no_file_is_taken_for_the_board(self):
        self._prepare()
        mine = self.files / "mine.qor"
        before = mine.read_bytes()
        for moment, expected in (("new-file-forgotten", ["red.png"]), ("new-wiped", [])):
            with self.subTest(moment=moment):
                self.assertEqual(self.settings().get("lastOpenedFileURL"), str(mine))
                app = self.launch(env={"QUORVANE_HOLD_AT": moment})
                app.wait_for_colour(RED)
                self._command(app, "ctrl+n", lambda: f"Holding at {moment}" in app.log(), f"New to reach {moment}")
                app.kill9()

                app = self._relaunch()
                self.assertEqual(self._card_names(app), expected)
                self.assertNotIn("lastOpenedFileURL", self.settings(), "the board is no file's")
                # Save asks where to write: nothing goes over the old file.
                self._command(app, "ctrl+s", lambda: self._titled(app, "Save Board"), "the Save Board dialog")
                dialog = self._dialog(app, "Save Board")
                if expected:
                    app.key("Escape")
                    self.wait_until(lambda: dialog not in app.windows(), "the dialog to close")
                else:
                    # The old board's pictures, whose removal the kill cut short, are no part of this one.
                    after = self.files / "after.qor"
                    self._choose(app, "Save Board", after)
                    self.wait_until(lambda: f"Successfully saved snapshot to: {after}" in app.log(), "after.qor written")
                    with zipfile.ZipFile(after) as archive:
                        self.assertEqual([n for n in archive.namelist() if n.startswith("DATA/") and n != "DATA/"], [])
                self.assertEqual(mine.read_bytes(), before, "the old board file is untouched")
                self.assertEqual(app.quit(), 0)
                self._reopen_mine()

    def test_a_save_killed_beside_a_board_outside_the_data_folder_leaves_nothing_there(self):
        board = self.files / "big.qor"
        app = self.launch()
        app.paste_files([self.image("blue", BLUE)])
        self.wait_until(lambda: len(app.cards()) == 1, "the blue card")
        self._save_as(app, board)
        before = board.read_bytes()
        self.assertEqual(app.quit(), 0)

        # Once the archive is whole, and while it is written (under the archive library's own name).
        for moment in ("save-partial-written", "save-packaging"):
            with self.subTest(moment=moment):
                app = self.launch(env={"QUORVANE_HOLD_AT": moment})
                self._command(app, "ctrl+s", lambda: f"Holding at {moment}" in app.log(), "the save to write its file")
                app.kill9()
                self.assertEqual(len(list(self.files.glob(".big.qor.partial-*"))), 1, "the killed save's file")

                app = self._relaunch()
                self.assertEqual(list(self.files.glob(".big.qor.partial-*")), [], "the launch removed it")
                self.assertEqual(board.read_bytes(), before, "the board file is as it was")
                self.assertEqual(app.quit(), 0)

    def test_kill_during_save_leaves_the_target_whole(self):
        other = self.files / "board.qor"
        app = self.launch()
        app.paste_files([self.image("blue", BLUE)])
        self.wait_until(lambda: len(app.cards()) == 1, "the blue card")
        self._save_as(app, other)
        before = other.read_bytes()
        self.assertEqual(app.quit(), 0)

        app = self.launch(env={"QUORVANE_HOLD_AT": "save-partial-written"})
        app.paste_files([self.image("red", RED)])
        self.wait_until(lambda: len(app.cards()) == 2, "the red card")
        self._command(app, "ctrl+s", lambda: "Holding at save-partial-written" in app.log(),
                      "the save to write its file")
        app.kill9()
        self.assertEqual(other.read_bytes(), before, "the board file is as it was")
        partials = list(self.files.glob(".board.qor.partial-*"))
        self.assertEqual(len(partials), 1, "the killed save's own partial file")

        app = self._relaunch()
        self.assertEqual(sorted(c["sourceFileName"] for c in app.cards()), ["blue.png", "red.png"])
        self._command(app, "ctrl+s", lambda: other.read_bytes() != before, "the next save")
        self.assertEqual(list(self.files.glob(".board.qor.partial-*")), [], "the next save cleared the leftover")
        self.assertEqual(app.quit(), 0)
