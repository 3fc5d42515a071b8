"""The explorer beside a band on the left or right edge, where it opens over the lower toolbar: it stands in
front of the toolbar, also while "Keep Toolbar Open" holds the toolbar up, and looks solid there, with or
without a compositor, the toolbar's symbols not showing through it."""
import json
import subprocess

from harness import Box, JourneyCase


def stacking(app):
    """Client windows bottom to top, as the window manager stacks them."""
    text = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], env=app.env,
                          capture_output=True).stdout.decode()
    _, _, ids = text.partition("#")
    return [int(w.strip(), 16) for w in ids.split(",") if w.strip()]


class ExplorerOverToolbar(JourneyCase):
    def open_beside(self, anchor, keep_toolbar_open=False):
        """Launches with the band on `anchor` and opens the explorer from the controls beside it; returns the
        application, the toolbar's window and box, and the explorer's window and box."""
        self.settings_file.parent.mkdir(parents=True, exist_ok=True)
        self.settings_file.write_text(json.dumps({"CurrentAnchor": anchor, "KeepToolbarOpen": keep_toolbar_open}))
        app = self.launch()
        band = Box(*app.geometry(self.wait_until(app.main_window, f"the band on the {anchor} edge")))
        # Pointing at the band brings up the two toolbars beside it: the short one with the folder button
        # on top, the long one under it.
        app.move(band.cx, band.cy)
        outside = (lambda g: g[0] >= band.x + band.w - 10) if anchor == "left" else (lambda g: g[0] + g[2] <= band.x + 10)
        beside = lambda: sorted(((w, g) for w, g in app.geometries().items() if outside(g) and 30 < g[2] < 100),
                                key=lambda item: item[1][1])
        self.wait_until(lambda: len(beside()) == 2, "the two toolbars beside the band")
        (_, controls), (toolbar, toolbar_box) = ((w, Box(*g)) for w, g in beside())
        before = set(app.windows())
        app.click(controls.cx, controls.y + 32)  # the folder button, first
        # The bridge between band and toolbar may map only now, on a busy machine: the explorer is the wide one.
        explorer = lambda geometries: next((w for w, g in geometries.items() if w not in before and g[2] >= 200), None)
        self.wait_until(lambda: explorer(app.geometries()), "the explorer")
        panel = explorer(self.geometries_at_rest(app))
        return app, toolbar, toolbar_box, panel, Box(*app.geometry(panel))

    def solid_over_toolbar(self, app, panel, toolbar):
        """Below "No folders" the explorer is empty: where the toolbar lies beneath, it shows its fill as it
        does away from the toolbar."""
        left, right = max(panel.x, toolbar.x), min(panel.x + panel.w, toolbar.x + toolbar.w)
        strip = Box(left + 6, panel.y + panel.h - 36, right - left - 12, 28)
        self.assertGreater(strip.w, 10, "the explorer reaches over the toolbar")
        away = panel.x + 40 if toolbar.cx > panel.cx else panel.x + panel.w - 40
        fill = lambda shot: shot.pixel(away, strip.cy)

        def solid():
            shot = app.screenshot()
            return shot.count(fill(shot), strip, tol=2) == strip.w * strip.h
        self.wait_until(solid, "the explorer's fill alone over the toolbar")

    def test_the_toolbar_does_not_show_through_the_explorer(self):
        app, _, toolbar, _, panel = self.open_beside("left")
        self.assertGreater(panel.y + panel.h, toolbar.y + 60, "the explorer's lower part over the toolbar")
        self.solid_over_toolbar(app, panel, toolbar)

    def in_front_with_the_toolbar_kept_open(self, anchor):
        app, toolbar, toolbar_box, panel, box = self.open_beside(anchor, keep_toolbar_open=True)
        above = lambda: (order := stacking(app)) and toolbar in order and panel in order \
            and order.index(panel) > order.index(toolbar)
        self.wait_until(above, "the explorer in front of the toolbar")
        self.solid_over_toolbar(app, box, toolbar_box)
        # The pointer moving about on the explorer keeps it there.
        app.move(box.cx, box.cy)
        app.xdotool("mousemove_relative", "--", 20, 20)
        self.stays(above, "the toolbar came back in front of the explorer")

    def test_the_explorer_opens_in_front_of_a_toolbar_kept_open_beside_a_left_band(self):
        self.in_front_with_the_toolbar_kept_open("left")

    def test_the_explorer_opens_in_front_of_a_toolbar_kept_open_beside_a_right_band(self):
        self.in_front_with_the_toolbar_kept_open("right")

    def test_a_new_folders_name_question_stays_in_front_of_the_explorer_while_the_hand_moves_on(self):
        app, toolbar, _, panel, box = self.open_beside("left")
        before = set(app.windows())
        app.click(box.x + 294, box.y + 24)  # the explorer's + button
        question = self.wait_until(lambda: next((w for w, g in app.geometries().items()
                                                 if w not in before and g[2] >= 200), None),
                                   "the new folder's name question")
        above = lambda: (order := stacking(app)) and question in order and panel in order \
            and order.index(question) > order.index(panel)
        self.wait_until(above, "the question in front of the explorer")
        # The hand goes back over the explorer and the band; each hover brings the explorer forward.
        band = Box(*app.geometry(app.main_window()))
        for x, y in ((box.cx, box.cy), (band.cx, band.cy), (box.x + 20, box.y + 40), (band.cx, band.y + 30),
                     (box.cx, box.y + box.h - 30)):
            app.move(x, y)
            app.xdotool("mousemove_relative", "--", 8, 8)
            self.stays(above, "the explorer came in front of the question", 1.0)
        app.activate(question)
        app.key("Escape")
        self.wait_until(lambda: question not in app.windows(), "the question closed")
