"""The filter panel's checklists as a person uses them: a ticked aspect ratio whose last card went to the
Trash is still there to untick."""
import time
import unittest

from harness import COMPOSITOR, Box, JourneyCase

RED, GREEN, BLUE = (230, 30, 30), (30, 200, 60), (40, 60, 230)


class FilterChecklist(JourneyCase):
    def band(self, app):
        return Box(*app.geometry(self.wait_until(app.main_window, "the sidebar")))

    def ticked(self, app):
        """The ticked aspect ratios as the board's preferences hold them."""
        rows = app.sql("SELECT sidebarFilterAspectRatiosRawValue AS ratios FROM BoardPreferences")
        return rows[0]["ratios"] if rows else None

    def open_aspect_ratios(self, app, band):
        """The filter button, third of the controls under the strip, then the Aspect Ratio section;
        returns the panel's frame with the section open."""
        self.show_controls(app, band)
        before = set(app.windows())
        pressed = (133, band.y + band.h + 26)
        app.click(*pressed)
        window = self.wait_until(lambda: [w for w, g in app.geometries().items() if w not in before and g[3] > 100],
                                 "the filter panel")[0]
        x, y, w, h = self.geometries_at_rest(app)[window]
        for step in range(1, 7):  # along a path, as a hand moves: the panel stays up
            app.move(pressed[0] + (x + 200 - pressed[0]) * step // 6, pressed[1] + (y + 60 - pressed[1]) * step // 6)

        def section_open():
            # The panel may take the first press to come forward.
            if app.geometry(window)[2] > w + 200:
                return True
            app.click(x + 200, y + 60)
            time.sleep(0.5)
            return app.geometry(window)[2] > w + 200
        self.wait_until(section_open, "the Aspect Ratio section beside the list")
        return Box(*self.geometries_at_rest(app)[window])

    @unittest.skipIf(COMPOSITOR, "nothing here differs with a compositor")
    def test_a_ticked_ratio_whose_cards_went_to_the_trash_can_be_unticked(self):
        app = self.launch()
        app.paste_files([self.image("red", RED, 200, 200), self.image("green", GREEN, 200, 200),
                         self.image("blue", BLUE, 320, 180)])
        self.wait_until(lambda: len(app.cards()) == 3, "three cards in the store")
        band = self.band(app)
        app.wait_for_colour(BLUE, within=band)
        panel = self.open_aspect_ratios(app, band)
        app.click(panel.x + 285, panel.y + 63)  # 1:1, the first box of the list
        self.wait_until(lambda: self.ticked(app) == "1:1", "1:1 ticked in the board's preferences")
        self.wait_until(lambda: app.screenshot().find(BLUE, within=band) is None, "the wide card filtered away")
        # The filter button again closes the panel.
        app.click(133, band.y + band.h + 26)
        self.wait_until(lambda: panel not in [Box(*g) for g in app.geometries().values()], "the panel closed")
        red, green = app.wait_for_colour(RED, within=band), app.wait_for_colour(GREEN, within=band)
        app.activate()
        app.click(red.cx, red.cy, mods=("ctrl",))
        app.click(green.cx, green.cy, mods=("ctrl",))
        app.key("Delete")
        self.wait_until(lambda: len(app.cards("trashedAt IS NOT NULL")) == 2, "the square cards in the Trash")
        # The empty state shows; the ticked ratio is still in its list to be unticked.
        panel = self.open_aspect_ratios(app, band)
        app.click(panel.x + 285, panel.y + 63)
        self.wait_until(lambda: self.ticked(app) == "", "nothing ticked in the board's preferences")
        app.wait_for_colour(BLUE, within=band)
        # Only the two trashed cards changed in the store.
        self.assertEqual(sorted((row["sourceFileName"], row["trashedAt"] is not None) for row in app.cards("1")),
                         [("blue.png", False), ("green.png", True), ("red.png", True)])
