"""A new user's first minutes: paste images, see them, quit."""
import unittest
from pathlib import Path

from harness import COMPOSITOR, JourneyCase

RED, GREEN, BLUE = (230, 30, 30), (30, 200, 60), (40, 60, 230)


class FirstLaunch(JourneyCase):
    def test_three_pasted_images_are_stored_drawn_and_saved_once_on_quit(self):
        images = [self.image("red", RED), self.image("green", GREEN), self.image("blue", BLUE)]
        app = self.launch()
        self.assertEqual(app.cards(), [], "a first launch starts with an empty board")

        app.paste_files(images)

        self.wait_until(lambda: len(app.cards()) == 3, "three cards in the store")
        names = sorted(card["sourceFileName"] for card in app.cards())
        self.assertEqual(names, ["blue.png", "green.png", "red.png"])
        self.wait_until(lambda: len(list(self.media_dir.glob("*.png"))) == 3, "three files in the media folder")
        for colour in (RED, GREEN, BLUE):
            box = app.wait_for_colour(colour)
            self.assertGreater(box.w, 40, f"{colour} drawn as a card, not a speck")
        shot = app.screenshot()
        boxes = [shot.find(c) for c in (RED, GREEN, BLUE)]
        for i, a in enumerate(boxes):
            for b in boxes[i + 1:]:
                self.assertFalse(a.contains(b.cx, b.cy), "cards drawn apart, not over each other")

        self.assertEqual(app.quit(), 0)
        self.assertEqual(app.log().count("Quorvane is quitting; the board was saved."), 1, app.log())
        self.assertEqual(len(app.cards()), 3, "the cards outlive the process")

    @unittest.skipIf(COMPOSITOR, "how the process starts does not differ with a compositor")
    def test_the_program_restarts_itself_once_with_a_huge_page_heap(self):
        mode = Path("/sys/kernel/mm/transparent_hugepage/enabled").read_text()
        if "[never]" in mode:
            self.skipTest("the kernel gives no huge pages here")
        app = self.launch()
        # The same process, started again with the allocator switch set.
        environ = Path(f"/proc/{app.pid}/environ").read_bytes().split(b"\0")
        self.assertIn(b"GLIBC_TUNABLES=glibc.malloc.hugetlb=1", environ)
        self.assertEqual(Path(f"/proc/{app.pid}/comm").read_text().strip(), "quorvane",
                         "named after the program, as a process list shows it")
        self.assertEqual(app.cards(), [], "the restarted program opened the board")
        self.assertEqual(app.quit(), 0)
