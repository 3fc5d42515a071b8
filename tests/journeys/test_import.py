"""Files a person brings in: a WebM clip by paste and by "Add Files..."."""
import subprocess

from harness import JourneyCase


class WebmImport(JourneyCase):
    def webm(self, name="clip"):
        path = self.files / f"{name}.webm"
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=96x48:duration=0.3:rate=10",
                        "-c:v", "libvpx", str(path)], check=True, capture_output=True, timeout=60)
        return path

    def assert_one_video_card(self, app, name):
        cards = self.wait_until(lambda: app.cards() or None, "a card in the store")
        self.assertEqual(len(cards), 1, cards)
        card = cards[0]
        self.assertEqual(card["sourceFileName"], name)
        videos = self.wait_until(lambda: list(self.media_dir.glob("*.webm")), "the clip in the media folder")
        self.assertEqual(len(videos), 1)
        self.assertEqual(card["typeString"], "video", "the clip is a video card, not an image")
        self.assertEqual((card["width"], card["height"]), (96, 48), "sized from the stream")

    def test_a_pasted_webm_becomes_a_video_card(self):
        clip = self.webm()
        app = self.launch()
        app.paste_files([clip])
        self.assert_one_video_card(app, "clip.webm")

    def test_a_webm_chosen_in_add_files_becomes_a_video_card(self):
        clip = self.webm("chosen")
        app = self.launch()
        before = set(app.windows())
        app.activate()
        app.key("super+shift+o")
        dialog = self.wait_until(lambda: [w for w in app.windows() if w not in before], "the Add Files dialog")[0]
        self.wait_until(lambda: app.focused_window() == dialog, "the dialog to take the keys")
        app.type(str(clip))
        app.key("Return")
        self.assert_one_video_card(app, "chosen.webm")
