"""The tray icon reads on the tray's panel whatever the application's appearance: a light panel under a dark
appearance, a dark panel under a light one; and its menu's Show Quorvane brings back a minimised sidebar."""
import json
import subprocess
import unittest

import test_windows
from harness import COMPOSITOR, Box, JourneyCase, Shot

PANEL = Box(1280 - 80, 800 - 24, 80, 24)


@unittest.skipIf(COMPOSITOR, "nothing here differs with a compositor")
class TrayIcon(JourneyCase):
    def icon_on_panel(self, panel_rgb, appearance, settings=None):
        """The icon's pixels on a tray panel of `panel_rgb`, with the application in `appearance`; with the
        icon's box and the application."""
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps({"Appearance": appearance, **(settings or {})}))
        tint = "0x%02x%02x%02x" % panel_rgb
        panel_shown = lambda: max(abs(a - b) for a, b in zip(self.app_panel_colour(), panel_rgb)) <= 6
        # trayer now and then never maps its panel on a busy machine; a second start shows it.
        for attempt in range(3):
            tray = subprocess.Popen(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                                     "--width", str(PANEL.w), "--height", str(PANEL.h), "--transparent", "true",
                                     "--alpha", "0", "--tint", tint], env=self.display.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.addCleanup(lambda tray=tray: (tray.kill(), tray.wait()))
            try:
                self.wait_until(panel_shown, "the tray's panel in its colour", timeout=10)
                break
            except AssertionError:
                tray.kill()
                tray.wait()
                if attempt == 2:
                    raise
        app = self.launch()
        icon = self.wait_until(lambda: next((Box(*g) for g in app.geometries().values() if g[2] <= 32 and g[3] <= 32),
                                            None), "our icon in the tray")
        # Drawn once the tray has embedded it: something other than the panel shows in its box.
        return self.wait_until(lambda: (lambda shot: shot if shot.count(panel_rgb, icon, tol=8) < icon.w * icon.h - 20
                                        else None)(app.screenshot()), "the icon drawn"), icon, app

    def app_panel_colour(self):
        return Shot.take(self.display.env).pixel(PANEL.x + PANEL.w - 3, PANEL.y + PANEL.h // 2)

    def standing_out(self, shot, icon, panel_rgb):
        panel = sum(panel_rgb) / 3
        return sum(1 for y in range(icon.y, icon.y + icon.h) for x in range(icon.x, icon.x + icon.w)
                   if abs(sum(shot.pixel(x, y)) / 3 - panel) > 110)

    def test_a_dark_appearance_on_a_light_panel(self):
        light = (238, 238, 238)
        shot, icon, _ = self.icon_on_panel(light, "Dark")
        self.assertGreater(self.standing_out(shot, icon, light), 40, "the icon's shape shows on the light panel")

    def test_a_light_appearance_on_a_dark_panel(self):
        dark = (34, 34, 34)
        shot, icon, _ = self.icon_on_panel(dark, "Light")
        self.assertGreater(self.standing_out(shot, icon, dark), 40, "the icon's shape shows on the dark panel")

    def test_a_capture_keeps_the_tray_hosts_panel_that_holds_our_icon(self):
        # Only our own windows are left out of a capture: the tray host's panel is another program's.
        magenta = (200, 40, 200)
        _, _, app = self.icon_on_panel(magenta, "Dark", {"CaptureMode": "fullScreen", "CaptureHideApp": False,
                                                          "CaptureEditAfter": False})
        width, height = self.screen_size
        app.key("super+shift+x")
        shutter = test_windows.capture_shutter(app, width, height)
        app.click(shutter.cx, shutter.cy)
        self.wait_until(lambda: (0, 0, width, height) in app.geometries().values(), "the overlay over the whole screen")
        app.click(width // 2 + 60, height // 2)
        card = self.wait_until(lambda: app.cards(), "the capture in the sidebar", timeout=30)[0]
        table = next(row["name"] for row in app.sql("SELECT name FROM sqlite_master WHERE type = 'table'")
                     if row["name"].startswith("QorCard") and row["name"] != "QorCard")
        png = app.sql(f'SELECT bytes FROM "{table}" WHERE pk = ?', card["pk"])[0]["bytes"]
        # Left out, the panel's place would show the desktop. (This trayer's see-through panel is drawn
        # again over what lay beneath it while the capture chose, so its colour itself is not asked for.)
        desktop = test_windows.Windows.pixel(png, width // 2, 5)
        panel = test_windows.Windows.pixel(png, PANEL.x + PANEL.w - 3, PANEL.y + PANEL.h // 2)
        self.assertNotEqual(panel, desktop, "the tray's panel in the picture, not the desktop")

    def test_show_quorvane_brings_back_a_minimised_sidebar(self):
        _, icon, app = self.icon_on_panel((40, 40, 40), "Light")
        sidebar = app.main_window()
        app.xdotool("windowminimize", sidebar)
        self.wait_until(lambda: "_NET_WM_STATE_HIDDEN" in app.net_wm_state(sidebar), "the sidebar minimised")
        self.pick_from_tray_menu(app, icon, "Show Quorvane")
        self.wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in app.net_wm_state(sidebar), "the sidebar shown again")
        self.wait_until(lambda: app.focused_window() == int(sidebar), "the sidebar with the keys")
