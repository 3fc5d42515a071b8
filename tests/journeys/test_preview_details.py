"""The preview's smaller controls as a person uses them: flips, grayscale, rotation, Reset View, the
palette's picker and badges, names written while annotating, a link in a Markdown page, the opacity pill
clear of the annotation toolbar in a small window, and the background colour popover."""
import json
import re
import unittest

import test_preview
from harness import COMPOSITOR, Box, JourneyCase, JourneyTimeout, run, wait_until

RED = (230, 30, 30)
BLUE = (40, 60, 230)
GREEN = (30, 200, 60)
WHITE = (255, 255, 255)
LIGHT_BAR = (246, 246, 246)
ANNOTATION_RED = (255, 59, 48)
SWATCH_GREEN = (52, 199, 89)
NOTE_TILE = (33, 34, 38)
# The information plate, black at 0.75, over a white page.
OVERLAY_ON_WHITE = (64, 64, 64)
LINK_BLUE = (0, 90, 220)
# The annotation toolbar's face, and the opacity pill's black at 0.4 over BLUE.
TOOLBAR_INK = (6, 9, 34)
PILL_ON_BLUE = (24, 36, 138)

# The image card's toolbar, left to right, as offsets of each button's centre from the bar's left edge:
# Flip Horizontal, Flip Vertical | Grayscale, Pixel Perfect | Annotate, Background, Extract Palette |
# Ghost Mode, Copy, Save As | Reset View, Delete.
FLIP_HORIZONTAL, GRAYSCALE, BACKGROUND, EXTRACT_PALETTE, RESET_VIEW = 21, 106, 229, 267, 437


# The palette tray's Save, a disc in the bar's ink: dark on the light bar (the tray's own face is near white).
SAVE_DISC = (44, 44, 44)


def palette_save(app, bar):
    """Where to press the extracted palette tray's Save, above the preview's light toolbar `bar`."""
    area = Box(bar.x, bar.y - 110, bar.w, 100)

    def disc():
        # The swatches' hex labels are as dark as the disc: only the disc fills a dozen pixels of a column.
        shot = app.screenshot()
        columns = shot.solid(SAVE_DISC, area, tol=20, least=12)
        return columns and shot.find(SAVE_DISC, tol=20, within=Box(columns.x, area.y, columns.w, area.h), min_count=40)
    found = wait_until(disc, "the palette tray's Save", 15)
    return found.cx, found.cy


def paste_note(case, app, text):
    """A note of `text` pasted into the sidebar, once it is in the store."""
    app.set_clipboard(text)
    app.activate()
    app.key("ctrl+v")
    case.wait_until(lambda: len(app.cards()) == 1, "the note in the store")


def edit_note(case, app, panel):
    """Ctrl+E in the preview of a note, whose box is `panel`: the keyboard at the end of its text."""
    app.key("ctrl+e")
    # The text on its white page, for editing: a click at its end puts the keyboard there.
    page = case.wait_until(lambda: app.screenshot().solid(WHITE, within=panel, tol=3, least=100),
                           "the note's page for editing")
    app.click(page.cx, page.y + page.h - 20)
    app.key("ctrl+End")


def note_holds(app, text):
    """Whether the stored text of the board's one note holds `text` (bytes)."""
    rows = app.sql('SELECT c."bytes" AS bytes FROM QorCard AS r JOIN QorCard_content AS c ON c."pk" = r."pk"')
    return bool(rows) and text in bytes(rows[0]["bytes"] or b"")


def red_runs(shot, band):
    """[(first x, last x)] of the red stretches across the middle of the grid's band."""
    runs, y = [], band.cy
    for x in range(band.x, band.x + band.w):
        if all(abs(a - b) <= 12 for a, b in zip(shot.pixel(x, y), RED)):
            if runs and runs[-1][1] == x - 1:
                runs[-1] = (runs[-1][0], x)
            else:
                runs.append((x, x))
    return runs


@unittest.skipIf(COMPOSITOR, "nothing here differs with a compositor")
class PreviewDetails(JourneyCase):
    def split_image(self):
        """400 x 300: red on the left half, blue on the right."""
        path = self.files / "split.png"
        run(["convert", "-size", "200x300", "xc:rgb(230,30,30)", "-size", "200x300", "xc:rgb(40,60,230)", "+append",
             str(path)])
        return path

    def split_tile(self, app, band):
        """(red box, blue box) of the split card's tile in the grid."""
        shot = app.screenshot()
        return shot.find(RED, within=band), shot.find(BLUE, within=band)

    @staticmethod
    def picture_area(panel):
        """The middle of the panel, clear of its window buttons and slider."""
        return Box(panel.x + 60, panel.y + 40, panel.w - 120, panel.h - 120)

    def toolbar(self, app, panel):
        """The light bar along the preview's bottom, shown while the pointer is over the panel."""
        app.move(panel.cx, panel.cy)
        bottom = Box(panel.x, panel.y + panel.h - 80, panel.w, 80)
        return self.wait_until(lambda: app.screenshot().solid(LIGHT_BAR, within=bottom, least=30),
                               "the preview's light toolbar")

    def press(self, app, panel, offset):
        bar = self.toolbar(app, panel)
        app.click(bar.x + offset, bar.cy)
        return bar

    def test_flips_grayscale_rotation_reset_view_palette_and_a_name_written_while_annotating(self):
        app = self.launch()
        app.paste_files([self.split_image(), self.image("green", GREEN, 400, 300)])
        self.wait_until(lambda: len(app.cards()) == 2, "both cards in the store")
        band = Box(*app.geometry(self.wait_until(app.main_window, "the sidebar")))
        red, blue = self.wait_until(lambda: all(self.split_tile(app, band)) and self.split_tile(app, band),
                                    "the split card's tile")
        self.assertLess(red.x, blue.x)
        window, panel = test_preview.PreviewJourney.open_preview(self, app, RED)
        inner = self.picture_area(panel)
        shown = app.wait_for_colour(RED, within=inner)

        # Under the pointer a button at once shows its name on a dark label, not Qt's pale one later.
        bar = self.toolbar(app, panel)
        before = set(app.windows())
        app.move(bar.x + FLIP_HORIZONTAL, bar.cy)
        tip = self.wait_until(lambda: next((Box(*g) for w, g in app.geometries().items() if w not in before), None),
                              "the button's tooltip")
        self.wait_until(lambda: max(app.screenshot().mean(tip)) < 90, "the tooltip's dark plate")

        # Flip Horizontal: the preview and the card's tile in the grid both turn over.
        self.press(app, panel, FLIP_HORIZONTAL)
        self.wait_until(lambda: (lambda r, b: r and b and r.x > b.x)(*self.split_tile(app, band)),
                        "the tile in the grid flipped: blue on the left")
        self.wait_until(lambda: (lambda s: s.find(RED, within=inner).x > s.find(BLUE, within=inner).x)(app.screenshot()),
                        "the preview flipped")
        # Grayscale, then a Ctrl-drag that turns the picture.
        self.press(app, panel, GRAYSCALE)
        self.wait_until(lambda: app.screenshot().find(RED, within=inner) is None, "the preview in grey")
        corner = (shown.x + 6, shown.y + 6)
        picture = app.screenshot().pixel(*corner)
        app.drag(panel.x + panel.w - 60, panel.cy - 80, panel.x + panel.w - 60, panel.cy + 80, mods=("ctrl",))
        self.wait_until(lambda: app.screenshot().pixel(*corner) != picture, "the picture turned off its corner")
        # To the next card and back: the card keeps its rotation.
        there, back = ("Right", "Left") if app.screenshot().find(GREEN, within=band).x > red.x else ("Left", "Right")
        app.activate(window)
        app.key(there)
        app.wait_for_colour(GREEN, within=inner)
        app.key(back)
        self.wait_until(lambda: app.screenshot().find(GREEN, within=inner) is None, "back on the split card")
        self.wait_until(lambda: app.screenshot().pixel(*corner) != picture, "the picture still turned")

        # Reset View: unflipped, in colour and upright again, on the card's tile as well.
        self.press(app, panel, RESET_VIEW)
        self.wait_until(lambda: (lambda s: (lambda r, b: r and b and r.x < b.x)(
            s.find(RED, within=inner), s.find(BLUE, within=inner)))(app.screenshot()),
            "the preview in colour, red on the left again")
        self.wait_until(lambda: app.screenshot().find(RED, within=Box(*corner, 1, 1), min_count=1), "and upright")
        self.wait_until(lambda: (lambda r, b: r and b and r.x < b.x)(*self.split_tile(app, band)),
                        "the tile in the grid unflipped")

        # Extract Palette, then its Save (the plus sign at the right of the tray over the bar).
        bar = self.press(app, panel, EXTRACT_PALETTE)
        app.click(*palette_save(app, bar))
        self.palette_preview(app, band, panel)
        self.name_while_annotating(app, band, panel, window)

    def palette_preview(self, app, band, panel):
        """The palette card's badges above its toolbar, and its value picker opened by a click."""
        # The new card comes first in the grid, looking much like the image it was taken from.
        tiles = self.wait_until(lambda: (lambda runs: runs if len(runs) == 2 else None)(
            red_runs(app.screenshot(), band)), "the palette's tile beside the split card's")
        app.click(tiles[0][0] + 10, band.cy)
        bar = self.toolbar(app, panel)
        # The last row's badges stand above the bar, their values readable there.
        above = Box(panel.x, bar.y - 45, panel.w, 45)
        values = self.wait_until(lambda: app.screenshot().find(WHITE, tol=40, within=above, min_count=15),
                                 "the badges' values above the toolbar")
        # The badges are one band across the palette: no bare colour between them.
        shot = app.screenshot()
        row = values.y - 4
        bare = [x for x in range(panel.x + 24, panel.x + panel.w - 24)
                if any(all(abs(a - b) <= 24 for a, b in zip(shot.pixel(x, row), colour)) for colour in (RED, BLUE))]
        self.assertEqual(bare, [], "the badges meet edge to edge")
        # The picker sits at the bar's left, its text dark on the light bar.
        picker = Box(bar.x + 8, bar.y + 6, 84, bar.h - 12)
        self.assertGreater(app.screenshot().count((0, 0, 0), picker, tol=110), 15, "the picker's text can be read")
        before = set(app.windows())

        # On a loaded machine the first press can come while the bar is still being laid out.
        def opened():
            app.click(picker.cx, picker.cy)
            try:
                return wait_until(lambda: [w for w in app.windows() if w not in before], "the list", 5)
            except JourneyTimeout:
                return None
        popup = self.wait_until(opened, "the picker's list", timeout=30)[0]
        x, y, w, h = app.geometry(popup)
        # Light letters on the list's dark plate.
        # Inside the popup's light frame, which has nothing to say.
        self.wait_until(lambda: app.screenshot().count(WHITE, Box(x + 4, y + 8, w - 8, h - 16), tol=50) > 30,
                        "the list's HEX, RGB and HSL in light letters")
        app.click(x + w // 2, y + h // 2)  # HEX, RGB, HSL: RGB in the middle
        self.wait_until(lambda: popup not in app.windows(), "the list closed")
        app.click(values.x + 5, values.cy)  # the first badge: the box spans them all
        self.wait_until(lambda: re.fullmatch(rb"\d+, \d+, \d+", app.clipboard()),
                        "the badge's value copied as RGB")

    def name_while_annotating(self, app, band, panel, window):
        """Return in the name field commits the name and leaves the annotation open."""
        app.click(red_runs(app.screenshot(), band)[-1][0] + 10, band.cy)
        inner = self.picture_area(panel)
        image = self.wait_until(lambda: (lambda r, b: r and b and Box(r.x, r.y, b.x + b.w - r.x, r.h))(
            app.screenshot().find(RED, within=inner), app.screenshot().find(BLUE, within=inner)), "the split card")
        before = app.cards("sourceFileName = 'split.png'")[0]
        # The click on the band gave it the keys: the I key is the preview's.
        app.activate(window)
        app.key("i")
        app.key("ctrl+e")
        tools = app.wait_for_colour(SWATCH_GREEN, tol=6, within=inner, min_count=20)
        app.drag(image.x + 20, image.y + 20, image.x + 120, image.y + 90)
        app.wait_for_colour(ANNOTATION_RED, tol=20, within=Box(image.x + 15, image.y + 15, 110, 80))
        # The name field heads the information in the panel's top right.
        app.click(panel.x + panel.w - 170, panel.y + 40)
        app.key("ctrl+a")
        app.type("renamed")
        app.key("Return")
        card = self.wait_until(lambda: (lambda c: c if c["name"] == "renamed" else None)(
            app.cards("sourceFileName = 'split.png'")[0]), "the name committed to the card")
        self.assertGreater(card["updatedAt"], before["updatedAt"], "the edit dates the card")
        self.assertEqual((card["isFlippedHorizontal"], card["isGrayscale"], card["rotation"]), (0, 0, 0),
                         "Reset View cleared the card's flip, grayscale and rotation")
        self.assertEqual(len(app.cards("typeString = 'palette'")), 1, "the saved palette is a card")
        self.assertEqual(card["sourceFilePath"], before["sourceFilePath"], "nothing saved into the card's file")
        self.assertIsNotNone(app.screenshot().find(SWATCH_GREEN, tol=6, within=tools, min_count=20),
                             "the annotation tools still open")
        # Return ended the editing: the I key now hides the information instead of typing into the name.
        shaded = tuple(round(c * 64 / 255) for c in BLUE)
        self.wait_until(lambda: app.screenshot().find(shaded, tol=6, within=inner), "the information over the card")
        app.key("i")
        self.wait_until(lambda: app.screenshot().find(shaded, tol=6, within=inner) is None,
                        "the information hidden by the I key")
        self.assertEqual(app.cards("sourceFileName = 'split.png'")[0]["name"], "renamed", "nothing typed into the name")
        # A search finds the card by its new name at once.
        app.activate(app.main_window())
        app.key("ctrl+f")
        app.type("renamed")
        app.key("Return")
        self.wait_until(lambda: (lambda s: s.find(GREEN, within=band) is None and len(red_runs(s, band)) == 1)(
            app.screenshot()), "the grid down to the renamed card")

    def test_a_link_in_a_markdown_preview_opens_outside_and_logs_no_failure(self):
        env, opened = self.fake_opener()
        note = self.files / "link.md"
        # The whole page one link, so that a click anywhere on its text follows it.
        note.write_text("# [A link that runs across the page, to be clicked](https://example.com/clicked)\n")
        app = self.launch(env=env)
        app.add_file(note)
        self.wait_until(lambda: len(app.cards()) == 1, "the note in the store")
        _, panel = test_preview.PreviewJourney.open_preview(self, app, (33, 34, 38))
        # The web engine's first page comes slowly on a loaded machine.
        link = self.wait_until(lambda: app.screenshot().solid(LINK_BLUE, panel, tol=60, least=3), "the page's link", 60)
        app.click(link.x + 10, link.cy)
        self.wait_until(lambda: opened.exists() and opened.read_text().split() == ["https://example.com/clicked"],
                        "the link handed to the browser")
        self.assertNotIn("Markdown", app.log(), "a failure logged for the link")

    def test_ctrl_j_turns_the_open_preview_and_its_tile_together(self):
        """Red over blue; Ctrl+J in the preview, then the toolbar's flip: one orientation throughout."""
        path = self.files / "stacked.png"
        run(["convert", "-size", "300x150", "xc:rgb(230,30,30)", "-size", "300x150", "xc:rgb(40,60,230)", "-append",
             str(path)])
        app = self.launch()
        app.paste_files([path])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        window, panel = test_preview.PreviewJourney.open_preview(self, app, RED)
        inner = self.picture_area(panel)

        def red_on_top():
            shot = app.screenshot()
            red, blue = shot.find(RED, within=inner), shot.find(BLUE, within=inner)
            return None if not red or not blue else red.y < blue.y

        def agree(flipped):
            return red_on_top() is (not flipped) and app.cards()[0]["isFlippedVertical"] == int(flipped)

        self.wait_until(lambda: agree(False), "red over blue")
        # The store is read once the turns are done: it is written by the autosave, 10 s later.
        for turn, flipped in enumerate((True, False, True)):
            app.activate(window)
            app.key("ctrl+j")
            self.wait_until(lambda: red_on_top() is (not flipped), f"the preview turned by Ctrl+J number {turn + 1}")
        # The toolbar's flip takes it from there, then Ctrl+J again: the tile and the store end where the preview is.
        bar = self.toolbar(app, panel)
        app.click(bar.x + FLIP_HORIZONTAL + 38, bar.cy)  # Flip Vertical, beside Flip Horizontal
        self.wait_until(lambda: red_on_top() is True, "the toolbar's flip turns it back")
        app.activate(window)
        app.key("ctrl+j")
        self.wait_until(lambda: agree(True), "the preview and the store both flipped at the end")

    def test_the_opacity_pill_stands_clear_of_the_annotation_toolbar_in_a_small_window(self):
        app = self.launch()
        app.paste_files([self.image("blue", BLUE, 480, 360)])
        tile = app.wait_for_colour(BLUE)
        window, own = self.own_card_window(app, tile)
        self.assertEqual((own.w, own.h), (480, 360))
        app.move(own.cx, own.cy)
        app.activate(window)
        app.key("ctrl+e")
        app.move(own.cx + 10, own.cy - 40)
        # The annotation toolbar's dark face, and the pill's black at 0.4 over the blue picture.
        toolbar = self.wait_until(lambda: app.screenshot().find(TOOLBAR_INK, tol=8, within=own, min_count=3000),
                                  "the annotation toolbar")
        # Down a line 10 points into the pill, left of its track: the longest stretch of its colour.
        def pill():
            shot, x, runs = app.screenshot(), own.x + 22, []
            for y in range(own.y, own.y + own.h):
                if all(abs(a - b) <= 10 for a, b in zip(shot.pixel(x, y), PILL_ON_BLUE)):
                    if runs and runs[-1][1] == y - 1:
                        runs[-1][1] = y
                    else:
                        runs.append([y, y])
            return max(runs, key=lambda r: r[1] - r[0]) if runs else None
        top, bottom = self.wait_until(pill, "the opacity pill")
        # Whole (150 high, less its rounding), and apart from the toolbar.
        self.assertGreaterEqual(bottom - top + 1, 145, f"the pill ({top} to {bottom}) cut short")
        self.assertLess(bottom, toolbar.y, f"the pill ({top} to {bottom}) reaches into the toolbar {toolbar}")
        self.assertGreaterEqual(top, own.y + 30, f"the pill ({top} to {bottom}) over the window's buttons")

    def test_ctrl_e_in_a_notes_editor_ends_editing_and_stores_the_text(self):
        app = self.launch()
        paste_note(self, app, "first line\n")
        window, panel = test_preview.PreviewJourney.open_preview(self, app, NOTE_TILE)
        app.activate(window)
        edit_note(self, app, panel)
        app.type("typed")
        app.key("ctrl+e")
        self.wait_until(lambda: note_holds(app, b"typed"), "Ctrl+E in the editor stored the text")

    def test_a_notes_text_stays_in_sight_under_the_information_in_a_small_window(self):
        app = self.launch()
        paste_note(self, app, "".join(f"line {i} of the note\n" for i in range(12)))
        band = Box(*app.geometry(self.wait_until(app.main_window, "the sidebar")))
        tile = app.wait_for_colour(NOTE_TILE, within=band)
        window, _ = self.own_card_window(app, tile)
        app.xdotool("windowsize", window, 300, 200)
        own = self.wait_until(lambda: (lambda b: b if (b.w, b.h) == (300, 200) else None)(
            Box(*self.geometries_at_rest(app)[window])), "the window made small")
        app.activate(window)
        app.move(own.cx, own.cy)
        app.key("i")
        plate = self.wait_until(lambda: app.screenshot().solid(OVERLAY_ON_WHITE, own, tol=3, least=60),
                                "the information over the note")
        app.key("ctrl+e")
        # Away from the window, its card actions go and leave the text alone with the plate.
        app.move(own.x - 120, own.cy)
        # Inside the window's rounded rim: the note's white page, wide and tall enough for lines of text,
        # below the plate rather than behind it.
        inner = Box(own.x + 12, own.y + 12, own.w - 24, own.h - 24)

        def page():
            shot = app.screenshot()
            found = shot.solid(WHITE, inner, tol=3, least=40)
            plate_now = shot.solid(OVERLAY_ON_WHITE, own, tol=3, least=60)
            return (found, plate_now) if found and plate_now and found.w >= 200 and found.h >= 40 else None
        text, plate = self.wait_until(page, "the note's page in sight clear of the information")
        self.assertGreaterEqual(text.y, plate.y + plate.h, f"the page {text} under the plate {plate}")
        # And it is edited there: a click on it puts the keyboard in the text.
        app.click(text.cx, text.cy)
        app.key("ctrl+End")
        app.type("typed beside")
        app.key("ctrl+e")
        self.wait_until(lambda: note_holds(app, b"typed beside"), "what was typed under the plate stored")


class PreviewPopovers(JourneyCase):
    # Without a compositor a translucent popup's rounded corners showed black.
    def test_the_background_popover_shows_the_picture_at_its_corners_and_a_slashed_clear_chip(self):
        app = self.launch()
        app.paste_files([self.image("green", GREEN, 1200, 900)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        _, panel = test_preview.PreviewJourney.open_preview(self, app, GREEN)
        bar = PreviewDetails.toolbar(self, app, panel)
        before = set(app.windows())
        app.click(bar.x + BACKGROUND, bar.cy)
        popup, (x, y, w, h) = self.new_window_at_rest(app, before, "the background popover")
        self.assertGreater(y + h, panel.y + 100, "the popover stands over the picture")
        corners = [(x, y), (x + w - 1, y), (x, y + h - 1), (x + w - 1, y + h - 1)]
        self.wait_until(lambda: (lambda shot: all(all(abs(a - b) <= 12 for a, b in zip(shot.pixel(*c), GREEN))
                                                  for c in corners))(app.screenshot()),
                        "the green picture at the popover's four corners")
        # The clear chip ends the second row, slashed in red so that it reads as no colour.
        chips = Box(x + w * 3 // 4, y + h // 2, w // 4, h // 2)
        self.assertGreaterEqual(app.screenshot().count(ANNOTATION_RED, chips, tol=24), 6, "the clear chip slashed")

    # In the light theme the button's palette is drawn in the bar's dark ink, and the popover it opens
    # is light like the bar: neither was once.
    def test_the_background_button_and_its_popover_read_on_the_light_bar(self):
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps({"Appearance": "Light"}))
        app = self.launch()
        app.paste_files([self.image("green", GREEN, 1200, 900)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        _, panel = test_preview.PreviewJourney.open_preview(self, app, GREEN)
        bar = PreviewDetails.toolbar(self, app, panel)
        button = Box(bar.x + BACKGROUND - 14, bar.cy - 13, 28, 26)

        seen = []

        def symbol():
            # Read once two screenshots in a row agree: the bar fully shown, not on its way in.
            shot = app.screenshot()
            face = shot.pixel(button.x + 1, button.y + 1)
            seen.append([(x, y) for y in range(button.y, button.y + button.h)
                         for x in range(button.x, button.x + button.w) if max(shot.pixel(x, y)) < 120])
            dark = seen[-1]
            return min(face) > 200 and len(dark) >= 25 and len(seen) > 1 and dark == seen[-2] and dark
        dark = self.wait_until(symbol, "the button's symbol in dark ink on the light bar")
        # A palette: rounder than it is square, so its box's corners are bare.
        xs, ys = [x for x, _ in dark], [y for _, y in dark]
        corners = [(x, y) for x in (min(xs), max(xs)) for y in (min(ys), max(ys))]
        self.assertFalse(set(corners) & set(dark), f"the palette's outline, no square box: corners {corners}")

        before = set(app.windows())
        app.click(button.cx, button.cy)
        _, (x, y, w, h) = self.new_window_at_rest(app, before, "the background popover")
        title = Box(x + 10, y + 6, w - 20, 16)

        def light_with_dark_title():
            shot = app.screenshot()
            letters = [1 for ty in range(title.y, title.y + title.h) for tx in range(title.x, title.x + title.w)
                       if max(shot.pixel(tx, ty)) < 150]
            return min(shot.pixel(x + w // 2, y + 4)) > 200 and len(letters) >= 10
        self.wait_until(light_with_dark_title, "the popover on a light plate, its title in dark letters")
