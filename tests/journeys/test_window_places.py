"""Where our windows open and which of them has the keys after another one of ours went away: Settings
beside the open explorer, Settings after a capture started from it, the preview and a card's own window a
capture hid, the Save Card dialog over the preview it came from, a preview after one closed maximized, a
tile clicked again after its preview closed, and a card's own window dragged out while the card is in the
preview."""
import json
import unittest

import test_grid_panels
import test_preview
from harness import COMPOSITOR, Box, JourneyCase
from test_windows import named, stacking

RED = (230, 30, 30)
BLUE = (40, 60, 230)
CLOSE_RED = (255, 95, 87)
MAXIMIZE_GREEN = (40, 200, 64)
LIGHT_BAR = (246, 246, 246)
# The preview toolbar's Save As, from the bar's left edge: after Ghost Mode and Copy in the fourth group.
SAVE_AS = 390


def overlaps(a, b):
    return a.x < b.x + b.w and b.x < a.x + a.w and a.y < b.y + b.h and b.y < a.y + a.h


class WindowPlaces(JourneyCase):
    screen_size = (1600, 1000)

    band = test_grid_panels.GridPanels.band
    open_explorer = test_grid_panels.GridPanels.open_explorer
    open_preview = test_preview.PreviewJourney.open_preview

    def above(self, app, upper, lower):
        order = stacking(app)
        return upper in order and lower in order and order.index(upper) > order.index(lower)

    def window_button(self, app, window, colour):
        """The preview's close or maximize button, shown once the pointer comes to its corner."""
        box = Box(*app.geometry(window))
        app.move(box.x + 60, box.y + 60)
        for _ in range(4):
            app.xdotool("mousemove_relative", "--", -10, -10)
        return app.wait_for_colour(colour, tol=20, within=Box(box.x, box.y, 120, 60), min_count=20)

    @unittest.skipIf(COMPOSITOR, "where Settings opens does not differ with a compositor")
    def test_settings_opens_whole_at_its_size_beside_the_open_explorer(self):
        app = self.launch()
        sidebar = self.wait_until(app.main_window, "the sidebar")
        band = self.band(app)
        panel = self.open_explorer(app, band)
        app.key("ctrl+comma")
        settings = self.wait_until(lambda: named(app, "Settings"), "the Settings window")
        geometries = self.geometries_at_rest(app)
        s = Box(*geometries[settings])
        self.assertIn((panel.x, panel.y, panel.w, panel.h), [tuple(g) for g in geometries.values()],
                      "the explorer still open")
        self.assertEqual((s.w, s.h), (650, 550), "Settings cut below its size")
        width, height = self.screen_size
        self.assertTrue(0 <= s.x and s.x + s.w <= width and 0 <= s.y and s.y + s.h <= height,
                        "Settings whole on the screen")
        taken = [(app.window_name(w) or "the band", Box(*g)) for w, g in geometries.items()
                 if w == sidebar or app.window_name(w) in ("Toolbar", "Sidebar Controls")]
        taken.append(("the explorer", panel))
        for name, box in taken:
            self.assertFalse(overlaps(s, box), f"{name} over Settings")

    def settings_back_in_front_after(self, shortcut, floating=False, then=()):
        """Sidebar, a preview, then Settings; the shortcut's capture interface (after the keys `then`, on the
        selection overlay) ended with Escape: Settings is in front again with the keys, the preview is back in
        front of the sidebar, and a second Escape closes Settings."""
        app = self.launch()
        app.paste_files([self.image("red", RED, 400, 300)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        sidebar = self.wait_until(app.main_window, "the sidebar")
        if floating:
            app.activate(sidebar)
            app.key("ctrl+d")
            self.wait_until(lambda: app.geometry(sidebar)[2:] == (400, 600), "the 400 x 600 floating window")
        tile = app.wait_for_colour(RED, within=Box(*app.geometry(sidebar)))
        app.click(tile.cx, min(tile.cy, tile.y + 20))
        preview = self.wait_until(lambda: named(app, "Preview"), "the preview window")
        self.wait_until(lambda: app.focused_window() == preview, "the preview focused")
        app.key("ctrl+comma")
        settings = self.wait_until(lambda: named(app, "Settings"), "the Settings window")
        in_front = lambda: (app.focused_window() == settings and self.above(app, settings, sidebar)
                            and self.above(app, settings, preview))
        self.wait_until(in_front, "Settings in front with the keys")
        before = set(app.windows())
        app.key(shortcut)
        self.wait_until(lambda: set(app.windows()) - before, "the capture interface")
        if then:
            # The capture hides the sidebar and the preview while the person chooses.
            width, height = self.screen_size
            app.key(*then)
            self.wait_until(lambda: (0, 0, width, height) in app.geometries().values(),
                            "the overlay over the whole screen")
        # The islands may come up beside a floating sidebar meanwhile: they are not the capture's.
        capture = {w for w in self.geometries_at_rest(app) if w not in before
                   and app.window_name(w) not in ("Toolbar", "Sidebar Controls")}
        app.key("Escape")
        self.wait_until(lambda: not capture & set(app.windows()), "the capture interface gone")
        self.wait_until(in_front, "Settings in front with the keys again")
        self.stays(in_front, "Settings in front with the keys")
        self.assertTrue(self.above(app, preview, sidebar), "the preview under the sidebar")
        app.key("Escape")
        self.wait_until(lambda: settings not in app.windows(), "Settings closed by Escape")

    def test_settings_keeps_its_place_and_the_keys_after_a_colour_pick_ended(self):
        self.settings_back_in_front_after("super+shift+z")

    def test_settings_keeps_its_place_and_the_keys_after_a_capture_ended(self):
        self.settings_back_in_front_after("super+shift+x")

    def test_settings_stays_over_the_floating_sidebar_after_a_colour_pick_ended(self):
        self.settings_back_in_front_after("super+shift+z", floating=True)

    def test_settings_keeps_its_place_and_the_keys_after_a_capture_cancelled_on_its_overlay(self):
        self.settings_back_in_front_after("super+shift+x", floating=True, then=("Return",))

    def test_the_window_a_capture_hid_comes_back_in_front_with_the_keys_cancelled_or_finished(self):
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps({"CaptureMode": "fullScreen", "CaptureEditAfter": False}))
        app = self.launch()
        width, height = self.screen_size
        app.paste_files([self.image("red", RED, 400, 300)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        sidebar = self.wait_until(app.main_window, "the sidebar")
        app.activate(sidebar)
        app.key("ctrl+d")
        self.wait_until(lambda: app.geometry(sidebar)[2:] == (400, 600), "the 400 x 600 floating window")
        tile = app.wait_for_colour(RED, within=Box(*app.geometry(sidebar)))
        # The card's own window first, well clear of the sidebar, then the preview over the middle.
        own, _ = self.own_card_window(app, tile, at=(1300, 780))
        app.click(tile.cx, min(tile.cy, tile.y + 20))
        preview = self.wait_until(lambda: named(app, "Preview"), "the preview window")
        for person, ending in ((preview, "cancelled"), (own, "finished"), (preview, "finished"), (own, "cancelled")):
            with self.subTest(window=app.window_name(person), ending=ending):
                app.activate(person)
                self.wait_until(lambda: app.focused_window() == person, "the window the person is in focused")
                cards = len(app.cards())
                app.key("super+shift+x")
                self.wait_until(lambda: any(g[1] > height // 2 and g[2] > 600 for g in app.geometries().values()),
                                "the capture toolbar")
                app.key("Return")
                self.wait_until(lambda: (0, 0, width, height) in app.geometries().values(),
                                "the overlay over the whole screen")
                self.wait_until(lambda: preview not in app.windows() and sidebar not in app.windows(),
                                "the sidebar and the preview hidden for the capture")
                if ending == "cancelled":
                    app.key("Escape")
                else:
                    app.click(width // 2, height // 2)
                    self.wait_until(lambda: len(app.cards()) == cards + 1, "the capture in the sidebar", timeout=30)
                self.wait_until(lambda: (0, 0, width, height) not in app.geometries().values(), "the overlay gone")
                back = lambda: (preview in app.windows() and sidebar in app.windows()
                                and app.focused_window() == person and self.above(app, preview, sidebar)
                                and self.above(app, own, sidebar))
                self.wait_until(back, "the preview back over the sidebar, the keys where the person was")
                self.stays(back, "the windows back as they were with the keys where the person was")
        # The keys are really there: Ctrl+W closes the card's own window.
        app.activate(own)
        self.wait_until(lambda: app.focused_window() == own, "the card's own window focused")
        app.key("ctrl+w")
        self.wait_until(lambda: own not in app.windows(), "the card's own window closed by Ctrl+W")

    def test_the_save_card_dialog_keeps_the_keys_after_a_click_behind_it_and_gives_them_back_to_the_preview(self):
        app = self.launch()
        app.paste_files([self.image("red", RED, 400, 300)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        window, panel = self.open_preview(app, RED)
        # Names no file has yet: a completer's popup would take the Escape.
        for ending, first, second in (("Return", "aa", "bb"), ("Escape", "cc", "dd")):
            with self.subTest(ending):
                app.activate(window)
                self.wait_until(lambda: app.focused_window() == window, "the preview focused")
                # The light bar along the preview's foot, shown while the pointer is over it: Save As.
                app.move(panel.cx, panel.cy)
                bottom = Box(panel.x, panel.y + panel.h - 80, panel.w, 80)
                bar = self.wait_until(lambda: app.screenshot().solid(LIGHT_BAR, within=bottom, least=30),
                                      "the preview's light toolbar")
                app.click(bar.x + SAVE_AS, bar.cy)
                dialog = self.wait_until(lambda: named(app, "Save Card"), "the Save Card dialog")
                self.wait_until(lambda: app.focused_window() == dialog, "the dialog taking the keys")
                app.type(first)
                # A click on the preview beside the dialog, clear of the preview's bars.
                d = Box(*self.geometries_at_rest(app)[dialog])
                spot = next((x, y) for y in range(panel.y + 70, panel.y + panel.h - 90, 20)
                            for x in range(panel.x + 20, panel.x + panel.w - 20, 20)
                            if not d.contains(x, y) and not d.contains(x + 10, y + 10) and not d.contains(x - 10, y - 10))
                app.click(*spot)
                in_front = lambda: (dialog in app.windows() and self.above(app, dialog, window)
                                    and app.focused_window() == dialog)
                self.wait_until(in_front, "the dialog in front with the keys after the click behind it")
                app.type(second)
                app.key(ending)
                self.wait_until(lambda: dialog not in app.windows(), f"the dialog closed by {ending}")
                self.wait_until(lambda: app.focused_window() == window, "the keys back with the preview")
                self.stays(lambda: app.focused_window() == window, "the keys with the preview")
        # Both key presses reached the dialog: the card saved under the name typed across the click.
        saved = [p for p in self.home.rglob("aabb*") if p.is_file()]
        self.assertEqual([p.name for p in saved], ["aabb.png"], "the card saved as what was typed")
        self.assertEqual(list(self.home.rglob("ccdd*")), [], "a save cancelled by Escape wrote a file")

    @unittest.skipIf(COMPOSITOR, "the preview's frame does not differ with a compositor")
    def test_a_preview_closed_maximized_leaves_the_next_one_its_size_and_maximize_working(self):
        app = self.launch()
        app.paste_files([self.image("red", RED, 400, 300), self.image("blue", BLUE, 400, 300)])
        self.wait_until(lambda: len(app.cards()) == 2, "the two cards in the store")
        width, height = self.screen_size
        window, box = self.open_preview(app, RED)
        self.assertLess(box.w * box.h, width * height // 2, "the first preview already screen-sized")
        green = self.window_button(app, window, MAXIMIZE_GREEN)
        app.click(green.cx, green.cy)
        self.wait_until(lambda: app.geometry(window) == (0, 0, width, height), "the preview maximized")
        app.activate(window)
        app.key("ctrl+w")
        self.wait_until(lambda: window not in app.windows(), "the preview closed by Ctrl+W")

        window, again = self.open_preview(app, BLUE)
        self.assertEqual(again, box, "the next preview not at the size the first had before it was maximized")
        green = self.window_button(app, window, MAXIMIZE_GREEN)
        app.click(green.cx, green.cy)
        self.wait_until(lambda: app.geometry(window) == (0, 0, width, height), "the preview maximized")
        green = self.window_button(app, window, MAXIMIZE_GREEN)
        app.click(green.cx, green.cy)
        self.wait_until(lambda: Box(*app.geometry(window)) == box, "the preview back at its size")

    @unittest.skipIf(COMPOSITOR, "what a click opens does not differ with a compositor")
    def test_one_click_opens_the_tile_whose_preview_was_just_closed(self):
        app = self.launch()
        app.paste_files([self.image("red", RED, 400, 300)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        tile = app.wait_for_colour(RED, within=self.band(app))
        app.click(tile.cx, tile.cy)
        window = self.wait_until(lambda: named(app, "Preview"), "the preview window")

        def close_with_ctrl_w(window):
            app.activate(window)
            app.key("ctrl+w")

        def close_with_its_button(window):
            button = self.window_button(app, window, CLOSE_RED)
            app.click(button.cx, button.cy)

        for close in (close_with_ctrl_w, close_with_its_button):
            self.geometries_at_rest(app)
            close(window)
            self.wait_until(lambda: window not in app.windows(), f"the preview closed ({close.__name__})")
            app.click(tile.cx, tile.cy)
            window = self.wait_until(lambda: named(app, "Preview"),
                                     f"the preview opened by one click after {close.__name__}")

    def test_a_cards_own_window_dragged_out_of_its_open_preview_opens_in_front_of_it_with_the_keys(self):
        app = self.launch()
        app.paste_files([self.image("red", RED, 400, 300)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        tile = app.wait_for_colour(RED, within=self.band(app))
        preview, panel = self.open_preview(app, RED)
        self.wait_until(lambda: app.focused_window() == preview, "the preview focused")
        # The same tile Ctrl-dragged out, let go over the preview's lower right: the two windows overlap.
        own, own_box = self.own_card_window(app, tile, at=(panel.x + panel.w - 80, panel.y + panel.h - 60))
        self.assertTrue(overlaps(own_box, panel), "the two windows do not overlap")
        in_front = lambda: (preview in app.windows() and self.above(app, own, preview)
                            and app.focused_window() == own)
        self.wait_until(in_front, "the card's own window in front of the preview with the keys")
        self.stays(in_front, "the card's own window in front of the preview with the keys")
        # The keys are really there: Ctrl+W closes the card's own window and leaves the preview.
        app.key("ctrl+w")
        self.wait_until(lambda: own not in app.windows(), "the card's own window closed by Ctrl+W")
        self.assertIn(preview, app.windows())
