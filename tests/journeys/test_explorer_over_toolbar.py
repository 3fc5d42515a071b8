"""The explorer beside a band on the left edge, where it opens over the lower toolbar: it looks solid there,
with or without a compositor, and the toolbar's symbols do not show through it."""
import json

from harness import Box, JourneyCase


class ExplorerOverToolbar(JourneyCase):
    def test_the_toolbar_does_not_show_through_the_explorer(self):
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps({"CurrentAnchor": "left"}))
        app = self.launch()
        band = Box(*app.geometry(self.wait_until(app.main_window, "the band on the left edge")))
        # Pointing at the band brings up the two toolbars beside it: the short one with the folder button
        # on top, the long one under it.
        app.move(band.cx, band.cy)
        beside = lambda: sorted((g for g in app.geometries().values()
                                 if g[0] >= band.x + band.w - 10 and 30 < g[2] < 100), key=lambda g: g[1])
        self.wait_until(lambda: len(beside()) == 2, "the two toolbars beside the band")
        controls, toolbar = (Box(*g) for g in beside())
        before = set(app.windows())
        app.click(controls.cx, controls.y + 32)  # the folder button, first
        self.wait_until(lambda: [w for w in app.windows() if w not in before], "the explorer")
        panel = Box(*next(g for w, g in self.geometries_at_rest(app).items() if w not in before))
        self.assertGreater(panel.y + panel.h, toolbar.y + 60, "the explorer's lower part over the toolbar")
        # Below "No folders" the explorer is empty: where the toolbar lies beneath, it shows its fill as it
        # does beside the toolbar.
        strip = Box(max(panel.x, toolbar.x) + 6, panel.y + panel.h - 36,
                    min(panel.x + panel.w, toolbar.x + toolbar.w) - max(panel.x, toolbar.x) - 12, 28)
        fill = lambda shot: shot.pixel(panel.x + panel.w - 40, strip.cy)

        def solid():
            shot = app.screenshot()
            return shot.count(fill(shot), strip, tol=2) == strip.w * strip.h
        self.wait_until(solid, "the explorer's fill alone over the toolbar")
