"""A video played in its sidebar tile, the first of a session: the press is answered at once, and a second press
made while the video is still being readied pauses it. A WebM played in its tile goes on from its start at its
end."""
import subprocess
import unittest

from harness import COMPOSITOR, Box, JourneyCase

GREEN, MAGENTA, NAVY = (0, 128, 0), (255, 0, 255), (32, 48, 80)
ORANGE, TEAL = (255, 140, 0), (0, 160, 160)


def is_white(pixel):
    return min(pixel) > 200


@unittest.skipIf(COMPOSITOR, "nothing here differs with a compositor")
class GridVideoPlay(JourneyCase):
    def clip(self, name, first, second, first_seconds, second_seconds):
        """A WebM whose upper half shows `first` and then `second` (ffmpeg colours), its lower half navy."""
        path = self.files / name
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"color=c={first}:s=320x120:r=25:d={first_seconds}",
                        "-f", "lavfi", "-i", f"color=c={second}:s=320x120:r=25:d={second_seconds}", "-filter_complex",
                        "[0][1]concat=n=2:v=1,pad=320:240:0:0:color=0x203050", "-c:v", "libvpx", "-b:v", "1M",
                        str(path)], check=True, capture_output=True, timeout=60)
        return path

    def video_tile(self, clip, top):
        """Pastes the clip; its tile, found by its first frame's `top` colour over the navy, the play button's
        centre, and whether a shot shows the pause symbol there and whether the play symbol."""
        app = self.launch()
        app.paste_files([clip])
        self.wait_until(lambda: len(app.cards()) == 1, "the video card in the store")
        band = Box(*app.geometry(self.wait_until(app.main_window, "the sidebar")))
        upper = app.wait_for_colour(top, tol=24, within=band, timeout=30, min_count=400)
        lower = app.wait_for_colour(NAVY, tol=16, within=band, timeout=30, min_count=400)
        cell = Box(lower.x, upper.y, lower.w, lower.y + lower.h - upper.y)
        centre = (cell.x + 27, cell.y + cell.h - 27)
        # The triangle's middle is white; the pause bars leave it dark and are white beside it.
        bar = (centre[0] + 3, centre[1] - 4)
        return (app, cell, centre, lambda shot: not is_white(shot.pixel(*centre)) and is_white(shot.pixel(*bar)),
                lambda shot: is_white(shot.pixel(*centre)) and not is_white(shot.pixel(*bar)))

    def test_the_first_press_shows_pause_at_once_and_a_second_press_in_that_time_pauses(self):
        # Three seconds: green in the first frame and magenta after it.
        app, cell, centre, shows_pause, shows_play = self.video_tile(
            self.clip("clip.webm", "0x008000", "0xff00ff", 0.04, 2.96), GREEN)
        moved = lambda shot: shot.count(MAGENTA, within=cell, tol=40) > 200

        app.move(*centre)
        app.click(*centre)
        # Answered before anything plays: the video is still being readied (the session's first).
        shot = self.wait_until(lambda: (lambda s: s if shows_pause(s) or moved(s) else None)(app.screenshot()),
                               "the pause symbol after the press", timeout=30)
        self.assertTrue(shows_pause(shot), "the pause symbol")
        self.assertFalse(moved(shot), "the pause symbol shows before the video's first moving frame")

        # A second press meanwhile pauses: the play symbol comes back and the video never moves.
        app.click(*centre)
        self.wait_until(lambda: shows_play(app.screenshot()), "the play symbol after the second press")
        self.stays(lambda: not moved(app.screenshot()), "the video stays on its first frame", seconds=3.0)
        self.assertTrue(app.screenshot().count(GREEN, within=cell, tol=24) > 400, "the first frame shown")

        # A third press plays it.
        app.click(*centre)
        self.wait_until(lambda: moved(app.screenshot()), "the video playing", timeout=60)

    def test_a_webm_tile_plays_past_its_end_into_its_start_and_on(self):
        # Orange for its first half, teal for its second.
        app, cell, centre, shows_pause, _ = self.video_tile(
            self.clip("loop.webm", "0xff8c00", "0x00a0a0", 1.2, 1.2), ORANGE)
        showing = lambda colour: app.screenshot().count(colour, within=cell, tol=30) > 400

        app.move(*centre)
        app.click(*centre)
        self.wait_until(lambda: showing(TEAL), "the video's second half", timeout=60)
        # Past its end it starts again, playing: orange with the pause symbol, then teal again.
        self.wait_until(lambda: (lambda s: s.count(ORANGE, within=cell, tol=30) > 400 and shows_pause(s))(
            app.screenshot()), "the video's start again, still playing")
        self.wait_until(lambda: showing(TEAL), "the second half of the second round")
