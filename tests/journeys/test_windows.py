"""The sidebar's windows as the window manager and a person handle them."""
import json
import re
import subprocess
import sys
import time
import unittest

import test_preview_details
from harness import APP, COMPOSITOR, ROOT_COLOUR, Box, JourneyCase, JourneyTimeout, wait_until


def near(a, b, tolerance):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


class Windows(JourneyCase):
    def floating(self, app):
        """Ctrl+D in the sidebar: the 400 x 600 floating window."""
        window = self.wait_until(app.main_window, "the sidebar")
        app.activate(window)
        app.key("ctrl+d")
        # Looked for anew: a launch that is still settling (a tray coming, a setting read) may make the
        # sidebar's window again, and the one that floats is then not the one found first.
        def floating_window():
            window = app.main_window()
            return window if window and app.geometry(window)[2:] == (400, 600) else None
        return self.wait_until(floating_window, "the 400 x 600 floating window")

    def test_the_islands_step_out_of_the_way_while_the_floating_window_is_dragged_and_come_back_beside_it(self):
        app = self.launch()
        window = self.floating(app)
        x, y, w, h = self.geometries_at_rest(app)[window]
        app.move(x + w // 2, y + h // 2)
        def both_islands():
            found = [named(app, "Toolbar"), named(app, "Sidebar Controls")]
            return found if all(found) else None
        islands = self.wait_until(both_islands, "the toolbar and the controls beside the floating window")
        at_rest = self.geometries_at_rest(app)
        spots = [Box(g[0] + 4, g[1] + 4, g[2] - 8, g[3] - 8) for g in (at_rest[i] for i in islands)]
        # The desktop's colour, which a compositor paints in its own.
        width, height = self.screen_size
        bare = app.screenshot().pixel(width - 4, height - 4)
        desktop = lambda shot, spot: shot.count(bare, spot, tol=4) == spot.w * spot.h
        self.wait_until(lambda: not any(desktop(app.screenshot(), spot) for spot in spots), "the islands drawn")
        # Carried up and to the left by its strip, a step at a time as a hand moves: where the islands
        # stood, the desktop shows, not islands left floating beside nothing.
        app.move(x + w // 2, y + 12)
        app.xdotool("mousedown", 1)
        try:
            for _ in range(10):
                app.xdotool("mousemove_relative", "--", "-20", "-10")
            self.wait_until(lambda: app.geometry(window)[0] <= x - 150, "the window following the strip")
            self.wait_until(lambda: all(desktop(app.screenshot(), spot) for spot in spots),
                            "the desktop where the islands stood")
        finally:
            app.xdotool("mouseup", 1)
        # Let go, they are back beside the window where it now stands, as far from its edge as before.
        nx, ny = self.geometries_at_rest(app)[window][:2]
        for island in islands:
            gap = at_rest[island][0] - (x + w)

            def beside():
                ix, iy, _, _ = app.geometry(island)
                return ix - (nx + w) == gap and ny <= iy < ny + h
            self.wait_until(beside, "an island beside the window again")
            ix, iy, iw, ih = app.geometry(island)
            spot = Box(ix + 4, iy + 4, iw - 8, ih - 8)
            self.wait_until(lambda: not desktop(app.screenshot(), spot), "the island drawn again")

    def test_the_toolbar_stays_up_while_the_pointer_rests_on_the_edge_on_its_way_to_the_controls(self):
        app = self.launch()
        window = self.floating(app)
        x, y, w, h = self.geometries_at_rest(app)[window]
        app.activate(window)
        app.move(x + w // 2, y + 100)
        controls = self.wait_until(lambda: named(app, "Sidebar Controls"), "the controls beside the floating window")
        cx, cy, cw, ch = self.geometries_at_rest(app)[controls]
        # A hand at a person's pace pauses on the window's edge, where its resize grip lies, before the island.
        app.move(x + w - 3, cy + 26)
        app.xdotool("mousemove_relative", "--", "0", "1")
        self.stays(lambda: controls in app.windows(), "the toolbar went while the pointer was on the edge", 0.8)
        app.move(cx + cw // 2, cy + 26)
        app.xdotool("mousemove_relative", "--", "0", "1")
        self.stays(lambda: controls in app.windows(), "the toolbar went under the pointer", 0.8)

    def test_the_floating_window_moves_by_its_strip_and_background_and_resizes_by_its_edges_never_below_120(self):
        app = self.launch()
        window = self.floating(app)
        # Pressed where it rests: on a loaded machine it may still be placed or its islands shown.
        x, y, w, h = self.geometries_at_rest(app)[window]

        # The strip along the top (below the thin top grip) carries the window.
        self.held_drag(app, (x + w // 2, y + 12), (x + w // 2 - 150, y + 12 + 100),
                       lambda: near(app.geometry(window)[:2], (x - 150, y + 100), 20), "the window to follow the strip")
        x, y, w, h = self.geometries_at_rest(app)[window]
        # So does the grid's background, where no card lies (the board is empty).
        self.held_drag(app, (x + w // 2, y + h // 2), (x + w // 2 + 120, y + h // 2 - 60),
                       lambda: near(app.geometry(window)[:2], (x + 120, y - 60), 20),
                       "the window to follow its grid's background")
        geometries = self.geometries_at_rest(app)
        x, y, w, h = geometries[window]
        self.assertEqual((w, h), (400, 600), "a move keeps the size")

        # The right edge, where the toolbar islands float beside it and their shadows reach over it:
        # wider, the left edge stays.
        # Pressed where an island's window lies over the edge, if one does.
        edge = x + w - 2
        over = [g for g in geometries.values()
                if g != (x, y, w, h) and g[0] <= edge < g[0] + g[2] and y < g[1] + g[3] // 2 < y + h]
        press_y = over[0][1] + over[0][3] // 2 if over else y + h // 2
        self.held_drag(app, (edge, press_y), (edge + 100, press_y),
                       lambda: app.geometry(window)[2] >= 480, "the right edge to follow the pointer")
        self.assertLessEqual(abs(app.geometry(window)[0] - x), 1)

        # The bottom-right corner far past the top-left one: 120 x 120, no less.
        x, y, w, h = app.geometry(window)
        self.held_drag(app, (x + w - 3, y + h - 3), (x + 10, y + 10),
                       lambda: app.geometry(window)[2:] == (120, 120), "the floor of 120 x 120")
        app.xdotool("windowsize", window, 300, 300)
        self.wait_until(lambda: app.geometry(window)[2:] == (300, 300), "a resize the window manager is asked for")
        app.xdotool("windowsize", window, 60, 50)
        self.wait_until(lambda: app.geometry(window)[2:] == (120, 120), "the floor for a direct resize too")

    def test_reset_all_brings_a_left_dock_back_to_the_top_and_keeps_it_there(self):
        app = self.launch()
        window = self.wait_until(app.main_window, "the sidebar")
        width, height = self.screen_size
        # Settings open on the Basic tab, scrolled down to the sidebar's Position picker.
        app.activate(window)
        app.key("ctrl+comma")
        settings = self.wait_until(lambda: next((w for w in app.windows() if app.window_name(w) == "Settings"), None),
                                   "the Settings window")
        sx, sy, sw, sh = app.geometry(settings)
        app.scroll(sx + sw // 2, sy + sh // 2, 10)
        picker = self.box(sx + 499, sy + 238, 110, 24)
        top = self.wait_until(lambda: self.settled_text(app, picker), "the picker reading the top edge")

        app.activate(window)
        app.key("ctrl+2")  # Position: Left
        self.wait_until(lambda: (0, 0, 200, height) in app.geometries().values(), "the dock on the left edge")
        self.wait_until(lambda: self.settings().get("CurrentAnchor") == "left", "the left edge stored")
        # The open tab follows the move, which ends a while after the key.
        self.wait_until(lambda: self.settled_text(app, picker) not in (None, top), "the picker reading another edge")

        sx, sy, sw, sh = app.geometry(settings)
        app.click(sx + sw // 2 + 153, sy + 80)  # the Info tab, last of five
        reset_all = app.wait_for_colour((255, 78, 69), within=self.box(sx, sy, sw, sh), tol=6)
        app.click(reset_all.cx, reset_all.cy)
        question = self.wait_until(
            lambda: next((w for w in app.windows() if app.window_name(w) == "Reset All Settings?"), None),
            "the question before resetting")
        app.activate(question)
        app.key("shift+Tab", "space")  # from Cancel, the default, to Reset

        # The sidebar's X window may be made anew on the way: look for the band, not for the old id.
        self.wait_until(lambda: (0, 0, width, 200) in app.geometries().values(), "the dock back along the top")
        self.wait_until(lambda: self.settings().get("CurrentAnchor") == "top", "the top edge stored")
        # Back on the Basic tab, the picker reads the top edge again.
        app.click(sx + sw // 2 - 153, sy + 80)
        app.scroll(sx + sw // 2, sy + sh // 2, 10)
        self.wait_until(lambda: self.settled_text(app, picker) == top, "the picker reading the top edge again")
        self.assertEqual(app.quit(), 0)
        self.assertEqual(self.settings().get("CurrentAnchor"), "top", "the top edge is what is stored on quit")

    @staticmethod
    def settled_text(app, box):
        """The dark pixels in `box` when two screenshots agree on them: a text as drawn, not mid-change."""
        def dark(shot):
            return frozenset((x, y) for y in range(box.y, box.y + box.h) for x in range(box.x, box.x + box.w)
                             if max(shot.pixel(x, y)) < 110)
        first, second = dark(app.screenshot()), dark(app.screenshot())
        return first if first and first == second else None

    @unittest.skipIf(COMPOSITOR, "the taskbar state does not differ with a compositor")
    def test_the_sidebar_comes_back_to_the_taskbar_when_the_tray_goes_away(self):
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps({"HideFromDock": True}))
        tray = self.start_tray()
        app = self.launch()
        window = self.wait_until(app.main_window, "the sidebar")
        skipped = lambda: "_NET_WM_STATE_SKIP_TASKBAR" in app.net_wm_state(window)
        self.wait_until(skipped, "the sidebar out of the taskbar while the tray icon shows")
        tray.kill()
        tray.wait()
        self.wait_until(lambda: not skipped(), "the sidebar back in the taskbar without a tray", timeout=10)
        # An edge move shows the window again: it stays in the taskbar.
        app.activate(window)
        app.key("ctrl+2")
        self.wait_until(lambda: self.settings().get("CurrentAnchor") == "left", "the dock on the left edge")
        window = self.wait_until(app.main_window, "the band")
        self.assertFalse(skipped(), "still in the taskbar after the move")
        # Quit through the sidebar: there is no tray icon left to do it.
        self.assertEqual(app.quit(), 0)

    @unittest.skipIf(COMPOSITOR, "the taskbar state does not differ with a compositor")
    def test_without_a_tray_the_canvas_window_stays_in_the_taskbar_too(self):
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps({"HideFromDock": True}))
        app = self.launch()
        canvas = self.enter_canvas(app)
        self.assertNotIn("_NET_WM_STATE_SKIP_TASKBAR", app.net_wm_state(canvas),
                         "the canvas window left the taskbar with no tray icon to reach it")
        self.assertEqual(app.quit(), 0)

    @staticmethod
    def box(x, y, w, h):
        return Box(x, y, w, h)

    def open_settings(self, app):
        app.key("ctrl+comma")
        return self.wait_until(lambda: next((w for w in app.windows() if app.window_name(w) == "Settings"), None),
                               "the Settings window")

    @unittest.skipIf(COMPOSITOR, "a move or resize the window manager carries out does not differ with a compositor")
    def test_the_settings_window_moves_by_its_top_bar_and_resizes_by_its_corner(self):
        app = self.launch()
        settings = self.open_settings(app)
        x, y, w, h = app.geometry(settings)
        size = (w, h)
        # Beside the title, above the tabs.
        # Up and left: its lower corner stays on the screen.
        self.held_drag(app, (x + 120, y + 25), (x + 120 - 100, y + 25 - 40),
                       lambda: near(app.geometry(settings)[:2], (x - 100, y - 40), 20),
                       "the window to follow its top bar")
        x, y, w, h = app.geometry(settings)
        # As it opened: 650 x 550, a little lower where the band's islands leave less room.
        self.assertEqual((w, h), size, "a move keeps the size")
        self.assertEqual(w, 650)
        self.assertGreaterEqual(h, 500)
        self.held_drag(app, (x + w - 3, y + h - 3), (x + w - 3 - 150, y + h - 3 - 100),
                       lambda: app.geometry(settings)[2] <= 520 and app.geometry(settings)[3] <= 470,
                       "the corner to follow the pointer")
        self.assertTrue(near(app.geometry(settings)[:2], (x, y), 1), "the opposite corner stays")

    @unittest.skipIf(COMPOSITOR, "a click on the window does not differ with a compositor")
    def test_a_click_on_the_settings_top_bar_or_edge_leaves_no_move_or_resize_running(self):
        app = self.launch()
        settings = self.open_settings(app)
        x, y, w, h = self.geometries_at_rest(app)[settings]
        for what, point in (("move", (x + 120, y + 25)), ("resize", (x + w - 2, y + h // 2))):
            # Pressed and let go at once, then the hand moves on with no button held.
            app.click(*point)
            for _ in range(5):
                app.xdotool("mousemove_relative", "--", "20", "15")
            self.stays(lambda: app.geometry(settings) == (x, y, w, h), f"a {what} left running by a click", 1.0)

    @unittest.skipIf(COMPOSITOR, "where the tab is scrolled does not differ with a compositor")
    def test_switching_appearance_in_settings_keeps_the_basic_tab_where_it_was_scrolled(self):
        app = self.launch()
        app.activate(app.main_window())
        settings = self.open_settings(app)
        x, y, w, h = app.geometry(settings)
        app.scroll(x + w // 2, y + h // 2, 2)
        column = Box(x + w - 70, y + 130, 10, h - 150)

        def switch_rows():
            """Where the blue switches of the tab begin, top to bottom."""
            shot = app.screenshot()
            # The accent blue of either appearance.
            blue = [near(shot.pixel(column.x, v), (5, 127, 255), 12) for v in range(column.y, column.y + column.h)]
            return [column.y + i for i, on in enumerate(blue) if on and (i == 0 or not blue[i - 1])]

        scrolled = self.wait_until(lambda: (lambda a, b: a if a == b and a else None)(switch_rows(), switch_rows()),
                                   "the scrolled tab at rest")
        light = app.screenshot().pixel(x + 30, y + 30)
        # The Appearance row's Dark choice, where the scrolled tab shows it.
        app.click(x + w - 122, y + 324)
        self.wait_until(lambda: self.settings().get("Appearance") == "Dark", "Appearance: Dark")
        self.wait_until(lambda: app.screenshot().pixel(x + 30, y + 30) != light, "Settings drawn dark")
        self.wait_until(lambda: switch_rows() == scrolled, "the tab scrolled where it was", 5)

    @unittest.skipIf(COMPOSITOR, "where an alert is placed does not differ with a compositor")
    def test_the_root_folder_refused_from_the_capture_toolbar_is_told_in_the_middle_of_the_screen(self):
        app = self.launch()
        band = app.main_window()
        app.activate(band)
        app.key("super+shift+x")
        toolbar = self.wait_until(lambda: next((w for w in app.windows() if app.window_name(w) == "Quorvane Capture"),
                                               None), "the capture toolbar")
        tx, ty, tw, th = self.geometries_at_rest(app)[toolbar]
        before = set(app.windows())
        app.click(tx + 596, ty + 40)  # Options
        menu = self.wait_until(lambda: next((w for w in app.windows() if w not in before), None), "the Options menu")
        mx, my, _, _ = app.geometry(menu)
        app.click(mx + 76, my + 92)  # Other Location...
        chooser = self.wait_until(lambda: next((w for w in app.windows() if app.window_name(w) == "Find Directory"),
                                               None), "the folder chooser")
        app.activate(chooser)
        app.type("/")
        app.key("Return")
        width, height = self.screen_size
        # The name field's completion list, named for the application too, is up while "/" is typed.
        self.wait_until(lambda: chooser not in app.windows(), "the chooser closed")
        # The menu, also named for the application, may still be closing on a busy machine.
        alert = self.wait_until(lambda: next((w for w in app.windows() if w not in before and w not in (chooser, menu)
                                              and app.window_name(w) == "Quorvane"), None), "the refusal")
        x, y, w, h = self.geometries_at_rest(app)[alert]
        self.assertTrue(near((x + w // 2, y + h // 2), (width // 2, height // 2), 40),
                        f"the refusal at {(x, y, w, h)}, not in the middle of the screen")
        app.key("Return")
        self.wait_until(lambda: alert not in app.windows(), "the refusal answered")
        self.assertNotEqual(self.settings().get("CaptureSaveFolder"), "/", "the root folder kept as the save folder")

    def test_a_capture_after_our_window_was_made_again_leaves_our_windows_out(self):
        # Full screen, our windows left on the screen during the capture, no editor after it.
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps(
            {"CaptureMode": "fullScreen", "CaptureHideApp": False, "CaptureEditAfter": False}))
        app = self.launch()
        window = self.wait_until(app.main_window, "the sidebar")
        width, height = self.screen_size

        # "Always on Top" off and on again, then Position: Qt makes the sidebar's X window anew.
        settings = self.open_settings(app)
        sx, sy, _, _ = app.geometry(settings)
        always_on_top = (sx + 590, sy + 255)  # the App section's second switch
        app.click(*always_on_top)
        self.wait_until(lambda: self.settings().get("AlwaysOnTop") is False, "Always on Top off")
        app.click(*always_on_top)
        self.wait_until(lambda: self.settings().get("AlwaysOnTop") is True, "Always on Top on")
        app.activate(window)
        app.key("ctrl+2")
        self.wait_until(lambda: self.settings().get("CurrentAnchor") == "left", "the dock on the left edge")
        band = self.wait_until(lambda: next((w for w, g in app.geometries().items() if g == (0, 0, 200, height)), None),
                               "the band on the left edge")

        app.key("super+shift+x")
        app.wait_for_colour((0, 122, 255), tol=10, within=Box(width // 2, height - 160, width // 2, 160))
        # Pressed where it rests: on a busy machine the toolbar may still be on its way in.
        self.geometries_at_rest(app)
        shutter = capture_shutter(app, width, height)
        app.click(shutter.cx, shutter.cy)
        self.wait_until(lambda: (0, 0, width, height) in app.geometries().values(),
                        "the overlay over the whole screen")
        app.click(width // 2 + 60, height // 2)
        card = self.wait_until(lambda: app.cards(), "the capture in the sidebar", timeout=30)[0]
        self.assertEqual((card["sourcePixelWidth"], card["sourcePixelHeight"]), (width, height))

        table = next(row["name"] for row in app.sql("SELECT name FROM sqlite_master WHERE type = 'table'")
                     if row["name"].startswith("QorCard") and row["name"] != "QorCard")
        png = app.sql(f'SELECT bytes FROM "{table}" WHERE pk = ?', card["pk"])[0]["bytes"]
        desktop = self.pixel(png, width - 5, 5)  # where no window is
        x, y, _, _ = app.geometry(band)
        self.assertEqual(self.pixel(png, x + 100, y + height // 2), desktop, "the desktop where the band is")
        self.assertEqual(self.pixel(png, sx + 60, sy + 60), desktop, "and where the Settings window is")

    def test_close_all_smart_views_is_reached_with_the_mouse_from_the_sidebar_menu(self):
        red = self.image("red", (230, 30, 30))
        app = self.launch()
        window = self.wait_until(app.main_window, "the sidebar")
        app.paste_files([red])
        card = app.wait_for_colour((230, 30, 30))
        app.click(card.cx, card.cy)
        preview = self.wait_until(lambda: next((w for w in app.windows() if app.window_name(w) == "Preview"), None),
                                  "the card in the preview window")

        x, y, w, h = app.geometry(window)
        top_level = self.open_menu(app, lambda: app.right_click(x + w - 40, y + h - 40))
        # The application's menus close the sidebar menu: File, Edit, View, Display.
        # Hovering opens Display's own submenu (which View then replaces), under
        # load sometimes before the hover returns: windows are counted from before it.
        before_hover = set(app.windows())
        display = self.hover_row(app, top_level, from_bottom=True)
        self.open_menu(app, lambda: None, beside=display.cy, before=before_hover)
        view = self.open_menu(app, lambda: app.move(display.cx, display.cy - display.h), beside=display.cy - display.h)
        # View: Toggle Canvas Mode, Toggle Ghost Mode, Toggle Always on Top, Smart View, Position.
        first = self.hover_row(app, view, from_bottom=False)
        smart_view = self.open_menu(app, lambda: app.move(first.cx, first.cy + 3 * first.h),
                                    beside=first.cy + 3 * first.h)
        # Smart View: Collapse All, Expand All, a line, Close All.
        close_all = self.hover_row(app, smart_view, from_bottom=True)
        app.click(close_all.cx, close_all.cy)
        self.wait_until(lambda: preview not in app.windows(), "the preview window closed")

    def open_menu(self, app, action, beside=None, before=None):
        """Runs `action` and returns the box of the menu window it opens (a submenu: the one beside row `beside`)."""
        before = set(app.windows()) if before is None else before
        action()

        def opened():
            for window in set(app.windows()) - before:
                box = Box(*app.geometry(window))
                if beside is None or box.y - 20 <= beside <= box.y + 40:
                    return box
            return None
        return self.wait_until(opened, "a menu to open", 5)

    @staticmethod
    def hover_row(app, menu, from_bottom):
        """Points at a menu's last (or first) row and returns the row, as its highlight shows it."""
        y = menu.y + menu.h - 12 if from_bottom else menu.y + 12
        app.move(menu.x + menu.w // 2, y)
        def highlighted():
            shot = app.screenshot()
            colour = shot.pixel(menu.x + 6, y)
            row = shot.find(colour, tol=4, within=Box(menu.x, y - 30, menu.w, 60), min_count=100)
            return row if row and row.h < 40 and shot.pixel(menu.x + 6, menu.y + menu.h // 2) != colour else None
        return wait_until(highlighted, "the row under the pointer to light up", 5)

    @staticmethod
    def pixel(png, x, y):
        text = subprocess.run(["convert", "png:-", "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"], input=png,
                              capture_output=True, check=True).stdout.decode()
        return tuple(int(v) for v in re.search(r"\((\d+),(\d+),(\d+)", text.splitlines()[-1]).groups())


ALL_DESKTOPS = "4294967295"
RED = (230, 30, 30)
GREEN = (30, 200, 60)
NOTE_TILE = test_preview_details.NOTE_TILE


def stacking(app):
    """Client windows bottom to top, as the window manager stacks them."""
    text = root_property(app, "_NET_CLIENT_LIST_STACKING")
    _, _, ids = text.partition("#")
    return [int(w.strip(), 16) for w in ids.split(",") if w.strip()]


def root_property(app, name):
    return subprocess.run(["xprop", "-root", name], env=app.env, capture_output=True).stdout.decode()


def capture_shutter(app, width, height):
    """The capture toolbar's blue shutter, looked for in the toolbar's own window: a switch of Settings may
    show blue beside it, also where the toolbar is mapped but not yet drawn. The shutter is the larger: a
    40 px square against a switch's 30 x 18."""
    bar = wait_until(lambda: next((Box(*g) for g in app.geometries().values()
                                   if g[1] >= height - 160 and g[2] > 600 and g[3] < 160), None),
                     "the capture toolbar")
    return app.wait_for_colour((0, 122, 255), tol=10, within=Box(bar.x + bar.w // 2, bar.y, bar.w - bar.w // 2, bar.h),
                               min_count=1000)


def named(app, name):
    return next((w for w in app.windows() if app.window_name(w) == name), None)


def settings_in_front_and_focused(case, app, settings, in_front):
    """Waits until Settings stands in front (`in_front()`) with the keys; a failure says who has them and
    how the windows stand."""
    try:
        case.wait_until(lambda: in_front() and app.focused_window() == settings, "Settings in front and focused")
    except JourneyTimeout as error:
        order = [app.window_name(w) or hex(w) for w in stacking(app)]
        raise JourneyTimeout(f"{error}; the keys with {app.keys_holder()}; bottom to top: {order}") from None


@unittest.skipIf(COMPOSITOR, "the window rules do not differ with a compositor")
class WindowRules(JourneyCase):
    def launch_out_of_the_taskbar(self):
        """Launches with "Hide App from Taskbar" on and a tray to hold the icon; returns the app and its sidebar."""
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps({"HideFromDock": True}))
        self.start_tray()
        app = self.launch()
        return app, app.main_window()

    def open_settings(self, app):
        app.key("ctrl+comma")
        return self.wait_until(lambda: named(app, "Settings"), "the Settings window")

    def band_on_the_left(self, app):
        height = self.screen_size[1]
        return self.wait_until(lambda: next((w for w, g in app.geometries().items() if g == (0, 0, 200, height)), None),
                               "the band on the left edge")

    def assert_rules(self, app, window, what):
        state = app.net_wm_state(window)
        self.assertIn(ALL_DESKTOPS, app.xprop(window, "_NET_WM_DESKTOP"), f"{what}: not on every desktop")
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", state, f"{what}: back in the taskbar")
        self.assertIn("_NET_WM_STATE_SKIP_PAGER", state, f"{what}: back in the pager")
        self.assertIn("_NET_WM_STATE_ABOVE", state, f"{what}: not above other windows")

    def test_the_sidebar_keeps_every_desktop_and_stays_out_of_the_taskbar_after_always_on_top_and_a_move(self):
        app, window = self.launch_out_of_the_taskbar()
        self.wait_until(lambda: "_NET_WM_STATE_SKIP_TASKBAR" in app.net_wm_state(window), "out of the taskbar")
        self.assert_rules(app, window, "at launch")

        settings = self.open_settings(app)
        sx, sy, _, _ = app.geometry(settings)
        always_on_top = (sx + 590, sy + 255)
        app.click(*always_on_top)
        self.wait_until(lambda: self.settings().get("AlwaysOnTop") is False, "Always on Top off")
        app.click(*always_on_top)
        self.wait_until(lambda: self.settings().get("AlwaysOnTop") is True, "Always on Top on")
        app.activate(window)
        app.key("ctrl+2")
        self.wait_until(lambda: self.settings().get("CurrentAnchor") == "left", "the dock on the left edge")
        band = self.band_on_the_left(app)
        # The rules hold once the band is shown, and stay.
        self.wait_until(lambda: ALL_DESKTOPS in app.xprop(band, "_NET_WM_DESKTOP")
                        and "_NET_WM_STATE_SKIP_TASKBAR" in app.net_wm_state(band), "the rules on the moved band", 5)
        self.assert_rules(app, band, "after the move")

        # The next desktop still shows the band.
        app.xdotool("set_desktop", "1")
        self.wait_until(lambda: root_property(app, "_NET_CURRENT_DESKTOP").strip().endswith("= 1"), "the next desktop")
        self.assertIn(band, app.windows(), "the band left behind on the first desktop")

    def test_the_sidebar_keeps_every_desktop_after_the_switch_went_off_and_on_while_floating(self):
        app, window = self.launch_out_of_the_taskbar()
        app.activate(window)
        app.key("ctrl+d")
        # Looked for afresh: on a loaded machine the largest window at launch may not yet have been the band.
        window = self.wait_until(lambda: (lambda w: w if w and app.geometry(w)[2:] == (400, 600) else None)(
            app.main_window()), "the floating window")
        # Aside, clear of the switches in Settings.
        app.xdotool("windowmove", window, 0, 100)
        self.wait_until(lambda: app.geometry(window)[:2] == (0, 100), "the floating window aside")
        settings = self.open_settings(app)
        sx, sy, sw, sh = app.geometry(settings)
        app.scroll(sx + sw - 120, sy + sh // 2, 5)
        all_desktops = (sx + 590, sy + 238)
        app.click(*all_desktops)
        self.wait_until(lambda: self.settings().get("ShowOnAllDesktops") is False, "Show on All Desktops off")
        app.click(*all_desktops)
        self.wait_until(lambda: self.settings().get("ShowOnAllDesktops") is True, "Show on All Desktops on")
        window = app.main_window() if window not in app.windows() else window
        app.activate(window)
        app.key("ctrl+d")
        self.wait_until(lambda: (0, 0, self.screen_size[0], 200) in app.geometries().values(), "the dock at the top")
        window = app.main_window()
        app.activate(window)
        app.key("ctrl+2")
        self.wait_until(lambda: self.settings().get("CurrentAnchor") == "left", "the dock on the left edge")
        band = self.band_on_the_left(app)
        self.wait_until(lambda: ALL_DESKTOPS in app.xprop(band, "_NET_WM_DESKTOP")
                        and "_NET_WM_STATE_SKIP_TASKBAR" in app.net_wm_state(band), "the rules on the moved band", 5)
        self.assert_rules(app, band, "after the move")

    def go_to_desktop(self, app, number):
        app.xdotool("set_desktop", number)
        self.wait_until(lambda: root_property(app, "_NET_CURRENT_DESKTOP").strip().endswith(f"= {number}"),
                        f"desktop {number} shown")

    def tray_row(self, app, row):
        """Chooses a row of the tray menu: Screen Capture, Pick Color | Show Quorvane, Settings... | Quit."""
        icon = self.wait_until(lambda: next((Box(*g) for g in app.geometries().values() if g[2] <= 32 and g[3] <= 32),
                                            None), "our icon in the tray")
        before = set(app.windows())
        new_menu = lambda: next((Box(*g) for w, g in app.geometries().items() if w not in before and g[2] >= 150), None)

        def seen():
            return (f"pressed at {icon} with the pointer at {app.pointer()} on "
                    f"{root_property(app, '_NET_CURRENT_DESKTOP').strip()}, our windows "
                    f"{[(g, app.window_name(w)) for w, g in app.geometries().items()]}")
        app.right_click(icon.cx, icon.cy)
        try:
            menu = self.wait_until(new_menu, "the tray menu", 8)
        except JourneyTimeout:
            # Under CI load a press on trayer's icon was lost now and then, after a desktop switch; never seen
            # on a person's desktop. A person presses again: so does this.
            print(f"no tray menu 8 s after the first press; {seen()}", file=sys.stderr, flush=True)
            app.right_click(icon.cx, icon.cy)
            try:
                menu = self.wait_until(new_menu, "the tray menu after a second press")
            except JourneyTimeout as timeout:
                raise JourneyTimeout(f"{timeout}; {seen()}") from None
        # Drawn once mapped: the row is pressed where it shows.
        self.wait_until(lambda: min(app.screenshot().pixel(menu.x + menu.w // 2, menu.y + 12)) > 200, "the menu drawn")
        separators = (row >= 2) + (row >= 4)
        app.click(menu.x + 60, menu.y + 2 + 22 * row + 8 * separators + 11)

    def desktop_of(self, app, window):
        return app.xprop(window, "_NET_WM_DESKTOP").rpartition("=")[2].strip()

    def test_show_on_all_desktops_turned_on_from_another_desktop_brings_the_sidebar_there(self):
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps({"ShowOnAllDesktops": False}))
        self.start_tray()
        app = self.launch()
        width, _ = self.screen_size
        window = Windows.floating(self, app)
        self.wait_until(lambda: self.desktop_of(app, window) == "0", "the floating sidebar on the first desktop alone")
        self.go_to_desktop(app, 1)
        self.wait_until(lambda: window not in app.windows(), "the sidebar left on the first desktop")

        # Turned on in Settings, opened from the tray on this desktop: the sidebar comes here too.
        self.tray_row(app, 3)
        settings = self.wait_until(lambda: named(app, "Settings"), "the Settings window on this desktop")
        sx, sy, sw, sh = self.geometries_at_rest(app)[settings]
        app.scroll(sx + sw - 120, sy + sh // 2, 5)
        app.click(sx + 590, sy + 238)
        self.wait_until(lambda: self.settings().get("ShowOnAllDesktops") is True, "Show on All Desktops on")
        self.wait_until(lambda: window in app.windows(), "the floating sidebar on the desktop the person is on", 5)
        self.assertEqual(self.desktop_of(app, window), ALL_DESKTOPS)

        # Docked again (its window made anew): on every desktop still.
        app.activate(window)
        app.key("ctrl+d")
        band = self.wait_until(lambda: next((w for w, g in app.geometries().items() if g == (0, 0, width, 200)), None),
                               "the band along the top")
        self.wait_until(lambda: self.desktop_of(app, band) == ALL_DESKTOPS, "the band on every desktop", 5)
        self.go_to_desktop(app, 2)
        self.wait_until(lambda: band in app.windows(), "the band on the next desktop", 5)
        self.go_to_desktop(app, 0)
        self.wait_until(lambda: band in app.windows(), "the band back on the first desktop", 5)

    def test_show_quorvane_and_a_second_start_bring_the_sidebar_to_the_desktop_the_person_is_on(self):
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps({"ShowOnAllDesktops": False}))
        self.start_tray()
        app = self.launch()
        band = self.wait_until(app.main_window, "the sidebar")
        self.wait_until(lambda: self.desktop_of(app, band) == "0", "the sidebar on the first desktop alone")
        width, _ = self.screen_size
        shown = lambda: (band in app.windows() and app.focused_window() == band
                         and app.screenshot().pixel(width // 2, 100) != ROOT_COLOUR)

        for number, (what, ask) in enumerate(
                (("a second start", lambda: self.assertEqual(
                    subprocess.run([APP], env=self.app_env(), capture_output=True, timeout=30).returncode, 0)),
                 ("Show Quorvane", lambda: self.tray_row(app, 2))), start=1):
            self.go_to_desktop(app, number)
            self.wait_until(lambda: band not in app.windows(), "the sidebar left on the desktop before")
            ask()
            self.wait_until(shown, f"the sidebar shown and focused on this desktop after {what}")
            self.assertEqual(self.desktop_of(app, band), str(number), f"{what}: not on the desktop the person is on")

    def test_settings_the_capture_toolbar_and_alerts_follow_the_taskbar_and_desktop_rules(self):
        app, window = self.launch_out_of_the_taskbar()
        skipped = lambda w: {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"} <= app.net_wm_state(w)
        self.wait_until(lambda: skipped(window), "the sidebar out of the taskbar")
        app.paste_files([self.image("red", RED)])
        self.wait_until(lambda: len(app.cards()) == 1, "a card no board file holds")

        def opened(keys, what):
            before = set(app.windows())
            app.activate(window)
            app.key(keys)
            return self.wait_until(lambda: next((w for w in app.windows() if w not in before), None), what)

        for keys, what in (("super+shift+x", "the capture toolbar"), ("ctrl+n", "the Save Changes? question")):
            shown = opened(keys, what)
            self.wait_until(lambda: skipped(shown), f"{what} out of the taskbar", 5)
            # "Show on All Desktops" is on by default: these go along too.
            self.wait_until(lambda: ALL_DESKTOPS in app.xprop(shown, "_NET_WM_DESKTOP"), f"{what} on every desktop", 5)
            app.activate(shown)
            app.key("Escape")
            self.wait_until(lambda: shown not in app.windows(), f"{what} closed")
        self.assertEqual(len(app.cards()), 1, "the question's Escape keeps the card")

        settings = opened("ctrl+comma", "the Settings window")
        self.wait_until(lambda: skipped(settings), "Settings out of the taskbar", 5)
        # "Hide App from Taskbar" off: every window comes back, Settings too.
        sx, sy, _, _ = app.geometry(settings)
        app.click(sx + 590, sy + 303)
        self.wait_until(lambda: self.settings().get("HideFromDock") is False, "Hide App from Taskbar off")
        self.wait_until(lambda: not skipped(settings) and not skipped(window), "Settings and the sidebar in the taskbar")
        # A panel is never a task of its own: the capture toolbar stays out.
        before = set(app.windows())
        app.key("super+shift+x")
        toolbar = self.wait_until(lambda: next((w for w in app.windows() if w not in before), None), "the capture toolbar")
        self.wait_until(lambda: skipped(toolbar), "the capture toolbar out of the taskbar with the rule off", 5)
        app.activate(toolbar)
        app.key("Escape")
        self.wait_until(lambda: toolbar not in app.windows(), "the capture toolbar closed")
        app.click(sx + 590, sy + 303)
        self.wait_until(lambda: skipped(settings) and skipped(window), "both out of the taskbar again")

    def test_with_always_on_top_off_settings_and_the_band_come_forward_when_clicked(self):
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps({"AlwaysOnTop": False}))
        app = self.launch()
        window = app.main_window()
        app.activate(window)
        settings = self.open_settings(app)
        self.wait_until(lambda: app.focused_window() == settings, "Settings focused")
        above_all = lambda w: "_NET_WM_STATE_ABOVE" in app.net_wm_state(w)
        self.stays(lambda: not above_all(settings), "Settings kept above other programs' windows")
        # Moved over the band, which then takes the keys from a click beside it: the band comes forward.
        sx, sy, sw, sh = app.geometry(settings)
        app.xdotool("windowmove", settings, sx, 100)
        self.wait_until(lambda: app.geometry(settings)[1] == 100, "Settings over the band")
        x, y, w, h = app.geometry(window)
        app.click((x + sx) // 2, y + h // 2)
        self.wait_until(lambda: app.focused_window() == window, "the band focused")
        in_front = lambda: stacking(app).index(settings) > stacking(app).index(window)
        self.wait_until(lambda: not in_front(), "the band in front of Settings")
        self.stays(lambda: not in_front() and not above_all(settings), "Settings came back over the band")
        # Ctrl+, brings it forward again.
        app.key("ctrl+comma")
        self.wait_until(lambda: app.focused_window() == settings and in_front(), "Settings in front again")

    def test_the_floating_sidebar_with_the_keys_stays_above_a_program_clicked_that_takes_no_focus(self):
        app = self.launch()
        window = app.main_window()
        app.activate(window)
        app.key("ctrl+d")
        self.wait_until(lambda: app.geometry(window)[2:] == (400, 600), "the floating window")
        self.wait_until(lambda: app.focused_window() == window, "the floating window focused")
        above_all = lambda: "_NET_WM_STATE_ABOVE" in app.net_wm_state(window)
        self.wait_until(above_all, "the floating window above other windows")
        self.stays(above_all, "the floating window left the upper layer while it has the keys", 1)
        x, y, w, h = app.geometry(window)
        # Half over the sidebar's right part, half beside it.
        overlap = (x + w - 40, y + 140)
        before = app.screenshot().pixel(*overlap)
        clock = subprocess.Popen(["xclock", "-geometry", f"160x160+{x + w - 80}+{y + 100}"], env=self.display.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (clock.kill(), clock.wait()))
        search = ["xdotool", "search", "--onlyvisible", "--class", "xclock"]
        other = int(self.wait_until(lambda: next(iter(subprocess.run(search, env=app.env, capture_output=True)
                                                      .stdout.split()), None), "the clock's window"))
        app.click(x + w + 60, y + 180)
        # The clock takes no keys: the sidebar keeps them, and stays in front of the clock.
        self.wait_until(lambda: other in stacking(app), "the clock stacked")
        in_front = lambda: stacking(app).index(window) > stacking(app).index(other)
        self.stays(lambda: in_front() and app.focused_window() == window, "the clock came over the sidebar")
        self.assertEqual(app.screenshot().pixel(*overlap), before, "the clock drawn over the sidebar")


    def start_program(self, app, program, geometry):
        """Another program's window at `geometry`, ended with the case; returns its id."""
        other = subprocess.Popen([program, "-geometry", geometry], env=self.display.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (other.kill(), other.wait()))
        search = ["xdotool", "search", "--onlyvisible", "--class", program]
        return int(self.wait_until(lambda: next(iter(subprocess.run(search, env=app.env, capture_output=True)
                                                     .stdout.split()), None), f"the window of {program}"))

    def test_settings_falls_behind_a_program_turned_to_and_under_the_sidebar_clicked_after(self):
        app = self.launch()
        window = Windows.floating(self, app)
        app.xdotool("windowmove", window, 0, 100)
        self.wait_until(lambda: app.geometry(window)[:2] == (0, 100), "the floating window aside")
        app.activate(window)
        settings = self.open_settings(app)
        self.wait_until(lambda: app.focused_window() == settings, "Settings focused")
        sx, sy, sw, sh = self.geometries_at_rest(app)[settings]
        x, y, w, h = app.geometry(window)
        above_all = lambda w: "_NET_WM_STATE_ABOVE" in app.net_wm_state(w)
        in_front = lambda upper, lower: stacking(app).index(upper) > stacking(app).index(lower)
        self.wait_until(lambda: above_all(settings) and in_front(settings, window), "Settings in front, above all")

        # Over Settings' right part: clicked beside Settings, the other program comes in front of it.
        logo = self.start_program(app, "xlogo", f"300x300+{sx + sw - 150}+{sy + 100}")
        app.click(sx + sw + 60, sy + 250)
        self.wait_until(lambda: app.focused_window() == logo, "the other program focused")
        self.wait_until(lambda: in_front(logo, settings), "the other program in front of Settings")
        self.stays(lambda: in_front(logo, settings) and not above_all(settings),
                   "Settings kept above the program the person turned to")
        # "Always on Top" holds for the sidebar.
        self.assertTrue(above_all(window) and in_front(window, logo), "the sidebar under the other program")

        # The sidebar clicked where Settings lies beside it: in front of Settings, which is above all again.
        app.click((x + sx) // 2, y + h // 2)
        self.wait_until(lambda: app.focused_window() == window, "the sidebar focused")
        self.wait_until(lambda: above_all(settings) and in_front(settings, logo), "Settings above all again")
        self.stays(lambda: in_front(window, settings), "Settings over the sidebar just clicked")

    def test_the_capture_toolbar_stays_in_front_of_settings_clicked_while_it_is_up(self):
        app = self.launch()
        width, height = self.screen_size
        band = app.main_window()
        app.activate(band)
        settings = self.open_settings(app)
        self.wait_until(lambda: app.focused_window() == settings, "Settings focused")
        sx, sy, sw, sh = self.geometries_at_rest(app)[settings]
        before = set(app.windows())
        app.key("super+shift+x")
        toolbar = self.wait_until(lambda: next((w for w in app.windows() if w not in before), None),
                                  "the capture toolbar")
        shutter = capture_shutter(app, width, height)
        in_front = lambda: stacking(app).index(toolbar) > stacking(app).index(settings)
        self.wait_until(in_front, "the capture toolbar in front of Settings")
        # Settings clicked meanwhile (its top bar): the toolbar stays in front, its shutter seen.
        app.click(sx + sw // 2, sy + 14)
        self.stays(in_front, "Settings came over the capture toolbar")
        app.wait_for_colour((0, 122, 255), tol=10, within=shutter, min_count=shutter.count * 3 // 4)


class Stacking(JourneyCase):
    """Which of our windows stands in front, read from the window manager's stacking and the screen."""

    def above(self, app, upper, lower):
        order = stacking(app)
        return upper in order and lower in order and order.index(upper) > order.index(lower)

    floating = Windows.floating

    def test_a_preview_opens_above_the_floating_sidebar_and_stays_there_for_the_next_card(self):
        app = self.launch()
        app.paste_files([self.image("red", RED), self.image("green", GREEN)])
        self.wait_until(lambda: len(app.cards()) == 2, "two cards")
        window = self.floating(app)
        sidebar = Box(*app.geometry(window))
        red = app.wait_for_colour(RED, within=sidebar)
        red = Box(red.x, red.y, red.w, 40)
        app.click(red.cx, red.cy)
        preview = self.wait_until(lambda: named(app, "Preview"), "the preview window")
        self.wait_until(lambda: app.focused_window() == preview, "the preview focused")
        self.wait_until(lambda: self.above(app, preview, window), "the preview above the sidebar")
        box = Box(*app.geometry(preview))
        app.wait_for_colour(RED, within=Box(box.cx - 30, box.cy - 30, 60, 60), min_count=1000)

        # The next card, clicked in the sidebar while the preview is up: shown in front too.
        green = app.wait_for_colour(GREEN, within=sidebar)
        # Clicked near their tops, which the preview leaves uncovered.
        green = Box(green.x, green.y, green.w, 40)
        for _ in range(2):
            app.click(green.cx, green.cy)
            app.wait_for_colour(GREEN, within=Box(box.cx - 30, box.cy - 30, 60, 60), min_count=1000)
            self.wait_until(lambda: self.above(app, preview, window), "the preview still above the sidebar")
            app.click(red.cx, red.cy)
            app.wait_for_colour(RED, within=Box(box.cx - 30, box.cy - 30, 60, 60), min_count=1000)
            self.wait_until(lambda: self.above(app, preview, window), "the preview still above the sidebar")
        # Clicked into once more, the sidebar may come forward; the preview does not fall under it for good.
        self.assertTrue(self.above(app, preview, window))

    def test_settings_opens_above_the_floating_sidebar_and_its_preview(self):
        app = self.launch()
        app.paste_files([self.image("red", RED)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card")
        window = self.floating(app)
        red = app.wait_for_colour(RED, within=Box(*app.geometry(window)))
        app.click(red.cx, red.cy)
        preview = self.wait_until(lambda: named(app, "Preview"), "the preview window")
        app.activate(window)
        app.key("ctrl+comma")
        settings = self.wait_until(lambda: named(app, "Settings"), "the Settings window")
        self.wait_until(lambda: app.focused_window() == settings, "Settings focused")
        self.wait_until(lambda: self.above(app, settings, window) and self.above(app, settings, preview),
                        "Settings above the sidebar and the preview")
        x, y, w, h = app.geometry(settings)
        # Its own light panel shows at its middle, where the sidebar and the preview lie too.
        shot = app.screenshot()
        self.assertGreater(min(shot.pixel(x + w // 2, y + 60)), 200, "Settings' light top drawn over")

    def settings_over_part_of_the_floating_sidebar(self, app):
        """The floating sidebar aside with Settings in front of part of it: (sidebar, Settings, a point where
        only the sidebar shows, a point where both lie, the sidebar's pixel there)."""
        window = self.floating(app)
        # Aside, so that Settings covers only part of it.
        app.xdotool("windowmove", window, 0, 100)
        self.wait_until(lambda: app.geometry(window)[:2] == (0, 100), "the floating window aside")
        app.activate(window)
        self.geometries_at_rest(app)
        sidebar_alone = app.screenshot()
        app.key("ctrl+comma")
        settings = self.wait_until(lambda: named(app, "Settings"), "the Settings window")
        self.wait_until(lambda: app.focused_window() == settings, "Settings focused")
        sx, sy, sw, sh = self.geometries_at_rest(app)[settings]
        x, y, w, h = app.geometry(window)
        self.assertLess(sx, x + w, "Settings covers part of the sidebar")
        self.wait_until(lambda: self.above(app, settings, window), "Settings in front of the sidebar")
        # Where both lie, Settings shows, not the sidebar.
        overlap = ((sx + x + w) // 2, sy + 60)
        sidebar_there = sidebar_alone.pixel(*overlap)
        self.assertNotEqual(app.screenshot().pixel(*overlap), sidebar_there, "the sidebar drawn over Settings")
        return window, settings, ((x + sx) // 2, y + h // 2), overlap, sidebar_there

    def test_the_floating_sidebar_clicked_beside_settings_comes_in_front_of_it(self):
        app = self.launch()
        window, settings, beside, overlap, sidebar_there = self.settings_over_part_of_the_floating_sidebar(app)
        # Clicked where the sidebar shows: it takes the keys and comes in front of Settings.
        app.click(*beside)
        self.wait_until(lambda: app.focused_window() == window, "the sidebar focused")
        self.wait_until(lambda: self.above(app, window, settings), "the sidebar in front of Settings")
        self.stays(lambda: self.above(app, window, settings), "Settings came back over the sidebar")
        self.wait_until(lambda: app.screenshot().pixel(*overlap) == sidebar_there, "the sidebar drawn over Settings")
        # Ctrl+, brings Settings in front again.
        app.key("ctrl+comma")
        self.wait_until(lambda: app.focused_window() == settings and self.above(app, settings, window),
                        "Settings in front again")

    def test_the_floating_sidebar_clicked_beside_settings_while_quorvane_is_busy_stays_in_front_of_it(self):
        # On a busy machine the window manager raises the clicked sidebar and gives it the keys before
        # quorvane reads the pointer coming over it and the click: held still meanwhile, it reads them
        # all at once afterwards.
        app = self.launch()
        window, settings, beside, overlap, sidebar_there = self.settings_over_part_of_the_floating_sidebar(app)
        with app.held_still():
            app.click(*beside)
            self.wait_until(lambda: app.focused_window() == window and self.above(app, window, settings),
                            "the window manager's sidebar in front with the keys")
        self.stays(lambda: self.above(app, window, settings), "Settings came back over the sidebar", 3)
        self.wait_until(lambda: app.screenshot().pixel(*overlap) == sidebar_there, "the sidebar drawn over Settings")
        self.assertEqual(app.focused_window(), window, "the keys left the sidebar")

    def test_the_floating_sidebar_is_above_another_application_again_after_a_capture_edited_in_the_preview(self):
        app = self.launch()
        window = self.floating(app)
        app.xdotool("windowmove", window, 100, 100)
        self.wait_until(lambda: app.geometry(window)[:2] == (100, 100), "the floating window aside")
        other = subprocess.Popen(["xlogo", "-geometry", "400x400+300+200"], env=self.display.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (other.kill(), other.wait()))
        search = ["xdotool", "search", "--onlyvisible", "--class", "xlogo"]
        logo = int(self.wait_until(lambda: next(iter(subprocess.run(search, env=app.env, capture_output=True)
                                                     .stdout.split()), None), "the other application's window"))
        # Clicked where only it shows: the sidebar stays in front of it.
        app.click(650, 550)
        self.wait_until(lambda: app.focused_window() == logo, "the other application focused")
        self.wait_until(lambda: self.above(app, window, logo), "the sidebar above the other application")

        app.activate(window)
        width, height = self.screen_size
        app.key("super+shift+x")
        app.wait_for_colour((0, 122, 255), tol=10, within=Box(width // 2, height - 160, width // 2, 160))
        app.key("Return")
        self.wait_until(lambda: (0, 0, width, height) in app.geometries().values(), "the overlay over the whole screen")
        app.drag(width - 400, 100, width - 200, 300)
        preview = self.wait_until(lambda: named(app, "Preview"), "the capture in the preview", timeout=30)
        box = Box(*self.geometries_at_rest(app)[preview])
        app.move(box.cx, box.cy)
        app.click(box.x + 22, box.y + 22)  # its close button
        self.wait_until(lambda: preview not in app.windows(), "the preview closed")

        app.click(650, 550)
        self.wait_until(lambda: app.focused_window() == logo, "the other application focused again")
        self.wait_until(lambda: "_NET_WM_STATE_ABOVE" in app.net_wm_state(window) and self.above(app, window, logo),
                        "the sidebar above the other application again", 5)

    def settings_clear_of_the_band_and_islands(self, anchor=None):
        if anchor:
            self.settings_file.parent.mkdir(parents=True, exist_ok=True)
            self.settings_file.write_text(json.dumps({"CurrentAnchor": anchor}))
        app = self.launch()
        band = self.wait_until(app.main_window, "the sidebar")
        width, height = self.screen_size
        if anchor in ("left", "right"):
            self.assertEqual(app.geometry(band)[3], height, "the band the screen's full height")
        islands_up = lambda: all(named(app, name) for name in ("Toolbar", "Sidebar Controls"))
        app.move(Box(*app.geometry(band)).cx, Box(*app.geometry(band)).cy)
        self.wait_until(islands_up, "the toolbar and the controls beside the band")
        app.activate(band)
        app.key("ctrl+comma")
        settings = self.wait_until(lambda: named(app, "Settings"), "the Settings window")
        self.wait_until(lambda: app.focused_window() == settings, "Settings focused")
        # The islands come up again with the pointer over the band, and stay beside its edge.
        app.move(Box(*app.geometry(band)).cx, Box(*app.geometry(band)).cy)
        self.wait_until(islands_up, "the toolbar and the controls beside the band again")
        geometries = self.geometries_at_rest(app)
        s = Box(*geometries[settings])
        islands = [named(app, name) for name in ("Toolbar", "Sidebar Controls")]
        self.assertTrue(all(islands), "the toolbar and the controls up beside the band")
        for window in [band] + islands:
            x, y, w, h = geometries[window]
            overlap = s.x < x + w and x < s.x + s.w and s.y < y + h and y < s.y + s.h
            self.assertFalse(overlap, f"{app.window_name(window) or 'the band'} over Settings")
        self.assertTrue(0 <= s.x and s.x + s.w <= width and 0 <= s.y and s.y + s.h <= height and s.h >= 260,
                        "Settings whole on the screen")

    @unittest.skipIf(COMPOSITOR, "where Settings opens does not differ with a compositor")
    def test_settings_opens_clear_of_the_band_and_the_toolbar_islands_beside_it(self):
        self.settings_clear_of_the_band_and_islands()

    @unittest.skipIf(COMPOSITOR, "where Settings opens does not differ with a compositor")
    def test_settings_opens_clear_of_a_full_height_band_on_the_left_and_its_islands(self):
        self.settings_clear_of_the_band_and_islands("left")

    @unittest.skipIf(COMPOSITOR, "where Settings opens does not differ with a compositor")
    def test_settings_opens_clear_of_a_full_height_band_on_the_right_and_its_islands(self):
        self.settings_clear_of_the_band_and_islands("right")

    @unittest.skipIf(COMPOSITOR, "where Settings goes does not differ with a compositor")
    def test_settings_open_stays_put_in_front_of_the_band_moved_to_the_bottom_with_its_toolbar_kept_open(self):
        self.settings_in_front_of_the_band_moved_to_the_bottom()

    @unittest.skipIf(COMPOSITOR, "where Settings goes does not differ with a compositor")
    def test_settings_stays_in_front_of_the_band_moved_while_the_window_manager_is_busy(self):
        # The window manager takes the band's new map after Settings went back in front.
        self.settings_in_front_of_the_band_moved_to_the_bottom(busy_window_manager=True)

    def settings_in_front_of_the_band_moved_to_the_bottom(self, busy_window_manager=False):
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps({"KeepToolbarOpen": True}))
        app = self.launch()
        app.activate(self.wait_until(app.main_window, "the sidebar"))
        app.key("ctrl+comma")
        settings = self.wait_until(lambda: named(app, "Settings"), "the Settings window")
        self.wait_until(lambda: app.focused_window() == settings, "Settings focused")
        # Below the band along the top, where the band comes to stand once moved to the bottom.
        width, height = self.screen_size
        placed = self.geometries_at_rest(app)[settings]
        self.assertGreater(sum(placed[1::2]), height - 200)
        if busy_window_manager:
            with self.window_manager_held_still():
                app.key("ctrl+4")  # Position: Bottom
                time.sleep(1.0)
        else:
            app.key("ctrl+4")  # Position: Bottom
        self.wait_until(lambda: (0, height - 200, width, 200) in app.geometries().values(), "the band along the bottom")
        islands = ("Toolbar", "Sidebar Controls")
        self.wait_until(lambda: all(named(app, name) for name in islands), "the toolbar kept open above the band")
        geometries = self.geometries_at_rest(app)
        self.assertEqual(geometries[settings], placed, "Settings moved with the band")
        band = next(w for w, g in geometries.items() if g == (0, height - 200, width, 200))
        in_front = lambda: all(self.above(app, settings, w) for w in [band] + [named(app, n) for n in islands])
        settings_in_front_and_focused(self, app, settings, in_front)
        self.stays(in_front, "the band or its bars came in front of Settings")

    @unittest.skipIf(COMPOSITOR, "where Settings stays does not differ with a compositor")
    def test_settings_stays_under_the_pointer_while_its_position_menu_moves_the_band_from_edge_to_edge(self):
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps({"CurrentAnchor": "left"}))
        app = self.launch()
        width, height = self.screen_size
        app.activate(self.wait_until(app.main_window, "the sidebar"))
        app.key("ctrl+comma")
        settings = self.wait_until(lambda: named(app, "Settings"), "the Settings window")
        self.wait_until(lambda: app.focused_window() == settings, "Settings focused")
        box = KeptOpenToolbar.scrolled_to_the_sidebar_section(self, app, settings)
        placed = (box.x, box.y, box.w, box.h)
        bands = {"top": (0, 0, width, 200), "right": (width - 200, 0, 200, height),
                 "bottom": (0, height - 200, width, 200)}
        # The menu lists Top, Bottom, Left, Right and opens on the current edge; the pointer stays on it.
        for keys, edge in ((("Up", "Up"), "top"), (("Down", "Down", "Down"), "right"), (("Up", "Up"), "bottom")):
            before = set(app.windows())
            app.click(box.x + 554, box.y + 310)
            self.wait_until(lambda: set(app.windows()) - before, f"the Position menu, for {edge}")
            app.key(*keys, "Return")
            self.wait_until(lambda: self.settings().get("CurrentAnchor") == edge, f"the {edge} edge stored")
            self.wait_until(lambda: bands[edge] in app.geometries().values(), f"the band on the {edge} edge")
            self.assertEqual(self.geometries_at_rest(app)[settings], placed, f"Settings moved with the band to {edge}")
            self.wait_until(lambda: app.focused_window() == settings, f"Settings focused after the move to {edge}")

    def launch_with_a_tall_top_band(self):
        """Launches with the band along the top 600 high; returns the application and the band."""
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps({"DockSize": 600}))
        app = self.launch()
        width, _ = self.screen_size
        band = self.wait_until(lambda: next((w for w, g in app.geometries().items() if g == (0, 0, width, 600)), None),
                               "the 600-high band along the top")
        return app, band

    @unittest.skipIf(COMPOSITOR, "where Settings opens and how it is stacked do not differ with a compositor")
    def test_settings_opens_whole_on_the_screen_beside_a_tall_top_dock(self):
        app, band = self.launch_with_a_tall_top_band()
        width, height = self.screen_size
        app.activate(band)
        app.key("ctrl+comma")
        settings = self.wait_until(lambda: named(app, "Settings"), "the Settings window")
        self.wait_until(lambda: app.focused_window() == settings, "Settings focused")
        x, y, w, h = self.geometries_at_rest(app)[settings]
        self.assertGreaterEqual(x, 0)
        self.assertGreaterEqual(y, 0)
        self.assertLessEqual(x + w, width, "Settings runs off the right of the screen")
        self.assertLessEqual(y + h, height, "Settings runs off the bottom of the screen")
        self.assertGreaterEqual(h, 260, "Settings squeezed below its smallest size")
        self.wait_until(lambda: self.above(app, settings, band), "Settings above the band while it is active")

    @unittest.skipIf(COMPOSITOR, "which windows the hover brings up does not differ with a compositor")
    def test_the_band_toolbar_stays_away_while_the_pointer_is_on_a_preview_over_a_tall_band(self):
        app, band = self.launch_with_a_tall_top_band()
        width, _ = self.screen_size
        app.paste_files([self.image("red", RED)])
        red = app.wait_for_colour(RED, within=Box(0, 0, width, 600))
        app.click(red.cx, red.cy)
        preview = self.wait_until(lambda: named(app, "Preview"), "the preview window")
        box = Box(*self.geometries_at_rest(app)[preview])
        # The pointer goes onto the preview, within the band's height, and moves about there.
        app.move(box.cx, box.y + 30)
        for _ in range(6):
            app.xdotool("mousemove_relative", "--", 40, 20)
            app.xdotool("mousemove_relative", "--", -40, -20)
        # An island's window is drawn inside its shadow margin (a compositor shows the shadow).
        shadow = 10
        bars = lambda: [g for w, g in app.geometries().items() if w not in (band, preview)
                        and g[0] + shadow < box.x + box.w and box.x < g[0] + g[2] - shadow
                        and g[1] + shadow < box.y + box.h and box.y < g[1] + g[3] - shadow]
        self.stays(lambda: not bars(), "no window of the band over the preview", seconds=2.0)

    def test_our_windows_stay_on_the_screen_while_a_capture_is_chosen_and_are_left_out_of_it(self):
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps(
            {"CaptureMode": "fullScreen", "CaptureHideApp": False, "CaptureEditAfter": False}))
        app = self.launch()
        width, height = self.screen_size
        band = app.main_window()
        app.activate(band)
        app.key("ctrl+comma")
        settings = self.wait_until(lambda: named(app, "Settings"), "the Settings window")
        sx, sy, sw, sh = self.geometries_at_rest(app)[settings]
        bx, by, bw, bh = app.geometry(band)
        app.key("super+shift+x")
        app.wait_for_colour((0, 122, 255), tol=10, within=Box(width // 2, height - 160, width // 2, 160))
        self.geometries_at_rest(app)
        shutter = capture_shutter(app, width, height)
        app.click(shutter.cx, shutter.cy)
        self.wait_until(lambda: (0, 0, width, height) in app.geometries().values(), "the overlay over the whole screen")
        # While the person chooses, the band and Settings are still on the screen (under the overlay's
        # tint): not the desktop's colour.
        for _ in range(3):
            shot = app.screenshot()
            desktop = shot.pixel(width - 20, height - 20)
            self.assertNotEqual(shot.pixel(bx + 30, by + bh // 2), desktop, "the band gone from the screen")
            self.assertNotEqual(shot.pixel(sx + 60, sy + 60), desktop, "Settings gone from the screen")
        app.click(width // 2 + 60, height // 2)
        card = self.wait_until(lambda: app.cards(), "the capture in the sidebar", timeout=30)[0]
        table = next(row["name"] for row in app.sql("SELECT name FROM sqlite_master WHERE type = 'table'")
                     if row["name"].startswith("QorCard") and row["name"] != "QorCard")
        png = app.sql(f'SELECT bytes FROM "{table}" WHERE pk = ?', card["pk"])[0]["bytes"]
        desktop = Windows.pixel(png, width - 5, height - 5)
        self.assertEqual(Windows.pixel(png, bx + bw // 2, by + bh // 2), desktop, "the band in the picture")
        self.assertEqual(Windows.pixel(png, sx + 60, sy + 60), desktop, "Settings in the picture")

    def test_the_region_loupe_over_our_window_shows_what_the_capture_holds_there(self):
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps(
            {"CaptureMode": "region", "CaptureHideApp": False, "CaptureEditAfter": False}))
        app = self.launch()
        width, height = self.screen_size
        app.paste_files([self.image("red", RED, 400, 300)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        tile = app.wait_for_colour(RED)
        before = set(app.windows())
        app.click(tile.cx, tile.cy)
        panel = self.wait_until(lambda: next((Box(*g) for w, g in self.geometries_at_rest(app).items()
                                              if w not in before and g[2] >= 240 and g[3] >= 240), None),
                                "the preview window")
        picture = app.wait_for_colour(RED, within=Box(panel.x + 24, panel.y + 24, panel.w - 48, panel.h - 48))
        # Near the picture's top right, so that the loupe beside the pointer lies on the desktop, clear of
        # the preview: without the loupe its quarter would be veiled desktop.
        px, py = picture.x + picture.w - 10, picture.y + 10
        first = {card["pk"] for card in app.cards()}
        app.key("super+shift+x")
        self.wait_until(lambda: any(g[1] > height // 2 for g in app.geometries().values()), "the capture toolbar")
        app.key("Return")
        self.wait_until(lambda: (0, 0, width, height) in app.geometries().values(), "the overlay over the whole screen")
        # The loupe beside the pointer magnifies the few pixels under it tenfold; its top-left quarter (clear
        # of the cross through its middle) shows those up and left of the pointer.
        side, offset, edge = 200, 20, 250
        lx = px - side - offset if px > width - edge else px + offset
        ly = py - side - offset if py > height - edge else py + offset
        quarter = Box(lx + 30, ly + 30, 40, 40)
        self.assertFalse(panel.contains(quarter.cx, quarter.cy), f"the loupe {lx, ly} clear of the preview {panel}")
        nudge = [0]

        def loupe():
            nudge[0] ^= 1
            app.move(px + nudge[0], py)
            app.move(px, py)
            shot = app.screenshot()
            colour = shot.pixel(quarter.cx, quarter.cy)
            veiled = shot.pixel(width - 20, height - 20)
            return not near(colour, veiled, 4) and shot.solid(colour, quarter, tol=6, least=20) and colour
        shown = self.wait_until(loupe, "the loupe beside the pointer")
        self.assertFalse(near(shown, RED, 40), f"the loupe magnifies our preview, which the capture leaves out: {shown}")
        app.drag(px - 40, py - 40, px + 40, py + 40)
        card = self.wait_until(lambda: next((c for c in app.cards() if c["pk"] not in first), None),
                               "the capture in the sidebar", timeout=30)
        table = next(row["name"] for row in app.sql("SELECT name FROM sqlite_master WHERE type = 'table'")
                     if row["name"].startswith("QorCard") and row["name"] != "QorCard")
        png = app.sql(f'SELECT bytes FROM "{table}" WHERE pk = ?', card["pk"])[0]["bytes"]
        held = Windows.pixel(png, 35, 35)  # five pixels up and left of the pointer
        self.assertTrue(near(held, shown, 8), f"the loupe showed {shown} where the capture holds {held}")


@unittest.skipIf(COMPOSITOR, "the reveal does not differ with a compositor")
class DesktopSwitch(JourneyCase):
    def test_a_collapsed_band_opened_by_hover_is_whole_or_collapsed_with_its_badge_after_a_desktop_switch(self):
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps({"IsDockCollapsed": True}))
        app = self.launch()
        width, height = self.screen_size
        revealed = lambda: app.screenshot().pixel(width // 2, 100) != ROOT_COLOUR
        app.move(width // 2, height // 2)
        self.wait_until(lambda: not revealed(), "only the badge at the top")
        app.glide(0)
        self.wait_until(revealed, "the band out at the top edge")
        app.glide(100)

        app.xdotool("set_desktop", "1")
        self.wait_until(lambda: root_property(app, "_NET_CURRENT_DESKTOP").strip().endswith("= 1"), "the next desktop")

        def whole():
            if revealed():
                return True
            # Collapsed: the badge at the top and nothing of the band's below it.
            rest = [g for g in app.geometries().values() if g[2] < width]
            badge = [g for g in rest if g[1] < 50 and g[3] <= 80]
            return bool(badge) and len(rest) == len(badge)

        self.wait_until(whole, "the band whole or collapsed with its badge", 5)
        self.stays(whole, "the toolbar left over a hidden band")


@unittest.skipIf(COMPOSITOR, "where the windows go does not differ with a compositor")
class IslandsOnScreen(JourneyCase):
    def all_on_screen(self, app, what):
        width, height = self.screen_size
        for window, (x, y, w, h) in self.geometries_at_rest(app).items():
            self.assertTrue(x >= 0 and y >= 0 and x + w <= width and y + h <= height,
                            f"{what}: {app.window_name(window)!r} at {(x, y, w, h)} runs off the screen")

    def hover(self, app, x, y):
        app.move(x, y + 30)
        for _ in range(3):
            app.xdotool("mousemove_relative", "--", "0", "-10")

    def test_the_toolbar_and_its_island_stay_on_the_screen_docked_and_in_a_small_floating_window(self):
        app = self.launch()
        width, height = self.screen_size
        band = app.main_window()
        self.hover(app, width // 2, 100)
        self.wait_until(lambda: len(app.windows()) >= 3, "the toolbar and its island under the band")
        self.all_on_screen(app, "the top dock")

        app.activate(band)
        app.key("ctrl+d")
        self.wait_until(lambda: app.geometry(band)[2:] == (400, 600), "the floating window")
        app.xdotool("windowsize", band, 120, 120)
        app.xdotool("windowmove", band, 40, 20)
        self.wait_until(lambda: app.geometry(band) == (40, 20, 120, 120), "a 120 x 120 window near the corner")
        self.hover(app, 100, 80)
        self.wait_until(lambda: len(app.windows()) >= 3, "the toolbar and its island beside the window")
        self.all_on_screen(app, "the small floating window")

    def test_the_toolbar_and_its_islands_stay_while_a_capture_is_chosen_over_the_band(self):
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps({"CaptureHideApp": False, "CaptureMode": "region"}))
        app = self.launch()
        width, height = self.screen_size
        self.hover(app, width // 2, 100)
        self.wait_until(lambda: len(app.windows()) >= 3, "the toolbar and its island under the band")
        shown = set(self.geometries_at_rest(app))
        app.key("super+shift+x")
        self.wait_until(lambda: any(g[1] > height // 2 for g in app.geometries().values()), "the capture toolbar")
        app.key("Return")
        self.wait_until(lambda: (0, 0, width, height) in app.geometries().values(), "the overlay over the whole screen")
        # The overlay covers the band, and the hand sweeps a region away from it: the islands stay.
        self.stays(lambda: shown <= set(app.windows()), "the toolbar or an island gone as the selection began")
        for _ in range(6):
            app.xdotool("mousemove_relative", "--", "60", "60")
        self.stays(lambda: shown <= set(app.windows()), "the toolbar or an island gone while the region is chosen")
        app.key("Escape")
        self.wait_until(lambda: (0, 0, width, height) not in app.geometries().values(), "the overlay gone")


class KeptOpenToolbar(JourneyCase):
    """With "Keep Toolbar Open" the toolbar and its controls stay beside the sidebar while Settings, opened from
    the toolbar's gear, is up and after it closes, without the pointer going back to the band."""

    ISLANDS = ("Toolbar", "Sidebar Controls")

    def shown(self, app, name):
        """The named window mapped and viewable, as the X server has it, and not faded out."""
        window = named(app, name)
        if window is None:
            return False
        opacity = app.xprop(window, "_NET_WM_WINDOW_OPACITY")
        return "=" not in opacity or int(opacity.rpartition("=")[2].strip()) > 0

    def islands_shown(self, app):
        return all(self.shown(app, name) for name in self.ISLANDS)

    @staticmethod
    def gear(box, buttons, index):
        """The centre of button `index` of a bar of `buttons` 28-point buttons, 8 apart, 8 in from its ends,
        drawn inside the shadow margins of its window (the shadow falls 5 points lower than it rises)."""
        length = 36 * buttons + 8
        if box.w > box.h:
            return box.x + (box.w - length) // 2 + 8 + 36 * index + 14, box.y + box.h // 2 - 2
        return box.x + box.w // 2, box.y + (box.h - length - 5) // 2 + 8 + 36 * index + 14

    def open_settings_from_the_gear(self, settings, floating=False):
        """Launches with the toolbar kept open and opens Settings from its gear; returns the application and
        the Settings window, focused."""
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps(dict(settings, KeepToolbarOpen=True)))
        app = self.launch()
        band = self.wait_until(app.main_window, "the sidebar")
        if floating:
            app.activate(band)
            app.key("ctrl+d")
            self.wait_until(lambda: app.geometry(band)[2:] == (400, 600), "the 400 x 600 floating window")
        # Kept open: up without the pointer on the band.
        self.wait_until(lambda: self.islands_shown(app), "the toolbar and its controls kept open")
        toolbar = Box(*self.geometries_at_rest(app)[named(app, "Toolbar")])
        # Floating, the bar has no position and collapse buttons: the gear comes last of six.
        x, y = self.gear(toolbar, 6, 5) if floating else self.gear(toolbar, 8, 6)
        app.click(x, y)
        settings_window = self.wait_until(lambda: named(app, "Settings"), "Settings opened from the gear")
        self.wait_until(lambda: app.focused_window() == settings_window, "Settings focused")
        return app, settings_window

    def settings_from_the_gear(self, settings, floating=False):
        app, _ = self.open_settings_from_the_gear(settings, floating)
        width, height = self.screen_size
        # The pointer goes away from the sidebar and its bars, to a corner nothing of ours covers.
        corner = next((cx, cy) for cx, cy in ((width - 5, height - 5), (5, height - 5), (width - 5, 5))
                      if not any(Box(*g).contains(cx, cy) for g in app.geometries().values()))
        app.move(*corner)
        self.stays(lambda: self.islands_shown(app), "the toolbar or its controls gone with Settings up", 2.0)
        app.key("Escape")
        self.wait_until(lambda: named(app, "Settings") is None, "Settings closed")
        self.stays(lambda: self.islands_shown(app), "the toolbar or its controls gone after Settings closed", 2.0)
        self.assertEqual(app.quit(), 0)

    def test_the_toolbar_kept_open_stays_beside_a_band_at_the_top_while_settings_opens_from_its_gear(self):
        self.settings_from_the_gear({})

    def test_the_toolbar_kept_open_stays_beside_a_band_on_the_left_while_settings_opens_from_its_gear(self):
        self.settings_from_the_gear({"CurrentAnchor": "left"})

    def test_the_toolbar_kept_open_stays_beside_the_floating_window_while_settings_opens_over_it(self):
        self.settings_from_the_gear({}, floating=True)

    def floating_with_the_islands_kept_open(self, settings):
        """Floating with the toolbar kept open: launched so when the settings say it floats, else made
        to float with Ctrl+D."""
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps(dict(settings, KeepToolbarOpen=True)))
        app = self.launch()
        if settings.get("SidebarMode") == "floating":
            window = self.wait_until(app.main_window, "the floating sidebar")
        else:
            window = Stacking.floating(self, app)
        self.wait_until(lambda: self.islands_shown(app), "the toolbar and its controls kept open")
        self.geometries_at_rest(app)
        app.activate(window)
        return app, window

    def in_front_of_the_islands(self, app, window):
        return all(self.above(app, window, named(app, name)) for name in self.ISLANDS)

    def settings_in_front_of_the_islands_with_always_on_top_off(self, settings):
        app, window = self.floating_with_the_islands_kept_open(dict(settings, AlwaysOnTop=False))
        app.key("ctrl+comma")
        settings = self.wait_until(lambda: named(app, "Settings"), "the Settings window")
        self.wait_until(lambda: app.focused_window() == settings, "Settings focused")
        self.wait_until(lambda: self.in_front_of_the_islands(app, settings), "Settings in front of the islands")
        self.stays(lambda: self.in_front_of_the_islands(app, settings), "the islands came over Settings", 2.0)

    def test_settings_opened_with_always_on_top_off_stands_in_front_of_the_islands_kept_open(self):
        self.settings_in_front_of_the_islands_with_always_on_top_off({})

    def test_settings_stands_in_front_of_the_islands_of_a_sidebar_launched_floating_with_always_on_top_off(self):
        self.settings_in_front_of_the_islands_with_always_on_top_off({"SidebarMode": "floating"})

    def test_the_add_files_dialog_stands_in_front_of_the_islands_kept_open(self):
        app, window = self.floating_with_the_islands_kept_open({})
        before = set(app.windows())
        app.key("ctrl+shift+o")
        dialog = self.wait_until(lambda: next((w for w in app.windows() if w not in before and
                                               w not in (named(app, n) for n in self.ISLANDS)), None),
                                 "the Add Files dialog")
        self.wait_until(lambda: app.focused_window() == dialog, "the dialog with the keys")
        # The hand passes over the sidebar and the islands on its way to the dialog.
        x, y, w, h = app.geometry(window)
        app.move(x + w // 2, y + h // 2)
        app.glide(y + 40)
        toolbar = Box(*app.geometry(named(app, "Toolbar")))
        app.move(toolbar.cx, toolbar.cy)
        app.glide(toolbar.cy + 40)
        self.wait_until(lambda: self.in_front_of_the_islands(app, dialog), "the dialog in front of the islands")
        self.stays(lambda: self.in_front_of_the_islands(app, dialog), "the islands came over the dialog", 2.0)
        app.key("Escape")
        self.wait_until(lambda: dialog not in app.windows(), "the dialog closed")

    above = Stacking.above

    def clear_of(self, app, settings, windows):
        """Settings whole on the screen, no window of `windows` over any part of it, once the windows rest."""
        width, height = self.screen_size
        geometries = self.geometries_at_rest(app)
        s = Box(*geometries[settings])
        for window in windows:
            x, y, w, h = geometries[window]
            overlap = s.x < x + w and x < s.x + s.w and s.y < y + h and y < s.y + s.h
            self.assertFalse(overlap, f"{app.window_name(window) or 'the band'} at {(x, y, w, h)} over Settings at {s}")
        self.assertTrue(0 <= s.x and s.x + s.w <= width and 0 <= s.y and s.y + s.h <= height,
                        f"Settings at {s} runs off the screen")

    def scrolled_to_the_sidebar_section(self, app, settings):
        """Settings' Basic tab scrolled to its Sidebar section; returns Settings' box."""
        box = Box(*self.geometries_at_rest(app)[settings])
        app.scroll(box.cx, box.cy, 9)
        return box

    def deepened(self, app, depth):
        """The band along the top, dragged by its inner edge from its first 200 to `depth`; returns it."""
        width, _ = self.screen_size
        band = self.wait_until(lambda: next((w for w, g in app.geometries().items() if g == (0, 0, width, 200)),
                                            None), "the band along the top")
        # The band's inner edge, pressed where none of its bars lies over it.
        edge = 200 - 7
        x = next(x for x in range(40, width, 40)
                 if not any(Box(*g).contains(x, edge) for w, g in app.geometries().items() if w != band))
        self.held_drag(app, (x, edge), (x, edge + depth - 200), lambda: app.geometry(band)[3] >= depth,
                       "the band to follow its inner edge down")
        return band

    def test_settings_moves_clear_of_a_band_made_deeper_by_its_inner_edge(self):
        app, settings = self.open_settings_from_the_gear({})
        width, _ = self.screen_size
        band = self.deepened(app, 400)
        # Stored as a typed double.
        self.wait_until(lambda: (self.settings().get("DockSize") or {}).get("value") == 400, "the deeper band stored")
        self.wait_until(lambda: self.islands_shown(app), "the toolbar and its controls beside the deeper band")
        self.clear_of(app, settings, [band] + [named(app, name) for name in self.ISLANDS])
        self.assertEqual(app.geometry(band), (0, 0, width, 400))

    def settings_in_front_after_a_move_from_its_position_menu(self, preview=False):
        app, settings = self.open_settings_from_the_gear({})
        _, height = self.screen_size
        others = []
        if preview:
            app.paste_files([self.image("red", RED)])
            red = app.wait_for_colour(RED, within=Box(0, 0, self.screen_size[0], 200))
            app.click(red.cx, red.cy)
            others.append(self.wait_until(lambda: named(app, "Preview"), "the preview window"))
            # Back to Settings once the preview has come up with the keys, as a person sees it.
            self.wait_until(lambda: app.focused_window() == others[0], "the preview with the keys")
            app.activate(settings)
            self.wait_until(lambda: app.focused_window() == settings and self.above(app, settings, others[0]),
                            "Settings in front of the preview")
        box = self.scrolled_to_the_sidebar_section(app, settings)
        # Position: from Top, two rows down to Left.
        before = set(app.windows())
        app.click(box.x + 554, box.y + 310)
        self.wait_until(lambda: set(app.windows()) - before, "the Position menu")
        app.key("Down", "Down", "Return")
        self.wait_until(lambda: self.settings().get("CurrentAnchor") == "left", "the left edge stored")
        band = self.wait_until(lambda: next((w for w, g in app.geometries().items() if g == (0, 0, 200, height)),
                                            None), "the band on the left edge")
        self.wait_until(lambda: self.islands_shown(app), "the toolbar and its controls beside the moved band")
        islands = [named(app, name) for name in self.ISLANDS]
        self.clear_of(app, settings, [band] + islands)
        in_front = lambda: all(self.above(app, settings, window) for window in [band] + islands + others)
        settings_in_front_and_focused(self, app, settings, in_front)
        self.stays(in_front, "the band, its bars or the preview came in front of Settings")

    def test_settings_stays_in_front_of_the_band_moved_from_its_own_position_menu(self):
        self.settings_in_front_after_a_move_from_its_position_menu()

    def test_settings_stays_in_front_of_the_band_and_a_preview_after_a_move_from_its_own_position_menu(self):
        self.settings_in_front_after_a_move_from_its_position_menu(preview=True)

    def test_keep_toolbar_open_switched_in_settings_shows_and_hides_the_toolbar_at_once(self):
        app = self.launch()
        app.activate(self.wait_until(app.main_window, "the sidebar"))
        settings = Windows.open_settings(self, app)
        self.wait_until(lambda: app.focused_window() == settings, "Settings focused")
        box = self.scrolled_to_the_sidebar_section(app, settings)
        hidden = lambda: not any(self.shown(app, name) for name in self.ISLANDS)
        # The pointer stays on Settings, away from the band, from here on.
        self.wait_until(hidden, "no toolbar with the pointer away from the band")
        switch = (box.x + 590, box.y + 214)
        app.click(*switch)
        self.wait_until(lambda: self.settings().get("KeepToolbarOpen") is True, "Keep Toolbar Open on")
        self.wait_until(lambda: self.islands_shown(app), "the toolbar and its controls up at the switch", 3)
        self.stays(lambda: self.islands_shown(app), "the toolbar kept open went away")
        app.click(*switch)
        self.wait_until(lambda: self.settings().get("KeepToolbarOpen") is False, "Keep Toolbar Open off")
        self.wait_until(hidden, "the toolbar and its controls gone at the switch", 3)
        self.stays(hidden, "the toolbar came back with the pointer away")


    def toolbar_in_front_of_a_preview_after_a_hover(self, always_on_top):
        """A band made 500 deep, the toolbar kept open below it and a preview opened over both: a hover over
        the band brings the toolbar, its controls and the bridge between them in front of the preview, which
        stays where it was put and keeps the keys."""
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps({"KeepToolbarOpen": True, "AlwaysOnTop": always_on_top}))
        app = self.launch()
        width, height = self.screen_size
        self.wait_until(lambda: self.islands_shown(app), "the toolbar and its controls kept open")
        band = self.deepened(app, 500)
        self.wait_until(lambda: app.geometry(band) == (0, 0, width, 500), "the band 500 deep")
        app.paste_files([self.image("red", RED)])
        red = app.wait_for_colour(RED, within=Box(0, 0, width, 200))
        app.double_click(red.cx, red.cy)
        preview = self.wait_until(lambda: named(app, "Preview"), "the preview window")
        self.wait_until(lambda: app.focused_window() == preview, "the preview focused")
        geometries = self.geometries_at_rest(app)
        toolbar, controls = (named(app, name) for name in self.ISLANDS)
        bar = Box(*geometries[toolbar])
        # The bridge: the strip between the band and the toolbar.
        bridge = next(w for w, (x, y, _, _) in geometries.items()
                      if w not in (band, toolbar, controls, preview) and y == 500 and x >= bar.x)
        # The preview takes its usual place, half the screen in its middle, over the band and the toolbar.
        self.assertEqual(geometries[preview], (width // 4, height // 4, width // 2, height // 2))
        self.wait_until(lambda: self.above(app, preview, toolbar), "the preview over the toolbar")
        # Inside the bar, clear of its shadow and rounded ends: the preview's picture shows there for now.
        inside = Box(bar.x + 20, bar.y + 15, bar.w - 40, bar.h - 30)
        self.assertGreater(app.screenshot().count(RED, within=inside), inside.w * inside.h // 2,
                           "the preview's picture over the toolbar")

        # The pointer leaves the band and comes back to a part of it the preview leaves uncovered.
        app.move(width - 5, height - 5)
        app.move(60, 300)
        for _ in range(3):
            app.xdotool("mousemove_relative", "--", "10", "10")
        in_front = lambda: all(self.above(app, window, preview) for window in (toolbar, controls, bridge))
        self.wait_until(in_front, "the toolbar, its controls and the bridge in front of the preview", 5)
        order = stacking(app)
        self.assertEqual(order.index(bridge) + 1, order.index(toolbar), "the bridge directly below the toolbar")
        self.wait_until(lambda: app.screenshot().count(RED, within=inside) == 0, "the toolbar drawn over the preview")
        self.assertEqual(app.focused_window(), preview, "the toolbar came up taking the keys")
        self.assertEqual(app.geometry(preview), geometries[preview], "the preview moved")
        # The keys still reach the application: Settings opens in front of all of it.
        app.key("ctrl+comma")
        settings = self.wait_until(lambda: named(app, "Settings"), "the Settings window")
        self.wait_until(lambda: app.focused_window() == settings and self.above(app, settings, toolbar),
                        "Settings focused in front of the toolbar")

    def test_a_hover_over_a_deep_band_brings_the_kept_open_toolbar_in_front_of_a_preview_over_it(self):
        self.toolbar_in_front_of_a_preview_after_a_hover(always_on_top=True)

    def test_without_always_on_top_a_hover_brings_the_kept_open_toolbar_in_front_of_a_preview_too(self):
        self.toolbar_in_front_of_a_preview_after_a_hover(always_on_top=False)


class PreviewOverTheBand(JourneyCase):
    """A preview standing over the band and the place of its toolbar, with the toolbar not kept open: the toolbar
    is reached across the preview, and keys typed into the preview go back there after Settings closes."""

    shown = KeptOpenToolbar.shown
    islands_shown = KeptOpenToolbar.islands_shown
    gear = staticmethod(KeptOpenToolbar.gear)
    above = Stacking.above
    ISLANDS = KeptOpenToolbar.ISLANDS

    def test_the_toolbar_is_reached_across_a_preview_over_a_wide_left_band(self):
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps({"CurrentAnchor": "left", "DockSize": 500}))
        app = self.launch()
        width, height = self.screen_size
        band = self.wait_until(lambda: next((w for w, g in app.geometries().items() if g == (0, 0, 500, height)),
                                            None), "the band 500 wide on the left")
        app.paste_files([self.image("red", RED)])
        red = app.wait_for_colour(RED, within=Box(0, 0, 500, height))
        app.click(red.cx, red.cy)
        preview = self.wait_until(lambda: named(app, "Preview"), "the preview window")
        self.wait_until(lambda: app.focused_window() == preview, "the preview focused")
        box = Box(*self.geometries_at_rest(app)[preview])
        self.assertEqual((box.x, box.y, box.w, box.h), (width // 4, height // 4, width // 2, height // 2),
                         "the preview in its usual place")

        # Away, then onto the band below the preview: the toolbar comes up beside the band's inner edge.
        app.move(width - 5, height - 5)
        start_y = box.y + box.h + 60
        app.move(100, start_y)
        for _ in range(3):
            app.xdotool("mousemove_relative", "--", "10", "10")
        self.wait_until(lambda: self.islands_shown(app), "the toolbar up with the pointer on the band")
        toolbar = named(app, "Toolbar")
        bar = Box(*self.geometries_at_rest(app)[toolbar])
        gear = self.gear(bar, 8, 6)
        # The way to the gear runs over the preview, inside the band.
        self.assertTrue(box.contains(bar.cx, bar.cy) and bar.cx > 500, f"the toolbar at {bar} not under the preview")
        self.wait_until(lambda: self.above(app, toolbar, preview), "the toolbar in front of the preview")

        # Up the band beside the preview, then across the preview to the gear, at a mouse's pace.
        x, y = app.pointer()
        self.assertLess(x, box.x)
        for dx, dy, steps in ((0, -1, y - gear[1]), (1, 0, gear[0] - x)):
            while steps > 0:
                step = min(10, steps)
                app.xdotool("mousemove_relative", "--", str(dx * step), str(dy * step))
                steps -= step
                time.sleep(0.04)
        self.assertTrue(self.islands_shown(app), "the toolbar went away on the way over the preview")
        self.assertTrue(self.above(app, toolbar, preview), "the preview came in front of the toolbar")
        app.click(*gear)
        settings = self.wait_until(lambda: named(app, "Settings"), "Settings opened from the gear", 5)
        self.wait_until(lambda: app.focused_window() == settings, "Settings focused")

    def test_the_toolbar_does_not_come_up_in_the_middle_of_a_preview_entered_from_off_the_band(self):
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps({"CurrentAnchor": "left", "DockSize": 500}))
        app = self.launch()
        width, height = self.screen_size
        self.wait_until(lambda: any(g == (0, 0, 500, height) for g in app.geometries().values()),
                        "the band 500 wide on the left")
        app.paste_files([self.image("red", RED)])
        red = app.wait_for_colour(RED, within=Box(0, 0, 500, height))
        app.click(red.cx, red.cy)
        preview = self.wait_until(lambda: named(app, "Preview"), "the preview window")
        box = Box(*self.geometries_at_rest(app)[preview])
        self.assertLess(box.x, 500, "the preview stands over the band")

        # Away from the band, then into the preview from its right and on, at a mouse's pace, to its part
        # over the band, where the person works in the preview.
        app.move(width - 5, box.cy)
        self.wait_until(lambda: not any(self.shown(app, name) for name in self.ISLANDS), "no toolbar off the band")
        x = width - 5
        while x > box.x + 40:
            step = min(20, x - box.x - 40)
            app.xdotool("mousemove_relative", "--", str(-step), "0")
            x -= step
            time.sleep(0.03)
        self.assertLess(app.pointer()[0], 500)
        self.stays(lambda: not any(self.shown(app, name) for name in self.ISLANDS),
                   "the toolbar came up in the middle of the preview", seconds=1.5)

        # Down out of the preview onto the band: the toolbar comes up, in front of the preview.
        for _ in range((box.y + box.h + 40 - box.cy) // 20):
            app.xdotool("mousemove_relative", "--", "0", "20")
            time.sleep(0.03)
        self.wait_until(lambda: self.islands_shown(app), "the toolbar up with the pointer on the band")
        self.wait_until(lambda: self.above(app, named(app, "Toolbar"), preview), "the toolbar in front of the preview")

    def test_keys_typed_into_a_preview_go_back_to_it_after_settings_moved_the_band(self):
        app = self.launch()
        test_preview_details.paste_note(self, app, "first line\n")
        tile = app.wait_for_colour(NOTE_TILE, within=Box(0, 0, self.screen_size[0], 200))
        app.click(tile.cx, tile.cy)
        preview = self.wait_until(lambda: named(app, "Preview"), "the preview window")
        box = Box(*self.geometries_at_rest(app)[preview])
        app.activate(preview)
        test_preview_details.edit_note(self, app, box)
        app.type("abc")

        app.key("ctrl+comma")
        settings = self.wait_until(lambda: named(app, "Settings"), "the Settings window")
        self.wait_until(lambda: app.focused_window() == settings, "Settings focused")
        s = KeptOpenToolbar.scrolled_to_the_sidebar_section(self, app, settings)
        # Position: from Top, two rows down to Left.
        before = set(app.windows())
        app.click(s.x + 554, s.y + 310)
        self.wait_until(lambda: set(app.windows()) - before, "the Position menu")
        app.key("Down", "Down", "Return")
        self.wait_until(lambda: self.settings().get("CurrentAnchor") == "left", "the left edge stored")
        height = self.screen_size[1]
        self.wait_until(lambda: any(g == (0, 0, 200, height) for g in app.geometries().values()),
                        "the band on the left edge")
        self.geometries_at_rest(app)
        self.wait_until(lambda: app.focused_window() == settings, "Settings focused after the move")
        app.key("Escape")
        self.wait_until(lambda: named(app, "Settings") is None, "Settings closed")
        self.wait_until(lambda: app.focused_window() == preview, "the keys back with the preview", 5)
        self.stays(lambda: app.focused_window() == preview, "the keys left the preview")
        app.type("def")
        app.key("ctrl+e")
        self.wait_until(lambda: test_preview_details.note_holds(app, b"abcdef"),
                        "the letters typed before and after Settings stored in the note")
