"""The band's toolbar, not kept open, with a preview standing over the band's inner part."""
import json
import time

from harness import Box, JourneyCase
import test_windows
from test_windows import RED, named


class SlipOffTheToolbar(JourneyCase):
    """The person reaches the toolbar, overshoots it by a few pixels back onto the preview where it covers the
    band, and comes back to a control: the toolbar waits for them."""

    shown = test_windows.KeptOpenToolbar.shown
    islands_shown = test_windows.KeptOpenToolbar.islands_shown
    gear = staticmethod(test_windows.KeptOpenToolbar.gear)
    above = test_windows.Stacking.above
    ISLANDS = test_windows.KeptOpenToolbar.ISLANDS
    BAND = 500

    def step(self, app, dx, dy, steps):
        """Moves the pointer by (dx, dy) `steps` times, sending motion at a hand's pace."""
        for _ in range(steps):
            app.xdotool("mousemove_relative", "--", str(dx), str(dy))
            time.sleep(0.04)

    def test_a_slip_off_the_toolbar_onto_a_preview_over_the_band_keeps_the_toolbar_for_a_click(self):
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps({"CurrentAnchor": "left", "DockSize": self.BAND,
                                                  "KeepToolbarOpen": False}))
        app = self.launch()
        width, height = self.screen_size
        self.wait_until(lambda: any(g == (0, 0, self.BAND, height) for g in app.geometries().values()),
                        "the band 500 wide on the left")
        app.paste_files([self.image("red", RED)])
        red = app.wait_for_colour(RED, within=Box(0, 0, self.BAND, height))
        app.click(red.cx, red.cy)
        preview = self.wait_until(lambda: named(app, "Preview"), "the preview window")
        box = Box(*self.geometries_at_rest(app)[preview])
        self.assertLess(box.x, self.BAND - 40, "the preview stands over the band's inner part")

        # Onto the band below the preview: the toolbar comes up beside the band's inner edge.
        app.move(width - 5, height - 5)
        app.move(100, box.y + box.h + 40)
        self.step(app, 10, 10, 3)
        self.wait_until(lambda: self.islands_shown(app), "the toolbar up with the pointer on the band")
        toolbar = named(app, "Toolbar")
        bar = Box(*self.geometries_at_rest(app)[toolbar])
        gear = self.gear(bar, 8, 6)
        self.assertTrue(box.contains(*gear) and gear[0] > self.BAND, f"the toolbar at {bar} not over the preview")

        # Up the band beside the preview, across the preview to the toolbar, and onto its gear.
        x, y = app.pointer()
        self.step(app, 0, -10, (y - gear[1]) // 10)
        app.move(x, gear[1])
        self.step(app, 10, 0, (gear[0] - x) // 10)
        app.move(*gear)
        self.assertTrue(self.islands_shown(app), "the toolbar went away on the way to it")

        # A few pixels too far back: off the toolbar's window, shadow and all, onto the preview where it
        # covers the band.
        slip = gear[0] - (min(bar.x, self.BAND) - 6)
        self.step(app, -(slip // 3), 0, 3)
        x, _ = app.pointer()
        self.assertTrue(box.x < x < min(bar.x, self.BAND), f"the pointer at {x}, not on the preview over the band")
        self.stays(lambda: self.islands_shown(app), "the toolbar went away after a slip off it", seconds=2.0)

        # Back onto the toolbar: its gear takes the click.
        self.step(app, slip // 3, 0, 3)
        app.move(*gear)
        self.assertTrue(self.above(app, toolbar, preview), "the preview came in front of the toolbar")
        app.click(*gear)
        settings = self.wait_until(lambda: named(app, "Settings"), "Settings opened from the gear", 5)
        self.wait_until(lambda: app.focused_window() == settings, "Settings focused")
