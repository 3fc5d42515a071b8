"""Previews as a person sees them: clean repaints with or without a compositor, edits that stick."""
import time
import unittest
from pathlib import Path

from harness import COMPOSITOR, Box, JourneyCase, Shot, run

RED = (230, 30, 30)
BLUE = (40, 60, 230)
PURPLE = (150, 90, 170)
ANNOTATION_RED = (255, 59, 48)
WHITE = (255, 255, 255)
SWATCH_GREEN = (52, 199, 89)
SAVE_BLUE = (0, 122, 255)
LIGHT_BAR = (246, 246, 246)


def stored(path):
    """The bytes of a card's file; None while the store still names the file a save has just replaced
    (the store hears of the new one a moment later)."""
    try:
        return Path(path).read_bytes()
    except FileNotFoundError:
        return None


def tinted(shot, box, skip, margin=3):
    """Pixels in `box`, outside `skip` grown by `margin`, with a red tint: a ghost of the red image."""
    found = 0
    for y in range(box.y, box.y + box.h):
        for x in range(box.x, box.x + box.w):
            if skip.x - margin <= x < skip.x + skip.w + margin and skip.y - margin <= y < skip.y + skip.h + margin:
                continue
            r, g, b = shot.pixel(x, y)
            if r > 20 and r > g + 12 and r > b + 12:
                found += 1
    return found


class PreviewJourney(JourneyCase):
    def open_preview(self, app, colour):
        """Clicks the card of `colour` in the grid; returns the preview window and its box on the screen."""
        tile = app.wait_for_colour(colour)
        before = set(app.windows())
        app.click(tile.cx, tile.cy)
        def preview():
            # The grid's toolbar may come up as well: the preview is the large new window. It is placed a
            # moment after it maps: its box is read once the windows rest.
            for window, (x, y, w, h) in self.geometries_at_rest(app).items():
                if window not in before and w >= 240 and h >= 240:
                    return window, Box(x, y, w, h)
            return None
        return self.wait_until(preview, "a preview window")

    def open_red_picture(self, app):
        """Pastes a red picture and opens its preview; returns the window, its box and the picture's box."""
        app.paste_files([self.image("red", RED, 400, 300)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        window, panel = self.open_preview(app, RED)
        image = app.wait_for_colour(RED, within=Box(panel.x + 24, panel.y + 24, panel.w - 48, panel.h - 48))
        return window, panel, image

    def test_panning_and_hiding_controls_leave_no_trails(self):
        app = self.launch()
        app.paste_files([self.image("red", RED, 400, 300)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        _, panel = self.open_preview(app, RED)
        inner = Box(panel.x + 24, panel.y + 24, panel.w - 48, panel.h - 48)
        image = app.wait_for_colour(RED, within=inner)
        # Under the pointer the controls show; the white slider is the one
        # plain white thing at the left edge.
        app.move(panel.cx, panel.cy)
        slider = app.wait_for_colour(WHITE, tol=4, within=Box(panel.x, panel.y + 60, 60, panel.h - 120), min_count=20)

        # A right drag pans in many small steps, each one a repaint.
        app.drag(panel.cx, panel.cy, panel.cx + 140, panel.cy + 70, button=3, steps=14)
        moved = self.wait_until(lambda: (lambda b: b if b and b.x > image.x + 100 else None)(
            app.screenshot().find(RED, within=inner)), "the image to follow the pan")
        # Where the image was and is no more: the strips it left on the left and at the top.
        left = Box(image.x, image.y, moved.x - image.x, image.h)
        top = Box(image.x, image.y, image.w, moved.y - image.y)
        shot = app.screenshot()
        for strip in (left, top):
            self.assertEqual(tinted(shot, strip, moved), 0, "no copy of an earlier frame beside the panned image")

        app.move(panel.x + panel.w + 150, panel.cy)
        self.wait_until(lambda: app.screenshot().count(WHITE, slider, tol=60) == 0,
                        "the slider to leave without a trace")

    def test_the_information_shows_with_the_i_key_and_stays_whole_across_a_card_switch(self):
        app = self.launch()
        app.paste_files([self.image("red", RED, 400, 300), self.image("blue", BLUE, 400, 300)])
        self.wait_until(lambda: len(app.cards()) == 2, "both cards in the store")
        tiles = {colour: app.wait_for_colour(colour) for colour in (RED, BLUE)}
        first, second = sorted(tiles, key=lambda colour: tiles[colour].x)
        _, panel = self.open_preview(app, first)
        # The overlay darkens the image under it to a quarter.
        def overlay_over(colour):
            shade = tuple(round(c * 64 / 255) for c in colour)
            return app.screenshot().find(shade, tol=6, within=panel)

        app.key("i")
        self.wait_until(lambda: overlay_over(first), "the information over the first card")
        left_edge = Box(panel.x, panel.y + 60, 60, panel.h - 120)
        app.move(panel.cx, panel.cy)
        app.wait_for_colour(WHITE, tol=4, within=left_edge, min_count=20)
        app.key("Right")
        # The pointer rests over the new card's panel: its controls show.
        self.wait_until(lambda: overlay_over(second) and app.screenshot().find(WHITE, 4, left_edge, 20),
                        "the second card under the pointer with its slider")
        # Squeezed, its rows were dots and it ended under the note field.
        self.wait_until(lambda: (lambda box: box and box.h > 200)(overlay_over(second)),
                        "the whole information over the second card")
        app.key("i")
        self.wait_until(lambda: overlay_over(second) is None, "the information hidden again")

    @unittest.skipIf(COMPOSITOR, "what is saved does not differ with a compositor")
    def test_a_rectangle_drawn_on_a_turned_photo_is_saved_upright_where_it_was_drawn(self):
        # Stored 240 x 120, shown upright as 120 x 240 (EXIF orientation 6).
        photo = self.files / "turned.jpg"
        run(["convert", "-size", "240x120", "xc:rgb(150,90,170)", "-quality", "95", str(photo)])
        run(["exiftool", "-q", "-overwrite_original", "-n", "-Orientation=6", str(photo)])
        app = self.launch()
        app.paste_files([photo])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        window, panel = self.open_preview(app, PURPLE)
        image = app.wait_for_colour(PURPLE, tol=8, within=Box(panel.x + 4, panel.y + 4, panel.w - 8, panel.h - 8))
        self.assertGreater(image.h, image.w, "shown upright")

        app.activate(window)
        app.key("ctrl+e")
        # A rectangle over the upper half, inset from the sides.
        x0, y0 = image.x + image.w * 0.2, image.y + image.h * 0.1
        x1, y1 = image.x + image.w * 0.8, image.y + image.h * 0.45
        app.drag(round(x0), round(y0), round(x1), round(y1))
        # Where the shape lies: the toolbar's red bin is not it.
        app.wait_for_colour(ANNOTATION_RED, tol=20, within=Box(round(x0) - 4, round(y0) - 4, round(x1 - x0) + 8,
                                                               round(y1 - y0) + 8))
        app.key("Return")

        def saved():
            path = app.cards()[0]["sourceFilePath"]
            if not path or not path.endswith(".png"):
                return None
            ppm = run(["convert", path, "-depth", "8", "ppm:-"], check=False).stdout
            return Shot.from_ppm(ppm) if ppm.startswith(b"P6") else None
        picture = self.wait_until(saved, "the annotated picture written into the card")
        self.assertEqual((picture.width, picture.height), (120, 240), "the file is upright")
        drawn = picture.find(ANNOTATION_RED, tol=40, min_count=20)
        self.assertIsNotNone(drawn, "the rectangle is in the file")
        for got, want in ((drawn.x / 120, 0.2), (drawn.y / 240, 0.1), ((drawn.x + drawn.w) / 120, 0.8),
                          ((drawn.y + drawn.h) / 240, 0.45)):
            self.assertAlmostEqual(got, want, delta=0.06)

    def test_an_annotated_16_bit_picture_keeps_its_see_through_half(self):
        # Opaque blue above, the same blue at 40 % below, 16 bits a channel.
        deep = self.files / "deep.png"
        run(["convert", "-size", "240x80", "xc:rgb(40,60,230)", "(", "-size", "240x80", "xc:rgba(40,60,230,0.4)", ")",
             "-append", "-depth", "16", "PNG64:" + str(deep)])
        app = self.launch()
        app.paste_files([deep])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        window, panel = self.open_preview(app, BLUE)
        image = app.wait_for_colour(BLUE, tol=8, within=Box(panel.x + 4, panel.y + 4, panel.w - 8, panel.h - 8))
        imported = Path(app.cards()[0]["sourceFilePath"]).read_bytes()

        app.activate(window)
        app.key("ctrl+e")
        # A rectangle inside the opaque half only.
        x0, y0 = image.x + image.w * 0.3, image.y + image.h * 0.3
        x1, y1 = image.x + image.w * 0.7, image.y + image.h * 0.7
        app.drag(round(x0), round(y0), round(x1), round(y1))
        app.wait_for_colour(ANNOTATION_RED, tol=20, within=Box(round(x0) - 4, round(y0) - 4, round(x1 - x0) + 8,
                                                               round(y1 - y0) + 8))
        app.key("Return")

        def saved_pixel():
            path = app.cards()[0]["sourceFilePath"]
            if not path or not path.endswith(".png") or stored(path) in (None, imported):
                return None
            text = run(["convert", path, "-crop", "1x1+120+140", "-depth", "16", "txt:-"], check=False).stdout
            line = text.decode().strip().splitlines()[-1] if text else ""
            if "(" not in line:
                return None
            return [int(float(v)) for v in line.split("(", 1)[1].split(")", 1)[0].split(",")]
        pixel = self.wait_until(saved_pixel, "the annotated picture written into the card")
        self.assertEqual(len(pixel), 4, "the file keeps its alpha channel")
        self.assertAlmostEqual(pixel[3] / 65535, 0.4, delta=0.01, msg="the see-through half keeps its alpha")
        for got, want in zip(pixel[:3], (40, 60, 230)):
            self.assertAlmostEqual(got / 257, want, delta=2, msg="and its colour")

    @unittest.skipIf(COMPOSITOR, "what is left on disk does not differ with a compositor")
    def test_a_save_killed_while_the_new_picture_is_written_leaves_no_half_written_file(self):
        self.killed_save_keeps_the_old_picture("edited-image-written")

    @unittest.skipIf(COMPOSITOR, "what is left on disk does not differ with a compositor")
    def test_a_save_killed_before_the_board_names_the_new_picture_keeps_the_old_one(self):
        self.killed_save_keeps_the_old_picture("edited-image-placed")

    def killed_save_keeps_the_old_picture(self, moment):
        """Kills the save of an annotated JPEG at `moment`; the next launch shows the old picture, whole, and
        keeps no file the card does not name."""
        photo = self.files / "photo.jpg"
        run(["convert", "-size", "240x120", "xc:rgb(150,90,170)", "-quality", "95", str(photo)])
        app = self.launch(env={"QUORVANE_HOLD_AT": moment})
        app.paste_files([photo])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        card = app.cards()[0]
        imported = Path(card["sourceFilePath"]).read_bytes()
        window, panel = self.open_preview(app, PURPLE)
        image = app.wait_for_colour(PURPLE, tol=8, within=Box(panel.x + 4, panel.y + 4, panel.w - 8, panel.h - 8))
        app.activate(window)
        app.key("ctrl+e")
        x0, y0, x1, y1 = image.x + 20, image.y + 20, image.x + image.w - 20, image.y + image.h - 20
        app.drag(x0, y0, x1, y1)
        app.wait_for_colour(ANNOTATION_RED, tol=20, within=Box(x0 - 4, y0 - 4, x1 - x0 + 8, y1 - y0 + 8))
        app.key("Return")
        self.wait_until(lambda: f"Holding at {moment}" in app.log(), "the save held midway")
        if moment == "edited-image-written":
            self.assertTrue(list(self.media_dir.glob("*.tmp-*")), "the new picture waits under a name of its own")
        app.kill9()

        app = self.launch()
        app.wait_for_colour(PURPLE, tol=8)
        self.assertEqual(list(self.media_dir.glob("*.tmp-*")), [], "nothing half-written is left")
        after = app.cards()[0]
        self.assertEqual(after["sourceFilePath"], card["sourceFilePath"])
        self.assertEqual(Path(after["sourceFilePath"]).read_bytes(), imported, "the old picture, whole")
        self.assertEqual(sorted(p.name for p in self.media_dir.iterdir() if p.is_file()),
                         [Path(card["sourceFilePath"]).name], "no file the card does not name")
        self.assertEqual(app.quit(), 0)

    def test_a_tap_on_the_image_leaves_the_window_where_it_is_a_drag_moves_it(self):
        app = self.launch()
        app.paste_files([self.image("red", RED, 400, 300)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        window, panel = self.open_preview(app, RED)
        start = app.geometry(window)

        # A tap: press and release at once, as a touchpad sends it; then the
        # pointer wanders off without a button.
        app.click(panel.cx, panel.cy)
        for step in range(1, 6):
            app.move(panel.cx + 30 * step, panel.cy + 20 * step)
        for _ in range(3):
            app.screenshot()
            self.assertEqual(app.geometry(window), start, "the window stays after a tap")

        app.drag(panel.cx, panel.cy, panel.cx - 120, panel.cy + 60)
        self.wait_until(lambda: app.geometry(window)[:2] != start[:2], "a drag to move the window")

    @unittest.skipIf(COMPOSITOR, "what is saved does not differ with a compositor")
    def test_saved_shapes_cannot_be_undone_back_and_saved_a_second_time(self):
        app = self.launch()
        window, panel, image = self.open_red_picture(app)
        first = app.cards()[0]["updatedAt"]

        app.activate(window)
        app.key("ctrl+e")
        app.wait_for_colour(SWATCH_GREEN, tol=6, within=panel, min_count=20)
        # Clear of the window's buttons in the corner.
        shapes = Box(image.x + 95, image.y + 75, 110, 80)
        app.drag(image.x + 100, image.y + 80, image.x + 200, image.y + 150)
        app.wait_for_colour(ANNOTATION_RED, tol=20, within=shapes, min_count=200)
        app.key("Return")
        self.wait_until(lambda: app.cards()[0]["updatedAt"] != first, "the annotated picture saved into the card")
        self.wait_until(lambda: not app.screenshot().find(SWATCH_GREEN, tol=6, within=panel, min_count=20),
                        "annotating ended with the save")
        saved = open(app.cards()[0]["sourceFilePath"], "rb").read()

        # Annotating again: Undo has nothing to bring back, and Save has nothing to draw twice.
        app.activate(window)
        app.key("ctrl+e")
        app.wait_for_colour(SWATCH_GREEN, tol=6, within=panel, min_count=20)
        app.key("ctrl+z")
        app.move(panel.cx, panel.cy)
        bar = self.toolbar_shown(app, panel)
        self.assertIsNone(app.screenshot().find(SAVE_BLUE, tol=10, within=bar, min_count=20),
                          "Save offered after undoing past the save")
        app.activate(window)
        app.key("Return")
        # Return saves what there is: the picture as it was, no shape drawn on it a second time.
        self.stays(lambda: open(app.cards()[0]["sourceFilePath"], "rb").read() == saved,
                   "the saved shapes drawn into the picture again", seconds=2)
        self.assertEqual(app.quit(), 0)

    @unittest.skipIf(COMPOSITOR, "what is saved does not differ with a compositor")
    def test_shapes_left_with_ctrl_e_are_gone_and_never_reach_the_picture(self):
        app = self.launch()
        window, panel, image = self.open_red_picture(app)
        card = app.cards()[0]
        path = card["sourceFilePath"]
        before = (card["updatedAt"], open(path, "rb").read())

        app.activate(window)
        app.key("ctrl+e")
        tools = app.wait_for_colour(SWATCH_GREEN, tol=6, within=panel, min_count=20)
        app.drag(image.x + 20, image.y + 20, image.x + 120, image.y + 90)
        app.drag(image.x + 160, image.y + 120, image.x + 260, image.y + 200)
        # Where the shapes lie: the toolbar's red bin is not one of them.
        shapes = Box(image.x + 15, image.y + 15, 250, 190)
        app.wait_for_colour(ANNOTATION_RED, tol=20, within=shapes, min_count=600)
        app.move(panel.cx, panel.cy)
        bar = self.toolbar_shown(app, panel)
        app.wait_for_colour(SAVE_BLUE, tol=10, within=bar, min_count=60)

        app.key("ctrl+e")
        app.wait_for_no_colour(SWATCH_GREEN, tol=6, within=tools, min_count=20)
        app.wait_for_no_colour(ANNOTATION_RED, tol=20, within=shapes, min_count=20)
        app.move(panel.cx, panel.cy)
        bar = self.toolbar_shown(app, panel)
        # No click where Save stood: the bar is narrower now and its bin ends a few points short of there.
        self.assertIsNone(app.screenshot().find(SAVE_BLUE, tol=10, within=bar, min_count=20), "Save went away")

        # Back in annotation: an empty page, and nothing to undo or redo onto it.
        app.activate(window)
        app.key("ctrl+e")
        app.wait_for_colour(SWATCH_GREEN, tol=6, within=panel, min_count=20)
        app.key("ctrl+z")
        app.key("ctrl+shift+z")
        app.move(panel.cx, panel.cy)
        bar = self.toolbar_shown(app, panel)
        shot = app.screenshot()
        # The red swatch of the tools is the one small patch of that red.
        self.assertIsNone(shot.find(ANNOTATION_RED, tol=20, within=shapes, min_count=300), "no old shape came back")
        self.assertIsNone(shot.find(SAVE_BLUE, tol=10, within=bar, min_count=20), "nothing to save")
        self.assertEqual(app.quit(), 0)
        card = app.cards()[0]
        self.assertEqual((card["updatedAt"], open(card["sourceFilePath"], "rb").read()), before,
                         "the card's picture and date are untouched")

    def test_a_second_press_where_save_was_does_not_trash_the_card(self):
        app = self.launch()
        window, panel, image = self.open_red_picture(app)
        def picture():
            card = app.cards()[0]
            return card["updatedAt"], stored(card["sourceFilePath"])
        before = picture()

        app.activate(window)
        app.key("ctrl+e")
        app.wait_for_colour(SWATCH_GREEN, tol=6, within=panel, min_count=20)
        # Above the middle, clear of the window's buttons and of the tools.
        x0, y0 = image.cx - 100, image.cy - 120
        app.drag(x0, y0, x0 + 100, y0 + 70)
        app.wait_for_colour(ANNOTATION_RED, tol=20, within=Box(x0 - 5, y0 - 5, 110, 80), min_count=200)
        app.move(panel.cx, panel.cy)
        bar = self.toolbar_shown(app, panel)
        save = app.wait_for_colour(SAVE_BLUE, tol=10, within=bar, min_count=60)
        # Pressed near its leading end, where a bar shrunk by Save's width would bring the bin.
        x, y = save.x + 6, save.cy
        app.click(x, y)
        self.wait_until(lambda: (now := picture())[1] is not None and now != before,
                        "the annotated picture saved into the card")
        app.wait_for_no_colour(SAVE_BLUE, tol=10, within=bar, min_count=20)
        # The pointer rests in Save's empty place: no other button's tooltip (a black label) over the picture.
        above = Box(image.x + 4, bar.y - 45, image.w - 8, 40)
        self.stays(lambda: not app.screenshot().find((0, 0, 0), tol=16, within=above, min_count=60),
                   "a tooltip shown over the bar with the pointer in Save's empty place", seconds=1)
        # A small move and a second press at the same place, as a hurried double press does.
        app.xdotool("mousemove_relative", "--", "3", "0")
        app.click(x + 3, y)
        self.stays(lambda: not app.cards("trashedAt IS NOT NULL"), "the card trashed by the second press", seconds=2)
        self.assertEqual(len(app.cards()), 1, "the card is still on the board")

        # Once the pointer has left the bar, it closes up around its buttons, centred again;
        # the pointer leaves in one jump, as a quick hand does.
        held = self.toolbar_shown(app, panel)
        app.xdotool("mousemove_relative", "--", "0", "-120")
        self.stays(app.running, "the application ended as the pointer left the bar", seconds=2)
        bottom = Box(panel.x, panel.y + panel.h - 80, panel.w, 80)
        closed = self.wait_until(lambda: (lambda box: box if box and box.w < held.w - 40 else None)(
            app.screenshot().solid(LIGHT_BAR, within=bottom, least=30)), "the bar closed up")
        self.assertAlmostEqual(closed.cx, held.cx, delta=3, msg="the closed-up bar is centred")

    def test_a_saved_annotation_stays_on_screen_until_a_large_new_picture_shows_it(self):
        self.saved_shape_stays(6000, 4000)

    def test_a_saved_annotation_stays_on_screen_until_a_small_new_picture_shows_it(self):
        self.saved_shape_stays(640, 400)

    def saved_shape_stays(self, width, height):
        """From Save on, every look at the preview shows the shape: drawn over the old picture while the save
        runs, then in the saved picture; never the old picture alone in between."""
        app = self.launch()
        app.paste_files([self.image("blue", BLUE, width, height)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        window, panel = self.open_preview(app, BLUE)
        image = app.wait_for_colour(BLUE, tol=8, within=Box(panel.x + 24, panel.y + 24, panel.w - 48, panel.h - 48),
                                    timeout=30)
        def picture():
            card = app.cards()[0]
            return card["updatedAt"], card["sourceFilePath"]
        before = picture()

        app.activate(window)
        app.key("ctrl+e")
        app.wait_for_colour(SWATCH_GREEN, tol=6, within=panel, min_count=20)
        x0, y0 = image.cx - 100, image.cy - 100
        shape = Box(x0 - 5, y0 - 5, 110, 80)
        app.drag(x0, y0, x0 + 100, y0 + 70)
        app.wait_for_colour(ANNOTATION_RED, tol=20, within=shape, min_count=200)
        app.key("Return")
        start = time.monotonic()
        looks, gone, saved_at = 0, [], None
        # On for a while after the card names the saved picture: the preview shows it after that.
        while saved_at is None or time.monotonic() < saved_at + 2.5:
            self.assertLess(time.monotonic() - start, 60, "the save ended")
            shot = app.screenshot()
            looks += 1
            if shot.count(ANNOTATION_RED, within=shape, tol=40) < 60:
                gone.append(round(time.monotonic() - start, 2))
            if saved_at is None and picture() != before:
                saved_at = time.monotonic()
        self.assertEqual(gone, [], f"the shape was gone from {len(gone)} of {looks} looks, at these seconds "
                                   f"after Save (the card saved at {saved_at - start:.2f} s)")
        self.assertEqual(app.quit(), 0)

    def toolbar_shown(self, app, panel):
        bottom = Box(panel.x, panel.y + panel.h - 80, panel.w, 80)
        return self.wait_until(lambda: app.screenshot().solid(LIGHT_BAR, within=bottom, least=30),
                               "the preview's light toolbar")

    @unittest.skipIf(COMPOSITOR, "where the keys go does not differ with a compositor")
    def test_ctrl_w_closes_the_preview_that_has_the_keys(self):
        app = self.launch()
        app.paste_files([self.image("red", RED)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        window, box = self.open_preview(app, RED)
        app.activate(window)
        app.key("ctrl+w")
        self.wait_until(lambda: window not in app.windows(), "the preview closed by Ctrl+W")
        self.assertTrue(app.running())
        self.assertEqual(app.quit(), 0)
