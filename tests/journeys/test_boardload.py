"""A board whose cards were stored without names, as a person opens it."""
import sqlite3

from harness import JourneyCase

RED, BLUE = (230, 30, 30), (40, 60, 230)


class BoardLoadJourney(JourneyCase):
    def stored_names(self, app):
        return sorted(row["name"] for row in app.sql("SELECT name FROM QorCard"))

    def test_undo_right_after_opening_a_board_stored_without_names_keeps_the_names(self):
        app = self.launch()
        app.paste_files([self.image("red", RED), self.image("blue", BLUE)])
        self.wait_until(lambda: len(app.cards()) == 2, "two pasted cards in the store")
        self.assertEqual(app.quit(), 0)
        names = self.stored_names(app)
        self.assertNotIn("", names)

        # Another program (or an older release) left the names out.
        connection = sqlite3.connect(str(self.store))
        try:
            connection.execute("UPDATE QorCard SET name = ''")
            connection.commit()
        finally:
            connection.close()

        app = self.launch()
        # Nothing of the person's own to undo yet: the names the launch gave
        # the cards are not taken back.
        app.key("ctrl+z")
        self.assertEqual(app.quit(), 0)
        self.assertEqual(self.stored_names(app), names, "the names the launch gave, written at quit")
