"""The canvas's window, made some seconds before the person switches to it."""
import json
import subprocess
import unittest

from harness import APP, COMPOSITOR, JourneyCase

RED = (230, 30, 30)
ALL_DESKTOPS = "4294967295"


class CanvasWindowMadeAhead(JourneyCase):
    def test_a_canvas_opened_a_while_after_launch_and_again_is_titled_on_every_desktop_and_painted(self):
        app = self.launch()
        red = self.image("red", RED)
        width, height = self.screen_size

        def made_ahead():
            shown = app.windows()
            return next((w for w in app.windows(visible=False)
                         if w not in shown and app.geometry(w)[2:] == (width, height)), None)

        for visit in ("first", "second"):
            ahead = self.wait_until(made_ahead, f"a screen-sized window made ahead of the {visit} switch")
            canvas = self.enter_canvas(app)
            self.assertEqual(canvas, ahead, f"{visit} canvas: a window made at the switch")
            self.assertEqual(app.window_name(canvas), "Canvas")
            self.assertIn(ALL_DESKTOPS, app.xprop(canvas, "_NET_WM_DESKTOP"), f"{visit} canvas: not on every desktop")
            if visit == "first":
                app.paste_files([red], window=canvas)
            app.wait_for_colour(RED)
            app.key("ctrl+shift+c")
            self.wait_until(lambda: canvas not in app.windows(), f"the {visit} canvas gone")

    @unittest.skipIf(COMPOSITOR, "desktops do not differ with a compositor")
    def test_a_canvas_made_on_one_desktop_opens_on_the_desktop_the_person_went_to(self):
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps({"ShowOnAllDesktops": False}))
        app = self.launch()
        width, height = self.screen_size
        sidebar = self.wait_until(app.main_window, "the sidebar")
        ahead = self.wait_until(lambda: next((w for w in app.windows(visible=False) if w not in app.windows()
                                              and app.geometry(w)[2:] == (width, height)), None),
                                "a screen-sized window made ahead")

        app.xdotool("set_desktop", "1")
        self.wait_until(lambda: sidebar not in app.windows(), "the sidebar left on the first desktop")
        # A second start brings the sidebar to this desktop; the canvas is opened from it here.
        self.assertEqual(subprocess.run([APP], env=self.app_env(), capture_output=True, timeout=30).returncode, 0)
        self.wait_until(lambda: sidebar in app.windows(), "the sidebar on the second desktop")
        canvas = self.enter_canvas(app)
        self.assertEqual(canvas, ahead, "the canvas is a window made at the switch")
        self.assertEqual(app.xprop(canvas, "_NET_WM_DESKTOP").rpartition("=")[2].strip(), "1",
                         "the canvas not on the desktop the person is on")
