"""A video's, a text's and a palette's preview at its rounded corners, and a card's own window collapsed
to its tile, with and without a compositor: what fills the panel to its edges (the frames, the editor and
its scroll bar, the palette's value badges) is rounded with it, and nothing square or dark stands outside
the rounded border."""
import subprocess

from harness import Box, JourneyCase

RED = (230, 30, 30)
BLUE = (40, 60, 230)


def close(a, b, tol=24):
    return all(abs(x - y) <= tol for x, y in zip(a, b))


class PreviewCorners(JourneyCase):
    def open_preview(self, app, tile):
        before = set(app.windows())
        app.click(tile.cx, tile.cy)

        def preview():
            for window, (x, y, w, h) in app.geometries().items():
                if window not in before and w >= 240 and h >= 240:
                    return Box(x, y, w, h)
            return None
        return self.wait_until(preview, "a preview window")

    def corners_show_the_desktop(self, app, panel, what, timeout=15.0):
        # A 20-point corner leaves its outermost pixels to what lies beneath, as beside the panel.
        right, bottom = panel.x + panel.w - 1, panel.y + panel.h - 1
        points = [((panel.x + 1, panel.y + 1), (panel.x - 4, panel.y + 1)),
                  ((right - 1, panel.y + 1), (right + 4, panel.y + 1)),
                  ((panel.x + 1, bottom - 1), (panel.x - 4, bottom - 1)),
                  ((right - 1, bottom - 1), (right + 4, bottom - 1))]

        def all_clear():
            shot = app.screenshot()
            return all(close(shot.pixel(*corner), shot.pixel(*beside)) for corner, beside in points)
        self.wait_until(all_clear, f"the desktop at the four corners of the {what} preview", timeout)

    def test_a_video_filling_the_panel_is_rounded_with_it(self):
        # The panel's own proportions: the picture reaches all four edges.
        path = self.files / "red.mp4"
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=0xE61E1E:s=640x400:d=30:r=25",
                        "-c:v", "libx264", "-pix_fmt", "yuv420p", str(path)], check=True, capture_output=True,
                       timeout=60)
        app = self.launch()
        app.paste_files([path])
        self.wait_until(lambda: len(app.cards()) == 1, "the video in the store")
        panel = self.open_preview(app, app.wait_for_colour(RED))
        app.wait_for_colour(RED, within=Box(panel.x + 30, panel.y + 30, panel.w - 60, 60), min_count=500)
        app.move(5, 5)
        self.corners_show_the_desktop(app, panel, "video")

    def test_a_texts_editor_is_rounded_with_the_panel(self):
        note = self.files / "note.txt"
        # Long enough for a scroll bar down the right edge.
        note.write_text("A line of the note\n" * 80)
        app = self.launch()
        app.paste_files([note])
        self.wait_until(lambda: len(app.cards()) == 1, "the text in the store")
        band = Box(*app.geometry(self.wait_until(app.main_window, "the sidebar")))
        panel = self.open_preview(app, Box(band.x + 80, band.cy, 1, 1))
        # The page is up once the text's light paper fills the panel's middle.
        self.wait_until(lambda: app.screenshot().solid((255, 255, 255), Box(panel.cx - 40, panel.cy - 40, 80, 80),
                                                        tol=8, least=20), "the text's page")
        app.move(5, 5)
        self.corners_show_the_desktop(app, panel, "text")

    def test_a_cards_own_window_collapsed_to_its_tile_is_rounded_at_all_four_corners(self):
        app = self.launch()
        app.paste_files([self.image("blue", BLUE, 480, 360)])
        tile = app.wait_for_colour(BLUE)
        window, own = self.own_card_window(app, tile)
        app.wait_for_colour(BLUE, within=Box(own.x + 60, own.y + 60, own.w - 120, own.h - 120), min_count=2000)
        # A double click collapses it to its 80-point tile.
        app.double_click(own.cx, own.cy)
        self.wait_until(lambda: app.geometry(window)[2:] == (80, 80), "the window collapsed to its tile")
        tile_box = Box(*self.geometries_at_rest(app)[window])
        app.move(5, 5)
        app.wait_for_colour(BLUE, within=Box(tile_box.x + 20, tile_box.y + 20, 40, 40), min_count=400)
        self.corners_show_the_desktop(app, tile_box, "collapsed", timeout=8)

    def test_a_palettes_value_badges_keep_inside_its_rounded_corners(self):
        # Red on the left, blue on the right: the colour picked from the red half makes an all-red palette.
        path = self.files / "split.png"
        subprocess.run(["convert", "-size", "200x200", "xc:rgb(230,30,30)", "-size", "200x200", "xc:rgb(40,60,230)",
                        "+append", str(path)], check=True, timeout=60)
        app = self.launch()
        app.paste_files([path])
        self.wait_until(lambda: len(app.cards()) == 1, "the picture in the store")
        band = Box(*app.geometry(self.wait_until(app.main_window, "the sidebar")))
        red = app.wait_for_colour(RED, within=band)
        app.key("super+shift+z")
        self.wait_until(lambda: any(g[2:] == tuple(self.screen_size) for g in app.geometries().values()),
                        "the colour picker over the screen")
        app.click(red.cx, red.cy)
        self.wait_until(lambda: app.cards("typeString = 'palette'"), "the palette card in the store")
        # The palette's tile is red all across; the picture's is red only on its left half.
        def palette_tile():
            shot, y, runs = app.screenshot(), red.cy, []
            for x in range(band.x, band.x + band.w):
                if close(shot.pixel(x, y), RED, tol=12):
                    if runs and runs[-1][1] == x - 1:
                        runs[-1][1] = x
                    else:
                        runs.append([x, x])
            if len(runs) < 2:
                return None
            first, last = max(runs, key=lambda r: r[1] - r[0])
            return Box((first + last) // 2, y, 1, 1)
        panel = self.open_preview(app, self.wait_until(palette_tile, "the palette's tile beside the picture's"))
        app.wait_for_colour(RED, within=Box(panel.x + 60, panel.y + 60, panel.w - 120, 60), min_count=500)
        app.move(5, 5)
        self.corners_show_the_desktop(app, panel, "palette", timeout=8)
