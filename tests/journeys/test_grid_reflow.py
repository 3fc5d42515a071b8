"""A grid whose window is resized lays its tiles out at their new size and draws them anew there: the
first frames may stretch the old tiles, the grid at rest shows none of them."""
import time

from harness import Box, JourneyCase, write_stripes

BLACK, WHITE = (0, 0, 0), (255, 255, 255)


class GridReflow(JourneyCase):
    def stripes(self):
        """600 x 400 of stripes 24 px wide."""
        return write_stripes(self.files / "stripes.png", 600, 400, 24)

    def test_tiles_are_drawn_sharp_at_their_new_size_after_a_resize(self):
        app = self.launch()
        app.paste_files([self.stripes()])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        window = self.wait_until(app.main_window, "the sidebar")
        app.activate(window)
        app.key("ctrl+d")
        self.wait_until(lambda: app.geometry(window)[2:] == (400, 600), "the 400 x 600 floating window")

        def tile():
            """The striped tile in the window and the share of its pixels that are black or white."""
            band = Box(*app.geometry(window))
            shot = app.screenshot()
            found = shot.find(BLACK, tol=20, within=band, min_count=2000)
            if not found or found.w < 60:
                return None
            inner = Box(found.x + 12, found.y + 12, found.w - 24, found.h - 24)
            sharp = (shot.count(BLACK, inner, tol=40) + shot.count(WHITE, inner, tol=40)) / (inner.w * inner.h)
            return found, sharp

        # Two lanes of about 185 points (the docked band's tile, larger, may show a moment longer)...
        # The tile as it rests for half a second: a quick look can still catch the docked one.
        last = [None, 0.0]

        def at_rest_in_lane():
            t = tile()
            if not (t and t[0].w < 220 and t[1] > 0.88):
                last[0] = None
                return None
            if t[0] != last[0]:
                last[0], last[1] = t[0], time.monotonic()
                return None
            return time.monotonic() - last[1] >= 0.5 and t
        before, _ = self.wait_until(at_rest_in_lane, "the tile drawn sharp in its lane")
        # ...become two of about 255.
        app.xdotool("windowsize", window, 540, 600)
        seen = []

        def wider_and_sharp():
            t = tile()
            seen.append(t and (t[0].w, round(t[1], 3)))
            return t and t[0].w > before.w + 40 and t[1] > 0.88 and t
        try:
            after, _ = self.wait_until(wider_and_sharp, "the wider tile drawn sharp at its new size", timeout=30)
        except AssertionError:
            # Width and share of sharp pixels as they came, for a failure seen only on a loaded machine.
            print(f"tile before {before}, then {seen[:3]} ... {seen[-5:]}")
            raise
        self.assertGreater(after.h, before.h, "the tile keeps its proportions")
