"""Markdown previews as a person sees them: the page stays under the controls placed over it."""
import test_preview
from harness import Box, JourneyCase

NOTE_TILE = (33, 34, 38)
OVERLAY_ON_WHITE = (64, 64, 64)
TOOLBAR_ON_WHITE = (246, 246, 246)
WHITE = (255, 255, 255)


def bluish(shot, box, lead=60, least=120):
    """Pixels in `box` with the blue of the page's links: blue ahead of red by `lead`, and at least
    `least` (a faded page's links are darker; under the information they are darker still)."""
    found = 0
    for y in range(box.y, box.y + box.h):
        for x in range(box.x, box.x + box.w):
            r, g, b = shot.pixel(x, y)
            if b > r + lead and b > least:
                found += 1
    return found


class MarkdownPreviewJourney(JourneyCase):
    def open_links(self):
        """A note whose every line is a link, blue from edge to edge under whatever lies over the page,
        open in the preview with its information shown and the pointer over it."""
        note = self.files / "links.md"
        note.write_text("# Links\n\n" + "\n\n".join(
            f"[Link {i} runs across the whole width of the page and back again]"
            f"(https://example.com/{i})" for i in range(40)))
        app = self.launch()
        app.add_file(note)
        self.wait_until(lambda: len(app.cards()) == 1, "the note in the store")
        # The note's tile is dark in the grid.
        _, panel = test_preview.PreviewJourney.open_preview(self, app, NOTE_TILE)
        # The web engine's first page comes slowly on a loaded machine.
        self.wait_until(lambda: bluish(app.screenshot(), panel) > 500, "the page with its links", 60)
        app.key("i")
        app.move(panel.cx, panel.cy)
        return app, panel

    def assert_controls_above_the_page(self, app, panel, overlay_colour, links=bluish):
        def covered():
            shot = app.screenshot()
            overlay = shot.solid(overlay_colour, panel, tol=3, least=60)
            toolbar = shot.solid(TOOLBAR_ON_WHITE, panel, tol=2, least=20)
            return (shot, overlay, toolbar) if overlay and toolbar else None
        shot, overlay, toolbar = self.wait_until(covered, "the information and the toolbar over the page")
        self.assertGreater(links(shot, panel), 500, "links still show beside the controls")
        # Inside the rounded corners, where the page may show beside them.
        for box, what in ((overlay, "information"), (toolbar, "toolbar")):
            inner = Box(box.x + 10, box.y + 10, box.w - 20, box.h - 20)
            self.assertEqual(links(shot, inner), 0, f"no link drawn over the {what}")

    def test_the_information_and_the_toolbar_stay_above_the_page(self):
        app, panel = self.open_links()
        self.assert_controls_above_the_page(app, panel, OVERLAY_ON_WHITE)

    def test_a_faded_page_stays_under_the_information_and_the_toolbar(self):
        app, panel = self.open_links()
        # The slider's track is the white bar on the dark plate at the left edge; a press halfway up
        # sets about half.
        track = app.wait_for_colour(WHITE, tol=4, within=Box(panel.x + 16, panel.y + 60, 44, panel.h - 120),
                                    min_count=20)
        app.click(track.cx, track.cy)
        # A blank spot of the page, left of the slider's plate.
        blank = (panel.x + 20, panel.y + panel.h - 24)
        page = self.wait_until(lambda: (lambda rgb: rgb if max(rgb) < 200 else None)(
            app.screenshot().pixel(*blank)), "the page to fade")
        self.assertGreater(min(page), 60, "faded, not gone")
        # The page's colour and its text fade in two steps, a moment apart on a busy machine: no link is
        # left at full strength before the controls are looked at.
        self.wait_until(lambda: bluish(app.screenshot(), panel, least=(max(page) + 255) // 2) == 0,
                        "the links to fade with the page")
        # The information darkens what lies under it by the same share at any fade.
        overlay = tuple(round(c * OVERLAY_ON_WHITE[0] / 255) for c in page)
        faded_links = lambda shot, box: bluish(shot, box, lead=40, least=0)
        self.assert_controls_above_the_page(app, panel, overlay, faded_links)
        # Scrolled, the faded page is drawn anew, still under the controls.
        app.scroll(panel.x + 120, panel.cy + 60, clicks=4)
        self.assert_controls_above_the_page(app, panel, overlay, faded_links)


    def test_a_pasted_note_is_markdown_on_its_tile_and_in_its_preview_with_its_link_as_text(self):
        app = self.launch()
        app.set_clipboard("# Pasted heading\n\nSome **bold** words.\n\n"
                          "[A link written across the whole line](https://example.com)\n")
        app.activate()
        app.key("ctrl+v")
        self.wait_until(lambda: len(app.cards()) == 1, "the note in the store")
        card = app.cards()[0]
        self.assertIsNone(card["sourceFileName"], "a pasted text has no file name")
        band = Box(*app.geometry(self.wait_until(app.main_window, "the sidebar")))
        tile = app.wait_for_colour(NOTE_TILE, within=band)
        # On the tile, the link shows as its text in the link colour, not as typed.
        self.wait_until(lambda: bluish(app.screenshot(), tile) > 40, "the link's text in the link colour on the tile")
        _, panel = test_preview.PreviewJourney.open_preview(self, app, NOTE_TILE)
        # The preview renders the same text as a page: its link is blue, as on any Markdown page.
        self.wait_until(lambda: bluish(app.screenshot(), panel) > 150, "the rendered page with its link", 60)
