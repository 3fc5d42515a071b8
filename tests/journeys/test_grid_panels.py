"""The sidebar strip and its side panels as a person meets them: the wheel through wide tiles, the menu
beside a strip full of cards, a folder's colour chosen and taken away again, the explorer's highlight
while a folder's Delete question is up, the filter panel's two frames, and a selection dragged onto a
folder, and the sort fields' popover at its rounded corners."""
import os
import time
import unittest

from harness import COMPOSITOR, Box, JourneyCase

RED, GREEN, BLUE = (230, 30, 30), (30, 200, 60), (40, 60, 230)
ORANGE = (235, 140, 20)
SLASH_RED = (255, 59, 48)


class GridPanels(JourneyCase):
    def band(self, app):
        return Box(*app.geometry(self.wait_until(app.main_window, "the sidebar")))

    def new_window(self, app, before, what):
        # The tallest: pointing at the strip also brings up its toolbar islands.
        return self.new_window_at_rest(app, before, what)[0]

    @unittest.skipIf(COMPOSITOR, "nothing here differs with a compositor")
    def test_one_wheel_notch_moves_wide_tiles_a_good_way(self):
        app = self.launch()
        app.paste_files([self.image("green", GREEN, 2400, 400), self.image("blue", BLUE, 2400, 400)])
        self.wait_until(lambda: len(app.cards()) == 2, "two cards in the store")
        band = self.band(app)

        def rightmost():
            shot = app.screenshot()
            boxes = [shot.solid(colour, band, tol=6, least=60) for colour in (GREEN, BLUE)]
            boxes = [box for box in boxes if box]
            return len(boxes) == 2 and max(boxes, key=lambda box: box.x)
        start = self.wait_until(rightmost, "both wide tiles in sight")
        self.assertGreater(start.x, 300, "the second tile starts well inside the strip")
        app.scroll(band.cx, band.cy, 1)
        # A person passes a wide tile in a few notches: one notch moves it more than a tenth of the strip.
        self.wait_until(lambda: (lambda now: now and now.x <= start.x - 100)(rightmost()),
                        "the second tile moved a good way left after one notch")
        app.scroll(band.cx, band.cy, -1)
        self.wait_until(lambda: (lambda now: now and abs(now.x - start.x) <= 2)(rightmost()),
                        "one notch up brings it back")

    @unittest.skipIf(COMPOSITOR, "nothing here differs with a compositor")
    def test_the_sidebar_menu_is_reached_beside_a_strip_full_of_cards(self):
        app = self.launch()
        app.paste_files([self.image(f"card{i}", (40 + i * 12, 90, 160 - i * 8), 300, 200) for i in range(8)])
        self.wait_until(lambda: len(app.cards()) == 8, "eight cards in the store")
        band = self.band(app)
        # Cards from edge to edge: the strip's inner edge, along its bottom, is what is left beside them.
        before = set(app.windows())
        app.right_click(band.cx, band.y + band.h - 3)
        menu = self.new_window(app, before, "the sidebar's menu at the strip's edge")
        x, y, w, h = app.geometry(menu)
        self.assertGreater(h, 200, "the whole menu: the sidebar's entries and the application's menus")
        # Add Files, Paste from Clipboard, then New Note.
        app.key("Down", "Down", "Down", "Return")
        self.wait_until(lambda: len(app.cards("typeString = 'text'")) == 1, "a new note made from that menu",
                        timeout=30)

    @unittest.skipIf(COMPOSITOR, "nothing here differs with a compositor")
    def test_a_folder_colour_is_chosen_from_chips_and_the_clear_chip_keeps_it(self):
        app = self.launch()
        band = self.band(app)
        panel = self.open_explorer(app, band)
        self.new_folder(app, panel)
        row = Box(panel.x + 12, panel.y + 227, panel.w - 24, 26)
        glyph = Box(row.x, row.y, 60, row.h)
        windows_before = len(app.windows())

        def colour_chips():
            """Opens the folder's menu and its Change Color submenu; returns the submenu's frame."""
            before = set(app.windows())
            app.right_click(row.cx, row.cy)
            menu = self.new_window(app, before, "the folder's menu")
            mx, my, mw, mh = app.geometry(menu)
            app.move(mx + 40, my + 11 + 22)  # Change Color, second
            return self.wait_until(lambda: [w for w in app.windows() if w not in before and w != menu],
                                   "the Change Color submenu")[0]

        def chip_in(submenu, colour, what):
            # Read the submenu's frame anew: it is placed once shown.
            return self.wait_until(lambda: app.screenshot().find(colour, tol=6, within=Box(*app.geometry(submenu)),
                                                                 min_count=100), what)

        green, black = (0x22, 0xC5, 0x5E), (0, 0, 0)
        submenu = colour_chips()
        chip = chip_in(submenu, green, "a green chip in the submenu")
        app.click(chip.cx, chip.cy)
        self.wait_until(lambda: app.screenshot().count(green, glyph, tol=10) > 30, "the folder drawn green")
        self.wait_until(lambda: len(app.windows()) == windows_before, "the whole menu closed by the pick")
        # The clear chip ends the second row, after black.
        submenu = colour_chips()
        last = chip_in(submenu, black, "the black chip in the submenu")
        # On the light menu an empty chip would pass for white: the clear one is slashed in red.
        clear = Box(last.cx + 22 - 8, last.cy - 8, 16, 16)
        self.assertGreaterEqual(app.screenshot().count(SLASH_RED, clear, tol=24), 6, "the clear chip slashed")
        # The clear chip picks no colour: the folder keeps its green, on screen and in the store.
        app.click(last.cx + 22, last.cy)
        self.wait_until(lambda: not [w for w in app.windows() if w == submenu], "the menu closed by the pick")
        self.stays(lambda: app.screenshot().count(green, glyph, tol=10) > 30, "the folder still drawn green")
        self.assertEqual(app.quit(), 0)
        self.assertEqual([r["colorHex"] for r in app.sql("SELECT colorHex FROM ExplorerFolder")], ["#22C55E"],
                         "the folder's colour kept in the store")

    def open_explorer(self, app, band):
        """The folder button at the left of the controls under the strip; returns the explorer's frame."""
        self.show_controls(app, band)
        before = set(app.windows())
        app.click(45, band.y + band.h + 26)
        return Box(*self.wait_until(lambda: [g for w, g in app.geometries().items() if w not in before and g[3] > 200],
                                    "the explorer")[0])

    def new_folder(self, app, panel):
        """The explorer's + button, then Return in the rename question that follows."""
        before = set(app.windows())
        app.click(panel.x + 294, panel.y + 24)
        question = self.new_window(app, before, "the new folder's name question")
        app.activate(question)
        app.key("Return")
        self.wait_until(lambda: question not in app.windows(), "the question answered")

    @unittest.skipIf(COMPOSITOR, "nothing here differs with a compositor")
    def test_the_new_folders_name_question_ends_at_its_buttons(self):
        app = self.launch()
        panel = self.open_explorer(app, self.band(app))
        before = set(app.windows())
        app.click(panel.x + 294, panel.y + 24)
        question = self.new_window(app, before, "the new folder's name question")

        def extents():
            _, _, values = app.xprop(question, "_NET_FRAME_EXTENTS").partition("=")
            numbers = [int(v) for v in values.split(",") if v.strip().isdigit()]
            return numbers if len(numbers) == 4 else None
        left, right, top, bottom = self.wait_until(extents, "the question's frame")
        # A resizable window gets the window manager's grip strip under it; the question is only its border there.
        self.assertLessEqual(bottom, left + 1, f"a strip {bottom} px under the buttons")
        app.activate(question)
        app.key("Return")
        self.wait_until(lambda: question not in app.windows(), "the question answered")
        self.wait_until(lambda: len(app.sql("SELECT numericID FROM ExplorerFolder")) == 1, "the folder stored")

    @unittest.skipIf(COMPOSITOR, "nothing here differs with a compositor")
    def test_the_explorer_highlights_the_folder_whose_delete_question_is_up(self):
        app = self.launch()
        band = self.band(app)
        panel = self.open_explorer(app, band)
        self.new_folder(app, panel)
        self.new_folder(app, panel)
        # Rows 24 points tall with a 4-point drop strip between; the empty middle of each row shows its fill.
        first, second = (Box(panel.x + 150, panel.y + 240 + 28 * i - 4, 100, 8) for i in (0, 1))
        shade = lambda box: sum(app.screenshot().mean(box)) / 3
        self.wait_until(lambda: shade(second) < shade(first) - 5, "the new second folder highlighted")

        before = set(app.windows())
        app.right_click(first.cx, first.cy)
        menu = self.new_window(app, before, "the first folder's menu")
        x, y, w, h = app.geometry(menu)
        app.click(x + 40, y + h - 16)  # Delete, last
        question = self.wait_until(lambda: [w for w in app.windows() if w not in before and w != menu],
                                   "the Delete question")[0]
        self.wait_until(lambda: shade(first) < shade(second) - 5,
                        "the highlight on the folder being asked about while the question is up")
        self.assertIn(question, app.windows())
        app.activate(question)
        app.key("Escape")
        self.wait_until(lambda: question not in app.windows(), "the question closed")

    def open_control_panel(self, control_x, what):
        """With a card in the strip, clicks the control at `control_x` under it; returns the app, the panel's
        window, its frame at rest and the point pressed."""
        app = self.launch()
        app.paste_files([self.image("red", RED)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        band = self.band(app)
        self.show_controls(app, band)
        before = set(app.windows())
        pressed = (control_x, band.y + band.h + 26)
        app.click(*pressed)
        window = self.wait_until(lambda: [w for w, g in app.geometries().items() if w not in before and g[3] > 100],
                                 what)[0]
        return app, window, self.geometries_at_rest(app)[window], pressed

    @staticmethod
    def approach(app, start, end):
        """From `start` to `end` along a path, as a hand moves: it keeps the toolbar and the panel up."""
        for step in range(1, 7):
            app.move(start[0] + (end[0] - start[0]) * step // 6, start[1] + (end[1] - start[1]) * step // 6)

    # The grey showed where no compositor blends the window's corners away.
    def test_the_filter_panel_paints_nothing_around_its_two_frames(self):
        # Filter, third of the controls.
        app, window, (x, y, w, h), pressed = self.open_control_panel(133, "the filter panel")
        self.approach(app, pressed, (x + 200, y + 60))
        # Aspect Ratio, the first section: a short list beside the long one. The panel may take the
        # first press to come forward, so the button is pressed until the section shows.
        def section_open():
            if app.geometry(window)[2] > w + 200:
                return True
            app.click(x + 200, y + 60)
            time.sleep(0.5)
            return app.geometry(window)[2] > w + 200
        self.wait_until(section_open, "the section's frame beside the list")
        x, y, w, h = self.geometries_at_rest(app)[window]
        # Below the short frame, at the window's far corner, and outside a rounded corner: the desktop
        # as it shows just beside the window, not a grey panel.
        desktop = lambda shot: shot.pixel(x + w + 30, y + h - 10)
        corner = Box(x + w - 60, y + h - 24, 40, 16)
        self.wait_until(lambda: (lambda shot: shot.solid(desktop(shot), corner, tol=6, least=10))(app.screenshot()),
                        "the desktop under the short section's frame")
        shot = app.screenshot()
        self.assertIsNotNone(shot.solid(desktop(shot), Box(x, y, 3, 3), tol=6, least=2),
                             "the desktop at the outside of a rounded corner")

    # Without a compositor a translucent popup's corners showed black.
    def test_the_sort_fields_popover_shows_the_panel_at_its_rounded_corners(self):
        # Sort, second of the controls.
        app, _, (x, y, w, h), pressed = self.open_control_panel(103, "the sort panel")
        # The field's pull-down, right of "Sort by".
        field = (x + 140, y + 60)
        self.approach(app, pressed, field)
        shown = set(app.windows())
        app.click(*field)
        popover = self.wait_until(lambda: [w for w, g in app.geometries().items() if w not in shown and g[2] > 150],
                                  "the list of sort fields")[0]
        px, py, pw, ph = self.geometries_at_rest(app)[popover]
        # Just left of the list lies the sort panel's light fill: the same shows at the list's outer corners.
        for cx, cy in ((px, py + 1), (px, py + ph - 2)):
            self.wait_until(lambda: (lambda shot: all(abs(a - b) <= 8 for a, b in zip(shot.pixel(cx, cy),
                                                                                    shot.pixel(px - 3, cy))))(
                app.screenshot()), f"the panel under the list's corner at {cx - px}, {cy - py}")
        self.assertGreater(min(app.screenshot().pixel(px, py + 1)), 150, "no dark corner")

    @unittest.skipIf(COMPOSITOR, "nothing here differs with a compositor")
    def test_a_selection_dragged_onto_a_folder_moves_there_and_writes_no_files(self):
        temp = self.workdir / "tmp"
        # What an earlier session's drags and copies left, and a file of our own beside them.
        private = temp / f"quorvane-{os.getuid()}"
        for leftover in ("drag-1700000000000-0a1b2c3d/red.png", "export/0A1B2C3D-0000-4000-8000-000000000000/red.png",
                         "kept.txt"):
            (private / leftover).parent.mkdir(parents=True, exist_ok=True, mode=0o700)
            (private / leftover).write_bytes(b"left")
        private.chmod(0o700)
        app = self.launch(env={"TMPDIR": str(temp)})
        self.wait_until(lambda: sorted(p.name for p in private.iterdir() if p.name.startswith(("drag-", "export")))
                        == [], "an earlier session's exports removed at start")
        self.assertTrue((private / "kept.txt").exists(), "nothing else removed")
        (private / "kept.txt").unlink()
        app.paste_files([self.image("red", RED), self.image("green", GREEN), self.image("blue", BLUE)])
        self.wait_until(lambda: len(app.cards()) == 3, "three cards in the store")
        band = self.band(app)
        red = app.wait_for_colour(RED, within=band)
        panel = self.open_explorer(app, band)
        self.new_folder(app, panel)
        folder = self.wait_until(lambda: app.sql("SELECT numericID FROM ExplorerFolder"), "the folder in the store",
                                 timeout=30)[0]["numericID"]
        # Back to All, where the three cards show, all selected.
        app.click(panel.x + 68, panel.y + 65)
        red, green, blue = (app.wait_for_colour(colour, within=band) for colour in (RED, GREEN, BLUE))
        app.click(red.cx, red.cy)
        app.click(green.cx, green.cy, mods=("ctrl",))
        app.click(blue.cx, blue.cy, mods=("ctrl",))
        app.drag(red.cx, red.cy, panel.x + 120, panel.y + 240, steps=24)
        self.wait_until(lambda: [card["folderID"] for card in app.cards()] == [folder] * 3,
                        "the three cards in the folder", timeout=30)
        written = [path for path in temp.rglob("*") if path.is_file()]
        self.assertEqual(written, [], "nothing exported for a drop inside the application")
