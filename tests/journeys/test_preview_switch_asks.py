"""Another card clicked in the grid while a note is being edited in the shared preview: "Save Changes?"
comes up; Cancel, by its button or by Escape, keeps the preview on the note with what was typed, and the
grid's selection comes back to that note."""
import unittest

import test_preview
from harness import COMPOSITOR, Box, JourneyCase
from test_preview_details import NOTE_TILE, edit_note

# The ring around a selected tile.
SELECTED = (48, 140, 198)
# The rim of a push button that is not the default one.
BUTTON_RIM = (171, 171, 171)


def note_texts(app):
    """The stored texts of the board's notes, as bytes."""
    rows = app.sql('SELECT c."bytes" AS bytes FROM QorCard AS r JOIN QorCard_content AS c ON c."pk" = r."pk"')
    return [bytes(row["bytes"] or b"") for row in rows]


def runs(flags):
    """[(first, last)] of the stretches of true values in `flags`."""
    found = []
    for at, on in enumerate(flags):
        if on and found and found[-1][1] == at - 1:
            found[-1] = (found[-1][0], at)
        elif on:
            found.append((at, at))
    return found


def tiles(shot, colour, band):
    """The boxes of the flat tiles of `colour` in the grid's band, row by row, left to right."""
    area = shot.find(colour, tol=3, within=band)
    if area is None:
        return []
    found = []
    # Columns first: the words on a tile break its rows, never all of its columns.
    columns = [shot.count(colour, Box(x, area.y, 1, area.h), tol=3) >= 8 for x in range(area.x, area.x + area.w)]
    for x0, x1 in runs(columns):
        column = Box(area.x + x0, area.y, x1 - x0 + 1, area.h)
        rows = [shot.count(colour, Box(column.x, y, column.w, 1), tol=3) >= 8
                for y in range(column.y, column.y + column.h)]
        found += [Box(column.x, column.y + y0, column.w, y1 - y0 + 1) for y0, y1 in runs(rows)]
    return sorted(found, key=lambda box: (box.y, box.x))


@unittest.skipIf(COMPOSITOR, "nothing here differs with a compositor")
class SwitchWhileEditing(JourneyCase):
    @staticmethod
    def ring(app, tile):
        return app.screenshot().count(SELECTED, Box(tile.x - 4, tile.y - 4, tile.w + 8, tile.h + 8), tol=8)

    def question_after(self, app, action):
        """The "Save Changes?" question that `action` brings up, once it is placed and has the keys. Told
        from the grid's own toolbar, which comes up under the pointer with the same title, by its being a
        dialog."""
        before = set(app.windows())
        action()

        def question():
            return next((w for w in app.windows() if w not in before
                         and "_NET_WM_WINDOW_TYPE_DIALOG" in app.xprop(w, "_NET_WM_WINDOW_TYPE")), None)
        found = self.wait_until(question, "the Save Changes? question")
        self.wait_until(lambda: app.focused_window() == found, "the question to have the keys")
        return found, Box(*self.geometries_at_rest(app)[found])

    def cancel_button(self, app, box):
        """The Cancel button of the question in `box`: the leftmost of the grey-rimmed buttons along its
        bottom (the default Save, rightmost, has a blue rim)."""
        lower = Box(box.x, box.y + box.h // 2, box.w, box.h - box.h // 2)

        def buttons():
            shot = app.screenshot()
            rims = shot.find(BUTTON_RIM, tol=2, within=lower)
            if rims is None:
                return None
            # Each column of a button holds its rim at the top and the bottom; between two there is none.
            columns = [shot.count(BUTTON_RIM, Box(x, rims.y, 1, rims.h), tol=2) >= 2
                       for x in range(rims.x, rims.x + rims.w)]
            faces = [(x0, x1) for x0, x1 in runs(columns) if x1 - x0 >= 30]
            if len(faces) != 2:
                return None
            x0, x1 = faces[0]
            return Box(rims.x + x0, rims.y, x1 - x0 + 1, rims.h)
        return self.wait_until(buttons, "the question's Cancel and Don't Save buttons")

    def test_cancel_keeps_the_preview_and_the_selection_on_the_note_being_edited(self):
        app = self.launch()
        for text in ("first note\n", "second note\n"):
            app.set_clipboard(text)
            app.activate()
            count = len(app.cards())
            app.key("ctrl+v")
            self.wait_until(lambda: len(app.cards()) == count + 1, "the note in the store")
        sidebar = self.wait_until(app.main_window, "the sidebar")
        band = Box(*app.geometry(sidebar))
        seen = []

        def two_tiles_at_rest():
            seen.append(tiles(app.screenshot(), NOTE_TILE, band))
            return len(seen) > 1 and seen[-1] == seen[-2] and len(seen[-1]) == 2 and seen[-1]
        first, second = self.wait_until(two_tiles_at_rest, "the two notes' tiles at rest")

        before = set(app.windows())
        app.click(first.cx, first.cy)
        window, panel = self.wait_until(lambda: next(((w, Box(*g)) for w, g in self.geometries_at_rest(app).items()
                                                      if w not in before and g[2] >= 240 and g[3] >= 240), None),
                                        "the shared preview")
        self.wait_until(lambda: self.ring(app, first) > 200 and self.ring(app, second) == 0, "the first note selected")
        app.activate(window)
        edit_note(self, app, panel)
        app.type(" typed")

        # Escape, the question's cancel key, and then a click on its Cancel button.
        for how in ("Escape", "click"):
            with self.subTest(how=how):
                question, box = self.question_after(app, lambda: app.click(second.cx, second.cy))
                if how == "Escape":
                    app.key("Escape")
                else:
                    cancel = self.cancel_button(app, box)
                    app.click(cancel.cx, cancel.cy)
                self.wait_until(lambda: question not in app.windows(), "the question answered")
                self.wait_until(lambda: self.ring(app, first) > 200 and self.ring(app, second) == 0,
                                "the selection back on the note the preview shows")
                self.assertIn(window, app.windows(), "the preview stays")
                self.assertEqual(sorted(note_texts(app)), [b"first note\n", b"second note\n"], "nothing saved")

        # The preview kept the note and what was typed in it: Ctrl+E stores it into that note.
        app.activate(window)
        app.key("ctrl+e")
        # Which note the grid shows first is the grid's business; the other one stays as it was.
        self.wait_until(lambda: sorted(note_texts(app)) in ([b"first note\n typed", b"second note\n"],
                                                            [b"first note\n", b"second note\n typed"]),
                        "the typed text saved into the note the preview showed")
        self.assertEqual(app.quit(), 0)
