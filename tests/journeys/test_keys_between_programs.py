"""Where the keys go between our windows and another program's: Alt+Tab passes over the canvas, a layer over
the screen, while the tray icon leads back to it; Settings closed gives the keys straight back to the window it
was opened from, never for a moment to the other program, also with our windows out of the taskbar."""
import json
import subprocess
import time
import unittest

from harness import COMPOSITOR, Box, JourneyCase


@unittest.skipIf(COMPOSITOR, "the focus moves the same with a compositor")
class KeysBetweenPrograms(JourneyCase):
    def program(self, app, name, geometry):
        """Another program's window (xlogo, which takes the keys), ended with the case; returns its id."""
        other = subprocess.Popen(["xlogo", "-name", name, "-geometry", geometry], env=self.display.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (other.kill(), other.wait()))
        search = ["xdotool", "search", "--onlyvisible", "--classname", name]
        return int(self.wait_until(lambda: next(iter(subprocess.run(search, env=app.env, capture_output=True)
                                                     .stdout.split()), None), f"the window of {name}"))

    def tray_icon_shown(self, app):
        return self.wait_until(lambda: next((Box(*g) for g in app.geometries().values() if g[2] <= 32 and g[3] <= 32),
                                            None), "our icon in the tray")

    def focus_to(self, app, window):
        app.xdotool("windowactivate", "--sync", window)
        self.wait_until(lambda: app.focused_window() == window, f"the keys in window {window}", 5)

    def test_alt_tab_passes_over_the_canvas_while_the_tray_icon_shows(self):
        self.start_tray()
        app = self.launch()
        self.tray_icon_shown(app)
        first = self.program(app, "first", "200x200+100+300")
        second = self.program(app, "second", "200x200+400+300")
        canvas = self.enter_canvas(app)
        # The canvas had the keys between the two programs: the last before the second.
        for window in (first, canvas, second):
            self.focus_to(app, window)
        app.key("alt+Tab")
        self.wait_until(lambda: app.focused_window() != second, "Alt+Tab to take the keys from the second program", 5)
        self.assertEqual(app.focused_window(), first, "Alt+Tab stopped at the canvas")
        self.stays(lambda: app.focused_window() == first, "the keys left the first program", 1.0)
        self.assertIn(canvas, app.windows(), "the canvas went away")

    def test_settings_closed_gives_the_keys_straight_back_with_our_windows_out_of_the_taskbar(self):
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps({"HideFromDock": True}))
        self.start_tray()
        app = self.launch()
        icon = self.tray_icon_shown(app)
        sidebar = self.wait_until(app.main_window, "the sidebar")
        other = self.program(app, "other", "200x200+700+400")
        by_key = lambda: app.key("ctrl+comma")
        self.check_settings_closes(app, sidebar, other, "the sidebar", by_key)
        self.check_settings_closes(app, sidebar, other, "the sidebar, from the tray",
                                   lambda: self.pick_from_tray_menu(app, icon, "Settings..."))
        canvas = self.enter_canvas(app)
        self.check_settings_closes(app, canvas, other, "the canvas", by_key)

    def check_settings_closes(self, app, home, other, what, open_settings):
        """Settings opened over `home` and closed by its button, Escape and Alt+F4: each time the keys go
        back to `home` and never reach `other` on the way."""
        for close in ("the close button", "Escape", "alt+F4"):
            self.focus_to(app, other)
            self.focus_to(app, home)
            open_settings()
            settings = self.wait_until(lambda: next((w for w in app.windows() if app.window_name(w) == "Settings"),
                                                    None), "the Settings window")
            self.wait_until(lambda: app.focused_window() == settings, "Settings focused")
            x, y, w, h = self.geometries_at_rest(app)[settings]
            if close == "the close button":
                app.click(x + w - 35, y + 30)
            else:
                app.key(close)
            self.wait_until(lambda: settings not in app.windows(), f"Settings closed by {close}")
            trail = []
            deadline = time.monotonic() + 1.5
            while time.monotonic() < deadline:
                focus = app.focused_window()
                if not trail or trail[-1] != focus:
                    trail.append(focus)
                time.sleep(0.02)
            self.assertNotIn(other, trail, f"Settings over {what} closed by {close}: the keys went to the other "
                                           f"program on the way (focus {trail})")
            self.assertEqual(trail[-1], home, f"Settings over {what} closed by {close}: the keys not back")
