"""The canvas turned down to its faintest: the floating toolbar and the opacity level bar fade with the cards,
seen over the canvas's backdrop and, with a compositor, over the desktop."""
from harness import Box, JourneyCase

RED = (230, 30, 30)
WHITE = (255, 255, 255)


class CanvasFaded(JourneyCase):
    def opacity(self):
        value = self.settings().get("CanvasOpacity")
        return value.get("value") if isinstance(value, dict) else value

    @staticmethod
    def brighter(shot, box, than, by=12):
        """How many pixels of `box` stand out from the colour `than`."""
        return sum(1 for y in range(box.y, box.y + box.h) for x in range(box.x, box.x + box.w)
                   if sum(shot.pixel(x, y)) - sum(than) >= 3 * by)

    def test_at_the_lowest_opacity_the_toolbar_and_the_level_bar_are_faint(self):
        app, canvas = self.open_canvas([self.image("red", RED)])
        width, height = self.screen_size
        row = Box(0, 20, width, 55)
        # At full strength the board's name is white on its pill.
        self.wait_until(lambda: app.screenshot().count(WHITE, within=row, tol=60) >= 15, "the toolbar's white name")
        red = self.settled(app, {"red": RED})["red"]
        # Super and the wheel, notch by notch down to the least (0.1).
        app.scroll(red.cx, red.cy, 20, mods=("super",))
        self.wait_until(lambda: abs((self.opacity() or 1) - 0.1) < 0.001, "the canvas opacity down to 0.1")

        level = Box(25, height // 2 - 90, 45, 180)

        def faint():
            # One notch more keeps the level bar up (the opacity stays at its least).
            app.scroll(red.cx, red.cy, 1, mods=("super",))
            shot = app.screenshot()
            ground = shot.pixel(5, height // 2)
            return (shot.count(WHITE, within=row, tol=60) == 0 and shot.count(WHITE, within=level, tol=60) == 0
                    and self.brighter(shot, level, ground, by=6) >= 30 and shot)
        shot = self.wait_until(faint, "the toolbar and the level bar faint, the level still seen")
        # The toolbar is still there, only faint: the board's name stands out a little.
        self.assertGreaterEqual(self.brighter(shot, Box(0, 20, 400, 55), shot.pixel(5, 5), by=8), 10,
                                "the board's name faint on the toolbar")
        self.assertEqual(app.quit(), 0)
