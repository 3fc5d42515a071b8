"""The explorer's pill under the strip as a person reads it: a folder with a colour shows that colour
there, as its row in the explorer does."""
import unittest

import test_grid_panels
from harness import COMPOSITOR, Box, JourneyCase

GREEN = (0x22, 0xC5, 0x5E)


class ExplorerPill(JourneyCase):
    # The strip and explorer steps of the panels' journeys.
    band = test_grid_panels.GridPanels.band
    new_window = test_grid_panels.GridPanels.new_window
    open_explorer = test_grid_panels.GridPanels.open_explorer
    new_folder = test_grid_panels.GridPanels.new_folder

    @unittest.skipIf(COMPOSITOR, "nothing here differs with a compositor")
    def test_a_coloured_folders_pill_shows_its_colour(self):
        app = self.launch()
        band = self.band(app)
        panel = self.open_explorer(app, band)
        self.new_folder(app, panel)
        row = Box(panel.x + 12, panel.y + 227, panel.w - 24, 26)
        before = set(app.windows())
        app.right_click(row.cx, row.cy)
        menu = self.new_window(app, before, "the folder's menu")
        mx, my, _, _ = app.geometry(menu)
        app.move(mx + 40, my + 11 + 22)  # Change Color, second
        submenu = self.wait_until(lambda: [w for w in app.windows() if w not in before and w != menu],
                                  "the Change Color submenu")[0]
        chip = self.wait_until(lambda: app.screenshot().find(GREEN, tol=6, within=Box(*app.geometry(submenu)),
                                                             min_count=100), "a green chip in the submenu")
        app.click(chip.cx, chip.cy)
        self.wait_until(lambda: app.screenshot().count(GREEN, Box(row.x, row.y, 60, row.h), tol=10) > 30,
                        "the folder's row drawn green")
        # The folder chosen: the sidebar shows it, and the pill under the strip names it.
        app.click(row.cx, row.cy)
        self.wait_until(lambda: app.sql("SELECT 1 FROM ExplorerFolder") and app.screenshot().count(
            GREEN, Box(4, band.y + band.h + 4, 60, 44), tol=30) > 20, "the pill's folder drawn green")
