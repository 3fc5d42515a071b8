"""A web page pasted as an address becomes a picture of the page, and the person never sees the page being
rendered: no window of ours covers the screen while the capture runs, with or without a compositor. A page
whose picture never comes is taken as it stands once the load gives up."""
import http.server
import struct
import subprocess
import threading
import time
import unittest

from harness import COMPOSITOR, JourneyCase, write_png

PAGE = (200, 40, 160)
# How long the page's picture is held back: the page loads, and the capture waits, at least this long.
IMAGE_DELAY = 2.0


class PageServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, image):
        super().__init__(("127.0.0.1", 0), PageHandler)
        self.image = image
        self.requests = []
        self.held = threading.Event()


class PageHandler(http.server.BaseHTTPRequestHandler):
    def page(self):
        colour = "#%02x%02x%02x" % PAGE
        picture = "/never.png" if self.path == "/held" else "/slow.png"
        return (f"<!doctype html><html><body style='margin:0;background:{colour}'>"
                f"<img src='{picture}' width='40' height='40'></body></html>").encode()

    def answer(self, with_body):
        self.server.requests.append((self.command, self.path))
        if self.path == "/never.png":
            # A server that never sends the picture: the page's load never ends.
            self.server.held.wait()
            return
        if self.path == "/slow.png":
            if with_body:
                time.sleep(IMAGE_DELAY)
            body, kind = self.server.image, "image/png"
        else:
            body, kind = self.page(), "text/html; charset=utf-8"
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if with_body:
            self.wfile.write(body)

    def do_HEAD(self):
        self.answer(False)

    def do_GET(self):
        self.answer(True)

    def log_message(self, *args):
        pass


def png_size(path):
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG"
    return struct.unpack(">II", data[16:24])


class WebPageCapture(JourneyCase):
    def serve(self):
        image = self.files / "dot.png"
        write_png(image, (20, 20, 20), 4, 4)
        server = PageServer(image.read_bytes())
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        self.addCleanup(server.held.set)
        return server

    def other_program(self, app):
        """Another program's window in the middle of the screen."""
        other = subprocess.Popen(["xlogo", "-name", "other", "-geometry", "300x300+500+250"], env=self.display.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (other.kill(), other.wait()))
        search = ["xdotool", "search", "--onlyvisible", "--classname", "other"]
        self.wait_until(lambda: subprocess.run(search, env=app.env, capture_output=True).stdout.split(),
                        "the other program's window")

    def test_a_pasted_page_address_becomes_its_picture_without_a_window_over_the_screen(self):
        server = self.serve()
        app = self.launch()
        self.other_program(app)
        address = f"http://127.0.0.1:{server.server_address[1]}/"
        app.set_clipboard(address, "text/plain")
        app.activate()
        before = set(app.windows())
        app.key("ctrl+v")

        # Until the card is there, no new window of ours lies over the screen: the page's 1600 by 900 is
        # rendered where no one sees it.
        width, height = self.screen_size
        seen = []

        def on_screen(g):
            return g[0] < width and g[1] < height and g[0] + g[2] > 0 and g[1] + g[3] > 0

        def card_made():
            seen.extend(g for w, g in app.geometries().items() if w not in before and g[2] >= 1000 and on_screen(g))
            return app.cards()
        cards = self.wait_until(card_made, "the page's card", timeout=40)
        self.assertIn(("GET", "/slow.png"), server.requests, "the page was rendered with its picture")
        self.assertEqual(seen, [], "a window of the capture was shown over the screen")

        self.assertEqual(len(cards), 1)
        card = cards[0]
        self.assertEqual(card["typeString"], "image")
        self.assertEqual(card["sourceURLString"], address)
        pictures = self.wait_until(lambda: list(self.media_dir.glob("*.png")), "the captured picture in the media folder")
        self.assertEqual(png_size(pictures[0]), (1600, 900), "the picture is the page's viewport")
        # The card shows the page, not an empty or black tile.
        app.wait_for_colour(PAGE, tol=20, timeout=20)

    @unittest.skipIf(COMPOSITOR, "how long the capture waits does not differ with a compositor")
    def test_a_page_whose_picture_never_comes_becomes_its_picture_once_the_load_gives_up(self):
        server = self.serve()
        app = self.launch()
        address = f"http://127.0.0.1:{server.server_address[1]}/held"
        app.set_clipboard(address, "text/plain")
        app.activate()
        app.key("ctrl+v")
        # The load gives up after 15 s; the page stands whole but for its picture.
        cards = self.wait_until(app.cards, "the page's card", timeout=60)
        self.assertIn(("GET", "/never.png"), server.requests, "the page asked for its picture")
        self.assertEqual(cards[0]["typeString"], "image")
        self.assertEqual(cards[0]["sourceURLString"], address)
        app.wait_for_colour(PAGE, tol=20, timeout=20)
