"""The sidebar grid's menus and tiles as a person uses them: Restore of a selection in the Trash, Move to
Folder from an unselected card, Show in Folder, a wide tile drawn sharp, clipboard data that cannot be read, the wheel,
a video played in its cell, a click held while a new card moves the tiles, and what the grid opens: an animated
preview and a presentation."""
import subprocess
import unittest
from pathlib import Path

from harness import COMPOSITOR, Box, JourneyCase, run, write_stripes

RED, GREEN, BLUE, PURPLE = (230, 30, 30), (30, 200, 60), (40, 60, 230), (150, 90, 170)
ORANGE = (235, 140, 20)
BACKGROUND = (239, 239, 239)
LIGHT_BAR = (246, 246, 246)
BLACK, WHITE = (0, 0, 0), (255, 255, 255)
SELECTED = (48, 140, 198)
PASTE_DATA = Path(__file__).resolve().parent.parent / "data" / "paste"


@unittest.skipIf(COMPOSITOR, "nothing here differs with a compositor")
class GridDetails(JourneyCase):
    def stripes(self):
        """900 x 300 of stripes 12 px wide."""
        return write_stripes(self.files / "stripes.png", 900, 300, 12)

    def trashed(self, app):
        return {row["sourceFileName"] for row in app.cards("trashedAt IS NOT NULL")}

    def test_restore_of_a_selection_move_to_folder_a_sharp_wide_tile_and_unreadable_clipboard_data(self):
        env, opened = self.fake_opener()
        app = self.launch(env=env)
        app.paste_files([self.image("red", RED), self.image("green", GREEN), self.stripes()])
        self.wait_until(lambda: len(app.cards()) == 3, "the three cards in the store")
        band = Box(*app.geometry(self.wait_until(app.main_window, "the sidebar")))

        # The wide tile is drawn from a picture at least its own size: no grey smear between the stripes.
        def sharpness():
            shot = app.screenshot()
            tile = shot.find(BLACK, tol=20, within=band, min_count=2000)
            if not tile or tile.w < 400:
                return None
            inner = Box(tile.x + 12, tile.y + 12, tile.w - 24, tile.h - 24)
            return (shot.count(BLACK, inner, tol=40) + shot.count(WHITE, inner, tol=40)) / (inner.w * inner.h)
        self.wait_until(lambda: (sharpness() or 0) > 0.8, "the wide tile's stripes drawn sharp")

        # Move to Folder from a card outside the selection selects that card first.
        red, green = app.wait_for_colour(RED, within=band), app.wait_for_colour(GREEN, within=band)
        self.close_preview(app, lambda: app.click(red.cx, red.cy))
        before = set(app.windows())
        app.right_click(green.cx, green.cy)
        menu, (x, y, w, h) = self.new_window_at_rest(app, before, "the card menu")
        app.click(x + 40, y + h - 33)  # Move to Folder, above Delete
        ring = lambda tile: app.screenshot().count(SELECTED, Box(tile.x - 4, tile.y - 4, tile.w + 8, tile.h + 8), tol=8)
        self.wait_until(lambda: ring(green) > 200, "the clicked card selected")
        self.assertEqual(ring(red), 0, "the card selected before is not")
        app.key("Escape")

        # Show in Folder, third in the menu, opens the folder the card's file came from.
        before = set(app.windows())
        app.right_click(green.cx, green.cy)
        menu, (x, y, w, h) = self.new_window_at_rest(app, before, "the card menu")
        app.click(x + 40, y + 11 + 2 * 22)
        self.wait_until(lambda: opened.exists() and opened.read_text().split() == [self.files.as_uri()],
                        "the folder handed to the file manager")

        # Both small cards to the Trash, then both back with one Restore.
        app.activate()
        app.click(red.cx, red.cy, mods=("ctrl",))
        app.key("Delete")
        self.wait_until(lambda: all(app.screenshot().find(c, within=band) is None for c in (RED, GREEN)),
                        "both cards gone from the grid")
        self.show_trash(app, band)
        red, green = app.wait_for_colour(RED, within=band), app.wait_for_colour(GREEN, within=band)
        app.click(red.cx, red.cy)
        app.click(green.cx, green.cy, mods=("ctrl",))
        before = set(app.windows())
        app.right_click(green.cx, green.cy)
        menu, (x, y, w, h) = self.new_window_at_rest(app, before, "the Trash's card menu")
        app.click(x + 40, y + 11)  # Restore comes first
        # "Restore 2 cards from Trash?", Restore the default.
        question = self.wait_until(lambda: [w for w in app.windows() if w not in before and w != menu],
                                   "the question before restoring")[0]
        app.activate(question)
        app.key("Return")
        # The Trash empties; the store says where they went at the end.
        self.wait_until(lambda: all(app.screenshot().find(c, within=band) is None for c in (RED, GREEN)),
                        "both cards gone from the Trash")

        # Clipboard data that claims impossible sizes pastes nothing and harms nothing.
        for sample in sorted(PASTE_DATA.glob("*.bplist")):
            for target in ("com.quorvane.canvas-layout", "com.quorvane.images"):
                app.set_clipboard(sample.read_bytes(), target)
                app.activate()
                app.key("ctrl+v")
        app.paste_files([self.image("blue", (40, 60, 230))])
        self.wait_until(lambda: len(app.cards()) == 4 and not self.trashed(app),
                        "both cards restored, and a good paste after the bad ones")
        self.assertTrue(app.running())

    def test_a_right_drag_on_a_card_opens_no_menu_and_a_right_click_that_barely_moves_does(self):
        app = self.launch()
        app.paste_files([self.image("red", RED)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        band = Box(*app.geometry(self.wait_until(app.main_window, "the sidebar")))
        red = app.wait_for_colour(RED, within=band)
        app.activate()
        # The pointer rests on the card first: what hovering shows (the toolbar, a tooltip) is no menu.
        app.move(red.cx, red.cy)
        before = set(self.geometries_at_rest(app, quiet=1.5))
        no_menu = lambda: not [w for w in app.windows() if w not in before]

        def right_press(moves, release_after):
            app.move(red.cx, red.cy)
            app.xdotool("mousedown", 3)
            try:
                for dx in moves:
                    app.xdotool("mousemove_relative", "--", dx, 0)
                release_after()
            finally:
                app.xdotool("mouseup", 3)

        # 12 points to the right with the button held, and back: no menu, neither during nor after.
        right_press([3, 3, 3, 3, -3, -3, -3, -3],
                    lambda: self.stays(no_menu, "no card menu while the right button drags"))
        self.stays(no_menu, "no card menu after a right drag")
        # 2 points is a click with a shaky hand: the card's menu opens at the release.
        right_press([1, 1], lambda: self.stays(no_menu, "the menu waits for the release", 0.5))
        self.wait_until(lambda: not no_menu(), "the card menu")
        app.key("Escape")

    def test_a_click_held_while_a_new_card_moves_the_tiles_opens_the_pressed_card(self):
        app = self.launch()
        app.paste_files([self.image("red", RED)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        band = Box(*app.geometry(self.wait_until(app.main_window, "the sidebar")))
        red = app.wait_for_colour(RED, within=band)
        app.set_clipboard(self.image("green", GREEN).resolve().as_uri() + "\r\n", "text/uri-list")
        app.activate()
        app.move(red.cx, red.cy)
        app.xdotool("mousedown", 1)
        try:
            # Pasted while the button is down, the newer card comes first and takes the red tile's place.
            app.key("ctrl+v")
            self.wait_until(lambda: (lambda green: green and green.contains(red.cx, red.cy))(
                app.screenshot().find(GREEN, within=band)), "the green tile under the pointer")
        finally:
            app.xdotool("mouseup", 1)
        preview = self.preview(app)
        inner = Box(preview.x + 24, preview.y + 24, preview.w - 48, preview.h - 48)
        app.wait_for_colour(RED, within=inner, min_count=2000)
        self.assertIsNone(app.screenshot().find(GREEN, within=inner), "the preview shows the pressed card only")

    def show_trash(self, app, band):
        """The folder button at the toolbar's left, then Trash, fourth in the explorer."""
        self.show_controls(app, band)
        before = set(app.windows())
        app.click(45, band.y + band.h + 26)
        panel = self.wait_until(lambda: [g for w, g in app.geometries().items() if w not in before and g[3] > 200],
                                "the explorer")[0]
        app.click(panel[0] + 68, panel[1] + 168)

    def preview(self, app):
        return self.wait_until(lambda: next((Box(*g) for g in app.geometries().values() if g[2] >= 240 and g[3] >= 240),
                                            None), "the preview")

    def close_preview(self, app, opening=None):
        """Closes the preview (opened by `opening` first) with its close button."""
        if opening:
            opening()
        panel = self.preview(app)
        app.move(panel.cx, panel.cy)
        app.click(panel.x + 22, panel.y + 22)
        self.wait_until(lambda: panel not in [Box(*g) for g in app.geometries().values()], "the preview closed")

    def tile_at(self, shot, x, y):
        """The tile under (x, y): the stretch of the row between the grid's background on either side."""
        is_background = lambda px: all(abs(a - b) <= 3 for a, b in zip(shot.pixel(px, y), BACKGROUND))
        left, right = x, x
        while left > 0 and not is_background(left - 1):
            left -= 1
        while right < shot.width - 1 and not is_background(right + 1):
            right += 1
        return Box(left, y - 90, right - left + 1, 180)

    def test_the_wheel_a_played_video_an_animated_preview_while_annotating_and_a_presentation_from_the_menu(self):
        gif = self.files / "flash.gif"
        run(["convert", "-delay", "20", "-size", "300x200", "xc:rgb(230,30,30)", "-delay", "20", "-size", "300x200",
             "xc:rgb(30,200,60)", "-loop", "0", str(gif)])
        clip = self.files / "clip.webm"
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=192x96:duration=3:rate=10",
                        "-c:v", "libvpx", str(clip)], check=True, capture_output=True, timeout=60)
        app = self.launch()
        # Four tiles that fit in the band side by side.
        # Purple on the left half, orange on the right: the orange half is cropped away on the canvas.
        halves = self.files / "halves.png"
        run(["convert", "-size", "200x300", "xc:rgb(150,90,170)", "-size", "200x300", "xc:rgb(235,140,20)", "+append",
             str(halves)])
        app.paste_files([gif, clip, self.image("blue", BLUE, 400, 300), halves])
        self.wait_until(lambda: len(app.cards()) == 4, "the four cards in the store")
        band = Box(*app.geometry(self.wait_until(app.main_window, "the sidebar")))

        # A video played in its cell keeps the cell's rounded corners and delete button, playing and paused.
        bar = app.wait_for_colour((255, 0, 255), tol=48, within=band, timeout=30)
        cell = self.tile_at(app.screenshot(), bar.cx, band.cy)
        app.move(cell.cx, cell.cy)
        play = (cell.x + 26, cell.y + cell.h - 26)
        still = app.screenshot()
        app.click(*play)
        self.wait_until(lambda: app.screenshot().mean(cell) != still.mean(cell), "the video playing in its cell")
        for state in ("playing", "paused"):
            shot = app.screenshot()
            self.assertEqual(shot.pixel(cell.x + 1, cell.y + 1), BACKGROUND, f"a rounded corner while {state}")
            self.assertIsNotNone(shot.find((102, 102, 102), tol=12, within=Box(cell.x + cell.w - 40, cell.y, 40, 40),
                                           min_count=30), f"the delete button while {state}")
            if state == "playing":
                app.click(*play)

        # The animated image plays on in its preview when Annotate is pressed.
        # By its flat colour: the video's own red and blue must not count.
        tile_of = lambda colour: self.wait_until(lambda: app.screenshot().solid(colour, band, tol=6, least=100),
                                                 f"the tile of {colour}")
        gif_tile = tile_of(RED)
        app.click(gif_tile.cx, gif_tile.cy)
        panel = self.preview(app)
        picture = Box(panel.x + 60, panel.y + 40, panel.w - 120, panel.h - 200)
        app.move(panel.cx, panel.cy)
        bar = self.wait_until(lambda: app.screenshot().solid(LIGHT_BAR, within=Box(panel.x, panel.cy, panel.w,
                                                                                   panel.h // 2), least=30),
                              "the preview's toolbar")
        app.click(bar.x + 191, bar.cy)  # Annotate
        for colour in (GREEN, RED, GREEN):
            app.wait_for_colour(colour, within=picture, min_count=2000)
        app.click(bar.x + 191, bar.cy)
        self.close_preview(app)

        # On the canvas, Crop Image (Ctrl+P) and the crop's lower right corner dragged to the middle; Done.
        width, height = self.screen_size
        self.enter_canvas(app)
        # Flat halves, not the few pixels of these colours in the video's rainbow.
        screen = Box(0, 0, width, height)
        purple = self.wait_until(lambda: app.screenshot().solid(PURPLE, screen, tol=6, least=100), "the purple half")
        orange = self.wait_until(lambda: app.screenshot().solid(ORANGE, screen, tol=6, least=100), "the orange half")
        app.click(purple.cx, purple.cy)
        app.key("ctrl+p")
        corner = (orange.x + orange.w - 2, orange.y + orange.h - 2)
        done = Box(width // 2 - 80, height - 64, 160, 40)
        app.wait_for_colour(WHITE, tol=40, within=done, min_count=20)  # the crop's Done and Reset
        app.drag(*corner, orange.x, corner[1])
        self.wait_until(lambda: app.screenshot().solid(ORANGE, screen, tol=6, least=100) is None,
                        "the orange half dimmed as cut off")
        app.click(done.cx - 35, done.cy)  # Done, the first of the two
        app.key("ctrl+shift+c")
        self.wait_until(lambda: (0, 0, width, height) not in app.geometries().values(), "the canvas closed")

        # Presentation Mode from the menu of the second card of a selection starts at that card, cropped.
        blue, purple = tile_of(BLUE), tile_of(PURPLE)
        self.close_preview(app, lambda: app.click(blue.cx, blue.cy))  # blue alone selected
        app.click(purple.cx, purple.cy, mods=("ctrl",))
        before = set(app.windows())
        app.right_click(purple.cx, purple.cy)
        menu, (x, y, w, h) = self.new_window_at_rest(app, before, "the card menu")
        app.click(x + 40, y + h - 33)  # Presentation Mode, above Delete
        self.wait_until(lambda: (0, 0, width, height) in app.geometries().values(), "the presentation")
        app.wait_for_colour(PURPLE, within=Box(width // 2 - 50, height // 2 - 50, 100, 100), min_count=5000)
        self.assertIsNone(app.screenshot().solid(ORANGE, screen, tol=12, least=20),
                          "the cropped half stays out of the presentation")
        app.key("Escape")
        self.wait_until(lambda: (0, 0, width, height) not in app.geometries().values(), "the presentation over")

        # More tiles than the band shows: the wheel turns them sideways.
        app.paste_files([self.image("wide", GREEN, 1200, 400), self.image("wider", GREEN, 1200, 400)])
        self.wait_until(lambda: len(app.cards()) == 6, "six cards in the store")
        self.wait_until(lambda: app.screenshot().count(GREEN, band) > 2 * 500 * 150, "the wide tiles shown")
        shot = app.screenshot()
        shown = {colour: shot.solid(colour, band, tol=6, least=100) for colour in (RED, GREEN, BLUE, PURPLE)}
        shown = {colour: box for colour, box in shown.items() if box}
        self.assertTrue(shown, "tiles in sight")
        app.scroll(band.cx, band.cy, 3)

        def moved_left():
            shot = app.screenshot()
            now = {colour: shot.solid(colour, band, tol=6, least=100) for colour in shown}
            return all(box is None or box.x < shown[colour].x for colour, box in now.items())
        self.wait_until(moved_left, "the tiles moved to the left by the wheel")
