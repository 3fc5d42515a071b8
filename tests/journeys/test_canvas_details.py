"""The canvas's finer points as a person meets them: the handles and their
cursors, the snapping guides, the toolbar, the thumbnail progress, a held zoom,
video playback, the right-click targets, a paste of cards, the note style
bar and its placement, and an empty note's going. Each case checks only what
looks the same with or without a compositor, so it runs in the plain mode alone."""
import shutil
import subprocess
import time
import unittest

from harness import COMPOSITOR, Box, JourneyCase

RED, GREEN, BLUE = (230, 30, 30), (30, 200, 60), (40, 60, 230)
YELLOW, PURPLE, CYAN = (230, 210, 40), (150, 60, 200), (40, 200, 210)
WHITE = (255, 255, 255)
# What the canvas draws over the cards: the selection, the snapping guides,
# and the crop handles in the palette's accent colour.
SELECTION_BLUE = (10, 132, 255)
GUIDE_ORANGE = (255, 149, 0)
ACCENT = (48, 140, 198)
# The empty canvas.
BACKDROP = (3, 3, 3)
EMPTY = (1200, 750)


def copies(first, count):
    """`first` and copies of it beside it, `count` files in all: new cards
    whose pictures take a while to make."""
    pictures = [first]
    for i in range(1, count):
        copy = first.parent / f"p{i:03}.png"
        shutil.copyfile(first, copy)
        pictures.append(copy)
    return pictures


@unittest.skipIf(COMPOSITOR, "nothing here differs under a compositor")
class CanvasDetails(JourneyCase):
    # -- helpers ----------------------------------------------------------------
    def setting(self, key):
        """A number from the settings file, stored bare or as a typed value."""
        value = self.settings().get(key)
        return value.get("value") if isinstance(value, dict) else value

    def card(self, app, name):
        return app.cards("name = ?", name)[0]

    def trashed(self, app, name):
        rows = app.cards("name = ? AND trashedAt IS NOT NULL", name)
        return bool(rows)

    def open_menu(self, app, canvas, x, y):
        """Right-clicks at (x, y) and waits for the menu; returns its window."""
        app.right_click(x, y)
        return self.wait_until(lambda: [w for w in app.windows() if w != canvas], "a context menu")[0]

    def close_menu(self, app, menu):
        app.key("Escape")
        self.wait_until(lambda: menu not in app.windows(), "Escape closing the menu")

    def steady_cursor(self, app, x, y):
        """The pointer's shape at (x, y) once three readings in a row agree."""
        app.move(x, y)
        seen = []
        return self.wait_until(lambda: seen.append(app.cursor()) or (len(seen) > 2 and seen[-1] == seen[-2] == seen[-3]
                                                                       and seen[-1]), "the pointer's shape to settle")

    def runs(self, values, gap):
        """Sorted numbers grouped where they lie within `gap` of each other: [[first, last], ...]."""
        groups = []
        for v in values:
            if groups and v - groups[-1][1] <= gap:
                groups[-1][1] = v
            else:
                groups.append([v, v])
        return groups

    def column(self, shot, x, rgb, y0, y1):
        """How many pixels of the one-pixel column at x, between y0 and y1, are `rgb`; the best of x-2 ... x+2."""
        return max(shot.count(rgb, Box(x + dx, y0, 1, y1 - y0), tol=40) for dx in range(-2, 3))

    # -- handles, cursors and guides ----------------------------------------------
    def test_handles_are_brackets_with_resize_cursors_and_centre_guides_are_dashed(self):
        app, _ = self.open_canvas([self.image("red", RED), self.image("green", GREEN)])
        placed = self.settled(app, {"red": RED, "green": GREEN})
        red, green = placed["red"], placed["green"]
        # The card's edge is one pixel outside its colour.
        left, top = red.x - 1, red.y - 1

        app.click(*EMPTY)
        app.click(red.cx, red.cy)
        shot = self.wait_until(lambda: (s := app.screenshot()).find(SELECTION_BLUE, within=Box(left - 8, top - 8, 6, 20),
                                                                    min_count=10) and s,
                               "the selected card's corner bracket")
        self.assertGreaterEqual(shot.count(SELECTION_BLUE, Box(left - 8, top - 8, 20, 6)), 10,
                                "the bracket's arm along the top edge, outside the card")
        self.assertEqual(shot.count(SELECTION_BLUE, Box(left + 24, top - 8, 40, 6)), 0,
                         "a bracket, not a frame along the whole edge")
        self.assertEqual(shot.count(WHITE, Box(left - 5, top - 5, 10, 10), tol=30), 0,
                         "no white square handle on the corner")

        # A drag of the other card a few points off its column snaps it back
        # and shows the guides: its centre dashed, its edges solid.
        app.click(green.cx, green.cy)
        app.xdotool("mousedown", 1)
        try:
            for dx in (2, 3, 4):
                app.move(green.cx + dx, green.cy)
            shot = self.wait_until(lambda: (s := app.screenshot()).find(GUIDE_ORANGE, within=Box(0, 100, 1280, 150),
                                                                        min_count=100) and s,
                                   "the snapping guides across the canvas")
            centre_x = left + (red.w + 2) // 2
            edge = self.column(shot, left, GUIDE_ORANGE, 100, 250)
            centre = self.column(shot, centre_x, GUIDE_ORANGE, 100, 250)
            self.assertGreaterEqual(edge, 140, "the edge guide is a solid line")
            self.assertTrue(40 <= centre <= 110, f"the centre guide is dashed: {centre} of 150 pixels drawn")
        finally:
            app.xdotool("mouseup", 1)
        placed = self.settled(app, {"red": RED, "green": GREEN})
        self.assertLessEqual(abs(placed["green"].x - placed["red"].x), 1, "the snapped card stays in the column")

        # The corner's handle takes the pointer in a 24-point square: a press
        # 11 points left of the corner, below the rotation zone beyond it,
        # resizes the card.
        app.click(red.cx, red.cy)
        app.wait_for_colour(SELECTION_BLUE, within=Box(left - 8, top - 8, 6, 20), min_count=10)
        red = app.screenshot().find(RED)
        left, top = red.x - 1, red.y - 1
        app.drag(left - 11, top + 1, left - 51, top - 29)
        self.wait_until(lambda: app.screenshot().find(RED).w >= red.w + 30, "the corner drag widening the card")

        # The crop handles: accent brackets with a white halo inside the
        # corners, and the resize cursor of each corner's diagonal.
        red = app.wait_for_colour(RED)
        left, top, right, bottom = red.x - 1, red.y - 1, red.x + red.w, red.y + red.h
        arrow = self.steady_cursor(app, *EMPTY)
        app.key("ctrl+p")
        corner = Box(left - 3, top - 3, 24, 24)
        shot = self.wait_until(lambda: (s := app.screenshot()).find(ACCENT, tol=16, within=corner, min_count=30) and s,
                               "the crop handle in the accent colour")
        self.assertGreaterEqual(shot.count(WHITE, corner, tol=20), 15, "a white halo around the crop bracket")
        self.assertEqual(shot.count(ACCENT, Box(left + 30, top - 3, 40, 8), tol=16), 0,
                         "a bracket at the corner, not along the edge")

        def cursor_at(x, y, what):
            # By way of the empty canvas, so that the cursor read is the corner's own.
            self.steady_cursor(app, *EMPTY)
            app.move(x, y)
            return self.wait_until(lambda: (c := app.cursor()) != arrow and c, what, timeout=5)

        top_left = cursor_at(left + 3, top + 3, "a resize cursor over the top-left crop handle")
        top_right = cursor_at(right - 4, top + 3, "a resize cursor over the top-right crop handle")
        bottom_right = cursor_at(right - 4, bottom - 4, "a resize cursor over the bottom-right crop handle")
        self.assertEqual(top_left, bottom_right, "one diagonal, one cursor")
        self.assertNotEqual(top_left, top_right, "the other diagonal has the other cursor")
        if top_left.name:  # named when the X server has a cursor theme
            self.assertEqual((top_left.name, top_right.name), ("size_fdiag", "size_bdiag"))
        app.key("Return")
        app.wait_for_no_colour(ACCENT, tol=16, within=corner, min_count=30)

    # -- the toolbar --------------------------------------------------------------
    def test_toolbar_name_pill_opacity_level_and_smoothing(self):
        app, canvas = self.open_canvas()
        width, height = self.screen_size
        name_row = Box(0, 20, 400, 55)

        def name_and_clear_corner():
            shot = app.screenshot()
            corner = shot.mean(Box(0, 0, 24, 24))
            return all(abs(c - b) <= 3 for c, b in zip(corner, BACKDROP)) and \
                shot.find(WHITE, tol=40, within=name_row, min_count=15)
        name = self.wait_until(name_and_clear_corner, "the board's name on the toolbar, nothing drawn in the corner")

        # Locked, the badge comes before the name, which moves aside whole.
        app.click(*EMPTY)
        app.key("ctrl+l")
        # A loaded machine may show the pill between two layouts: the name is read once it is whole.
        moved = self.wait_until(
            lambda: (found := app.screenshot().find(WHITE, tol=40, within=Box(name.x + 10, 20, 400, 55), min_count=15))
            and found.w >= name.w - 1 and found,
            f"the whole name ({name.w} wide) moved aside by the lock badge")
        self.assertIsNotNone(app.screenshot().find(WHITE, tol=40, within=Box(0, 20, moved.x - 4, 55), min_count=5),
                             "the lock badge before the name")
        # Not cut: a lock is a change of the board, so its name may gain the unsaved mark.
        self.assertGreaterEqual(moved.w, name.w - 1, f"the whole name shows: {moved.w} wide, was {name.w}")
        menu = self.open_menu(app, canvas, 640, 600)
        x, y, _, _ = app.geometry(menu)
        app.click(x + 40, y + 11)  # Unlock Canvas
        self.wait_until(lambda: menu not in app.windows(), "the menu closed")

        # Super and the wheel: a twentieth a notch, shown by a level bar at the
        # leading edge and by the cards fading.
        app.paste_files([self.image("red", RED)], window=canvas)
        red = self.settled(app, {"red": RED})["red"]
        app.scroll(red.cx, red.cy, 4, mods=("super",))
        self.wait_until(lambda: abs(self.setting("CanvasOpacity") - 0.8) < 0.001,
                        "four notches taking the opacity to 0.8")
        # The bar fades with the cards: white at 80 % over the dark backdrop.
        bar = app.wait_for_colour(WHITE, tol=70, within=Box(0, 100, 120, height - 200), min_count=100)
        self.assertTrue(bar.x < 60 and bar.w <= 14, f"a narrow bar at the leading edge: {bar}")
        self.assertTrue(bar.y < height // 2 < bar.y + bar.h + 30, f"vertically centred: {bar}")
        inner = Box(red.x + 10, red.y + 10, red.w - 20, red.h - 20)
        faded = self.wait_until(lambda: (m := app.screenshot().mean(inner)) and abs(m[0] - 185) <= 10 and m,
                                "the card at 80 % of its colour")
        self.assertLess(faded[0], RED[0] - 30)

        # Smoothing: the switch turns it off (nearest pixels) and on again to
        # medium quality.
        switch = (width - 356, 46)  # between the switch's two glyphs
        app.click(*switch)
        self.wait_until(lambda: self.settings().get("CanvasInterpolation") == "none", "smoothing switched off")
        app.click(*switch)
        self.wait_until(lambda: self.settings().get("CanvasInterpolation") == "medium",
                        "smoothing back on at medium quality")
        self.assertEqual(app.quit(), 0)
        self.assertEqual(self.settings().get("CanvasInterpolation"), "medium")

    def test_thumbnail_progress_bottom_left_and_a_held_zoom_from_the_far_end(self):
        # A card of 4000 points: its thumbnails take a moment to build, and at
        # the far end of the zoom it is 4 points wide.
        large = self.image("large", BLUE, 4000, 3000)
        app = self.launch()
        canvas = self.enter_canvas(app)
        width, height = self.screen_size
        app.paste_files([large], window=canvas)
        # The pass's progress: its count and title in white on a dark panel,
        # at the bottom-leading corner.
        shot = self.wait_until(
            lambda: (s := app.screenshot()).find(WHITE, tol=60, within=Box(0, height - 150, 400, 150), min_count=5) and s,
            "the thumbnail progress at the bottom left")
        self.assertIsNone(shot.find(WHITE, tol=60, within=Box(width - 400, height - 150, 400, 150), min_count=5),
                          "nothing at the bottom right")
        self.wait_until(lambda: len(app.cards()) == 1, "the pasted card in the store")

        app.scroll(width // 2, height // 2, 75)  # 0.9 a notch
        self.wait_until(lambda: self.setting("CanvasScale") == 0.001, "the wheel taking the zoom to its far end")
        far = app.screenshot().find(BLUE, min_count=1)
        self.assertTrue(far is None or far.w < 8, f"a dot at most at the far end: {far}")
        # Held, "+" grows the scale by 1.8 a second: 16 points wide after some 2.4 s.
        app.move(width - 120, 46)
        app.xdotool("mousedown", 1)
        try:
            self.wait_until(lambda: (box := app.screenshot().find(BLUE, min_count=1)) and box.w >= 16,
                            "the held zoom growing the card from the far end", timeout=8)
        finally:
            app.xdotool("mouseup", 1)

    def test_the_pass_names_its_level_from_the_first_moment_its_progress_shows(self):
        # Pictures pasted in the sidebar have no canvas pictures yet: the first
        # switch to the canvas starts the pass, whose panel reads
        # "Optimizing Assets (L4)..." from the start, not a bare title first.
        pictures = copies(self.image("p000", BLUE, 3000, 2000), 60)
        app = self.launch()
        app.paste_files(pictures)
        self.wait_until(lambda: len(app.cards()) == len(pictures), "the pictures in the store", timeout=60)
        self.enter_canvas(app)
        width, height = self.screen_size
        corner = Box(0, height - 150, 400, 150)

        def title_end(shot):
            """Where the title under the count ends, or None while no panel shows."""
            count = shot.find(WHITE, tol=60, within=corner, min_count=5)
            if not count:
                return None
            ends = [x for y in range(count.y + count.h + 2, min(count.y + count.h + 24, height))
                    for x in range(0, 400) if min(shot.pixel(x, y)) > 100]
            return max(ends) if ends else None
        seen = []

        def sampled():
            end = title_end(app.screenshot())
            if end is not None:
                seen.append(end)
            # Looked at until the pass is over, or long enough to have named a level.
            return (seen and end is None) or len(seen) >= 40
        self.wait_until(sampled, "the pass's panel seen until it goes", timeout=90)
        self.assertEqual(seen[0], max(seen), f"the title's end in each look: {seen}")

    # -- playback -------------------------------------------------------------------
    def test_a_video_plays_on_the_canvas_from_the_button_its_hover_shows(self):
        # Red for 0.6 s, then green.
        clip = self.files / "flash.webm"
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=0xE61E1E:s=320x240:d=0.6:r=10",
                        "-f", "lavfi", "-i", "color=c=0x1EC83C:s=320x240:d=0.6:r=10",
                        "-filter_complex", "[0:v][1:v]concat=n=2:v=1", "-c:v", "libvpx", "-b:v", "1M", str(clip)],
                       check=True, capture_output=True, timeout=60)
        app, _ = self.open_canvas([clip])
        app.move(*EMPTY)
        card = self.settled(app, {"clip": RED})["clip"]
        # The button's place: the card's bottom-left corner, plain red until the pointer comes.
        button = Box(card.x + 12, card.y + card.h - 42, 30, 30)
        self.assertEqual(app.screenshot().count(RED, button, tol=40), button.w * button.h, "no button without the pointer")
        app.move(card.cx, card.cy)
        self.wait_until(lambda: app.screenshot().count(RED, button, tol=40) < button.w * button.h // 2,
                        "the play button on the hovered video")
        app.click(button.cx, button.cy)
        app.wait_for_colour(GREEN, tol=40, within=card, min_count=card.w * card.h // 2, timeout=10)

    # -- menus and paste ----------------------------------------------------------
    def test_right_click_targets_and_a_paste_of_cards_selects_the_copy(self):
        names = {"red": RED, "green": GREEN, "blue": BLUE, "yellow": YELLOW, "purple": PURPLE, "cyan": CYAN}
        app, canvas = self.open_canvas([self.image(n, c) for n, c in names.items()])
        box = self.settled(app, names)

        # Copy and paste a card: the copy comes selected, so Delete takes it
        # and leaves the original.
        original = self.card(app, "red")["pk"]
        app.click(*EMPTY)
        app.click(box["red"].cx, box["red"].cy)
        app.key("ctrl+c")
        app.key("ctrl+v")
        self.wait_until(lambda: len(app.cards()) == 7, "the pasted copy in the store")
        app.key("Delete")
        self.wait_until(lambda: len(app.cards()) == 6, "Delete trashing the selected copy")
        self.assertEqual([c["pk"] for c in app.cards("name = 'red' AND trashedAt IS NULL")], [original], "the original stays")
        # The paste is one undo step: after the Delete's, the next takes the copy away.
        app.key("ctrl+z")
        self.wait_until(lambda: len(app.cards()) == 7, "Ctrl+Z bringing the deleted copy back")
        app.key("ctrl+z")
        self.wait_until(lambda: len(app.cards()) == 6, "the next Ctrl+Z taking back the paste")
        self.assertEqual([c["pk"] for c in app.cards("name = 'red' AND trashedAt IS NULL")], [original])

        # A grouped card answers for its group: its menu's Lock locks the group.
        app.click(box["purple"].cx, box["purple"].cy)
        app.click(box["cyan"].cx, box["cyan"].cy, mods=("shift",))
        app.key("ctrl+g")
        self.wait_until(lambda: app.cards("typeString = 'group'"), "the group in the store")
        menu = self.open_menu(app, canvas, box["purple"].cx, box["purple"].cy)
        app.key("Down", "Return")  # Lock comes first
        self.wait_until(lambda: menu not in app.windows(), "the menu closed")

        # A right drag of exactly 8 points still opens the menu (and pans by 8).
        app.move(1100, 700)
        app.xdotool("mousedown", 3)
        app.move(1108, 700)
        app.xdotool("mouseup", 3)
        menu = self.wait_until(lambda: [w for w in app.windows() if w != canvas], "the menu after an 8-point drag")[0]
        self.close_menu(app, menu)
        box = self.settled(app, names)

        # A right-click on another card leaves the selection as it is.
        app.click(box["green"].cx, box["green"].cy)
        self.close_menu(app, self.open_menu(app, canvas, box["blue"].cx, box["blue"].cy))
        app.key("Delete")
        self.wait_until(lambda: self.trashed(app, "green"), "Delete trashing the card selected before the menu")
        self.assertFalse(self.trashed(app, "blue"), "the right-clicked card was not selected")

        # A right-click on empty canvas clears the selection.
        app.click(box["blue"].cx, box["blue"].cy)
        self.close_menu(app, self.open_menu(app, canvas, *EMPTY))
        app.key("Delete")

        # A gap within the selection belongs to it: red and yellow lie
        # corner to corner, with green's empty place between them.
        app.wait_for_no_colour(GREEN)
        app.click(box["red"].cx, box["red"].cy)
        app.click(box["yellow"].cx, box["yellow"].cy, mods=("shift",))
        self.close_menu(app, self.open_menu(app, canvas, box["green"].cx, box["green"].cy))
        app.key("Delete")
        self.wait_until(lambda: self.trashed(app, "red") and self.trashed(app, "yellow"),
                        "Delete after the gap's menu trashing the selection")
        self.assertFalse(self.trashed(app, "blue"), "the Delete after the empty canvas's menu trashed nothing")

        # A lock is saved with the board: on quitting at the latest.
        self.assertEqual(app.quit(), 0)
        self.assertEqual(len(app.cards("typeString = 'group' AND isLocked = 1")), 1, "the group locked")
        self.assertEqual(self.card(app, "purple")["isLocked"], 0, "the grouped card itself stays unlocked")

    # -- the note style bar ---------------------------------------------------------
    def lit_runs(self, shot, band, gap=5):
        """Runs of the columns of `band` with a light pixel in them: [[first x, last x], ...]."""
        return self.runs([x for x in range(band.x, band.x + band.w)
                          if any(min(shot.pixel(x, y)) >= 195 for y in range(band.y, band.y + band.h))], gap)

    def type_new_note(self, app, text, within):
        """Ctrl+M and `text` typed, the note left; returns the box of its text within `within` once its
        editing is over."""
        app.key("ctrl+m")
        self.wait_until(lambda: app.cards("typeString = 'comment'"), "the note in the store")
        app.type(text)
        app.click(*EMPTY)

        def text_alone():
            # Until the click on the empty canvas is taken, the note is still edited with its style bar
            # above it: the bar's glyphs would count as its text, and the middle of both lies between
            # them, on the empty canvas. Its one line alone, the same twice, is the note left.
            shot = app.screenshot()
            found = shot.find(WHITE, tol=60, within=within, min_count=5)
            if not found:
                return None
            rows = [y for y in range(found.y, found.y + found.h) if shot.count(WHITE, Box(found.x, y, found.w, 1), tol=60)]
            return (len(self.runs(rows, 6)) == 1 and found == app.screenshot().find(WHITE, tol=60, within=within, min_count=5)
                    and found)
        return self.wait_until(text_alone, "the note's text alone, its editing over")

    def select_note(self, app, note):
        """Clicks the unselected note whose text is `note` and waits for its style bar above it; returns the
        bar's glyphs, from the font name to the alignment, as runs of light columns, and the band they stand in."""
        band = Box(0, note.y - 62, 1280, 28)
        app.click(note.cx, note.cy)

        def bar_at_rest():
            found = self.lit_runs(app.screenshot(), band)
            return len(found) >= 8 and found == self.lit_runs(app.screenshot(), band) and found
        return self.wait_until(bar_at_rest, "the style bar above the selected note", timeout=20), band

    def select_new_note(self, app):
        """A new note of "iiii", selected; returns the note's text, the bar's glyphs and their band."""
        note = self.type_new_note(app, "iiii", Box(300, 300, 700, 200))
        return (note, *self.select_note(app, note))

    def test_a_note_made_bold_and_italic_widens_to_show_all_its_text(self):
        app, canvas = self.open_canvas()
        note = self.type_new_note(app, "Note on the left corner", Box(0, 150, 1280, 450))
        text_rows = Box(0, note.y, 1280, note.h)

        def text_extent():
            # The text's first to last white column: an ellipsis in place of its end shows as a shorter run.
            shot = app.screenshot()
            found = self.runs([x for x in range(text_rows.x, text_rows.x + text_rows.w)
                               if shot.count(WHITE, Box(x, text_rows.y, 1, text_rows.h), tol=60)], 40)
            return found and found[0][1] - found[0][0]
        plain = self.wait_until(lambda: (a := text_extent()) == text_extent() and a, "the plain text at rest")
        # Fitted to its plain text as it was typed.
        width = self.wait_until(lambda: (w := app.cards("typeString = 'comment'")[0]["width"]) > 250 and w,
                                "the note's fitted width in the store")

        _, band = self.select_note(app, note)
        # Counted from the alignment at the end: Bold and Italic come before Underline, the two colours and the
        # corners. The bar stays centred over the note, so it is looked for again once the note may have grown.
        for index, field in ((-7, "commentIsBold"), (-6, "commentIsItalic")):
            glyphs = self.wait_until(lambda: (r := self.lit_runs(app.screenshot(), band)) and len(r) >= 8
                                     and r == self.lit_runs(app.screenshot(), band) and r, "the bar at rest")
            app.click((glyphs[index][0] + glyphs[index][1]) // 2, band.cy)
            self.wait_until(lambda: app.cards(f"typeString = 'comment' AND {field} = 1"), f"{field} set")
        # Unselected, so that no white handle is taken for text. Bold italic text is wider than the plain one by
        # far more than the note's spare room: cut off with an ellipsis, it would not be.
        app.click(*EMPTY)
        self.wait_until(lambda: not app.screenshot().find(SELECTION_BLUE, tol=30, min_count=10), "nothing selected")
        self.wait_until(lambda: (a := text_extent()) and a > plain * 1.06 and a, "the whole wider text shown")
        self.wait_until(lambda: app.cards("typeString = 'comment'")[0]["width"] > width, "the note's new width stored")

    def test_note_style_bar_corner_icons_and_colour_chips_on_its_dark_popups(self):
        app, canvas = self.open_canvas()
        # The corner button is the bar's last but one, the text colour the fourth from the end.
        note, glyphs, band = self.select_new_note(app)

        def buttons():
            found = self.lit_runs(app.screenshot(), band)
            return len(found) >= 8 and found

        def popup_at(glyph):
            app.click((glyph[0] + glyph[1]) // 2, band.cy)
            window = self.wait_until(lambda: [w for w in app.windows() if w != canvas], "the bar's popup")[0]
            return window, Box(*app.geometry(window))

        # The corner styles' icons: four, each its own shape, light on the dark popup.
        window, panel = popup_at(glyphs[-2])
        shot = self.wait_until(lambda: (s := app.screenshot()).find(WHITE, tol=110, within=panel, min_count=40) and s,
                               "the corner styles drawn")
        icons_column = Box(panel.x + 6, panel.y + 4, 28, panel.h - 8)
        rows = self.runs([y for y in range(icons_column.y, icons_column.y + icons_column.h)
                          if shot.count(WHITE, Box(icons_column.x, y, icons_column.w, 1), tol=110)], 2)
        self.assertEqual(len(rows), 4, f"None, Small, Rounded and Capsule: {rows}")

        def icon(row):
            return tuple(tuple(sum(shot.pixel(x, y)) > 400 for x in range(icons_column.x, icons_column.x + icons_column.w))
                         for y in range(row[0], row[1] + 1))
        icons = [icon(r) for r in rows]
        self.assertEqual(len(set(icons[1:])), 3, "Small, Rounded and Capsule each have an icon of their own")
        self.close_menu(app, window)

        # On the dark colour menu every chip shows its edges, the black and
        # the clear one by a lighter ring: each chip of the lower row has
        # something drawn at the edges of the chip above it.
        window, menu = popup_at(glyphs[-4])
        shot = self.wait_until(lambda: (s := app.screenshot()).find(RED, tol=60, within=menu, min_count=20) and s,
                               "the colour chips drawn")
        backdrop = shot.pixel(menu.x + menu.w // 2, menu.y + 3)
        self.assertLess(max(backdrop), 90, f"the colour menu is dark: {backdrop}")

        def drawn(x, y):
            return max(abs(a - b) for a, b in zip(shot.pixel(x, y), backdrop)) > 24

        inner_x = range(menu.x + 2, menu.x + menu.w - 2)
        inner_y = range(menu.y + 2, menu.y + menu.h - 2)
        rows = self.runs([y for y in inner_y if drawn(menu.x + menu.w // 16, y)], 1)
        self.assertEqual(len(rows), 2, f"two rows of chips: {rows}")
        upper, lower = ((first + last) // 2 for first, last in rows)
        chips = self.runs([x for x in inner_x if drawn(x, upper)], 1)
        self.assertEqual(len(chips), 8, f"eight chips a row: {chips}")
        hidden = [(first, last) for first, last in chips
                  if not (any(drawn(x, lower) for x in range(first - 1, first + 3))
                          and any(drawn(x, lower) for x in range(last - 2, last + 2)))]
        self.assertEqual(hidden, [], "every chip of the lower row shows its edges on the dark menu")
        self.close_menu(app, window)

        # The font list answers the keyboard: typing finds a family, Return chooses it.
        popup_at(glyphs[0])
        app.type("Nimbus")
        app.key("Return")
        self.wait_until(lambda: app.cards("typeString = 'comment' AND commentFontName LIKE 'Nimbus%'"),
                        "the typed family chosen for the note")

        # Low on the screen the list opens above its button, whole; a family is there once, by its plain name.
        selection = app.wait_for_colour(SELECTION_BLUE, tol=30, min_count=10)
        app.drag(selection.cx, selection.cy, selection.cx, selection.cy + 250, steps=16)
        selection = self.wait_until(lambda: (b := app.screenshot().find(SELECTION_BLUE, tol=30, min_count=10))
                                    and b.y > 500 and b, "the note moved down")

        def bar_rows():
            # The rows of the bar's glyphs somewhere above the note, wherever the bar was put.
            shot = app.screenshot()
            rows = [y for y in range(selection.y - 90, selection.y - 6)
                    if any(min(shot.pixel(x, y)) >= 195 for x in range(selection.cx - 250, selection.cx + 250))]
            return rows and Box(0, rows[0] - 3, 1280, rows[-1] - rows[0] + 7)
        band = self.wait_until(bar_rows, "the style bar above the moved note")
        glyphs = self.wait_until(buttons, "the style bar's buttons above the moved note")
        shot = app.screenshot()
        label_top = next(y for y in range(band.y - 10, band.y + band.h)
                         if any(min(shot.pixel(x, y)) >= 195 for x in range(glyphs[0][0], glyphs[0][1] + 1)))
        window, panel = popup_at(glyphs[0])
        width, height = self.screen_size
        self.assertTrue(0 <= panel.y and panel.y + panel.h <= height, f"the list {panel} whole on the screen")
        self.assertLessEqual(panel.y + panel.h, label_top, f"the list {panel} above its button's name at {label_top}")
        app.type("C059")
        app.key("Return")
        self.wait_until(lambda: app.cards("typeString = 'comment' AND commentFontName = 'C059'"),
                        "the family's plain name written")

        # A note too tall for the bar above or below it: beside it, clear of it, by the bar's whole width.
        selection = app.wait_for_colour(SELECTION_BLUE, tol=30, min_count=10)
        app.drag(selection.cx, selection.y + 1, selection.cx, 15, steps=16)
        selection = self.wait_until(lambda: (b := app.screenshot().find(SELECTION_BLUE, tol=30, min_count=10))
                                    and b.y < 20 and b, "the note's top at the screen's top")
        app.drag(selection.cx, selection.y + selection.h - 2, selection.cx, height - 15, steps=16)
        selection = self.wait_until(lambda: (b := app.screenshot().find(SELECTION_BLUE, tol=30, min_count=10))
                                    and b.y + b.h > height - 20 and b, "the note's bottom at the screen's bottom")
        app.drag(selection.cx + 5, selection.cy, 60, selection.cy, steps=16)
        note = self.wait_until(lambda: (b := app.screenshot().find(SELECTION_BLUE, tol=30, min_count=10))
                               and b.x < 30 and b, "the tall note at the screen's left")
        # Right of the note's middle: its right handle, then the bar's font name, clear of the note.
        beside = Box(note.cx, note.cy - 20, width - note.cx, 40)
        runs = self.wait_until(lambda: (r := self.lit_runs(app.screenshot(), beside)) and len(r) >= 8 and r,
                               "the bar beside the note")
        handle, name = runs[0], runs[1]
        self.assertLessEqual(handle[1] - handle[0], 12, f"the note's right handle first: {runs[:3]}")
        self.assertGreaterEqual(name[0], (handle[0] + handle[1]) // 2 + 14, f"the bar clear of the note: {runs[:3]}")

        # A note left without text is gone once its editing ends: no row of it in the store.
        app.click(*EMPTY)
        self.wait_until(lambda: not app.screenshot().find(SELECTION_BLUE, tol=30, min_count=10), "nothing selected")
        app.key("ctrl+m")
        self.wait_until(lambda: len(app.sql("SELECT pk FROM QorCard WHERE typeString = 'comment'")) == 2,
                        "the new empty note in the store")
        app.click(*EMPTY)
        self.wait_until(lambda: len(app.sql("SELECT pk FROM QorCard WHERE typeString = 'comment'")) == 1,
                        "the empty note gone from the store")

    def test_a_note_panned_out_of_sight_takes_its_style_bar_along(self):
        app, canvas = self.open_canvas()
        self.select_new_note(app)
        # Dragged up with the right button until the note is far above the screen's top, still selected.
        app.drag(EMPTY[0], 790, EMPTY[0], 100, button=3, steps=24)
        self.wait_until(lambda: not app.screenshot().find(WHITE, tol=60, within=Box(0, 100, 1280, 700), min_count=5),
                        "the note's text gone from the screen")
        # Between the name pill and the folder button the toolbar row shows the bare canvas: no bar hangs
        # there for a note out of sight.
        between = Box(130, 5, 650, 75)
        self.wait_until(lambda: not self.lit_runs(app.screenshot(), between), "the toolbar's row clear of the note")
        self.stays(lambda: not self.lit_runs(app.screenshot(), between), "a style bar over the toolbar's row")


class CanvasPassProgress(JourneyCase):
    """The pre-building pass's panel as the canvas first shows many new pictures: its text and bar are painted
    over the cards, so the case runs with and without a compositor."""

    PICTURES = 360
    GREEN = (30, 200, 60)
    BAR = 120  # the progress bar's width, full at the pass's total

    def test_the_pass_shows_at_once_and_counts_while_the_canvas_draws_its_pictures(self):
        # Large pictures, pasted in the sidebar: the canvas has none of their pictures when it first shows,
        # and making them takes it a while.
        pictures = copies(self.image("p000", self.GREEN, 4000, 3000), self.PICTURES)
        app = self.launch()
        app.paste_files(pictures)
        self.wait_until(lambda: len(app.cards()) == len(pictures), "the pictures in the store", timeout=120)
        width, height = self.screen_size
        corner = Box(0, height - 150, 400, 150)
        cards = Box(0, 80, width, height - 240)  # above the panel's corner, below the toolbar

        ids = {row["id"] for row in app.cards()}

        def every_file_made():
            """Each card's pictures of all three sizes in the thumbnail folder."""
            made = set()
            for path in self.thumbnails_dir.glob("*-thumb-*"):
                size = path.name[36:].split("-")[2]
                if path.name[:36] in ids and size in ("64", "256", "512"):
                    made.add((path.name[:36], size))
            return len(made) == 3 * len(ids)

        def look():
            done = every_file_made()
            shot = app.screenshot()
            count = shot.find(WHITE, tol=60, within=corner, min_count=5)
            filled = 0
            if count:
                # The bar runs left of the count, on the count's rows.
                bar = shot.find(SELECTION_BLUE, tol=30, within=Box(0, count.y - 4, count.x, count.h + 8), min_count=2)
                filled = bar.w if bar else 0
            return time.monotonic(), count is not None, filled, shot.count(self.GREEN, within=cards, tol=30), done

        self.enter_canvas(app)
        shown = time.monotonic()
        looks = [look()]
        # Looked at until the pass is over.
        self.wait_until(lambda: looks.append(look()) or (looks[-1][1] is False and any(l[1] for l in looks)),
                        "the pass's panel seen until it goes", timeout=300)
        drawn = looks[-1][3]
        # (seconds since the switch, panel shown, bar filled px, green px), where any of them changed.
        trace = [(round(t - shown, 2), panel, filled, green, done)
                 for i, (t, panel, filled, green, done) in enumerate(looks)
                 if i == 0 or looks[i - 1][1:] != (panel, filled, green, done)]
        self.assertGreater(drawn, 10000, f"the pictures on the canvas once the pass is over: {trace}")
        # The panel is there while most of the canvas still waits for its pictures, not once they are drawn.
        first_panel = next(green for _, panel, _, green, _ in looks if panel)
        self.assertLess(first_panel, drawn * 0.5, f"the panel before the canvas's pictures are drawn: {trace}")
        counting = [green for _, panel, filled, green, _ in looks if panel and filled > 0]
        self.assertTrue(counting, f"the panel's bar filling: {trace}")
        self.assertLess(counting[0], drawn * 0.9,
                        f"the bar filling before the canvas's pictures are all drawn: {trace}")
        # Every file made, the pass is over and its panel goes with it: it does not stay on at its total.
        over = [panel and filled >= self.BAR - 3 and done for _, panel, filled, _, done in looks]
        self.assertFalse(any(a and b for a, b in zip(over, over[1:])),
                         f"the finished count left on screen after the pass: {trace}")
