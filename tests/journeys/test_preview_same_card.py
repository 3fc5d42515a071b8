"""A card in a preview as it is saved: in two previews at once (the shared one and its own window) what
one saves, the other builds on, and a text saved in one is replaced from the other only when the person
says so; Ctrl+Z from the sidebar undoes the shared preview's shapes only; a picture turned upright for
annotating is stored upright at once; cards' own windows collapsed while annotating are plain tiles."""
import unittest

from harness import COMPOSITOR, Box, JourneyCase, Shot, run
from test_preview_details import NOTE_TILE, edit_note, note_holds, paste_note
import test_preview
import test_windows

BLUE = (40, 60, 230)
PINK = (210, 40, 150)
ANNOTATION_RED = (255, 59, 48)
SWATCH_GREEN = (52, 199, 89)


def saved_picture(app):
    """The card's picture as the store names it now, or None while it cannot be read."""
    path = app.cards()[0]["sourceFilePath"]
    if not path:
        return None
    ppm = run(["convert", path, "-depth", "8", "ppm:-"], check=False).stdout
    return Shot.from_ppm(ppm) if ppm.startswith(b"P6") else None


@unittest.skipIf(COMPOSITOR, "what is saved does not differ with a compositor")
class SameCardPreviews(JourneyCase):
    # Wide enough for both previews side by side.
    screen_size = (1800, 1000)

    def annotate(self, app, window, panel, image, frac):
        """Ctrl+E in `window`, a rectangle over the fractions `frac` (x0, y0, x1, y1) of the shown picture
        `image`, Return; returns once the card's store row changed."""
        before = app.cards()[0]["updatedAt"]
        app.activate(window)
        app.key("ctrl+e")
        app.wait_for_colour(SWATCH_GREEN, tol=6, within=panel, min_count=20)
        x0, y0 = round(image.x + image.w * frac[0]), round(image.y + image.h * frac[1])
        x1, y1 = round(image.x + image.w * frac[2]), round(image.y + image.h * frac[3])
        app.drag(x0, y0, x1, y1)
        app.wait_for_colour(ANNOTATION_RED, tol=20, within=Box(x0 - 4, y0 - 4, x1 - x0 + 8, y1 - y0 + 8),
                            min_count=40)
        app.key("Return")
        self.wait_until(lambda: app.cards()[0]["updatedAt"] != before, "the annotated picture saved")
        self.wait_until(lambda: not app.screenshot().find(SWATCH_GREEN, tol=6, within=panel, min_count=20),
                        "annotating ended with the save")

    def test_a_save_in_the_cards_own_window_keeps_what_the_shared_preview_saved(self):
        app = self.launch()
        app.paste_files([self.image("blue", BLUE, 400, 300)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        # The sidebar, read while it is the largest window.
        band = Box(*app.geometry(self.wait_until(app.main_window, "the sidebar")))
        tile = app.wait_for_colour(BLUE, within=band)
        shared, shared_box = test_preview.PreviewJourney.open_preview(self, app, BLUE)
        inner = lambda box: Box(box.x + 24, box.y + 24, box.w - 48, box.h - 48)
        shared_image = app.wait_for_colour(BLUE, tol=8, within=inner(shared_box))

        # The same card Ctrl-dragged out of the sidebar, into the lower right corner: the two previews
        # hardly meet there, and the shapes are drawn clear of each other.
        width, height = self.screen_size
        before = set(app.windows())
        app.drag(tile.cx, tile.cy, width - 240, height - 200, mods=("ctrl",))

        def own_window():
            for window, (x, y, w, h) in self.geometries_at_rest(app).items():
                if window not in before and w >= 200 and h >= 200:
                    return window, Box(x, y, w, h)
            return None
        own, own_box = self.wait_until(own_window, "the card's own window")
        own_image = app.wait_for_colour(BLUE, tol=8, within=inner(own_box))

        # A rectangle on the upper left in the shared preview, saved.
        self.annotate(app, shared, shared_box, shared_image, (0.1, 0.15, 0.4, 0.45))
        # The card's own window shows the saved picture, the first rectangle in it.
        app.wait_for_colour(ANNOTATION_RED, tol=40, min_count=40,
                            within=Box(own_image.x, own_image.y, own_image.w // 2, own_image.h // 2))
        # A second rectangle on the lower right in the card's own window, saved.
        self.annotate(app, own, own_box, own_image, (0.6, 0.55, 0.9, 0.85))

        # The file holds both.
        def both():
            picture = saved_picture(app)
            if picture is None:
                return None
            w, h = picture.width, picture.height
            first = picture.find(ANNOTATION_RED, tol=40, min_count=20, within=Box(0, 0, w // 2, h // 2))
            second = picture.find(ANNOTATION_RED, tol=40, min_count=20, within=Box(w // 2, h // 2, w - w // 2,
                                                                                   h - h // 2))
            return (first, second) if first and second else None
        self.wait_until(both, "both rectangles in the card's file")
        self.assertEqual(app.quit(), 0)

    def own_window_of(self, app, tile, spot):
        """The card of `tile` Ctrl-dragged out of the sidebar to `spot`: (its window, its box)."""
        before = set(app.windows())
        app.drag(tile.cx, tile.cy, *spot, mods=("ctrl",))

        def own_window():
            for window, (x, y, w, h) in self.geometries_at_rest(app).items():
                if window not in before and w >= 200 and h >= 200:
                    return window, Box(x, y, w, h)
            return None
        return self.wait_until(own_window, "the card's own window")

    def test_ctrl_z_from_the_sidebar_undoes_the_shared_previews_shapes_and_not_those_of_a_cards_own_window(self):
        app = self.launch()
        app.paste_files([self.image("blue", BLUE, 400, 300)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        sidebar = self.wait_until(app.main_window, "the sidebar")
        band = Box(*app.geometry(sidebar))
        tile = app.wait_for_colour(BLUE, within=band)
        shared, shared_box = test_preview.PreviewJourney.open_preview(self, app, BLUE)
        inner = lambda box: Box(box.x + 24, box.y + 24, box.w - 48, box.h - 48)
        width, height = self.screen_size
        own, own_box = self.own_window_of(app, tile, (width - 240, height - 200))
        # A rectangle in each, clear of the other window.
        shapes = []
        for window, box in ((shared, shared_box), (own, own_box)):
            image = app.wait_for_colour(BLUE, tol=8, within=inner(box))
            app.activate(window)
            app.key("ctrl+e")
            app.wait_for_colour(SWATCH_GREEN, tol=6, within=box, min_count=20)
            shape = Box(image.x + 30, image.y + 30, image.w // 3, image.h // 3)
            app.drag(shape.x, shape.y, shape.x + shape.w, shape.y + shape.h)
            app.wait_for_colour(ANNOTATION_RED, tol=20, within=shape, min_count=40)
            shapes.append(shape)
        shared_shape, own_shape = shapes

        app.activate(sidebar)
        self.wait_until(lambda: app.focused_window() == sidebar, "the sidebar taking the keys")
        app.key("ctrl+z")
        app.wait_for_no_colour(ANNOTATION_RED, tol=20, within=shared_shape, min_count=40)
        self.stays(lambda: app.screenshot().find(ANNOTATION_RED, tol=20, within=own_shape, min_count=40),
                   "the card's own window keeps its rectangle")
        app.key("ctrl+shift+z")
        app.wait_for_colour(ANNOTATION_RED, tol=20, within=shared_shape, min_count=40)
        self.assertIsNotNone(app.screenshot().find(ANNOTATION_RED, tol=20, within=own_shape, min_count=40))
        # Shapes left unsaved would be asked about on Ctrl+Q; a signal saves them without asking.
        self.assertEqual(app.terminate(), 0, app.log())

    def test_a_turned_picture_is_stored_upright_once_annotating_starts(self):
        app = self.launch()
        app.paste_files([self.image("blue", BLUE, 400, 300)])
        self.wait_until(lambda: len(app.cards()) == 1, "the card in the store")
        window, panel = test_preview.PreviewJourney.open_preview(self, app, BLUE)
        app.wait_for_colour(BLUE, tol=8, within=Box(panel.x + 24, panel.y + 24, panel.w - 48, panel.h - 48))
        # A Ctrl-drag turns the picture; the turn reaches the store.
        app.drag(panel.x + panel.w - 60, panel.cy - 80, panel.x + panel.w - 60, panel.cy + 80, mods=("ctrl",))
        turned = self.wait_until(lambda: app.cards()[0]["rotation"] or None, "the turn stored")
        self.assertNotEqual(turned, 0)

        app.activate(window)
        app.key("ctrl+e")
        app.wait_for_colour(SWATCH_GREEN, tol=6, within=panel, min_count=20)
        # Shown upright for annotating, and stored so: a crash now keeps it upright.
        self.wait_until(lambda: app.cards()[0]["rotation"] == 0, "the upright picture stored")
        self.assertEqual(app.quit(), 0)

    def test_card_windows_collapsed_while_annotating_are_tiles_that_move_and_expand(self):
        app = self.launch()
        app.paste_files([self.image("blue", BLUE, 400, 300), self.image("pink", PINK, 400, 300)])
        self.wait_until(lambda: len(app.cards()) == 2, "both cards in the store")
        sidebar = self.wait_until(app.main_window, "the sidebar")
        band = Box(*app.geometry(sidebar))
        width, height = self.screen_size

        # Each card Ctrl-dragged out into its own window, annotating there.
        owns = []
        for colour, spot in ((BLUE, (width - 900, height // 2)), (PINK, (width - 350, height // 2))):
            tile = app.wait_for_colour(colour, within=band)
            before = set(app.windows())
            app.drag(tile.cx, tile.cy, *spot, mods=("ctrl",))

            def own_window():
                for window, (x, y, w, h) in self.geometries_at_rest(app).items():
                    if window not in before and w >= 200 and h >= 200:
                        return window, Box(x, y, w, h)
                return None
            window, box = self.wait_until(own_window, "the card's own window")
            app.activate(window)
            app.move(box.cx, box.cy)
            app.key("ctrl+e")
            app.wait_for_colour(SWATCH_GREEN, tol=6, within=box, min_count=20)
            owns.append((window, box))
        # A rectangle in the first, kept through the collapse.
        window, box = owns[0]
        image = app.wait_for_colour(BLUE, tol=8, within=Box(box.x + 24, box.y + 24, box.w - 48, box.h - 48))
        app.drag(image.x + 30, image.y + 30, image.cx, image.cy)
        app.wait_for_colour(ANNOTATION_RED, tol=20, within=image, min_count=40)

        # The sidebar's menu: View, Smart View, Collapse All (as the Close All journey reaches it).
        windows = test_windows.Windows
        # Pointed at, the band brings up its toolbar: up before the menu, so it is not taken for it.
        self.show_controls(app, band)
        x, y, w, h = band.x, band.y, band.w, band.h
        top_level = windows.open_menu(self, app, lambda: app.right_click(x + w - 40, y + h - 40))
        before_hover = set(app.windows())
        display = windows.hover_row(app, top_level, from_bottom=True)
        windows.open_menu(self, app, lambda: None, beside=display.cy, before=before_hover)
        view = windows.open_menu(self, app, lambda: app.move(display.cx, display.cy - display.h),
                                 beside=display.cy - display.h)
        first = windows.hover_row(app, view, from_bottom=False)
        smart_view = windows.open_menu(self, app, lambda: app.move(first.cx, first.cy + 3 * first.h),
                                       beside=first.cy + 3 * first.h)
        collapse_all = windows.hover_row(app, smart_view, from_bottom=False)
        app.click(collapse_all.cx, collapse_all.cy)

        def tile_of(window):
            seen = []

            def still():
                seen.append(app.geometry(window))
                app.screenshot()
                return len(seen) > 1 and seen[-1] == seen[-2] and seen[-1][2:] == (80, 80) and Box(*seen[-1])
            return self.wait_until(still, "the window collapsed to its tile")
        tiles = [tile_of(window) for window, _ in owns]
        # Plain tiles, under the pointer too: the card's picture where the annotation toolbar would lie.
        for tile, colour in zip(tiles, (BLUE, PINK)):
            app.move(tile.cx, tile.cy)
            lower = Box(tile.x + 44, tile.y + 44, 26, 26)
            self.stays(lambda: app.screenshot().find(colour, tol=8, within=lower, min_count=40),
                       "the picture on the tile")

        # A drag moves the first tile; a double click expands it and annotating goes on with its shape.
        window, box = owns[0]
        start = tiles[0]
        moved = lambda: (lambda g: g if g[2:] == (80, 80) and g[0] <= start.x - 150 else None)(
            app.geometry(window))
        self.held_drag(app, (start.cx, start.cy + 20), (start.cx - 200, start.cy + 20), moved, "the tile dragged")
        tile = Box(*self.wait_until(moved, "the tile moved"))
        app.double_click(tile.cx, tile.cy + 20)
        expanded = self.wait_until(lambda: (lambda g: Box(*g) if g[2:] == (box.w, box.h) else None)(
            app.geometry(window)), "the window expanded")
        app.wait_for_colour(SWATCH_GREEN, tol=6, within=expanded, min_count=20)
        app.wait_for_colour(ANNOTATION_RED, tol=20, within=expanded, min_count=40)


@unittest.skipIf(COMPOSITOR, "what is saved does not differ with a compositor")
class SameNoteInTwoPreviews(JourneyCase):
    # Wide enough for both previews side by side.
    screen_size = (1800, 1000)

    def question(self, app, before):
        """The question that came up, once it has the keys."""
        question = self.wait_until(lambda: next((w for w in app.windows() if w not in before
                                                 and app.window_name(w) == "Quorvane"), None), "a question")
        self.wait_until(lambda: app.focused_window() == question, "the question to have the keys")
        return question

    def save_asks(self, app, window, answer):
        """Ctrl+E in `window`'s text ends editing: the question about the other window's text, answered
        with the key `answer`."""
        app.activate(window)
        before = set(app.windows())
        app.key("ctrl+e")
        question = self.question(app, before)
        app.key(answer)
        self.wait_until(lambda: question not in app.windows(), "the question answered")

    def typed_in_both(self):
        """A note in the shared preview and in its own window: " AAA" typed in the shared preview and not
        saved, " BBB" typed and saved in the card's own window. (app, shared, its box, own, its box)"""
        app = self.launch()
        paste_note(self, app, "first line\n")
        band = Box(*app.geometry(self.wait_until(app.main_window, "the sidebar")))
        tile = app.wait_for_colour(NOTE_TILE, within=band)
        shared, shared_box = test_preview.PreviewJourney.open_preview(self, app, NOTE_TILE)
        width, height = self.screen_size
        own, own_box = SameCardPreviews.own_window_of(self, app, tile, (width - 300, height - 280))
        app.activate(shared)
        edit_note(self, app, shared_box)
        app.type(" AAA")
        app.activate(own)
        edit_note(self, app, own_box)
        app.type(" BBB")
        app.key("ctrl+e")
        self.wait_until(lambda: note_holds(app, b"BBB"), "the own window's text saved")
        return app, shared, shared_box, own, own_box

    def test_a_text_saved_in_one_window_is_replaced_from_the_other_only_when_asked(self):
        app, shared, shared_box, own, own_box = self.typed_in_both()

        # Saving the shared preview asks; Cancel leaves both texts where they were.
        self.save_asks(app, shared, "Escape")
        self.stays(lambda: note_holds(app, b"BBB") and not note_holds(app, b"AAA"), "the saved text kept")
        # Asked again, Replace (the default) stores what was typed in the shared preview.
        self.save_asks(app, shared, "Return")
        self.wait_until(lambda: note_holds(app, b"AAA") and not note_holds(app, b"BBB"), "the shared text saved")

        # The other way round: typed in the card's own window, saved in the shared preview first.
        app.activate(own)
        edit_note(self, app, own_box)
        app.type(" CCC")
        app.activate(shared)
        edit_note(self, app, shared_box)
        app.type(" DDD")
        app.key("ctrl+e")
        self.wait_until(lambda: note_holds(app, b"DDD"), "the shared preview's text saved")
        self.save_asks(app, own, "Escape")
        self.stays(lambda: note_holds(app, b"DDD") and not note_holds(app, b"CCC"), "the saved text kept")
        self.save_asks(app, own, "Return")
        self.wait_until(lambda: note_holds(app, b"CCC") and not note_holds(app, b"DDD"), "the own text saved")
        self.assertEqual(len(app.cards()), 1)
        self.assertEqual(app.quit(), 0)

    def test_a_signal_keeps_the_text_saved_elsewhere_and_the_typed_one_as_a_card_beside_it(self):
        app, _, _, _, _ = self.typed_in_both()
        self.assertEqual(app.terminate(), 0, app.log())
        texts = {card["name"]: bytes(card["bytes"] or b"") for card in app.sql(
            'SELECT r."name" AS name, c."bytes" AS bytes FROM QorCard AS r JOIN QorCard_content AS c '
            'ON c."pk" = r."pk"')}
        copies = [name for name in texts if name.endswith(" (unsaved copy)")]
        self.assertEqual(len(copies), 1, texts)
        self.assertEqual(texts[copies[0]], b"first line\n AAA", "what was typed, as a card of its own")
        self.assertEqual([text for name, text in texts.items() if name not in copies], [b"first line\n BBB"],
                         "the text saved in the other window kept")
