"""Our rounded windows as a compositor shows them: the toolbar islands after the dock moves to
another edge (also when the compositor came after the application), a palette's preview at its
rounded corners, the search panel with nothing square behind its rounded border, Settings with
nothing square outside its rounded face, the canvas's
dark menu with the canvas at its corners, and a collapsed dock's badge that takes clicks only
where it is drawn."""
import json
import subprocess
import unittest

import test_preview
from harness import COMPOSITOR, Box, JourneyCase
from test_preview_details import EXTRACT_PALETTE, LIGHT_BAR, RED, WHITE, palette_save, red_runs


def close(a, b, tol=8):
    return all(abs(x - y) <= tol for x, y in zip(a, b))


class WindowShapes(JourneyCase):
    def named(self, app, name):
        return next((g for w, g in app.geometries().items() if app.window_name(w) == name), None)

    def hover_band(self, app):
        """Moves along the dock, as a hand does, until the controls and the toolbar are up beside it."""
        bx, by, bw, bh = app.geometry(self.wait_until(app.main_window, "the sidebar"))
        nudge = [0]

        def islands():
            nudge[0] ^= 1
            app.xdotool("mousemove", bx + bw // 2 + nudge[0], by + bh // 2)
            controls, toolbar = self.named(app, "Sidebar Controls"), self.named(app, "Toolbar")
            return controls and toolbar and (controls, toolbar)
        return self.wait_until(islands, "the controls and the toolbar beside the dock")

    def test_the_islands_are_whole_and_reached_after_the_dock_moves_to_the_right(self):
        app = self.launch()
        # A compositor that comes while the application runs finds our islands opaque and cut to
        # their bars; one there from the start finds them see-through.
        self.display.start_compositor()
        self.hover_band(app)
        app.activate(app.main_window())
        app.key("ctrl+3")  # Position: Right
        width, height = self.screen_size
        self.wait_until(lambda: app.geometry(app.main_window())[0] + 200 == width, "the dock on the right edge")
        controls, toolbar = self.hover_band(app)
        self.assertGreater(controls[3], controls[2], "the controls stand upright beside a right dock")
        self.assertGreater(toolbar[3], toolbar[2], "the toolbar stands upright beside a right dock")
        cx, cy, cw, ch = self.geometries_at_rest(app)[next(w for w in app.windows()
                                                            if app.window_name(w) == "Sidebar Controls")]
        tx, ty, tw, th = app.geometry(next(w for w in app.windows() if app.window_name(w) == "Toolbar"))

        # Each bar's fill, as at its first button, runs down to its last one; the desktop lies beside it.
        def whole(shot, x, y, w, h):
            first, last = shot.pixel(x + w // 2 - 16, y + 24), shot.pixel(x + w // 2 - 16, y + h - 24)
            return close(first, last) and not close(last, shot.pixel(x - 12, y + h - 24), tol=20)
        self.wait_until(lambda: (lambda shot: whole(shot, cx, cy, cw, ch) and whole(shot, tx, ty, tw, th))(
            app.screenshot()), "both bars painted from end to end")

        # The sort button, second of the controls, reached along the bar: it opens its panel.
        before = set(app.windows())
        sort = (cx + cw // 2, cy + 68)
        for y in range(cy + 30, sort[1] + 1, 6):
            app.move(sort[0], y)
        self.assertIn(controls, app.geometries().values(), "the controls stay up under the pointer")
        app.click(*sort)
        self.wait_until(lambda: [g for w, g in app.geometries().items() if w not in before and g[3] > 100],
                        "the sort panel")

    def test_a_palettes_preview_keeps_its_rounded_corners(self):
        app = self.launch()
        app.paste_files([self.image("red", RED, 400, 300)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        _, panel = test_preview.PreviewJourney.open_preview(self, app, RED)
        # Extract Palette, then its Save: the plus sign at the right of the tray over the bar.
        app.move(panel.cx, panel.cy)
        bar = self.wait_until(lambda: app.screenshot().solid(LIGHT_BAR, within=Box(panel.x, panel.y + panel.h - 80,
                                                                                   panel.w, 80), least=30),
                              "the preview's light toolbar")
        app.click(bar.x + EXTRACT_PALETTE, bar.cy)
        app.click(*palette_save(app, bar))
        self.wait_until(lambda: len(app.cards("typeString = 'palette'")) == 1, "the palette card in the store")
        band = Box(*app.geometry(app.main_window()))
        # The new card comes first in the grid.
        tiles = self.wait_until(lambda: (lambda runs: runs if len(runs) == 2 else None)(
            red_runs(app.screenshot(), band)), "the palette's tile beside the image's")
        app.click(tiles[0][0] + 10, band.cy)
        # The palette's one red fills the panel; outside its rounded corners lies what is beneath.
        inner = Box(panel.cx - 20, panel.cy - 20, 40, 40)
        self.wait_until(lambda: app.screenshot().solid(RED, inner, tol=12, least=30), "the palette's red")
        x, y, w, h = app.geometry(self.wait_until(
            lambda: next((w for w, g in app.geometries().items() if g[2] >= 240 and g[3] >= 240), None),
            "the preview window"))
        for cx, cy in ((x + 1, y + 1), (x + w - 2, y + 1), (x + 1, y + h - 2), (x + w - 2, y + h - 2)):
            self.wait_until(lambda: not close(app.screenshot().pixel(cx, cy), RED, tol=40),
                            f"no red at the corner {cx - x}, {cy - y}")

    def test_the_search_panel_shows_what_lies_beneath_outside_its_rounded_border(self):
        app = self.launch()
        band = Box(*app.geometry(self.wait_until(app.main_window, "the sidebar")))
        self.show_controls(app, band)
        before = set(app.windows())
        app.click(175, band.y + band.h + 26)  # Search, last of the controls
        window = self.wait_until(lambda: next((w for w, g in app.geometries().items()
                                               if w not in before and g[2] >= 700), None), "the search panel")
        x, y, w, h = self.geometries_at_rest(app)[window]
        # The panel's light fill in the middle of its top edge; at each corner, the desktop beside it.
        self.wait_until(lambda: min(app.screenshot().pixel(x + w // 2, y + 4)) > 200, "the panel's light fill")
        for cx, cy, ox in ((x + 1, y + 1, x - 4), (x + w - 2, y + 1, x + w + 3),
                           (x + 1, y + h - 2, x - 4), (x + w - 2, y + h - 2, x + w + 3)):
            self.wait_until(lambda: (lambda shot: close(shot.pixel(cx, cy), shot.pixel(ox, cy), tol=6))(
                app.screenshot()), f"the desktop at the corner {cx - x}, {cy - y}")

    @unittest.skipUnless(COMPOSITOR, "without a compositor Settings stays whole: its corners carry the resize grips")
    def test_settings_shows_what_lies_beneath_outside_its_rounded_face(self):
        app = self.launch()
        app.activate(self.wait_until(app.main_window, "the sidebar"))
        app.key("ctrl+comma")
        window = self.wait_until(lambda: next((w for w in app.windows() if app.window_name(w) == "Settings"), None),
                                 "the Settings window")
        x, y, w, h = self.geometries_at_rest(app)[window]
        # Its face in the middle of its top edge; at each corner, what lies beside the window.
        self.wait_until(lambda: (lambda shot: not close(shot.pixel(x + w // 2, y + 6), shot.pixel(x - 4, y + 6),
                                                        tol=30))(app.screenshot()), "the Settings window's face")
        for cx, cy, ox in ((x, y, x - 4), (x + w - 1, y, x + w + 3),
                           (x, y + h - 1, x - 4), (x + w - 1, y + h - 1, x + w + 3)):
            self.wait_until(lambda: (lambda shot: close(shot.pixel(cx, cy), shot.pixel(ox, cy), tol=6))(
                app.screenshot()), f"what lies beneath at the corner {cx - x}, {cy - y}")

    def test_the_canvas_menu_is_dark_with_the_canvas_at_its_rounded_corners(self):
        sand = (240, 220, 150)
        app, canvas = self.open_canvas([self.image("sand", sand, 600, 500)])
        # Over a light card, so that the canvas's near-black and the menu's dark grey are not all there is.
        card = app.wait_for_colour(sand, tol=6, within=Box(0, 100, 1280, 700), min_count=2000)
        app.right_click(card.x + 20, card.y + 20)
        menu = self.wait_until(lambda: [w for w in app.windows() if w != canvas], "the card's menu")[0]
        x, y, w, h = self.geometries_at_rest(app)[menu]
        self.assertTrue(card.contains(x + w, y + h), f"the menu {x, y, w, h} lies on the card {card}")
        fill = self.wait_until(lambda: (lambda p: max(p) < 90 and p)(app.screenshot().pixel(x + w // 2, y + 3)),
                               "the menu's dark fill")
        self.assertLess(max(fill) - min(fill), 12, f"a grey fill: {fill}")
        for cx, cy in ((x, y), (x + w - 1, y), (x, y + h - 1), (x + w - 1, y + h - 1)):
            self.wait_until(lambda: close(app.screenshot().pixel(cx, cy), sand, tol=12),
                            f"the card at the menu's corner {cx - x}, {cy - y}")
        app.key("Escape")
        self.wait_until(lambda: menu not in app.windows(), "Escape closing the menu")

    def start_xlogo(self, app, geometry, background):
        """Another program's window at `geometry`, ended with the case; returns its id."""
        before = set(self.xlogo_windows(app))
        logo = subprocess.Popen(["xlogo", "-bg", background, "-geometry", geometry], env=self.display.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (logo.kill(), logo.wait()))
        return self.wait_until(lambda: next((w for w in self.xlogo_windows(app) if w not in before), None),
                               f"the window of xlogo at {geometry}")

    @staticmethod
    def xlogo_windows(app):
        search = ["xdotool", "search", "--onlyvisible", "--class", "xlogo"]
        return [int(w) for w in subprocess.run(search, env=app.env, capture_output=True).stdout.split()]

    def test_a_collapsed_docks_badge_takes_clicks_where_it_is_drawn_and_gives_the_band_the_keys(self):
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps({"IsDockCollapsed": True}))
        app = self.launch()
        width, height = self.screen_size
        # Left of where the other program will lie, the desktop shows while the band is away, as it does
        # at the bottom of the screen (a compositor paints a desktop of its own).
        def revealed():
            shot = app.screenshot()
            return shot.pixel(200, 100) != shot.pixel(width - 20, height - 20)
        badge = Box(*self.wait_until(lambda: self.named(app, "Dock Badge"), "the badge at the top"))
        self.wait_until(lambda: not revealed(), "only the badge at the top")
        # Another program beneath the badge, in a colour the white capsule stands out on, and a second one
        # lower down that has the keys first.
        beneath = self.start_xlogo(app, f"400x300+{badge.cx - 200}+0", "#3050a0")
        self.wait_until(lambda: app.geometry(beneath)[1] < 60, "the other program at the top")
        elsewhere = self.start_xlogo(app, f"200x150+0+{height - 200}", "#208040")
        x, y, w, h = app.geometry(elsewhere)
        app.click(x + w // 2, y + h // 2)
        self.wait_until(lambda: app.focused_window() == elsewhere, "the second program taking the keys")
        self.assertEqual(Box(*self.named(app, "Dock Badge")), badge, "the badge stays where it was")

        # The badge's window reaches further than its capsule: a click below the capsule, where the
        # window shows nothing, goes to the program beneath.
        capsule = (badge.cx, badge.y + badge.h // 2)
        self.wait_until(lambda: min(app.screenshot().pixel(*capsule)) > 180, "the white capsule drawn")
        app.click(badge.cx, badge.y + badge.h - 3)
        self.wait_until(lambda: app.focused_window() == beneath, "the program beneath taking the click")
        self.stays(lambda: not revealed(), "the band came out for a click beside the badge")

        # A click on the capsule brings the band out, and the keys with it.
        app.click(*capsule)
        self.wait_until(revealed, "the band out for a click on the badge")
        band = self.wait_until(app.main_window, "the band")
        self.wait_until(lambda: app.focused_window() == band, "the band taking the keys")
