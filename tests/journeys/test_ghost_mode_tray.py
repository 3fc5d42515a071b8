"""Ghost mode ends when the person turns to the application through the tray, whichever item they pick: a
left click on the icon, "Show Quorvane" or "Settings..." in its menu. Read where a person meets it: the
preview takes clicks again (its input region is no longer empty)."""
import unittest

from harness import COMPOSITOR, Box, JourneyCase, JourneyTimeout, input_rectangles

RED = (230, 30, 30)


@unittest.skipIf(COMPOSITOR, "nothing here is painted differently with a compositor")
class GhostModeThroughTheTray(JourneyCase):
    def ghost_preview(self):
        """A tray, and the application with a red card previewed and ghost mode switched on by its hot key
        while the preview has the keys: the application stays active, so no activation follows; returns
        (app, preview window, tray icon)."""
        self.start_tray()
        app = self.launch()
        icon = self.wait_until(lambda: next((Box(*g) for g in app.geometries().values() if g[2] <= 32 and g[3] <= 32),
                                            None), "our icon in the tray")
        app.paste_files([self.image("red", RED, 400, 300)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        tile = app.wait_for_colour(RED)
        before = set(app.windows())
        app.click(tile.cx, tile.cy)
        preview = self.wait_until(lambda: next((w for w, g in app.geometries().items()
                                                if w not in before and g[2] >= 240 and g[3] >= 240), None),
                                  "the preview window")
        display = self.display.env["DISPLAY"]
        self.wait_until(lambda: input_rectangles(display, preview), "the preview taking clicks")
        app.activate(preview)
        app.key("super+shift+g")
        try:
            self.wait_until(lambda: input_rectangles(display, preview) == 0, "ghost mode: clicks pass the preview", 6)
        except JourneyTimeout:
            # A person presses again when a press seems lost.
            app.key("super+shift+g")
            self.wait_until(lambda: input_rectangles(display, preview) == 0, "ghost mode after a second press")
        return app, preview, icon

    def check_ends_ghost_mode(self, turn_to_app):
        app, preview, icon = self.ghost_preview()
        display = self.display.env["DISPLAY"]
        turn_to_app(app, icon)
        self.wait_until(lambda: input_rectangles(display, preview), "the preview taking clicks again", 5)

    def test_settings_from_the_tray_menu_ends_ghost_mode(self):
        def settings(app, icon):
            self.pick_from_tray_menu(app, icon, "Settings...")
            self.wait_until(lambda: next((w for w in app.windows() if app.window_name(w) == "Settings"), None),
                            "the Settings window")
        self.check_ends_ghost_mode(settings)

    def test_show_quorvane_from_the_tray_menu_ends_ghost_mode(self):
        self.check_ends_ghost_mode(lambda app, icon: self.pick_from_tray_menu(app, icon, "Show Quorvane"))

    def test_a_left_click_on_the_tray_icon_ends_ghost_mode(self):
        self.check_ends_ghost_mode(lambda app, icon: app.click(icon.cx, icon.cy))
