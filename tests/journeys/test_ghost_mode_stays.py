"""Ghost mode stays on while the person works in another program: opening the tray's menu there, or another
program's menu taking the keys for a while and giving them back, is not the person turning to the application;
an item of that menu that shows a window of ours is."""
import subprocess
import unittest

from harness import COMPOSITOR, Box, JourneyCase, input_rectangles
import test_ghost_mode_tray


@unittest.skipIf(COMPOSITOR, "nothing here is painted differently with a compositor")
class GhostModeStays(JourneyCase):
    ghost_preview = test_ghost_mode_tray.GhostModeThroughTheTray.ghost_preview

    def stays_ghost(self, app, preview, what):
        display = self.display.env["DISPLAY"]
        self.stays(lambda: input_rectangles(display, preview) == 0, what, 2.0)

    def to_other_program(self, app):
        """Another program's window (xlogo), given the keys."""
        other = subprocess.Popen(["xlogo", "-name", "other", "-geometry", "200x200+1000+600"], env=self.display.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (other.kill(), other.wait()))
        search = ["xdotool", "search", "--onlyvisible", "--classname", "other"]
        window = int(self.wait_until(lambda: next(iter(subprocess.run(search, env=app.env, capture_output=True)
                                                       .stdout.split()), None), "the other program's window"))
        app.xdotool("windowactivate", "--sync", window)
        self.wait_until(lambda: app.focused_window() == window, "the keys in the other program", 5)

    def test_a_tray_item_that_shows_a_window_of_ours_ends_ghost_mode(self):
        app, preview, icon = self.ghost_preview()
        self.to_other_program(app)
        self.stays_ghost(app, preview, "ghost mode with the other program active")
        self.pick_from_tray_menu(app, icon, "Screen Capture")
        display = self.display.env["DISPLAY"]
        self.wait_until(lambda: input_rectangles(display, preview), "the preview taking clicks again", 5)
        app.key("Escape")

    def test_the_tray_menu_opened_over_another_program_leaves_ghost_mode_on(self):
        app, preview, icon = self.ghost_preview()
        self.to_other_program(app)
        self.stays_ghost(app, preview, "ghost mode with the other program active")
        before = set(app.windows())
        app.right_click(icon.cx, icon.cy)
        self.wait_until(lambda: next((g for w, g in app.geometries().items() if w not in before and g[2] >= 150),
                                     None), "the tray menu", 8)
        self.stays_ghost(app, preview, "ghost mode while the tray menu is open")
        app.key("Escape")
        self.stays_ghost(app, preview, "ghost mode after the tray menu closed")

    def test_another_programs_menu_taking_the_keys_a_while_leaves_ghost_mode_on(self):
        app, preview, icon = self.ghost_preview()
        # The desktop's own menu, through an empty part of the screen: it holds the keys until Escape.
        app.right_click(1100, 700)
        # It opens upwards from the pointer, white.
        self.wait_until(lambda: min(app.screenshot().pixel(1205, 630)) > 200, "the desktop menu", 5)
        self.stays_ghost(app, preview, "ghost mode while the desktop menu is open")
        app.key("Escape")
        self.stays_ghost(app, preview, "ghost mode after the desktop menu closed")
