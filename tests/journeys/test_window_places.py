"""Where our windows open and which of them has the keys after another one of ours went away: Settings
beside the open explorer, Settings after a capture started from it, a preview after one closed maximized,
and a tile clicked again after its preview closed."""
import unittest

import test_grid_panels
import test_preview
from harness import COMPOSITOR, Box, JourneyCase
from test_windows import named, stacking

RED = (230, 30, 30)
BLUE = (40, 60, 230)
CLOSE_RED = (255, 95, 87)
MAXIMIZE_GREEN = (40, 200, 64)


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

    def settings_back_in_front_after(self, shortcut, floating=False):
        """Sidebar, a preview, then Settings; the shortcut's capture interface ended with Escape: Settings is
        in front again with the keys, and a second Escape closes it."""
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
