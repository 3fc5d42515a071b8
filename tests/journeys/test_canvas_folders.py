"""The canvas toolbar's folder button: what the sidebar shows, and the folders below it."""
from harness import Box, JourneyCase

RED = (230, 30, 30)
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
# The canvas is black, or nearly so when a compositor blends it.
DARK = 30


class CanvasFolders(JourneyCase):
    def test_the_folder_button_opens_the_explorer_below_itself_and_closes_it(self):
        red = self.image("red", RED)
        app = self.launch()
        app.paste_files([red])
        self.wait_until(lambda: len(app.cards()) == 1, "the pasted card in the store")
        app.wait_for_colour(RED)

        app.key("ctrl+shift+c")
        # The row runs along the top; the folder button's title ("All") is the
        # white text between the board's name pill and the smoothing switch.
        row = Box(560, 20, 305, 55)

        def folder_title():
            # Only on the dark canvas: the sidebar's light grey is not the title.
            shot = app.screenshot()
            if shot.count(BLACK, row, tol=DARK) < row.w * row.h * 0.6:
                return None
            return shot.find(WHITE, tol=40, within=row, min_count=15)

        title = self.wait_until(folder_title, "the folder button's title on the canvas toolbar")
        self.assertLess(title.w, 100, "the title alone, a short word")
        # The explorer is a dark panel on the dark canvas: its rows show as light text.
        below = Box(title.x - 40, title.y + 50, 300, 200)
        self.assertEqual(app.screenshot().count(WHITE, below, tol=60), 0, "nothing below the button before it is clicked")

        app.click(title.cx, title.cy)
        self.wait_until(lambda: app.screenshot().count(WHITE, below, tol=60) > 150,
                        "the folder explorer's rows hanging below the button")

        app.click(title.cx, title.cy)
        self.wait_until(lambda: app.screenshot().count(WHITE, below, tol=60) == 0,
                        "the explorer closed by a second click")
        self.assertEqual(app.quit(), 0)
