"""The canvas with its explorer panel, the capture toolbar over it, and the
cards it draws: what stays on screen and where the keys go."""
import subprocess
import unittest

from harness import COMPOSITOR, Box, JourneyCase, run

RED, GREEN = (230, 30, 30), (30, 200, 60)
ORANGE = (254, 165, 0)
BLUE = (40, 60, 230)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
DARK = 30
# The row along the top of the canvas that holds the folder button ("All").
TOOLBAR_ROW = Box(560, 20, 305, 55)
SHUTTER = (0, 122, 255)


class CanvasPanels(JourneyCase):
    def folder_button(self, app):
        """The folder button's white title on the dark canvas toolbar."""
        def title():
            shot = app.screenshot()
            if shot.count(BLACK, TOOLBAR_ROW, tol=DARK) < TOOLBAR_ROW.w * TOOLBAR_ROW.h * 0.6:
                return None
            return shot.find(WHITE, tol=40, within=TOOLBAR_ROW, min_count=15)
        return self.wait_until(title, "the folder button's title on the canvas toolbar")

    def test_the_cards_and_toolbar_stay_drawn_while_the_explorer_is_open(self):
        app, _ = self.open_canvas([self.image("red", RED, 300, 200)])
        card = self.settled(app, {"red": RED})["red"]
        button = self.folder_button(app)
        below = Box(button.x - 40, button.y + 50, 300, 200)

        app.click(button.cx, button.cy)
        self.wait_until(lambda: app.screenshot().count(WHITE, below, tol=60) > 150, "the explorer's rows below the button")
        # The card and the button's own title are still there beside the panel.
        self.stays(lambda: (s := app.screenshot()).count(RED, card) > card.w * card.h * 0.9
                   and s.find(WHITE, tol=40, within=Box(button.x, button.y, button.w, button.h), min_count=15),
                   "the card and the toolbar drawn while the explorer is open")

        app.click(button.cx, button.cy)
        self.wait_until(lambda: app.screenshot().count(WHITE, below, tol=60) == 0, "the explorer closed")
        self.assertGreater(app.screenshot().count(RED, card), card.w * card.h * 0.9)
        self.assertEqual(app.quit(), 0)

    def stacking(self, app):
        """The client windows from bottom to top, as the window manager stacks them."""
        text = run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], env=app.env).stdout.decode()
        _, _, ids = text.partition("#")
        return [int(w.strip(), 16) for w in ids.split(",") if w.strip()]

    @unittest.skipIf(COMPOSITOR, "stacking and keys do not differ with a compositor")
    def test_the_capture_toolbar_stays_above_the_canvas_and_keeps_its_keys(self):
        app, canvas = self.open_canvas([self.image("red", RED, 300, 200)])
        card = self.settled(app, {"red": RED})["red"]
        for attempt in range(2):
            with self.subTest(attempt=attempt):
                app.key("super+shift+x")
                app.wait_for_colour(SHUTTER, tol=10, within=Box(0, 500, 1280, 300))
                bar = self.wait_until(lambda: next((w for w, g in app.geometries().items()
                                                    if g[1] > 500 and g[2] > 600 and g[3] < 200), None),
                                      "the capture toolbar")
                # A click on the canvas does its work there (the card is selected) ...
                app.click(card.cx, card.cy)
                self.wait_until(lambda: app.focused_window() == canvas or app.focused_window() == bar,
                                "the click handled")
                # ... and the toolbar is still in front of it, drawn where a person sees it.
                self.stays(lambda: (order := self.stacking(app)) and bar in order and canvas in order
                           and order.index(bar) > order.index(canvas), "the capture toolbar above the canvas", 1.0)
                # (the shutter, not the selected card's outline, which is a blue alike)
                shown = Box(*app.geometry(bar))
                app.wait_for_colour(SHUTTER, tol=10, within=shown)
                # Escape still reaches it.
                app.key("Escape")
                self.wait_until(lambda: bar not in app.windows(), "Escape closing the capture toolbar")
                app.wait_for_no_colour(SHUTTER, tol=10, within=shown)
        self.assertEqual(app.quit(), 0)

    def test_keys_return_to_the_canvas_when_the_explorer_closes(self):
        app, _ = self.open_canvas([self.image("red", RED, 300, 200)])
        self.settled(app, {"red": RED})
        button = self.folder_button(app)
        below = Box(button.x - 40, button.y + 50, 300, 200)
        app.click(640, 700)
        app.click(button.cx, button.cy)
        self.wait_until(lambda: app.screenshot().count(WHITE, below, tol=60) > 150, "the explorer's rows below the button")
        app.click(button.cx, button.cy)
        self.wait_until(lambda: app.screenshot().count(WHITE, below, tol=60) == 0, "the explorer closed")
        app.key("ctrl+m")
        self.wait_until(lambda: app.cards("typeString = 'comment'"), "Ctrl+M making a note")
        app.type("hi")
        app.key("Return")
        self.assertEqual(app.quit(), 0)
        self.assertEqual(app.sql("SELECT c.bytes FROM QorCard_content c JOIN QorCard q ON q.pk = c.pk "
                                 "WHERE q.typeString = 'comment'"), [{"bytes": b"hi"}], "the typed letters in the note")

    @unittest.skipIf(COMPOSITOR, "keys and clicks do not differ with a compositor")
    def test_the_explorer_closes_on_escape_and_leaves_the_zoom_buttons_working(self):
        app, _ = self.open_canvas([self.image("red", RED, 300, 200)])
        start = self.settled(app, {"red": RED})["red"]
        button = self.folder_button(app)
        below = Box(button.x - 40, button.y + 50, 300, 200)
        rows = lambda: app.screenshot().count(WHITE, below, tol=60)
        app.click(button.cx, button.cy)
        self.wait_until(lambda: rows() > 150, "the explorer's rows below the button")
        app.key("Escape")
        self.wait_until(lambda: rows() == 0, "Escape closing the explorer")
        self.assertEqual(app.screenshot().find(RED), start, "Escape left the canvas as it was")

        # Open again: "+" held zooms in, as it does with the explorer closed, and the explorer goes.
        app.click(button.cx, button.cy)
        self.wait_until(lambda: rows() > 150, "the explorer's rows below the button again")
        width, _ = self.screen_size
        app.move(width - 120, 46)
        app.xdotool("mousedown", 1)
        try:
            self.wait_until(lambda: app.screenshot().find(RED).w > start.w + 20, "the held zoom under way")
        finally:
            app.xdotool("mouseup", 1)
        self.wait_until(lambda: rows() == 0, "the explorer closed by the click beside it")
        self.assertEqual(app.quit(), 0)

    @unittest.skipIf(COMPOSITOR, "the card's picture does not differ with a compositor")
    def test_a_picked_colour_shows_its_swatch_on_the_canvas(self):
        app, canvas = self.open_canvas([self.image("orange", ORANGE, 200, 120)])
        picture = self.settled(app, {"orange": ORANGE})["orange"]
        before = app.screenshot().count(ORANGE, tol=4)
        app.key("super+shift+z")
        self.wait_until(lambda: any(g == (0, 0, 1280, 800) and w != canvas for w, g in app.geometries().items()),
                        "the colour picker over the screen")
        app.click(picture.cx, picture.cy)
        card = self.wait_until(lambda: app.cards("typeString = 'palette'"), "the palette card in the store")[0]
        content = app.sql("SELECT bytes FROM QorCard_content WHERE pk = ?", card["pk"])[0]["bytes"]
        self.assertEqual(content.decode().replace(" ", ""), '["#FEA500"]')
        # Its colour on the canvas, beside the picture it came from (not a grey box).
        self.wait_until(lambda: app.screenshot().count(ORANGE, tol=4) > before + 2000, "the swatch drawn on the canvas")
        # Also after leaving the canvas and coming back.
        app.key("ctrl+shift+c")
        self.wait_until(lambda: all(g[2:] != (1280, 800) for g in app.geometries().values()), "the canvas left")
        self.enter_canvas(app)
        self.wait_until(lambda: app.screenshot().count(ORANGE, tol=4) > before + 2000, "the swatch drawn again")
        self.assertEqual(app.quit(), 0)

    @unittest.skipIf(COMPOSITOR, "what is drawn in front does not differ with a compositor")
    def test_a_card_in_front_hides_the_play_button_of_a_paused_animation(self):
        gif = self.files / "flash.gif"
        subprocess.run(["convert", "-delay", "20", "-size", "300x200", "xc:#e61e1e", "-delay", "20", "-size", "300x200",
                        "xc:#1ec83c", "-loop", "0", str(gif)], check=True, timeout=60)
        app, canvas = self.open_canvas([gif])
        animation = self.settled(app, {"red": RED})["red"]
        button = Box(animation.x + 5, animation.y + animation.h - 50, 45, 45)
        # The paused animation's round button in its bottom-left corner: not its red.
        self.wait_until(lambda: app.screenshot().count(RED, button) < button.w * button.h * 0.8, "the play button")
        app.paste_files([self.image("blue", BLUE, 300, 200)], window=canvas)
        self.wait_until(lambda: len(app.cards()) == 2, "the blue card in the store")
        blue = self.settled(app, {"blue": BLUE})["blue"]
        # The blue card dragged over the animation's corner, in front of it.
        app.drag(blue.cx, blue.cy, blue.cx + (button.cx - blue.x) - 20, blue.cy + (button.cy - blue.y) - 20, steps=20)
        app.click(1200, 780)
        covered = Box(button.x + 8, button.y + 8, button.w - 16, button.h - 16)
        self.wait_until(lambda: app.screenshot().count(BLUE, covered) == covered.w * covered.h,
                        "the blue card drawn whole over the animation's corner, button and all")
        self.assertEqual(app.quit(), 0)
