"""The canvas emptied by a search and filled again by its clearing draws its
cards again."""
import unittest

from harness import JourneyCase

RED, GREEN = (230, 30, 30), (30, 200, 60)


class CanvasRefill(JourneyCase):
    def board_on_canvas(self):
        """Four pictures pasted in the sidebar, then the canvas shown with them drawn."""
        app = self.launch()
        images = [self.image(f"red{i}", RED, 400, 300) for i in range(3)] + [self.image("green", GREEN, 400, 300)]
        app.paste_files(images)
        self.wait_until(lambda: len(app.cards()) == 4, "the pictures in the store")
        canvas = self.enter_canvas(app)
        app.wait_for_colour(RED)
        app.wait_for_colour(GREEN)
        return app, canvas

    def search(self, app, canvas, keys):
        app.key("ctrl+f")
        # The search is a window of its own: keys sent before it has the focus reach the canvas.
        self.wait_until(lambda: app.focused_window() not in (None, canvas), "the search field to take the keys")
        app.key("ctrl+a", "BackSpace")
        if keys:
            app.type(keys)
        app.key("Escape")
        self.wait_until(lambda: app.focused_window() == canvas, "the canvas to have the keys again")

    def test_cards_searched_away_and_back_are_drawn_again(self):
        app, canvas = self.board_on_canvas()
        self.search(app, canvas, "zzz")
        app.wait_for_no_colour(RED)
        self.search(app, canvas, "")
        app.wait_for_colour(RED)
        app.wait_for_colour(GREEN)
        self.assertEqual(len(app.cards()), 4)
        self.assertEqual(app.quit(), 0)

    def test_cards_searched_down_to_one_and_back_are_drawn_again(self):
        app, canvas = self.board_on_canvas()
        self.search(app, canvas, "green")
        app.wait_for_no_colour(RED)
        app.wait_for_colour(GREEN)
        self.search(app, canvas, "")
        app.wait_for_colour(RED)
        app.wait_for_colour(GREEN)
        self.assertEqual(app.quit(), 0)


if __name__ == "__main__":
    unittest.main()
