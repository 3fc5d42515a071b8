"""The tray icon stays within reach while the canvas shows: the canvas covers the screen but the edge the
panel reserves, so the panel holding the icon stays in sight and takes clicks, whether the canvas is kept on
top of other windows or not."""
import json
import subprocess

from harness import Box, JourneyCase

PANEL_HEIGHT = 24


class CanvasBesideThePanel(JourneyCase):
    def work_area(self):
        out = subprocess.run(["xprop", "-root", "_NET_WORKAREA"], env=self.display.env,
                             capture_output=True).stdout.decode()
        numbers = [int(n) for n in out.partition("=")[2].replace(",", " ").split()]
        return tuple(numbers[:4])

    def canvas_beside_a_panel(self, always_on_top, panel_first=True):
        """A panel reserving the bottom edge with the tray in it and the canvas, the panel started before the
        application or while the canvas shows; returns (app, canvas, icon)."""
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps({"AlwaysOnTop": always_on_top}))
        width, height = self.screen_size

        def start_panel():
            self.start_tray(reserves_edge=True)
            self.wait_until(lambda: self.work_area() == (0, 0, width, height - PANEL_HEIGHT),
                            "the panel's edge left out of the work area")
        if panel_first:
            start_panel()
        app = self.launch()
        app.activate()
        app.key("ctrl+shift+c")
        canvas = self.wait_until(lambda: next((w for w in app.windows() if app.window_name(w) == "Canvas"), None),
                                 "the canvas window")
        if not panel_first:
            self.wait_until(lambda: app.geometry(canvas) == (0, 0, width, height), "the canvas over the whole screen")
            start_panel()
        # In the panel's strip, where it stands once embedded: a panel that comes late takes the icon in
        # while the journey looks, and the icon's window stands elsewhere a moment before.
        def in_strip(geometries):
            return next((Box(*g) for g in geometries.values() if g[2] <= 32 and g[3] <= 32
                         and g[1] >= height - PANEL_HEIGHT), None)
        self.wait_until(lambda: in_strip(app.geometries()), "our icon in the tray")
        icon = self.wait_until(lambda: in_strip(self.geometries_at_rest(app)), "our icon at rest in the tray")
        return app, canvas, icon

    def icon_in_sight(self, app, canvas, icon):
        """Something other than the canvas's own colour shows in the icon's box."""
        x, y, w, h = app.geometry(canvas)
        shot = app.screenshot()
        canvas_rgb = shot.pixel(x + w // 2, y + h - 40)
        return shot.count(canvas_rgb, icon, tol=8) < icon.w * icon.h - 20

    def settings_from_the_tray(self, app, icon):
        """Right-clicks the tray icon and chooses "Settings..." in its menu; returns the Settings window."""
        self.pick_from_tray_menu(app, icon, "Settings...")
        return self.wait_until(lambda: next((w for w in app.windows() if app.window_name(w) == "Settings"), None),
                               "the Settings window")

    def check_the_tray_over_the_canvas(self, always_on_top, panel_first=True):
        app, canvas, icon = self.canvas_beside_a_panel(always_on_top, panel_first)
        width, height = self.screen_size
        self.wait_until(lambda: self.icon_in_sight(app, canvas, icon), "the tray icon in sight beside the canvas", 5)
        settings = self.settings_from_the_tray(app, icon)
        # Opened over the canvas, which stays: canvas mode goes on.
        self.assertIn(canvas, app.windows(), "the canvas went away")
        sx, sy, sw, sh = self.geometries_at_rest(app)[settings]
        shot = app.screenshot()
        self.assertNotEqual(shot.pixel(sx + sw // 2, sy + sh // 2), shot.pixel(width // 2, height - 40),
                            "the Settings window hidden behind the canvas")
        # The canvas takes the whole screen but the panel's edge.
        self.assertEqual(app.geometry(canvas), (0, 0, width, height - PANEL_HEIGHT))

    def test_the_tray_menu_opens_settings_over_a_canvas_kept_on_top(self):
        self.check_the_tray_over_the_canvas(True)

    def test_the_tray_menu_opens_settings_over_a_canvas_not_kept_on_top(self):
        self.check_the_tray_over_the_canvas(False)

    def test_a_panel_that_comes_while_the_canvas_shows_gets_its_edge(self):
        self.check_the_tray_over_the_canvas(True, panel_first=False)
