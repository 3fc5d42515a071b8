"""The canvas's window, made some seconds before the person switches to it."""
from harness import JourneyCase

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
