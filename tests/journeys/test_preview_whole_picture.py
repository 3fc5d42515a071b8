"""A picture opens in the preview whole: fitted inside the window, with bars where the shapes differ."""
import math

from harness import Box, JourneyCase, Shot, run
from test_windows import named

SCREEN = (1600, 1000)  # the preview opens at half of it: 800 x 500
MARKS = {"top": (230, 30, 30), "bottom": (40, 60, 230), "left": (30, 200, 60), "right": (220, 40, 220)}
# Each picture's own dull ground, so that its tile can be told from the others.
PICTURES = {
    "photo": ((6000, 4000), (90, 90, 90)),
    "tall": ((3000, 6000), (150, 120, 60)),
    "small": ((200, 100), (120, 90, 150)),
    # Last: its tile runs past the band's end.
    "panorama": ((8000, 1000), (60, 120, 140)),
}


def marked_picture(path, size, ground):
    """A PNG of `ground` with a mark in the middle of each edge, about 12 px thick once fitted into 800 x 500."""
    w, h = size
    t = max(2, math.ceil(12 / min(800 / w, 500 / h)))
    rgb = {edge: "rgb(%d,%d,%d)" % colour for edge, colour in MARKS.items()}
    run(["convert", "-size", f"{w}x{h}", "xc:rgb(%d,%d,%d)" % ground,
         "-fill", rgb["top"], "-draw", f"rectangle {w // 3},0 {2 * w // 3},{t - 1}",
         "-fill", rgb["bottom"], "-draw", f"rectangle {w // 3},{h - t} {2 * w // 3},{h - 1}",
         "-fill", rgb["left"], "-draw", f"rectangle 0,{h // 3} {t - 1},{2 * h // 3}",
         "-fill", rgb["right"], "-draw", f"rectangle {w - t},{h // 3} {w - 1},{2 * h // 3}",
         str(path)], timeout=120)
    return path


class WholePicture(JourneyCase):
    screen_size = SCREEN

    def window_pixels(self, app, window):
        """The window's own pixels, as `import` reads them."""
        return Shot.from_ppm(run(["import", "-silent", "-window", str(window), "-depth", "8", "ppm:-"],
                                 env=app.env).stdout)

    def marks_seen(self, app, window, name, ground):
        """Waits until the picture shows (its own ground) with the four marks, each by its own edge of the
        window's pixels; returns where. The preview stays open from one card to the next: until the new
        picture shows, the marks seen are the last one's."""
        def seen():
            shot = self.window_pixels(app, window)
            if not shot.find(ground, tol=6, min_count=1000):
                return None
            found = {edge: shot.find(colour, tol=30, min_count=30) for edge, colour in MARKS.items()}
            if not all(found.values()):
                return None
            top, bottom, left, right = (found[e] for e in ("top", "bottom", "left", "right"))
            if top.y + top.h > bottom.y or left.x + left.w > right.x:
                return None
            return shot, found
        shot, found = self.wait_until(seen, f"the four edge marks of the {name} picture in the preview", 30)
        shot.save(self.workdir / f"{name}.ppm")
        return found

    def test_every_shape_opens_whole_inside_the_window_and_stays_whole_when_it_is_resized(self):
        paths = [marked_picture(self.files / f"{name}.png", size, ground)
                 for name, (size, ground) in PICTURES.items()]
        app = self.launch()
        app.paste_files(paths)
        self.wait_until(lambda: len(app.cards()) == len(PICTURES), "the cards in the store", 60)
        band = Box(*app.geometry(self.wait_until(app.main_window, "the sidebar")))
        for name, ((w, h), ground) in PICTURES.items():
            # Found anew each time: opening a card may reorder the grid.
            tile = app.wait_for_colour(ground, tol=6, within=band, min_count=200)
            app.click(tile.cx, tile.cy)
            window = self.wait_until(lambda: named(app, "Preview"), "the preview window")
            # The pointer off the window: its buttons, slider and card actions stay away.
            app.move(SCREEN[0] - 5, SCREEN[1] - 5)
            panel = Box(*app.geometry(window))
            found = self.marks_seen(app, window, name, ground)
            # Fitted: the marks of the longer side (relative to the window) touch the window's edges.
            if w / h >= panel.w / panel.h:
                self.assertLessEqual(found["left"].x, 2, f"{name}: the picture reaches the left edge")
                self.assertGreaterEqual(found["right"].x + found["right"].w, panel.w - 2, name)
            else:
                self.assertLessEqual(found["top"].y, 2, f"{name}: the picture reaches the top edge")
                self.assertGreaterEqual(found["bottom"].y + found["bottom"].h, panel.h - 2, name)

        # Resized after it opened, narrower and taller: still whole.
        app.xdotool("windowsize", window, 560, 640)
        self.wait_until(lambda: app.geometry(window)[2:] == (560, 640), "the preview resized")
        app.move(SCREEN[0] - 5, SCREEN[1] - 5)
        self.marks_seen(app, window, "panorama, resized", PICTURES["panorama"][1])
