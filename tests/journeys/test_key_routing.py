"""Keys go to the window a person looks at: a global shortcut switched off runs from no window, the
capture toolbar keeps its keys after its own folder chooser, an open menu takes the keys before
the preview behind it, Ctrl+W closes an annotated preview and a note's preview from its text, Ctrl+E with the
caret in a note's text starts and ends its editing as it does elsewhere in the preview, Ctrl+Z in a
card's own window undoes its shapes and not the board, Ctrl+W keeps a card's own window's shapes in its
picture, keys with Super held type nothing, Escape or Ctrl+W closes the Settings window, the ghost mode key
switched off leaves the preview's card as it is, a dialog, alert or capture that closes gives the keys back
to the window they came from, also out of the taskbar, and keys that came to Settings from another program
are not pulled to the sidebar when it closes."""
import json
import subprocess
import time
import unittest

import test_preview
from harness import COMPOSITOR, Box, JourneyCase, JourneyTimeout
from test_preview_details import NOTE_TILE, edit_note, note_holds, paste_note

RED, GREEN, BLUE = (230, 30, 30), (30, 200, 60), (40, 60, 230)
SWATCH_GREEN, ANNOTATION_RED = (52, 199, 89), (255, 59, 48)
SHUTTER = (0, 122, 255)
# The ink of the preview toolbar's glyphs.
GLYPH = (40, 40, 40)



@unittest.skipIf(COMPOSITOR, "nothing here differs with a compositor")
class KeyRouting(JourneyCase):
    def write_settings(self, values):
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps(values))

    def named(self, app, name):
        return next((w for w in app.windows() if app.window_name(w) == name), None)

    def capture_toolbar(self, app):
        """Super+Shift+X: the capture toolbar at the bottom of the screen, as a Box."""
        app.key("super+shift+x")
        app.wait_for_colour(SHUTTER, tol=10, within=Box(0, 500, 1280, 300))
        return Box(*self.wait_until(lambda: next((g for g in app.geometries().values() if g[1] > 500 and g[2] > 600),
                                                 None), "the capture toolbar"))

    def toolbar_shown(self, app):
        return any(g[1] > 500 and g[2] > 600 for g in app.geometries().values())

    def open_red_preview(self, app):
        """Pastes a red picture and clicks its tile: (the preview's window, its box)."""
        app.paste_files([self.image("red", RED, 400, 300)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        band = Box(*app.geometry(self.wait_until(app.main_window, "the sidebar")))
        tile = app.wait_for_colour(RED, within=band)
        before = set(app.windows())
        app.click(tile.cx, tile.cy)
        return self.wait_until(lambda: next(((w, Box(*g)) for w, g in app.geometries().items()
                                             if w not in before and g[2] >= 240 and g[3] >= 240), None),
                               "the preview")

    def test_a_global_shortcut_switched_off_in_controls_runs_from_none_of_our_windows(self):
        self.write_settings({"GlobalShortcutPickColorEnabled": False})
        app = self.launch()
        app.activate()
        app.key("ctrl+comma")
        settings = self.wait_until(lambda: self.named(app, "Settings"), "the Settings window")
        app.activate(settings)
        for window in (settings, self.wait_until(app.main_window, "the sidebar")):
            app.activate(window)
            before = set(app.windows())
            app.key("super+shift+z")
            self.stays(lambda: set(app.windows()) <= before, "no colour picker from a switched-off shortcut", 2.0)
        # The capture key, still on, answers in the same window.
        app.activate(settings)
        self.capture_toolbar(app)
        app.key("Escape")
        self.wait_until(lambda: not self.toolbar_shown(app), "the capture toolbar gone")
        self.assertEqual(app.cards(), [], "no palette card made")

    def test_the_ghost_mode_key_switched_off_does_not_turn_the_previewed_card_grey(self):
        self.write_settings({"GlobalShortcutGhostEnabled": False})
        app = self.launch()
        window, panel = self.open_red_preview(app)
        inner = Box(panel.x + 24, panel.y + 24, panel.w - 48, panel.h - 48)
        app.wait_for_colour(RED, within=inner, min_count=2000)
        app.activate(window)
        app.key("super+shift+g")
        self.stays(lambda: app.screenshot().count(RED, inner) >= 2000, "the previewed card still in colour")
        self.assertEqual(app.cards()[0]["isGrayscale"], 0, "the card stored without grey")
        # The preview has the keys: Super+G alone turns its card grey.
        app.key("super+g")
        app.wait_for_no_colour(RED, within=inner)
        self.wait_until(lambda: app.cards()[0]["isGrayscale"] == 1, "the card stored grey")

    def test_the_capture_toolbar_keeps_its_keys_after_its_folder_chooser_is_cancelled_or_refused(self):
        app = self.launch()
        for ending in ("cancel", "root folder"):
            with self.subTest(ending):
                app.activate()
                bar = self.capture_toolbar(app)
                before = set(app.windows())
                # Options, then Other Location..., the last entry but one: Up twice from the top wraps there.
                app.click(bar.x + 596, bar.y + 40)
                self.wait_until(lambda: set(app.windows()) - before, "the capture options")
                app.key("Up", "Up", "Return")
                chooser = self.wait_until(
                    lambda: next((w for w in set(app.windows()) - before if app.geometry(w)[2] > 300), None),
                    "the folder chooser")
                self.wait_until(lambda: app.focused_window() == chooser, "the chooser taking the keys")
                if ending == "cancel":
                    app.key("Escape")
                else:
                    app.type("/")
                    app.key("Return")
                    # The name field's completion list is up while "/" is typed: the refusal comes after it.
                    self.wait_until(lambda: chooser not in app.windows(), "the chooser closed")
                    alert = self.wait_until(lambda: next((w for w in set(app.windows()) - before - {chooser}
                                                          if app.geometry(w)[2] >= 150), None), "the refusal")
                    self.wait_until(lambda: app.focused_window() == alert, "the refusal taking the keys")
                    app.key("Return")
                self.wait_until(lambda: not (set(app.windows()) - before), "the chooser and the refusal gone")
                # The toolbar answers its keys again: Escape ends the capture.
                self.assertTrue(self.toolbar_shown(app))
                app.key("Escape")
                self.wait_until(lambda: not self.toolbar_shown(app), "the capture toolbar gone after Escape")

    def test_ctrl_w_closes_a_preview_while_it_is_annotated(self):
        app = self.launch()
        window, panel = self.open_red_preview(app)
        image = app.wait_for_colour(RED, within=Box(panel.x + 24, panel.y + 24, panel.w - 48, panel.h - 48))
        card = app.cards()[0]
        stored = open(card["sourceFilePath"], "rb").read()
        app.activate(window)
        app.key("ctrl+e")
        app.wait_for_colour(SWATCH_GREEN, tol=6, within=panel, min_count=20)
        app.drag(image.cx - 80, image.cy - 80, image.cx + 40, image.cy + 10)
        app.wait_for_colour(ANNOTATION_RED, tol=20, within=Box(image.cx - 85, image.cy - 85, 130, 100), min_count=300)
        # As the red button: the window goes and the unsaved shapes with it.
        app.activate(window)
        app.key("ctrl+w")
        self.wait_until(lambda: window not in app.windows(), "the annotated preview closed by Ctrl+W")
        self.assertEqual(app.quit(), 0)
        self.assertEqual(open(card["sourceFilePath"], "rb").read(), stored, "the card's picture is untouched")

    def test_ctrl_z_in_a_cards_own_window_undoes_its_shapes_and_not_the_board(self):
        app = self.launch()
        app.paste_files([self.image("red", RED, 400, 300)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        tile = app.wait_for_colour(RED)
        # Ctrl-dragged out of the sidebar: the card's own window; no shared preview opens.
        window, panel = self.own_card_window(app, tile)
        app.wait_for_colour(RED, within=Box(panel.x + 24, panel.y + 24, panel.w - 48, panel.h - 48))
        app.activate(window)
        app.key("ctrl+e")
        app.wait_for_colour(SWATCH_GREEN, tol=6, within=panel, min_count=20)
        # The picture fills the window: two rectangles one above the other, right of the width slider,
        # above the tools and clear of the information in the top right.
        first = Box(panel.x + 90, panel.y + 60, 90, 55)
        second = Box(panel.x + 90, panel.y + 135, 90, 55)
        for shape in (first, second):
            app.drag(shape.x + 5, shape.y + 5, shape.x + shape.w - 5, shape.y + shape.h - 5)
            app.wait_for_colour(ANNOTATION_RED, tol=20, within=shape, min_count=100)
        app.key("i")
        # The name field heads the information in the panel's top right.
        app.click(panel.x + panel.w - 170, panel.y + 40)
        app.key("ctrl+a")
        app.type("renamed")
        app.key("Return")
        self.wait_until(lambda: app.cards()[0]["name"] == "renamed", "the name committed to the card")
        app.key("ctrl+z")
        app.wait_for_no_colour(ANNOTATION_RED, tol=20, within=second, min_count=100)
        self.assertIsNotNone(app.screenshot().find(ANNOTATION_RED, tol=20, within=first, min_count=100),
                             "the first rectangle stays")
        self.stays(lambda: app.cards()[0]["name"] == "renamed", "the card keeps its new name")
        # Ctrl+Shift+Z brings the rectangle back, and still leaves the board alone.
        app.key("ctrl+shift+z")
        app.wait_for_colour(ANNOTATION_RED, tol=20, within=second, min_count=100)
        self.assertEqual(app.cards()[0]["name"], "renamed")

    def test_ctrl_w_keeps_the_shapes_drawn_in_a_cards_own_window_in_its_picture(self):
        app = self.launch()
        app.paste_files([self.image("red", RED, 400, 300)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        tile = app.wait_for_colour(RED)
        window, panel = self.own_card_window(app, tile)
        app.wait_for_colour(RED, within=Box(panel.x + 24, panel.y + 24, panel.w - 48, panel.h - 48))
        card = app.cards()[0]
        stored = open(card["sourceFilePath"], "rb").read()
        app.activate(window)
        app.key("ctrl+e")
        app.wait_for_colour(SWATCH_GREEN, tol=6, within=panel, min_count=20)
        shape = Box(panel.x + 90, panel.y + 60, 90, 55)
        app.drag(shape.x + 5, shape.y + 5, shape.x + shape.w - 5, shape.y + shape.h - 5)
        app.wait_for_colour(ANNOTATION_RED, tol=20, within=shape, min_count=100)
        # A card's own window asks nothing as it closes: the stroke goes into the picture, as its text would.
        app.key("ctrl+w")
        self.wait_until(lambda: window not in app.windows(), "the card's own window closed by Ctrl+W")
        self.wait_until(lambda: open(app.cards()[0]["sourceFilePath"], "rb").read() != stored,
                        "the stroke saved into the card's picture")
        # Opened again, the window shows it.
        tile = app.wait_for_colour(RED)
        before = set(app.windows())
        app.drag(tile.cx, tile.cy, 640, 480, mods=("ctrl",))
        window = self.wait_until(lambda: next((w for w, g in app.geometries().items()
                                               if w not in before and g[2] >= 200 and g[3] >= 200), None),
                                 "the card's own window again")
        panel = Box(*self.wait_until(lambda: self.geometries_at_rest(app).get(window), "the window at rest again"))
        app.wait_for_colour(ANNOTATION_RED, tol=20, within=panel, min_count=100)

    def test_keys_with_super_held_type_nothing_into_a_notes_text(self):
        # Switched off, the canvas key is no longer held by the desktop and reaches the note.
        self.write_settings({"GlobalShortcutCanvasEnabled": False})
        app = self.launch()
        paste_note(self, app, "first line\n")
        window, panel = test_preview.PreviewJourney.open_preview(self, app, NOTE_TILE)
        app.activate(window)
        edit_note(self, app, panel)
        app.type("x")
        app.key("super+a", "super+k", "super+shift+q", "super+shift+c")
        app.type("y")
        app.key("ctrl+e")
        self.wait_until(lambda: note_holds(app, b"first line\nxy"), "the note saved with what was typed alone")

    def test_ctrl_e_with_the_caret_in_a_notes_text_starts_editing_and_saves_as_elsewhere(self):
        app = self.launch()
        paste_note(self, app, "first line\n")
        window, panel = test_preview.PreviewJourney.open_preview(self, app, NOTE_TILE)
        app.activate(window)
        # The caret put into the text as it is read, by a click on it; the pointer stays over the
        # preview, so its toolbar stays up: its glyphs tell reading from editing.
        app.click(panel.cx, panel.cy)
        bar = Box(panel.x, panel.y + panel.h - 70, panel.w, 60)
        glyphs = lambda: app.screenshot().count(GLYPH, bar, tol=60)
        seen = []
        reading = self.wait_until(lambda: (seen.append(glyphs()) or len(seen) > 1 and seen[-1] == seen[-2]
                                           and seen[-1]), "the preview's toolbar at rest")
        app.key("ctrl+e")
        self.wait_until(lambda: glyphs() != reading, "the toolbar of a note being edited")
        app.click(panel.cx, panel.cy)
        app.key("ctrl+End")
        app.type("typed")
        app.key("ctrl+e")
        self.wait_until(lambda: note_holds(app, b"first line\ntyped"), "the note saved by Ctrl+E in its text")

    def test_ctrl_w_closes_a_notes_preview_from_its_text_asking_about_the_edit(self):
        app = self.launch()
        paste_note(self, app, "first line\n")
        window, panel = test_preview.PreviewJourney.open_preview(self, app, NOTE_TILE)
        app.activate(window)
        edit_note(self, app, panel)
        app.type("typed")
        before = set(app.windows())
        app.key("ctrl+w")
        question = self.wait_until(lambda: next((w for w in app.windows() if w not in before), None),
                                   "the Save Changes? question")
        self.wait_until(lambda: app.focused_window() == question, "the question taking the keys")
        app.key("Return")  # Save, the default
        self.wait_until(lambda: window not in app.windows(), "the preview closed by Ctrl+W")
        self.wait_until(lambda: note_holds(app, b"typed"), "the edit saved")

    def test_an_open_menu_takes_the_keys_before_the_preview_behind_it(self):
        app = self.launch()
        app.paste_files([self.image("red", RED), self.image("green", GREEN), self.image("blue", BLUE)])
        self.wait_until(lambda: len(app.cards()) == 3, "the three cards in the store")
        band = Box(*app.geometry(self.wait_until(app.main_window, "the sidebar")))
        # The first card in the row, and the one after it, once all three rest in their places.
        at = self.settled(app, {"red": RED, "green": GREEN, "blue": BLUE})
        order = sorted(at, key=lambda name: at[name].x)
        colours = {"red": RED, "green": GREEN, "blue": BLUE}
        first, shown, after = at[order[0]], colours[order[0]], colours[order[1]]
        app.click(first.cx, first.cy)
        preview = self.wait_until(lambda: next((Box(*g) for g in app.geometries().values()
                                                if g[2] >= 240 and g[3] >= 240 and not Box(*g) == band), None),
                                  "the preview")
        app.wait_for_colour(shown, within=preview, min_count=2000)

        before = set(app.windows())
        app.right_click(first.cx, first.cy)
        self.wait_until(lambda: set(app.windows()) - before, "the card menu")
        app.key("Down", "Right", "Down")
        self.stays(lambda: app.screenshot().count(shown, preview) >= 2000 and set(app.windows()) - before,
                   "the menu open and the preview on its card while the menu has the keys")
        app.key("Escape")
        self.wait_until(lambda: not (set(app.windows()) - before), "the menu closed")
        # With no menu, Down steps the preview to the next card.
        app.key("Down")
        app.wait_for_colour(after, within=preview, min_count=2000)

    def test_escape_or_ctrl_w_closes_the_settings_window_and_ctrl_comma_brings_it_back(self):
        app = self.launch()
        for closing in ("Escape", "ctrl+w", "Escape"):
            app.activate()
            app.key("ctrl+comma")
            settings = self.wait_until(lambda: self.named(app, "Settings"), "the Settings window")
            self.wait_until(lambda: app.focused_window() == settings, "Settings taking the keys")
            app.key(closing)
            self.wait_until(lambda: settings not in app.windows(), f"Settings closed by {closing}")
            self.assertIn(self.wait_until(app.main_window, "the sidebar"), app.windows(), "the sidebar stays")

    def test_keys_that_came_to_settings_from_another_program_are_not_pulled_to_the_sidebar_when_it_closes(self):
        app = self.launch()
        band = self.wait_until(app.main_window, "the sidebar")
        app.activate(band)
        app.key("ctrl+comma")
        settings = self.wait_until(lambda: self.named(app, "Settings"), "the Settings window")
        self.wait_until(lambda: app.focused_window() == settings, "Settings taking the keys")
        sx, sy, sw, sh = app.geometry(settings)
        # The sidebar clicked beside Settings, then another program, left of Settings below the band.
        bx, by, bw, bh = app.geometry(band)
        app.click(bx + 40, by + bh // 2)
        self.wait_until(lambda: app.focused_window() == band, "the sidebar taking the keys")
        logo = subprocess.Popen(["xlogo", "-geometry", f"200x200+0+{self.screen_size[1] - 240}"],
                                env=self.display.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (logo.kill(), logo.wait()))
        search = ["xdotool", "search", "--onlyvisible", "--class", "xlogo"]
        other = int(self.wait_until(lambda: next(iter(subprocess.run(search, env=app.env, capture_output=True)
                                                      .stdout.split()), None), "the other program's window"))
        ox, oy, ow, oh = app.geometry(other)
        app.click(ox + ow // 2, oy + oh // 2)
        self.wait_until(lambda: app.focused_window() == other, "the other program taking the keys")
        # The person stays there a while: longer than the keys take to pass between two of our windows.
        time.sleep(1.5)
        # Back to Settings by a click on its top bar, and Escape: the keys go where the window manager
        # puts them, not to the sidebar the person left before.
        app.click(sx + 120, sy + 25)
        self.wait_until(lambda: app.focused_window() == settings, "Settings taking the keys from the other program")
        app.key("Escape")
        self.wait_until(lambda: settings not in app.windows(), "Settings closed by Escape")
        self.wait_until(lambda: app.focused_window() == other, "the keys back with the other program")
        self.stays(lambda: app.focused_window() != band, "the keys pulled to the sidebar")

    def test_the_keys_go_back_to_the_window_they_came_from_when_a_dialog_alert_or_capture_closes(self):
        # Out of the taskbar, the window manager hands the keys to none of our windows by itself.
        self.write_settings({"HideFromDock": True, "CaptureHideApp": False})
        self.start_tray()
        app = self.launch()
        band = self.wait_until(app.main_window, "the sidebar")
        self.wait_until(lambda: "_NET_WM_STATE_SKIP_TASKBAR" in app.net_wm_state(band), "the sidebar out of the taskbar")
        app.paste_files([self.image("red", RED)])
        self.wait_until(lambda: len(app.cards()) == 1, "a card no board file holds")
        app.activate(band)

        def closes(origin, keys, what):
            before = set(app.windows())
            app.key(*keys)
            shown = self.wait_until(lambda: next((w for w in app.windows() if w not in before), None), what)
            self.wait_until(lambda: app.focused_window() == shown, f"{what} taking the keys")
            app.key("Escape")
            self.wait_until(lambda: shown not in app.windows(), f"{what} closed")
            try:
                self.wait_until(lambda: app.focused_window() == origin, f"the keys back where they were after {what}")
            except JourneyTimeout as error:
                raise JourneyTimeout(f"{error}; they are with {app.keys_holder()}") from None

        closes(band, ["ctrl+shift+o"], "the Add Files dialog")
        closes(band, ["ctrl+n"], "the Save Changes? question")
        closes(band, ["super+shift+x"], "the capture toolbar")
        closes(band, ["super+shift+x", "Return"], "the capture overlay")
        self.assertEqual(len(app.cards()), 1, "a cancel made or dropped a card")
        # The sidebar has the keys for real: Ctrl+, opens Settings, which gets its keys back in turn.
        app.key("ctrl+comma")
        settings = self.wait_until(lambda: self.named(app, "Settings"), "the Settings window")
        self.wait_until(lambda: app.focused_window() == settings, "Settings taking the keys")
        closes(settings, ["super+shift+x"], "the capture toolbar over Settings")
