"""Previews in small windows: the information stays whole and readable, over the annotation toolbar as well."""
import unittest

import test_preview
from harness import COMPOSITOR, Box, JourneyCase, JourneyTimeout, run

RED = (230, 30, 30)
# The ring around a selected tile.
SELECTED = (48, 140, 198)
# The information's plate: black at three quarters over the red picture.
PLATE = tuple(round(c * 64 / 255) for c in RED)
YELLOW_CHIP = (255, 204, 0)
CLOSE_RED = (255, 95, 87)


@unittest.skipIf(COMPOSITOR, "nothing here differs with a compositor")
class PreviewFit(JourneyCase):
    def test_the_information_ends_above_the_annotation_toolbar_and_its_rows_scroll(self):
        photo = self.files / "wide.png"
        run(["convert", "-size", "640x400", "xc:rgb(230,30,30)", str(photo)])
        app = self.launch()
        app.paste_files([photo])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        _, panel = test_preview.PreviewJourney.open_preview(self, app, RED)
        app.key("i")
        app.move(panel.cx, panel.cy)
        app.key("ctrl+e")
        chip = app.wait_for_colour(YELLOW_CHIP, within=panel, min_count=20)

        # The plate's right edge, in the strip beside the toolbar, which is as dark.
        beside = Box(panel.x + panel.w - 90, panel.y, 80, panel.h)

        def plate():
            box = app.screenshot().find(PLATE, tol=8, within=beside, min_count=200)
            return box if box and box.h > 100 else None
        overlay = self.wait_until(plate, "the information over the picture")
        self.assertLess(overlay.y + overlay.h, chip.y, "the information ends above the annotation toolbar")

        # Its rows scroll under the wheel in the height left to them.
        rows = Box(panel.x + panel.w - 310, overlay.y + overlay.h - 60, 260, 50)
        before = app.screenshot().mean(rows)
        app.scroll(rows.cx, rows.cy, 3)
        self.wait_until(lambda: app.screenshot().mean(rows) != before, "the rows scrolled")


def light_span(shot, box):
    """(leftmost, rightmost) x of light grey pixels in `box`: the information's letters and symbols."""
    xs = [x for y in range(box.y, box.y + box.h, 2) for x in range(box.x, box.x + box.w)
          if (lambda p: min(p) > 150 and max(p) - min(p) < 40)(shot.pixel(x, y))]
    return (min(xs), max(xs)) if xs else None


class PreviewInformation(JourneyCase):
    def test_the_information_is_whole_in_wide_and_narrow_windows_for_tall_wide_and_tiny_pictures(self):
        pictures = {"tall": (RED, 300, 900), "wide": ((40, 60, 230), 1600, 300), "tiny": ((30, 200, 60), 24, 24)}
        app = self.launch()
        app.paste_files([self.image(name, rgb, w, h) for name, (rgb, w, h) in pictures.items()])
        self.wait_until(lambda: len(app.cards()) == 3, "the cards in the store")
        band = Box(*app.geometry(self.wait_until(app.main_window, "the sidebar")))
        tiles = {name: app.wait_for_colour(rgb, within=band, min_count=20) for name, (rgb, _, _) in pictures.items()}
        window, _ = test_preview.PreviewJourney.open_preview(self, app, RED)
        app.activate(window)
        app.key("i")
        wide = Box(*app.geometry(window))

        def ring(tile):
            return app.screenshot().count(SELECTED, Box(tile.x - 4, tile.y - 4, tile.w + 8, tile.h + 8), tol=8)

        def whole(panel, name):
            # The pointer off the window, so that its buttons and slider are not there.
            app.move(1270, 790)
            rows = Box(panel.x, panel.y + 10, panel.w, min(panel.h - 20, 300))

            def inside():
                span = light_span(app.screenshot(), rows)
                return span and span[0] >= panel.x + 14 and span[1] <= panel.x + panel.w - 14 and span
            return self.wait_until(inside, f"the information over the {name} picture whole inside {panel}")

        for size in ((300, 560), (wide.w, wide.h)):
            app.xdotool("windowsize", window, *size)
            panel = self.wait_until(lambda: (lambda b: b if (b.w, b.h) == size else None)(Box(*app.geometry(window))),
                                    f"the preview resized to {size}")
            # A click on the tile of the card shown closes the preview: the tall one, shown now, comes last.
            for name in ("wide", "tiny", "tall"):
                app.click(tiles[name].cx, tiles[name].cy)
                # Taken before the next click: the information looks the same for every card, and a click
                # on a tile read as the card shown would close the preview.
                self.wait_until(lambda: ring(tiles[name]) > 200, f"the {name} tile selected")
                whole(panel, name)
            # As wide as ever in a wide window: its own width, at the right. A loaded application may still
            # lay it out for the narrow window it had a moment ago: what counts is where it comes to rest.
            if panel.w >= 400:
                own = panel.x + panel.w - 10 - 320
                rows = Box(panel.x, panel.y + 10, panel.w, min(panel.h - 20, 300))
                spans = []

                def at_its_own_width():
                    spans.append(light_span(app.screenshot(), rows))
                    return spans[-1] and own <= spans[-1][0] <= own + 30
                try:
                    self.wait_until(at_its_own_width, "the information at its own width, at the right")
                except JourneyTimeout:
                    self.fail(f"the information's left edge should rest within 30 px right of {own}; looks: {spans[-5:]}")

    def test_the_window_buttons_close_a_narrow_preview_showing_its_information(self):
        app = self.launch()
        app.paste_files([self.image("tall", RED, 300, 900)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        window, _ = test_preview.PreviewJourney.open_preview(self, app, RED)
        app.activate(window)
        app.key("i")
        app.xdotool("windowsize", window, 300, 420)
        panel = self.wait_until(lambda: (lambda b: b if (b.w, b.h) == (300, 420) else None)(Box(*app.geometry(window))),
                                "the preview resized to 300 x 420")
        # The pointer comes to the window's corner, where its buttons appear.
        app.move(panel.x + 60, panel.y + 60)
        for _ in range(4):
            app.xdotool("mousemove_relative", "--", -10, -10)
        close = app.wait_for_colour(CLOSE_RED, tol=20, within=Box(panel.x, panel.y, 120, 60), min_count=20)
        app.click(close.cx, close.cy)
        self.wait_until(lambda: window not in app.windows(), "the preview closed by its close button")
