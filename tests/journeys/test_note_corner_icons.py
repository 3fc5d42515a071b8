"""The note style bar's corner styles as a person picks one: in the popup under the corner button
each style's icon shows its own corner, so that None (square) and Small (slightly rounded) are told
apart at the popup's small size. Run with and without a compositor: the popup is a translucent
window of its own over the canvas."""
import test_canvas_details
from harness import Box, JourneyCase

WHITE = (255, 255, 255)
ROW_TITLES = ("None", "Small", "Rounded", "Capsule")


def ink_of(shot, box, backdrop):
    """How far each pixel of `box` stands out from `backdrop`, 0..255, as {(dx, dy): value}."""
    return {(x - box.x, y - box.y): max(abs(a - b) for a, b in zip(shot.pixel(x, y), backdrop))
            for y in range(box.y, box.y + box.h) for x in range(box.x, box.x + box.w)}


class NoteCornerIcons(JourneyCase):
    runs = test_canvas_details.CanvasDetails.runs
    lit_runs = test_canvas_details.CanvasDetails.lit_runs
    type_new_note = test_canvas_details.CanvasDetails.type_new_note
    select_note = test_canvas_details.CanvasDetails.select_note

    def corner_share(self, ink, size):
        """The top-left corner's ink as a share of the straight edges' own: where the outline's top row
        and left column (the strongest near each edge, halfway along the other) meet."""
        w, h = size
        top = max(range(3), key=lambda y: ink[(w // 2, y)])
        left = max(range(3), key=lambda x: ink[(x, h // 2)])
        edge = min(ink[(w // 2, top)], ink[(left, h // 2)])
        self.assertGreater(edge, 120, f"a straight edge drawn at ({left}, {top}): {edge}")
        return ink[(left, top)] / edge

    def test_none_shows_a_square_corner_and_small_a_rounded_one(self):
        app, canvas = self.open_canvas()
        note = self.type_new_note(app, "iiii", Box(300, 300, 700, 200))
        glyphs, band = self.select_note(app, note)
        # The corner button is the bar's last but one.
        before = set(app.windows())
        app.click((glyphs[-2][0] + glyphs[-2][1]) // 2, band.cy)
        _, geometry = self.new_window_at_rest(app, before, "the corner styles' popup")
        panel = Box(*geometry)
        # Clear of the rows, so that none shows its hover fill.
        app.move(panel.x + panel.w + 80, panel.y + panel.h + 80)
        icons_column = Box(panel.x + 6, panel.y + 4, 28, panel.h - 8)

        seen = []

        def four_rows_at_rest():
            # Read once two screenshots in a row agree on the icons: none caught half drawn.
            shot = app.screenshot()
            seen.append([shot.pixel(x, y) for y in range(icons_column.y, icons_column.y + icons_column.h)
                         for x in range(icons_column.x, icons_column.x + icons_column.w)])
            rows = self.runs([y for y in range(icons_column.y, icons_column.y + icons_column.h)
                              if shot.count(WHITE, Box(icons_column.x, y, icons_column.w, 1), tol=110)], 2)
            return len(rows) == 4 and len(seen) > 1 and seen[-1] == seen[-2] and (shot, rows)
        shot, rows = self.wait_until(four_rows_at_rest, "the four corner styles drawn in the popup")
        # The popup's own plate, left of the icons.
        backdrop = shot.pixel(panel.x + 4, (rows[0][0] + rows[0][1]) // 2)
        self.assertLess(max(backdrop), 90, f"the popup is dark: {backdrop}")

        shares = {}
        for title, (first, last) in zip(ROW_TITLES, rows):
            lit = [x for x in range(icons_column.x, icons_column.x + icons_column.w)
                   if shot.count(WHITE, Box(x, first, 1, last - first + 1), tol=110)]
            icon = Box(lit[0], first, lit[-1] - lit[0] + 1, last - first + 1)
            # A whole icon's box and a little room around it, for the outline's faint outer pixels.
            grown = Box(icon.x - 1, icon.y - 1, icon.w + 2, icon.h + 2)
            ink = ink_of(shot, grown, backdrop)
            inked = [p for p, v in ink.items() if v > 40]
            x0, y0 = min(x for x, _ in inked), min(y for _, y in inked)
            x1, y1 = max(x for x, _ in inked), max(y for _, y in inked)
            box = Box(grown.x + x0, grown.y + y0, x1 - x0 + 1, y1 - y0 + 1)
            shares[title] = self.corner_share(ink_of(shot, box, backdrop), (box.w, box.h))
        # None's corner is as solid as its edges; Small's corner is cut by its curve.
        self.assertGreater(shares["None"], 0.8, f"None drawn with a square corner: {shares}")
        self.assertLess(shares["Small"], 0.25, f"Small drawn with a rounded corner: {shares}")
        self.assertLess(shares["Rounded"], 0.25, f"Rounded drawn with a rounded corner: {shares}")
