"""Windows as a person sees them when a compositor starts or quits while they show: the canvas becomes
see-through at once, as a canvas opened under a compositor is, and keeps its cards and the keys; a preview
made see-through, the sidebar's controls under its strip and the filter panel beside them show no black
around their rounded panels once the compositor has quit; Settings, made while none ran, shows what lies beneath its rounded corners once one
has come, whether it was open then or opened after."""
import json
import unittest

from harness import COMPOSITOR, ROOT_COLOUR, Box, JourneyCase, input_rectangles, wait_until

RED = (230, 30, 30)
# Faint enough that the desktop under a see-through canvas shows plainly.
OPACITY = 0.3
# Empty canvas, away from the toolbar and the card.
EMPTY = Box(900, 560, 200, 120)


def seen_through(rgb):
    """The desktop shows through the backdrop (black at 0.9, here at 0.27 with the opacity): xcompmgr draws
    its own grey for a desktop without a picture, so anything far brighter than the opaque backdrop counts."""
    return min(rgb) > 40


@unittest.skipIf(COMPOSITOR, "the case starts and stops the compositor itself")
class CanvasUnderACompositorThatComes(JourneyCase):
    def canvas_with_a_card(self):
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps({"CanvasOpacity": OPACITY}))
        app, canvas = self.open_canvas([self.image("red", RED, 240, 180)])
        return app, canvas

    def card_shows(self, app):
        shot = app.screenshot()
        return shot.find(RED, tol=90, min_count=2000) is not None

    def test_a_compositor_started_while_the_canvas_shows_makes_it_see_through(self):
        app, canvas = self.canvas_with_a_card()
        opaque = self.wait_until(lambda: (lambda m: m if max(m) < 20 else None)(app.screenshot().mean(EMPTY)),
                                 "the canvas's opaque backdrop without a compositor")
        self.display.start_compositor()
        self.wait_until(lambda: seen_through(app.screenshot().mean(EMPTY)),
                        f"the desktop seen through the canvas (was {opaque})", 10)
        # Still the canvas, with its card: canvas mode goes on.
        width, height = self.screen_size
        self.assertTrue(any(g[2:] == (width, height) for g in app.geometries().values()), "the canvas went away")
        self.wait_until(lambda: self.card_shows(app), "the card on the canvas")
        self.assertEqual(len(app.cards()), 1)
        # And it keeps the keys: its own key leaves canvas mode.
        app.key("ctrl+shift+c")
        self.wait_until(lambda: not any(g[2:] == (width, height) for g in app.geometries().values()),
                        "canvas mode left by its key")

    def test_ghost_mode_stays_on_when_a_compositor_starts_under_the_canvas(self):
        app, canvas = self.canvas_with_a_card()
        display = self.display.env["DISPLAY"]
        self.wait_until(lambda: input_rectangles(display, canvas), "the canvas taking clicks")
        app.activate(canvas)
        app.key("super+shift+g")
        self.wait_until(lambda: input_rectangles(display, canvas) == 0, "ghost mode: clicks pass the canvas", 6)
        self.display.start_compositor()
        self.wait_until(lambda: seen_through(app.screenshot().mean(EMPTY)), "the desktop seen through the canvas", 10)
        width, height = self.screen_size
        canvas = self.wait_until(lambda: next((w for w, g in app.geometries().items() if g[2:] == (width, height)),
                                              None), "the canvas window")
        self.stays(lambda: input_rectangles(display, canvas) == 0, "clicks still pass the canvas in ghost mode", 2)


@unittest.skipIf(COMPOSITOR, "the case starts and stops the compositor itself")
class CanvasUnderACompositorThatGoes(JourneyCase):
    def test_the_canvas_with_its_explorer_open_stays_whole_once_the_compositor_quits(self):
        self.display.start_compositor()
        app, _ = self.open_canvas([self.image("red", RED, 300, 200)])
        card = self.settled(app, {"red": RED})["red"]
        toolbar_row = Box(560, 20, 305, 55)
        button = self.wait_until(lambda: app.screenshot().find((255, 255, 255), tol=40, within=toolbar_row,
                                                                min_count=15), "the folder button's title")
        below = Box(button.x - 40, button.y + 50, 300, 200)
        app.click(button.cx, button.cy)
        self.wait_until(lambda: app.screenshot().count((255, 255, 255), below, tol=60) > 150,
                        "the explorer's rows below the button")
        self.display.stop_compositor()
        # The canvas moves into a window of its own: the card, the panel and the backdrop all still drawn.
        self.wait_until(lambda: (s := app.screenshot()).count(RED, card) > card.w * card.h * 0.9
                        and s.count((255, 255, 255), below, tol=60) > 150
                        and max(s.mean(EMPTY)) < 20, "the canvas whole, with its card and the explorer", 10)
        self.stays(lambda: app.screenshot().count(RED, card) > card.w * card.h * 0.9, "the card still drawn")


@unittest.skipIf(COMPOSITOR, "the case starts and stops the compositor itself")
class PanelsUnderACompositorThatGoes(JourneyCase):

    def test_the_controls_under_the_strip_show_no_black_shadow_once_the_compositor_quits(self):
        self.display.start_compositor()
        app = self.launch()
        band = Box(*app.geometry(self.wait_until(app.main_window, "the sidebar")))
        before = set(app.windows())
        self.show_controls(app, band)
        controls = self.wait_until(lambda: next((Box(*g) for w, g in app.geometries().items() if w not in before
                                                 and band.y + band.h <= g[1] <= band.y + band.h + 40
                                                 and g[3] < 100), None), "the controls' window")
        # Its shadow margin, below the pill: the desktop shows there.
        below = [(controls.x + 2, controls.y + controls.h - 2), (controls.cx, controls.y + controls.h - 2)]
        self.display.stop_compositor()
        # The pointer stays on the strip: nothing places the controls again but the compositor's going.
        near = lambda a, b: all(abs(x - y) <= 16 for x, y in zip(a, b))
        self.wait_until(lambda: (lambda shot: all(near(shot.pixel(*p), ROOT_COLOUR) for p in below))(
            app.screenshot()), "the desktop, not black, around the controls' pill", 10)

    def test_a_see_through_preview_shows_no_black_corners_once_the_compositor_quits(self):
        self.display.start_compositor()
        app = self.launch()
        app.paste_files([self.image("red", RED, 400, 300)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        tile = app.wait_for_colour(RED)
        before = set(app.windows())
        app.click(tile.cx, tile.cy)
        panel = self.wait_until(lambda: next((Box(*g) for w, g in app.geometries().items()
                                              if w not in before and g[2] >= 240 and g[3] >= 240), None),
                                "the preview window")
        app.move(panel.x - 60, panel.cy)  # its controls away
        right, bottom = panel.x + panel.w - 1, panel.y + panel.h - 1
        corners = [(panel.x + 1, panel.y + 1), (right - 1, panel.y + 1), (panel.x + 1, bottom - 1),
                   (right - 1, bottom - 1)]
        desktop = app.screenshot().pixel(panel.x - 30, panel.y + 30)
        self.wait_until(lambda: (lambda shot: all(shot.pixel(*c) == desktop for c in corners))(app.screenshot()),
                        "the desktop in the preview's rounded corners")
        self.display.stop_compositor()
        near = lambda a, b: all(abs(x - y) <= 16 for x, y in zip(a, b))
        self.wait_until(lambda: (lambda shot: all(near(shot.pixel(*c), ROOT_COLOUR) for c in corners))(
            app.screenshot()), "the desktop, not black, in the preview's corners", 10)
        self.wait_until(lambda: app.screenshot().find(RED, within=panel, min_count=2000), "the picture still shown")

    def test_the_filter_panel_shows_the_preview_around_its_frames_once_the_compositor_quits(self):
        self.display.start_compositor()
        app = self.launch()
        app.paste_files([self.image("red", RED, 300, 200)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        tile = app.wait_for_colour(RED)
        before = set(app.windows())
        app.click(tile.cx, tile.cy)
        preview = self.wait_until(lambda: next((Box(*g) for w, g in app.geometries().items()
                                                if w not in before and g[2] >= 240 and g[3] >= 240), None),
                                  "the preview window")
        self.display.stop_compositor()
        band = Box(*app.geometry(self.wait_until(app.main_window, "the sidebar")))
        self.show_controls(app, band)
        controls = self.wait_until(lambda: next((Box(*g) for g in app.geometries().values()
                                                 if band.y + band.h - 10 <= g[1] <= band.y + band.h + 40
                                                 and g[3] < 100 and g[0] < band.cx - 200), None),
                                   "the controls' window at the leading end")
        # All, sort, filter, search: the filter button third.
        app.click(controls.x + 139, controls.y + 34)
        panel = self.wait_until(lambda: next((Box(*g) for w, g in app.geometries().items()
                                              if g[2] == 260 and g[3] > 200), None), "the filter panel")
        # Its first section's value button opens the second column beside it.
        app.click(panel.x + 218, panel.y + 63)
        wide = self.wait_until(lambda: next((Box(*g) for w, g in app.geometries().items()
                                             if g[0] == panel.x and g[1] == panel.y and g[2] > 500), None),
                               "the filter panel's second column")
        app.move(self.screen_size[0] - 40, self.screen_size[1] - 40)
        # Below the short second column, over the preview's picture: the picture, not black.
        spot = (max(wide.x + 300, preview.x + 60), wide.y + wide.h - 30)
        self.assertTrue(preview.contains(*spot), f"{spot} lies on the preview {preview}")
        self.wait_until(lambda: all(abs(a - b) <= 24 for a, b in zip(app.screenshot().pixel(*spot), RED)),
                        "the preview's picture below the filter panel's second column", 10)


@unittest.skipIf(COMPOSITOR, "the case starts the compositor itself")
class SettingsUnderACompositorThatComes(JourneyCase):
    def settings_window(self, app):
        return self.wait_until(lambda: next((w for w in app.windows() if app.window_name(w) == "Settings"), None),
                               "the Settings window")

    def corners_show_the_desktop(self, app, window, what):
        x, y, w, h = self.geometries_at_rest(app)[window]
        near = lambda a, b: all(abs(p - q) <= 6 for p, q in zip(a, b))
        for cx, cy, ox in ((x, y, x - 4), (x + w - 1, y, x + w + 3),
                           (x, y + h - 1, x - 4), (x + w - 1, y + h - 1, x + w + 3)):
            self.wait_until(lambda: (lambda shot: near(shot.pixel(cx, cy), shot.pixel(ox, cy)))(app.screenshot()),
                            f"what lies beneath at the corner {cx - x}, {cy - y} {what}", 10)

    def test_settings_opened_again_after_a_compositor_came_is_rounded(self):
        app = self.launch()
        app.activate(self.wait_until(app.main_window, "the sidebar"))
        app.key("ctrl+comma")
        window = self.settings_window(app)
        app.activate(window)
        app.key("Escape")
        self.wait_until(lambda: window not in app.windows(), "Settings closed")
        self.display.start_compositor()
        app.activate(self.wait_until(app.main_window, "the sidebar"))
        app.key("ctrl+comma")
        self.corners_show_the_desktop(app, self.settings_window(app), "once opened under the compositor")

    def test_settings_open_when_a_compositor_comes_becomes_rounded(self):
        app = self.launch()
        app.activate(self.wait_until(app.main_window, "the sidebar"))
        app.key("ctrl+comma")
        self.settings_window(app)
        self.display.start_compositor()
        self.corners_show_the_desktop(app, self.settings_window(app), "with the compositor come")
