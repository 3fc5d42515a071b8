"""The canvas's tools as a person uses them: playback of animated images, Align's Stack."""
import subprocess
import unittest

from harness import COMPOSITOR, JourneyCase, wait_until

RED, GREEN, BLUE = (230, 30, 30), (30, 200, 60), (40, 60, 230)


def hex_colour(rgb):
    return "#%02x%02x%02x" % rgb


class CanvasTools(JourneyCase):
    def animated_gif(self, name, colours, size=(300, 200)):
        """A looping GIF of flat frames, a fifth of a second each (ImageMagick)."""
        path = self.files / f"{name}.gif"
        args = ["convert"]
        for colour in colours:
            args += ["-delay", "20", "-size", f"{size[0]}x{size[1]}", f"xc:{hex_colour(colour)}"]
        subprocess.run(args + ["-loop", "0", str(path)], check=True, timeout=60)
        return path

    def enter_canvas(self, app):
        app.key("ctrl+shift+c")
        wait_until(lambda: any(app.window_name(w) == "Canvas" for w in app.windows()), "the canvas window")

    def test_an_animated_gif_plays_on_the_canvas_from_its_play_button(self):
        gif = self.animated_gif("flash", [RED, GREEN])
        app = self.launch()
        app.paste_files([gif])
        self.wait_until(lambda: len(app.cards()) == 1, "the GIF in the store")
        self.enter_canvas(app)
        card = app.wait_for_colour(RED)
        # Still: frame 0 stays however long one looks.
        self.assertIsNone(app.screenshot().find(GREEN, within=card), "nothing plays before the button is pressed")
        # The canvas play button sits in the card's bottom-left corner: the
        # first click in canvas mode presses it.
        app.click(card.x + 27, card.y + card.h - 27)
        app.wait_for_colour(GREEN, within=card, timeout=10)
        app.wait_for_colour(RED, within=card, timeout=10)
        app.wait_for_colour(GREEN, within=card, timeout=10)

    @unittest.skipIf(COMPOSITOR, "the stacking order does not differ with a compositor")
    def test_stack_puts_the_smaller_card_in_front(self):
        small = self.image("small", BLUE, 120, 90)
        large = self.image("large", RED, 400, 300)
        app = self.launch()
        app.paste_files([small])
        self.wait_until(lambda: len(app.cards()) == 1, "the small card in the store")
        app.paste_files([large])
        self.wait_until(lambda: len(app.cards()) == 2, "both cards in the store")
        # Stored order (ties: the newer in front) alone would draw the large card over the small one.
        order = {c["sourceFileName"]: (c["orderIndex"], c["createdAt"]) for c in app.cards()}
        self.assertGreater(order["large.png"], order["small.png"])
        self.enter_canvas(app)
        red, blue = app.wait_for_colour(RED), app.wait_for_colour(BLUE)
        # A marquee from empty canvas below and right of both, over both.
        right = max(red.x + red.w, blue.x + blue.w)
        bottom = max(red.y + red.h, blue.y + blue.h)
        app.drag(right + 40, bottom + 40, min(red.cx, blue.cx), min(red.cy, blue.cy))
        app.key("ctrl+shift+l")  # the Align menu; its last row is Stack
        app.key("Up", "Return")
        self.wait_until(lambda: len({(c["positionX"] + c["width"] / 2, c["positionY"] + c["height"] / 2)
                                     for c in app.cards()}) == 1, "both cards centred on one point")
        app.key("Escape")
        red = app.wait_for_colour(RED)
        blue = app.wait_for_colour(BLUE)
        self.assertTrue(red.contains(blue.cx, blue.cy), "the small card lies over the large one's middle")
        self.assertEqual(app.screenshot().pixel(red.cx, red.cy)[:3], app.screenshot().pixel(blue.cx, blue.cy)[:3])
        self.assertTrue(blue.w < red.w and blue.h < red.h)
