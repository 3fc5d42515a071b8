"""Videos and animations played on the canvas, as a person plays them: an MP4
from its button to its end, again and again, a WebM round and round, cards too small for the corner
button played from the compact one their hover shows, and that button gone
once the pointer is off the card."""
import subprocess

from harness import Box, JourneyCase

RED, GREEN = (230, 30, 30), (30, 200, 60)
EMPTY = (1200, 750)


class CanvasPlayback(JourneyCase):
    def clip(self, name, red=0.8, green=0.8, size=(320, 240)):
        """Red for `red` seconds, then green for `green`: the end shows green, a stop shows red."""
        path = self.files / name
        codec = ["-c:v", "libvpx", "-b:v", "1M"] if name.endswith(".webm") else ["-c:v", "libx264", "-pix_fmt", "yuv420p"]
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"color=c=0xE61E1E:s={size[0]}x{size[1]}:d={red}:r=25",
                        "-f", "lavfi", "-i", f"color=c=0x1EC83C:s={size[0]}x{size[1]}:d={green}:r=25",
                        "-filter_complex", "[0:v][1:v]concat=n=2:v=1", *codec, str(path)],
                       check=True, capture_output=True, timeout=60)
        return path

    def animated_gif(self, name, size=(300, 200)):
        path = self.files / name
        subprocess.run(["convert", "-delay", "20", "-size", f"{size[0]}x{size[1]}", "xc:#e61e1e", "-delay", "20",
                        "-size", f"{size[0]}x{size[1]}", "xc:#1ec83c", "-loop", "0", str(path)], check=True, timeout=60)
        return path

    def test_an_mp4_plays_to_its_end_every_time(self):
        # A long green end: slow screenshots on a busy machine still catch it.
        app, _ = self.open_canvas([self.clip("flash.mp4", 0.4, 2.0)])
        app.move(*EMPTY)
        card = self.settled(app, {"clip": RED})["clip"]
        button = Box(card.x + 12, card.y + card.h - 42, 30, 30)
        half = card.w * card.h // 2
        for attempt in range(1, 11):
            # The button shows under the pointer; its click plays the clip,
            # whose end shows green, then the clip rewinds to its red start.
            app.move(card.cx, card.cy)
            self.wait_until(lambda: app.screenshot().count(RED, button, tol=40) < button.w * button.h // 2,
                            f"the play button on the hovered video (play {attempt})")
            app.click(button.cx, button.cy)
            self.wait_until(lambda: app.screenshot().find(GREEN, 40, card, half), f"play {attempt} reaching the end")
            app.move(*EMPTY)
            self.wait_until(lambda: app.screenshot().find(RED, 40, card, half), f"play {attempt} rewound to the start")

    def test_a_webm_plays_past_its_end_into_its_start_and_on(self):
        app, _ = self.open_canvas([self.clip("round.webm", 1.2, 1.2)])
        app.move(*EMPTY)
        card = self.settled(app, {"clip": RED})["clip"]
        button = Box(card.x + 12, card.y + card.h - 42, 30, 30)
        half = card.w * card.h // 2
        app.move(card.cx, card.cy)
        self.wait_until(lambda: app.screenshot().count(RED, button, tol=40) < button.w * button.h // 2,
                        "the play button on the hovered video")
        app.click(button.cx, button.cy)
        app.move(*EMPTY)
        self.wait_until(lambda: app.screenshot().find(GREEN, 40, card, half), "the video's second half")
        self.wait_until(lambda: app.screenshot().find(RED, 40, card, half), "the video's start again")
        # Not its still: it plays on into the second half of the next round.
        self.wait_until(lambda: app.screenshot().find(GREEN, 40, card, half), "the second half of the second round")

    def at_rest_where(self, app, condition, what):
        """The card's box once it rests where `condition` holds. On a loaded machine two
        looks may agree while the wheel or a drag is still on its way to the canvas."""
        def there():
            box = self.settled(app, {"card": RED})["card"]
            return box if condition(box) else None
        return self.wait_until(there, what, timeout=30)

    def zoomed_out(self, app, card):
        """`card` after ten wheel notches out: 0.9 each, to about a third (nine give 0.39)."""
        def small(box):
            return box.w <= card.w * 0.367 and box.h <= card.h * 0.367 and min(box.w, box.h) < 96
        return self.at_rest_where(app, small, "the card zoomed out by all ten notches")

    def small_card_plays_from_its_hover(self, media):
        app, _ = self.open_canvas([media])
        app.move(*EMPTY)
        card = self.settled(app, {"card": RED})["card"]
        # Wheel notches over the card: 0.9 each, to about a third.
        app.scroll(card.cx, card.cy, 10)
        app.move(*EMPTY)
        small = self.zoomed_out(app, card)
        self.assertIsNone(app.screenshot().find(GREEN, within=small), "nothing plays yet")
        # The pointer on it shows a button in its middle.
        app.move(small.cx + 1, small.cy + 1)
        middle = Box(small.cx - 6, small.cy - 6, 12, 12)
        self.wait_until(lambda: app.screenshot().count(RED, middle, tol=40) < middle.w * middle.h // 2,
                        "the compact play button under the pointer")
        app.click(small.cx, small.cy)
        app.wait_for_colour(GREEN, tol=40, within=small, min_count=small.w * small.h // 3, timeout=10)

    def test_an_animation_too_small_for_the_corner_button_plays_from_its_hover(self):
        self.small_card_plays_from_its_hover(self.animated_gif("flash.gif"))

    def test_a_video_too_small_for_the_corner_button_plays_from_its_hover(self):
        self.small_card_plays_from_its_hover(self.clip("flash.webm", 0.4, 2.6))

    def test_the_compact_button_goes_when_the_pointer_moves_onto_the_toolbar_or_a_zoom_moves_the_card_away(self):
        app, _ = self.open_canvas([self.animated_gif("flash.gif")])
        app.move(*EMPTY)
        card = self.settled(app, {"card": RED})["card"]
        app.scroll(card.cx, card.cy, 10)
        app.move(*EMPTY)
        small = self.zoomed_out(app, card)
        # Panned up under the board's name at the top left, so that the pointer
        # goes from the card straight onto that pill.
        app.drag(*EMPTY, EMPTY[0] - (small.x - 40), EMPTY[1] - (small.y - 60), button=3, steps=20)
        app.move(*EMPTY)
        small = self.at_rest_where(app, lambda box: abs(box.x - 40) <= 8 and abs(box.y - 60) <= 8,
                                   "the card panned under the board's name")
        middle = Box(small.cx - 8, small.y + small.h // 2 - 4, 16, 16)

        def button_shown():
            shot = app.screenshot()
            return shot.count(RED, middle, tol=40) + shot.count(GREEN, middle, tol=40) < middle.w * middle.h // 2

        def pointer_to_card():
            app.move(small.x + 20, small.y + small.h + 30)
            app.glide(small.y + small.h - 12, step=6)
            self.wait_until(button_shown, "the compact button under the pointer")

        pointer_to_card()
        app.glide(46, step=3)
        self.wait_until(lambda: not button_shown(), "the button gone with the pointer on the board's name")

        # Played, then Space fits the view to the card: it grows to the middle of
        # the screen, away from the pointer, and shows no button while it plays.
        pointer_to_card()
        app.click(middle.cx, middle.cy)
        app.wait_for_colour(GREEN, tol=40, within=small, min_count=small.w * small.h // 3, timeout=10)
        app.glide(small.y + small.h - 8, step=4)
        app.xdotool("mousemove_relative", "--", str(small.x + 4 - app.pointer()[0]), "0")
        self.wait_until(button_shown, "the button while the pointer is on the card's left end")
        app.key("space")
        seen = []

        def fitted():
            # Red or green as it plays; at rest once two looks agree.
            shot = app.screenshot()
            box = shot.find(GREEN, tol=40) or shot.find(RED, tol=40)
            seen.append(box and (box.x, box.y, box.w, box.h))
            return box if box and box.w > 600 and seen[-2:] == [seen[-1]] * 2 else None
        large = self.wait_until(fitted, "the card fitted to the view")
        self.assertFalse(large.contains(*app.pointer()), f"the pointer beside the fitted card {large}")
        corner = Box(large.x + 12, large.y + large.h - 42, 30, 30)

        def corner_button():
            shot = app.screenshot()
            return shot.count(RED, corner, tol=40) + shot.count(GREEN, corner, tol=40) < corner.w * corner.h // 2
        self.wait_until(lambda: not corner_button(), "no button on the playing card the fit took from the pointer")
        self.stays(lambda: not corner_button(), "no button on the playing card the fit took from the pointer")
