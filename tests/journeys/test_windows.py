"""The sidebar's windows as the window manager and a person handle them."""
import json
import re
import subprocess

from harness import Box, JourneyCase, wait_until


def near(a, b, tolerance):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


class Windows(JourneyCase):
    def floating(self, app):
        """Ctrl+D in the sidebar: the 400 x 600 floating window."""
        window = self.wait_until(app.main_window, "the sidebar")
        app.activate(window)
        app.key("ctrl+d")
        self.wait_until(lambda: app.geometry(window)[2:] == (400, 600), "the 400 x 600 floating window")
        return window

    def test_the_floating_window_moves_by_its_strip_and_resizes_by_its_edges_never_below_120(self):
        app = self.launch()
        window = self.floating(app)
        x, y, w, h = app.geometry(window)

        # The strip along the top (below the thin top grip) carries the window.
        self.held_drag(app, (x + w // 2, y + 12), (x + w // 2 - 150, y + 12 + 100),
                       lambda: near(app.geometry(window)[:2], (x - 150, y + 100), 20), "the window to follow the strip")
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

    def test_the_sidebar_comes_back_to_the_taskbar_when_the_tray_goes_away(self):
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps({"HideFromDock": True}))
        tray = subprocess.Popen(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                                 "--width", "80", "--height", "24"], env=self.display.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (tray.kill(), tray.wait()))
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

    def test_the_settings_window_moves_by_its_top_bar_and_resizes_by_its_corner(self):
        app = self.launch()
        settings = self.open_settings(app)
        x, y, w, h = app.geometry(settings)
        # Beside the title, above the tabs.
        # Up and left: its lower corner stays on the screen.
        self.held_drag(app, (x + 120, y + 25), (x + 120 - 100, y + 25 - 40),
                       lambda: near(app.geometry(settings)[:2], (x - 100, y - 40), 20),
                       "the window to follow its top bar")
        x, y, w, h = app.geometry(settings)
        self.assertEqual((w, h), (650, 550))
        self.held_drag(app, (x + w - 3, y + h - 3), (x + w - 3 - 150, y + h - 3 - 100),
                       lambda: app.geometry(settings)[2] <= 520 and app.geometry(settings)[3] <= 470,
                       "the corner to follow the pointer")
        self.assertTrue(near(app.geometry(settings)[:2], (x, y), 1), "the opposite corner stays")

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
        shutter = app.wait_for_colour((0, 122, 255), tol=10, within=Box(width // 2, height - 160, width // 2, 160))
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
