"""Markdown previews as a person sees them: the page stays under the controls placed over it."""
import test_preview
from harness import Box, JourneyCase

NOTE_TILE = (33, 34, 38)
OVERLAY_ON_WHITE = (64, 64, 64)
TOOLBAR_ON_WHITE = (246, 246, 246)


def bluish(shot, box):
    """Pixels in `box` with the blue of the page's links."""
    found = 0
    for y in range(box.y, box.y + box.h):
        for x in range(box.x, box.x + box.w):
            r, g, b = shot.pixel(x, y)
            if b > r + 60 and b > 120:
                found += 1
    return found


class MarkdownPreviewJourney(JourneyCase):
    def test_the_information_and_the_toolbar_stay_above_the_page(self):
        # Every line is a link: blue from edge to edge, under whatever lies over the page.
        note = self.files / "links.md"
        note.write_text("# Links\n\n" + "\n\n".join(
            f"[Link {i} runs across the whole width of the page and back again]"
            f"(https://example.com/{i})" for i in range(40)))
        app = self.launch()
        app.add_file(note)
        self.wait_until(lambda: len(app.cards()) == 1, "the note in the store")
        # The note's tile is dark in the grid.
        _, panel = test_preview.PreviewJourney.open_preview(self, app, NOTE_TILE)
        self.wait_until(lambda: bluish(app.screenshot(), panel) > 500, "the page with its links")

        app.key("i")
        app.move(panel.cx, panel.cy)
        def covered():
            shot = app.screenshot()
            overlay = shot.solid(OVERLAY_ON_WHITE, panel, tol=3, least=60)
            toolbar = shot.solid(TOOLBAR_ON_WHITE, panel, tol=2, least=20)
            return (shot, overlay, toolbar) if overlay and toolbar else None
        shot, overlay, toolbar = self.wait_until(covered, "the information and the toolbar over the page")
        self.assertGreater(bluish(shot, panel), 500, "links still show beside the controls")
        # Inside the rounded corners, where the page may show beside them.
        for box, what in ((overlay, "information"), (toolbar, "toolbar")):
            inner = Box(box.x + 10, box.y + 10, box.w - 20, box.h - 20)
            self.assertEqual(bluish(shot, inner), 0, f"no link drawn over the {what}")
