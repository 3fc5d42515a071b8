"""The shell's smaller parts as a person meets them: the tray menu, a re-recorded capture key, the
capture toolbar's quick locations, desktops, tooltips, the floating window's islands, a second start in
canvas mode, and a card's own window collapsed and brought back."""
import json
import queue
import subprocess
import sys
import threading
import time
import unittest
from pathlib import Path

from harness import APP, COMPOSITOR, ROOT_COLOUR, Box, JourneyCase

BLUE = (40, 60, 230)
LIGHT_BAR = (246, 246, 246)
SHUTTER = (0, 122, 255)
ALL_DESKTOPS = "4294967295"


def dark_mask(shot, box, level=110):
    """The set of (dx, dy) in `box` whose pixels are dark on a light menu: a glyph's shape."""
    return frozenset((x - box.x, y - box.y) for y in range(box.y, box.y + box.h) for x in range(box.x, box.x + box.w)
                     if max(shot.pixel(x, y)) < level)


def row_symbols(shot, menu):
    """The shapes in a menu's symbol column, top to bottom, one per row that has one."""
    column = Box(menu.x + 4, menu.y, 24, menu.h)
    rows, start = [], None
    for y in range(column.y, column.y + column.h + 1):
        dark = y < column.y + column.h and any(max(shot.pixel(x, y)) < 110
                                               for x in range(column.x, column.x + column.w))
        if dark and start is None:
            start = y
        elif not dark and start is not None:
            rows.append(dark_mask(shot, Box(column.x, start, column.w, y - start)))
            start = None
    return rows


def against_side(box, menu, reach=8):
    """Whether `box` stands against the left or right side of `menu`, as its submenu does."""
    touches = abs(box.x - (menu.x + menu.w)) <= reach or abs(box.x + box.w - menu.x) <= reach
    return touches and menu.y <= box.y < menu.y + menu.h


def light_runs(shot, band, least=100):
    """[(first x, last x)] of the stretches of columns of `band` that hold light pixels, `least` or wider:
    the light panels along it, apart where the dark screen shows between them."""
    runs = []
    for x in range(band.x, band.x + band.w):
        if any(min(shot.pixel(x, y)) > 225 for y in range(band.y, band.y + band.h, 2)):
            if runs and runs[-1][1] == x - 1:
                runs[-1] = (runs[-1][0], x)
                continue
            runs.append((x, x))
    return [run for run in runs if run[1] - run[0] + 1 >= least]


@unittest.skipIf(COMPOSITOR, "nothing here differs with a compositor")
class ShellDetails(JourneyCase):
    def write_settings(self, values):
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps(values))

    def new_window(self, app, action, what, smallest=(1, 1), where=lambda box: True):
        return self.new_window_id(app, action, what, smallest, where)[1]

    def new_window_id(self, app, action, what, smallest=(1, 1), where=lambda box: True):
        """(window, Box) of the first window come since `action` that is `smallest` or larger and `where`
        (a test of its Box) holds for."""
        before = set(app.windows())
        action()
        return self.wait_until(lambda: next(((w, Box(*g)) for w, g in app.geometries().items()
                                             if w not in before and g[2] >= smallest[0] and g[3] >= smallest[1]
                                             and where(Box(*g))), None), what)

    def still(self, app, window, what, size=None):
        """The window's geometry once it stays put from one screenshot to the next (and has `size`, if
        given)."""
        seen = []

        def unchanged():
            seen.append(app.geometry(window))
            app.screenshot()
            return (len(seen) > 1 and seen[-1] == seen[-2] and (size is None or seen[-1][2:] == size)
                    and seen[-1])
        return Box(*self.wait_until(unchanged, what))

    def settled(self, app, window, size, what):
        """The window's geometry once it has `size` and stays put from one screenshot to the next: its
        animation is over."""
        box = self.still(app, window, what, size)
        return box.x, box.y, box.w, box.h

    def tray_menu(self, app, icon):
        menu = self.new_window(app, lambda: app.right_click(icon.cx, icon.cy), "the tray menu", (150, 80))
        # The menu draws once mapped: wait until its first symbol shows.
        self.wait_until(lambda: dark_mask(app.screenshot(), Box(menu.x + 4, menu.y + 2, 24, 22)), "the menu drawn")
        return menu, app.screenshot()

    def test_tray_menu_recorded_capture_key_quick_locations_desktops_and_a_second_start_in_canvas_mode(self):
        self.write_settings({"ShowOnAllDesktops": False})
        self.start_tray()
        app = self.launch()
        icon = self.wait_until(lambda: next((Box(*g) for w, g in app.geometries().items() if g[2] <= 32 and g[3] <= 32),
                                            None), "our icon in the tray")

        # Screen Capture, Pick Color | Show Quorvane, Settings... | Quit Quorvane: each row its own symbol.
        menu, shot = self.tray_menu(app, icon)
        rows = row_symbols(shot, menu)
        self.assertEqual(len(rows), 5, "a symbol on each of the five rows")
        self.assertEqual(len(set(rows)), 5, "no two rows share a symbol (a placeholder circle)")
        capture_label = Box(menu.x + menu.w // 2, menu.y + 2, menu.w // 2 - 4, 22)
        label_before = dark_mask(shot, capture_label)
        app.key("Escape")
        self.wait_until(lambda: menu not in [Box(*g) for g in app.geometries().values()], "the menu closed")

        # Settings stays on this desktop alone, as the sidebar does.
        app.activate()
        settings = self.new_window(app, lambda: app.key("ctrl+comma"), "the Settings window", (600, 500))
        window = next(w for w in app.windows() if app.window_name(w) == "Settings")
        self.assertNotIn(ALL_DESKTOPS, app.xprop(window, "_NET_WM_DESKTOP"), "Settings on every desktop")
        # Its switch, a little down the Basic tab, takes the open Settings window along.
        app.scroll(settings.cx, settings.cy, 5)
        app.click(settings.x + 590, settings.y + 238)
        self.wait_until(lambda: self.settings().get("ShowOnAllDesktops") is True, "Show on All Desktops on")
        self.wait_until(lambda: ALL_DESKTOPS in app.xprop(window, "_NET_WM_DESKTOP"), "Settings on every desktop")

        # Controls, then the Screen Capture recorder: Ctrl+Alt+K.
        app.click(settings.x + 242, settings.y + 80)
        app.click(settings.x + 538, settings.y + 385)
        app.key("ctrl+alt+k")
        self.wait_until(lambda: self.settings().get("GlobalShortcutCaptureKeyCode") == 40, "the new key stored")
        app.click(settings.x + 615, settings.y + 30)  # the close button
        self.wait_until(lambda: window not in app.windows(), "Settings closed")

        # The tray's label follows the recording.
        menu, shot = self.tray_menu(app, icon)
        self.assertNotEqual(dark_mask(shot, capture_label), label_before, "the tray shows the recorded key")
        app.key("Escape")

        # In the application, the recorded key starts a capture.
        app.activate()
        app.key("ctrl+alt+k")
        shutter = app.wait_for_colour(SHUTTER, tol=10, within=Box(0, 500, 1280, 300))
        bar = Box(*next(g for g in app.geometries().values() if g[1] > 500 and g[2] > 600))
        # Options: the quick locations that do not exist here (Desktop, Pictures) are greyed; Documents is not.
        options = self.new_window(app, lambda: app.click(bar.x + 596, bar.y + 40), "the capture options", (150, 100))
        rows = {name: Box(options.x + 26, options.y + 14 + 22 * i, 60, 20)
                for i, name in enumerate(("Desktop", "Documents", "Pictures"))}
        shot = self.wait_until(lambda: (lambda s: s if dark_mask(s, rows["Documents"], 90) else None)(app.screenshot()),
                               "the options drawn")
        self.assertEqual(dark_mask(shot, rows["Desktop"], 90), frozenset(), "Desktop offered without the folder")
        self.assertEqual(dark_mask(shot, rows["Pictures"], 90), frozenset(), "Pictures offered without the folder")
        app.key("Escape")
        app.key("Escape")
        self.wait_until(lambda: not any(g[2] > 600 and g[1] > 500 for g in app.geometries().values()),
                        "the capture toolbar gone")

        # Canvas mode: Show Quorvane and a second start bring the canvas, never an empty band over it.
        canvas = self.enter_canvas(app)
        menu, _ = self.tray_menu(app, icon)
        app.click(menu.x + 60, menu.y + 2 + 22 * 2 + 8 + 11)  # Show Quorvane, below the first separator
        second = subprocess.run([APP], env=self.app_env(), capture_output=True, timeout=30)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.wait_until(lambda: app.focused_window() == canvas, "the canvas in front")
        for _ in range(3):
            shown = [g for w, g in app.geometries().items() if w != canvas and g[2] > 32]
            self.assertEqual(shown, [], "a window over the canvas")
            self.assertLess(max(app.screenshot().pixel(640, 100)), 40, "the canvas along the top")

    def test_a_capture_key_recorded_as_the_pick_color_key_leaves_pick_color_without_it_now_and_after_a_restart(self):
        self.start_tray()
        app = self.launch()
        icon = self.wait_until(lambda: next((Box(*g) for w, g in app.geometries().items() if g[2] <= 32 and g[3] <= 32),
                                            None), "our icon in the tray")
        warning = (255, 69, 58)

        def controls():
            app.activate()
            settings = self.new_window(app, lambda: app.key("ctrl+comma"), "the Settings window", (600, 500))
            app.click(settings.x + 242, settings.y + 80)  # Controls
            rows = Box(settings.x + 20, settings.y + 110, 440, settings.h - 110)
            self.wait_until(lambda: app.screenshot().find((255, 255, 255), within=rows), "the Controls tab drawn")
            return settings, rows

        def keys_in_tray():
            """Whether the tray menu's Screen Capture and Pick Color rows show a key beside their names."""
            menu, shot = self.tray_menu(app, icon)
            shown = tuple(bool(dark_mask(shot, Box(menu.x + menu.w // 2, menu.y + 2 + 22 * row, menu.w // 2 - 4, 22)))
                          for row in (0, 1))
            app.key("Escape")
            self.wait_until(lambda: menu not in [Box(*g) for g in app.geometries().values()], "the menu closed")
            return shown

        def only_capture_has_it(settings, rows):
            # The key runs the action first in the Controls list; the row of the other says it is not active.
            box = app.wait_for_colour(warning, tol=40, within=rows, min_count=15)
            self.assertGreater(box.y, settings.y + 420, f"the note on the Pick Color row, below Screen Capture's: {box}")
            app.key("Escape")
            self.wait_until(lambda: not any(app.window_name(w) == "Settings" for w in app.windows()), "Settings closed")
            self.assertEqual(keys_in_tray(), (True, False), "the key shown beside Screen Capture alone")
            app.activate()
            app.key("shift+super+z")
            app.wait_for_colour(SHUTTER, tol=10, within=Box(0, 500, 1280, 300))
            app.key("Escape")
            self.wait_until(lambda: not any(g[2] > 600 and g[1] > 500 for g in app.geometries().values()),
                            "the capture toolbar gone")

        self.assertEqual(keys_in_tray(), (True, True), "both keys shown before the recording")
        settings, rows = controls()
        self.assertIsNone(app.screenshot().find(warning, tol=40, within=rows, min_count=15),
                          "no shortcut is marked before the recording")
        # Screen Capture's recorder, then Pick Color's combination.
        app.click(settings.x + 538, settings.y + 385)
        app.key("shift+super+z")
        self.wait_until(lambda: self.settings().get("GlobalShortcutCaptureKeyCode") == 6, "the new key stored")
        only_capture_has_it(settings, rows)

        # After a restart the same action has it.
        self.assertEqual(app.quit(), 0)
        app = self.launch()
        icon = self.wait_until(lambda: next((Box(*g) for w, g in app.geometries().items() if g[2] <= 32 and g[3] <= 32),
                                            None), "our icon in the tray")
        only_capture_has_it(*controls())

    def test_a_wheel_turned_over_the_settings_page_scrolls_it_and_changes_no_setting(self):
        app = self.launch()
        app.activate()
        settings = self.new_window(app, lambda: app.key("ctrl+comma"), "the Settings window", (600, 500))
        window = next(w for w in app.windows() if app.window_name(w) == "Settings")
        self.still(app, window, "Settings in place")
        # The window state joins the file on its own a little after launch.
        self.wait_until(lambda: "CurrentAnchor" in self.settings(), "the window state written")
        before = self.settings()

        def labels(shot):
            return tuple(shot.pixel(x, y) for y in range(settings.y + 60, settings.y + settings.h - 20, 2)
                         for x in range(settings.x + 30, settings.x + 200, 7))
        top = labels(app.screenshot())
        # Down the page and back with the pointer over the controls' column, as a person scrolls to a
        # setting: pop-ups and sliders pass under the pointer on the way.
        for x in (settings.x + settings.w - 60, settings.x + settings.w - 110):
            for y in range(settings.y + 80, settings.y + settings.h - 20, 40):
                app.scroll(x, y, 2)
            for y in range(settings.y + settings.h - 20, settings.y + 80, -40):
                app.scroll(x, y, -2)
        app.scroll(settings.x + settings.w - 60, settings.cy, 6)
        self.wait_until(lambda: labels(app.screenshot()) != top, "the page scrolled")
        time.sleep(1.5)  # a written setting reaches the file within a second
        after = self.settings()
        self.assertEqual({k: v for k, v in after.items() if "Frame" not in k},
                         {k: v for k, v in before.items() if "Frame" not in k}, "no setting changed by the wheel")

    def test_position_symbols_a_card_window_collapsed_to_a_corner_and_back_and_the_floating_islands(self):
        app = self.launch()
        # The sidebar's menu, Display Position: a symbol for each edge.
        band = Box(*app.geometry(self.wait_until(app.main_window, "the sidebar")))
        # Pointed at, the band brings up its toolbar before a hand gets to press.
        self.show_controls(app, band)
        menu = self.new_window(app, lambda: app.right_click(band.x + band.w - 80, band.cy), "the sidebar menu", (150, 200))
        # Add Files, Paste | New Note | Canvas Mode, Switch to Floating, Display Position.
        # The submenu stands against the menu's side: a window that came meanwhile (a toolbar island
        # the hover brought up late) is not it.
        position = self.new_window(app, lambda: app.move(menu.x + 60, menu.y + 124), "the Display Position submenu",
                                   (100, 4 * 20), lambda box: against_side(box, menu))
        rows = self.wait_until(lambda: (lambda r: r if len(r) == 4 else None)(row_symbols(app.screenshot(), position)),
                               "a symbol on each of the four rows")
        self.assertEqual(len(set(rows)), 4, "each edge its own symbol")
        app.key("Escape", "Escape")
        self.wait_until(lambda: menu not in [Box(*g) for g in app.geometries().values()], "the menus closed")

        app.paste_files([self.image("blue", BLUE, 400, 300)])
        tile = app.wait_for_colour(BLUE)
        window, _ = self.new_window_id(app, lambda: app.drag(tile.cx, tile.cy, 640, 480, mods=("ctrl",)),
                                       "the card's own window", (200, 200))
        # It may still be growing into place when first seen.
        own = self.still(app, window, "the card's own window settled")
        full = (own.w, own.h)
        # Its card actions fit the window: the light bar ends clear of both sides.
        app.move(own.cx, own.cy)
        bottom = Box(own.x, own.y + own.h - 80, own.w, 80)
        bar = self.wait_until(lambda: app.screenshot().solid(LIGHT_BAR, within=bottom, least=30),
                              "the card window's light toolbar")
        self.assertGreaterEqual(bar.x, own.x + 8, "the toolbar cut at the left")
        self.assertLessEqual(bar.x + bar.w, own.x + own.w - 8, "the toolbar cut at the right")

        # A double-click collapses it to a square; dragged to the lower left corner.
        app.double_click(own.cx, own.cy)
        x, y, _, _ = self.settled(app, window, (80, 80), "the collapsed square")
        in_corner = lambda: (lambda g: g if g[0] < 200 and g[1] > 600 else None)(app.geometry(window))
        self.held_drag(app, (x + 50, y + 50), (60, 740), in_corner, "the square dragged to the corner")
        corner = self.wait_until(in_corner, "the square in the corner")
        # Double-clicks expand it (kept on the screen) and collapse it back into its corner.
        app.double_click(corner[0] + 40, corner[1] + 40)
        x, y, w, h = self.settled(app, window, full, "the window expanded")
        app.double_click(x + w // 2, y + h // 2)
        self.wait_until(lambda: app.geometry(window) == corner, "the square back in its corner")

        # Closed while collapsed, the card's window comes back at its full size.
        app.move(corner[0] + 40, corner[1] + 40)
        app.click(corner[0] + 16, corner[1] + 16)  # its close button
        self.wait_until(lambda: window not in app.windows(), "the square closed")
        tile = app.wait_for_colour(BLUE)
        reopened, _ = self.new_window_id(app, lambda: app.drag(tile.cx, tile.cy, 640, 480, mods=("ctrl",)),
                                         "the card's own window again", (81, 81))
        again = self.still(app, reopened, "the card's own window settled again")
        self.assertEqual((again.w, again.h), full)
        app.move(again.cx, again.cy)
        app.click(again.x + 22, again.y + 22)  # its close button
        self.wait_until(lambda: again not in [Box(*g) for g in app.geometries().values()], "the window closed")

        # Floating, wide and short: the toolbar keeps clear of the island with Filter and Search.
        window = self.wait_until(app.main_window, "the sidebar")
        app.activate(window)
        app.key("ctrl+d")
        self.wait_until(lambda: app.geometry(window)[2:] == (400, 600), "the floating window")
        app.xdotool("windowsize", window, 500, 450)
        self.wait_until(lambda: app.geometry(window)[2:] == (500, 450), "500 x 450")
        x, y, w, h = app.geometry(window)
        app.move(x + w // 2, y + h // 2)
        islands = self.wait_until(lambda: (lambda runs: runs if len(runs) == 2 else None)(
            light_runs(app.screenshot(), Box(0, y + h + 4, self.screen_size[0], 60))), "the island and the toolbar apart")
        self.assertGreater(islands[1][0], islands[0][1] + 2, "a gap between them")


class DragSource:
    """drag_source.py on the case's display: a file dragged from another application."""

    def __init__(self, case, path):
        self.lines = queue.Queue()
        self.process = subprocess.Popen([sys.executable, str(Path(__file__).with_name("drag_source.py")), str(path)],
                                        env=case.display.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)
        case.addCleanup(self.close)
        threading.Thread(target=self._read, daemon=True).start()
        self.seen = []
        case.wait_until(lambda: self.said("ready"), "the drag source ready")

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.strip())

    def said(self, word):
        while not self.lines.empty():
            self.seen.append(self.lines.get())
        return word in self.seen

    def drop(self):
        self.process.stdin.write("drop\n")
        self.process.stdin.flush()

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


@unittest.skipIf(COMPOSITOR, "the reveal does not differ with a compositor")
class CollapsedDock(JourneyCase):
    def revealed(self, app):
        # The band's middle: the desktop shows there while the dock is collapsed.
        return app.screenshot().pixel(self.screen_size[0] // 2, 100) != ROOT_COLOUR

    def wait_collapsed(self, app, what):
        self.wait_until(lambda: not self.revealed(app), what)

    def test_a_delete_typed_after_the_band_collapsed_with_the_keys_trashes_no_card_unseen(self):
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps({"IsDockCollapsed": True}))
        app = self.launch()
        app.paste_files([self.image("blue", BLUE)])
        self.wait_until(lambda: len(app.cards()) == 1, "the pasted card")
        width, height = self.screen_size
        app.move(width // 2, height // 2)
        self.wait_collapsed(app, "only the badge at the top")
        # Out at the top edge, the card clicked into its preview and the preview closed: the keys are
        # back in the band, the card still selected.
        app.glide(0)
        self.wait_until(lambda: self.revealed(app), "the band out at the top edge")
        band = app.main_window()
        tile = app.wait_for_colour(BLUE, within=Box(*app.geometry(band)))
        app.click(tile.cx, tile.cy)
        self.wait_until(lambda: app.focused_window() not in (None, band), "the card's preview with the keys")
        app.key("ctrl+w")
        self.wait_until(lambda: app.focused_window() == band, "the keys back in the band")
        # The pointer away, the band goes and keeps the keys; a Delete there must not trash what nobody sees.
        app.glide(height // 2)
        self.wait_collapsed(app, "the band away")
        app.key("Delete")
        self.stays(lambda: not app.cards("trashedAt IS NOT NULL"), "a card trashed from the hidden band", 2.5)
        # Nor does a copy there take the clipboard from what another program put on it.
        app.set_clipboard("kept")
        app.key("ctrl+c")
        self.stays(lambda: app.clipboard() == b"kept", "the clipboard taken by a copy from the hidden band", 1.5)
        # Out again, the same key trashes the selected card.
        app.glide(0)
        self.wait_until(lambda: self.revealed(app), "the band out again")
        app.key("Delete")
        self.wait_until(lambda: app.cards("trashedAt IS NOT NULL"), "the card trashed from the band in sight")

    def test_a_collapsed_dock_opens_at_the_edge_from_the_tray_for_a_second_start_and_for_a_dragged_file(self):
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps({"IsDockCollapsed": True}))
        self.start_tray()
        app = self.launch()
        width, height = self.screen_size
        app.move(width // 2, height // 2)
        self.wait_collapsed(app, "only the badge at the top")

        # The pointer to the top edge opens the band; away again, it closes.
        app.glide(0)
        self.wait_until(lambda: self.revealed(app), "the band out at the top edge")
        app.glide(height // 2)
        self.wait_collapsed(app, "the band away again")

        # The tray's Show Quorvane brings the band out.
        icon = self.wait_until(lambda: next((Box(*g) for w, g in app.geometries().items() if g[2] <= 32 and g[3] <= 32
                                             and g[1] > height - 40), None), "our icon in the tray")
        before = set(app.windows())
        app.right_click(icon.cx, icon.cy)
        menu = self.wait_until(lambda: next((Box(*g) for w, g in app.geometries().items()
                                             if w not in before and g[2] >= 150 and g[3] >= 80), None), "the tray menu")
        app.click(menu.x + 60, menu.y + 2 + 22 * 2 + 8 + 11)  # Show Quorvane, below the first separator
        self.wait_until(lambda: self.revealed(app), "the band out for Show Quorvane")
        # It waits for the pointer, which comes from afar, and goes once the pointer has been and left.
        app.move(width // 2, height // 2)
        app.glide(height // 2 + 80)
        self.assertTrue(self.revealed(app), "the band gone before the pointer reached it")
        app.glide(100)
        app.glide(height // 2)
        self.wait_collapsed(app, "the band away once the pointer left it")

        # So does a second start.
        second = subprocess.run([APP], env=self.app_env(), capture_output=True, timeout=30)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.wait_until(lambda: self.revealed(app), "the band out for a second start")
        app.glide(100)
        app.glide(height // 2)
        self.wait_collapsed(app, "the band away again")

        # A file dragged from another application to the top edge opens the band and drops on it.
        source = DragSource(self, self.image("dragged", (40, 60, 230)))
        app.xdotool("mousedown", "1")
        try:
            app.glide(0)
            self.wait_until(lambda: self.revealed(app), "the band out for a dragged file", timeout=5)
            app.glide(100)
            self.wait_until(lambda: source.said("accepted"), "the band to take the file", timeout=10)
            source.drop()
            self.wait_until(lambda: source.said("finished"), "the drop finished", timeout=10)
        finally:
            app.xdotool("mouseup", "1")
        self.wait_until(lambda: len(app.cards()) == 1, "the dragged file as a card")
