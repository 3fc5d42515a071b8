"""Every card of the canvas deleted, then the delete undone: every card comes
back as it was, with the pictures it had, none of them made again, and the
store holds the undo even when the program is killed right after."""
import time
import unittest

from harness import COMPOSITOR, JourneyCase

COLOURS = [(230, 30, 30), (30, 200, 60), (40, 60, 230), (240, 200, 20)]
CARDS = 40


def keys(name):
    """(card id, content stamp) of a thumbnail file name: ID-thumb-SIZE-QUALITY-STAMP-CROP.ext."""
    return name[:36], name[37:].split("-")[3]


@unittest.skipIf(COMPOSITOR, "the store and the thumbnail files do not differ with a compositor")
class CanvasBulkDeleteJourney(JourneyCase):
    def pictures(self):
        """{file name: modification time} of every thumbnail file."""
        return {p.name: p.stat().st_mtime_ns for p in self.thumbnails_dir.glob("*")
                if p.suffix in (".jpg", ".png")}

    def pictures_at_rest(self, quiet=2.0):
        """The thumbnail files once three sizes of every card are there and none came or changed for `quiet` s."""
        last = [None, 0.0]

        def settled():
            now = self.pictures()
            if now != last[0]:
                last[0], last[1] = now, time.monotonic()
                return None
            sizes = all(sum(f"-thumb-{size}-" in name for name in now) >= CARDS for size in (64, 256, 512))
            return sizes and time.monotonic() - last[1] >= quiet and now
        return self.wait_until(settled, "the thumbnail pass done with every card", timeout=90)

    def stamps(self, app):
        return {row["id"]: row["updatedAt"] for row in app.sql("SELECT id, updatedAt FROM QorCard")}

    def colours_shown(self, app):
        shot = app.screenshot()
        return sum(1 for c in COLOURS if shot.count(c, tol=24) >= 200)

    def test_undoing_a_delete_of_every_card_brings_each_back_with_its_pictures_untouched(self):
        files = [self.image(f"card{i:03}", COLOURS[i % 4], 96, 72) for i in range(CARDS)]
        app, _ = self.open_canvas(files)
        app.key("space")  # the pasted cards are selected: the whole board
        self.wait_until(lambda: self.colours_shown(app) == 4, "every card colour on the canvas")
        before = self.pictures_at_rest()
        stamps = self.stamps(app)
        self.assertEqual(len(stamps), CARDS)

        app.key("ctrl+a")
        app.key("Delete")
        self.wait_until(lambda: len(app.cards("trashedAt IS NOT NULL")) == CARDS, "every card in the trash")
        self.wait_until(lambda: self.colours_shown(app) == 0, "an empty canvas")
        app.key("ctrl+z")
        self.wait_until(lambda: len(app.cards()) == CARDS, "every card back out of the trash in the store")
        # Killed as soon as the store holds the undo: nothing may be lost.
        app.kill9()
        self.assertEqual(len(app.cards()), CARDS, "every card still out of the trash after the kill")
        self.assertEqual(self.stamps(app), stamps, "a delete and its undo change no card's content stamp")

        app = self.launch()
        self.enter_canvas(app)
        app.key("space")
        self.wait_until(lambda: self.colours_shown(app) == 4, "every card colour on the canvas again")
        # A new zoom may ask for another size; a picture already made stays as
        # it was, and every picture is made for the stamp its card had.
        keyed = {keys(name) for name in before}
        self.stays(lambda: all(before[n] == t for n, t in self.pictures().items() if n in before)
                   and {keys(n) for n in self.pictures()} <= keyed,
                   "no thumbnail made again for a card that came back", seconds=4)
        app.quit()
        self.assertEqual(self.stamps(app), stamps)


if __name__ == "__main__":
    unittest.main()
