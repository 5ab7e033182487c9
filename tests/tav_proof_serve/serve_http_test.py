"""tav-proof serve over HTTP: who gets in, what bad requests get, that a view is the command
line's proof of the same options, and that the server stays up under load, impatience and
signals. Usage: serve_http_test.py TAV_PROOF"""

import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

from serve_support import CHART_INKS, Viewer, command_line_png, decode_png, run_tool, write_separated_tiff

TOOL = None

def cli_png(arguments):
    return command_line_png(TOOL, arguments)


class ChartViewer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.viewer = Viewer(TOOL, CHART_INKS)

    @classmethod
    def tearDownClass(cls):
        cls.code = cls.viewer.stop()

    def get(self, path, **headers):
        return self.viewer.request(path, headers)

    def error_of(self, body):
        return json.loads(body)["error"]


class Access(ChartViewer):
    def test_the_first_visit_trades_the_token_for_a_strict_cookie(self):
        status, headers, _ = self.get("/?token=" + self.viewer.token, Cookie=None)
        self.assertEqual(status, 303)
        self.assertEqual(headers["location"], "/")
        cookie = headers["set-cookie"]
        self.assertIn(self.viewer.cookie, cookie)
        for attribute in ("HttpOnly", "SameSite=Strict", "Path=/"):
            self.assertIn(attribute, cookie)
        status, headers, body = self.get("/")
        self.assertEqual(status, 200)
        self.assertIn(b"/viewer.js", body)
        self.assertIn("script-src 'self'", headers["content-security-policy"])

    def test_every_path_needs_the_token(self):
        wrong = "0" * len(self.viewer.token)
        cases = [
            ("no token", {"Cookie": None}, 403),
            ("wrong cookie", {"Cookie": f"tav_proof_{self.viewer.port}={wrong}"}, 403),
            ("the cookie of another port", {"Cookie": f"tav_proof_{self.viewer.port + 1}={self.viewer.token}"}, 403),
            ("a shorter token", {"Cookie": self.viewer.cookie[:-1]}, 403),
        ]
        for path in ("/", "/viewer.js", "/api/job", "/api/view.png", "/api/download.png", "/api/probe?x=0&y=0"):
            for what, headers, expected in cases:
                with self.subTest(path=path, case=what):
                    status, _, body = self.get(path, **headers)
                    self.assertEqual(status, expected)
                    self.assertNotIn(self.viewer.token.encode(), body)
            with self.subTest(path=path, case="wrong token in the address"):
                separator = "&" if "?" in path else "?"
                status, _, _ = self.get(path + separator + "token=" + wrong, Cookie=None)
                self.assertEqual(status, 403)

    def test_foreign_host_and_origin_are_refused(self):
        port = self.viewer.port
        cases = [
            ({"Host": f"attacker.example:{port}"}, 421),
            ({"Host": f"127.0.0.1:{port + 1}"}, 421),
            ({"Host": "127.0.0.1"}, 421),
            ({"Host": None}, 421),
            ({"Origin": f"http://attacker.example:{port}"}, 421),
            ({"Origin": "null"}, 421),
            ({"Origin": f"https://127.0.0.1:{port}"}, 421),
            ({"Host": f"localhost:{port}"}, 200),
            ({"Host": f"LOCALHOST:{port}", "Origin": f"http://localhost:{port}"}, 200),
            ({"Origin": f"http://127.0.0.1:{port}"}, 200),
        ]
        for headers, expected in cases:
            with self.subTest(headers=headers):
                status, _, _ = self.get("/api/job", **headers)
                self.assertEqual(status, expected)

    def test_a_repeated_host_header_is_refused(self):
        with socket.create_connection((self.viewer.host, self.viewer.port), timeout=10) as s:
            s.sendall((f"GET /api/job HTTP/1.1\r\nHost: 127.0.0.1:{self.viewer.port}\r\n"
                       f"Host: attacker.example\r\nCookie: {self.viewer.cookie}\r\nConnection: close\r\n\r\n").encode())
            answer = s.recv(100)
        self.assertTrue(answer.startswith(b"HTTP/1.1 421"), answer)

    def test_only_the_job_and_the_assets_are_served(self):
        for path in ("/etc/passwd", "/../../etc/passwd", "/api/../../etc/passwd", "/viewer.js/../x", "/api/file?path=/etc/passwd",
                     "/%2e%2e/%2e%2e/etc/passwd", "/api/view.png/extra"):
            with self.subTest(path=path):
                status, _, body = self.get(path)
                self.assertIn(status, (400, 404))
                self.assertNotIn(b"root:", body)

    def test_other_methods_are_refused(self):
        for method in ("POST", "PUT", "DELETE", "OPTIONS"):
            with self.subTest(method=method):
                status, _, body = self.viewer.request("/api/view.png", method=method, body=b"x")
                self.assertEqual(status, 405)
                self.assertIn("GET", self.error_of(body))


class BadRequests(ChartViewer):
    def test_bad_view_parameters_are_told_apart(self):
        cases = [
            ("on=99", "no ink of the job"),
            ("on=-1", "no ink of the job"),
            ("on=a", "no ink of the job"),
            ("on=1,1", "given twice"),
            ("on=1&on=2", "given twice"),
            ("sol=4:2", "from 0 to 1"),
            ("sol=4:nan", "from 0 to 1"),
            ("sol=4:1e999", "from 0 to 1"),
            ("sol=4", "INK:SOLIDITY"),
            ("sol=0:0.5", "process ink"),
            ("sol=4:0.1,4:0.2", "given twice"),
            ("tac=2", "0 or 1"),
            ("limit=-1", "from 0 to"),
            ("limit=701", "from 0 to"),
            ("path=/etc/passwd", "unknown parameter"),
            ("on=" + "4," * 1500, "too long"),
        ]
        for endpoint in ("/api/view.png", "/api/download.png", "/api/probe?x=0&y=0"):
            for query, message in cases:
                with self.subTest(endpoint=endpoint, query=query):
                    separator = "&" if "?" in endpoint else "?"
                    status, headers, body = self.get(endpoint + separator + query)
                    self.assertEqual(status, 400)
                    self.assertEqual(headers["content-type"], "application/json")
                    self.assertIn(message, self.error_of(body))

    def test_bad_probe_places(self):
        job = json.loads(self.get("/api/job")[2])
        for query in ("x=-1&y=0", f"x={job['width']}&y=0", f"x=0&y={job['height']}", "x=0", "x=1.5&y=0",
                      "x=99999999999999999999&y=0"):
            with self.subTest(query=query):
                status, _, body = self.get("/api/probe?" + query)
                self.assertEqual(status, 400)
                self.assertTrue(self.error_of(body))

    def test_huge_requests_are_refused_and_the_server_stays(self):
        status, _, _ = self.get("/api/view.png?on=" + "1" * 20000)
        self.assertEqual(status, 414)
        status, _, _ = self.get("/api/job", **{"X-Filler": "y" * 20000})
        self.assertIn(status, (400, 431))
        status, _, _ = self.viewer.request("/api/job", method="POST", body=b"z" * 200000)
        self.assertIn(status, (405, 413))
        status, _, _ = self.get("/api/job")
        self.assertEqual(status, 200)


class ViewsAreTheCommandLinesProofs(ChartViewer):
    def assert_same_picture(self, served, cli):
        a, b = decode_png(served), decode_png(cli)
        self.assertEqual((a.width, a.height, a.channels), (b.width, b.height, b.channels))
        self.assertEqual(a.icc is None, b.icc is None)
        self.assertTrue(a.pixels == b.pixels, "the pixels differ from the command line's")

    def test_views_match_the_command_line(self):
        cases = [
            ("", []),
            ("on=0,1,2,3,5,6", ["--ink-off", "Warm Red"]),
            ("on=0,1,2,4,5,6", ["--ink-off", "K"]),
            ("on=3,4", ["--only", "K,Warm Red"]),
            ("on=", ["--only", "Silver", "--ink-off", "Silver"]),
            ("on=0,1,2,3,4,5,6&sol=5:0.5,6:0",
             ["--ink", "Warm Red=lab:48,68,48", "--ink", "Deep Blue=lab:25,20,-60@0.5", "--ink", "Silver=lab:70,0,2"]),
        ]
        for query, options in cases:
            inks = CHART_INKS if not any(o.startswith("Deep Blue=") for o in options) else []
            cli = cli_png([*inks, *options])
            for endpoint in ("/api/view.png", "/api/download.png"):
                with self.subTest(query=query, endpoint=endpoint):
                    status, headers, body = self.get(endpoint + "?" + query)
                    self.assertEqual(status, 200, body[:200])
                    self.assertEqual(headers["content-type"], "image/png")
                    self.assert_same_picture(body, cli)

    def test_the_download_is_written_as_the_command_line_writes(self):
        status, headers, body = self.get("/api/download.png?on=0,1,2,3,5,6")
        self.assertEqual(status, 200)
        self.assertIn("attachment", headers["content-disposition"])
        cli = cli_png([*CHART_INKS, "--ink-off", "Warm Red"])
        self.assertTrue(body == cli, "the download is not the command line's file byte for byte")

    def test_the_densitometer_reads_as_probe_does(self):
        # The chart's "Warm Red 100%" patch over paper and a place on the chart's words.
        legend = run_tool(TOOL, [*CHART_INKS, "--out", os.devnull]).stdout.decode()
        line = next(l for l in legend.splitlines() if l.endswith("  Warm Red 100%"))
        left, top = (int(v) for v in line.split()[0].split(","))
        job = json.loads(self.get("/api/job")[2])
        for x, y, query, expected_plates in (
                (left + 20, top + 20, "on=0,1,2,3,4,6", [0, 0, 0, 0, 100, 0, 0]),
                (left + 20, top + 20, "on=0,1,2,3,5,6&sol=6:0.5", [0, 0, 0, 0, 100, 0, 0]),
                (job["width"] - 3, job["height"] - 3, "", None)):
            with self.subTest(x=x, y=y, query=query):
                on = [int(i) for i in query.split("&")[0][3:].split(",")] if query else list(range(7))
                names = ["Cyan", "Magenta", "Yellow", "Black", "Warm Red", "Deep Blue", "Silver"]
                inks = list(CHART_INKS)
                if "sol=6:0.5" in query:
                    inks[-1] = "Silver=lab:70,0,2@0.5"
                off = [a for i, n in enumerate(names) if i not in on for a in ("--ink-off", n)]
                run = run_tool(TOOL, [*inks, *off, "--probe", f"{x},{y}", "--quiet", "--out", os.devnull])
                text = run.stdout.decode()
                status, _, body = self.get(f"/api/probe?x={x}&y={y}&{query}")
                self.assertEqual(status, 200, body)
                reading = json.loads(body)
                self.assertEqual((reading["x"], reading["y"]), (x, y))
                percents = [p["percent"] for p in reading["plates"]]
                if expected_plates:
                    self.assertEqual(percents, expected_plates)
                self.assertEqual([p["prints"] for p in reading["plates"]], [i in on for i in range(7)])
                self.assertAlmostEqual(reading["tac"], sum(percents[i] for i in on))
                tac_line = next(l for l in text.splitlines() if l.strip().startswith("TAC"))
                self.assertAlmostEqual(reading["tac"], float(tac_line.split()[1]), places=1)
                lab_line = next(l for l in text.splitlines() if "L*a*b*" in l)
                cli_lab = [float(v) for v in lab_line.split(")")[1].split(",")]
                for served, cli in zip(reading["lab"], cli_lab):
                    self.assertAlmostEqual(served, cli, delta=0.006)
                out_line = next(l for l in text.splitlines() if l.strip().startswith("output"))
                self.assertEqual(reading["output"], [int(v) for v in out_line.split("RGB")[1].split(",")])

    def test_the_ink_limit_overlay_is_the_tac_map(self):
        for query, options in (("tac=1", []), ("tac=1&limit=150&on=0,1,2,3,4,5", ["--tac-limit", "150", "--ink-off", "Silver"])):
            with self.subTest(query=query):
                with tempfile.TemporaryDirectory() as directory:
                    tac_map = os.path.join(directory, "tac.png")
                    run = run_tool(TOOL, [*CHART_INKS, *options, "--tac-map", tac_map, "--quiet", "--out",
                                          os.path.join(directory, "proof.png")])
                    self.assertEqual(run.returncode, 0, run.stderr)
                    with open(tac_map, "rb") as f:
                        expected = decode_png(f.read())
                status, _, body = self.get("/api/view.png?" + query)
                self.assertEqual(status, 200)
                self.assertEqual(decode_png(body).pixels, expected.pixels)
        # The limit takes the view's value, not only the command line's: a lower one marks more.
        marks = []
        for limit in (300, 100):
            picture = decode_png(self.get(f"/api/view.png?tac=1&limit={limit}")[2])
            marks.append(sum(1 for i in range(0, len(picture.pixels), 3) if picture.pixels[i:i + 3] == b"\xff\x00\xff"))
        self.assertLess(marks[0], marks[1])


class Load(unittest.TestCase):
    """A job large enough that renders take a while."""

    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        cls.tiff = os.path.join(cls.directory.name, "job.tif")
        pattern = [bytes(((x * 7 + y * 3 + c * 50) & 255) for x in range(64) for c in range(6)) for y in range(8)]
        width, height = 640, 480

        def sample(x, y, c):
            return (x * 7 + y * 3 + c * 50) & 255

        write_separated_tiff(cls.tiff, width, height, ["Red", "Blue"], sample)
        cls.inks = ["--image", cls.tiff, "--ink", "Red=lab:48,68,48", "--ink", "Blue=lab:25,20,-60"]
        cls.viewer = Viewer(TOOL, [*cls.inks, "--threads", "2"])
        del pattern

    @classmethod
    def tearDownClass(cls):
        cls.viewer.stop()
        cls.directory.cleanup()

    def test_the_densitometer_on_an_image_reads_as_probe_does(self):
        for x, y in ((0, 0), (333, 201), (639, 479)):
            with self.subTest(x=x, y=y):
                run = run_tool(TOOL, [*self.inks, "--ink-off", "Red", "--probe", f"{x},{y}", "--quiet", "--out", os.devnull])
                lines = {l.strip().split(" ")[0]: l for l in run.stdout.decode().splitlines()}
                reading = json.loads(self.viewer.request(f"/api/probe?x={x}&y={y}&on=0,1,2,3,5")[2])
                expected = [(x * 7 + y * 3 + c * 50) % 256 * 100 / 255 for c in range(6)]
                for served, value in zip([p["percent"] for p in reading["plates"]], expected):
                    self.assertAlmostEqual(served, value, places=2)
                self.assertAlmostEqual(reading["tac"], sum(expected) - expected[4], places=2)
                cli_lab = [float(v) for v in lines["L*a*b*"].split(")")[1].split(",")]
                for served, cli in zip(reading["lab"], cli_lab):
                    self.assertAlmostEqual(served, cli, delta=0.006)
                self.assertEqual(reading["output"], [int(v) for v in lines["output"].split("RGB")[1].split(",")])

    def test_many_concurrent_views_answer_each_in_kind(self):
        views = [f"on=0,1,2,3,4,5&sol=4:{i / 40:.3f}" for i in range(24)]
        answers = [None] * len(views)

        def fetch(i):
            answers[i] = self.viewer.request("/api/view.png?" + views[i])

        threads = [threading.Thread(target=fetch, args=(i,)) for i in range(len(views))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        statuses = [a[0] for a in answers]
        for status, _, body in answers:
            self.assertIn(status, (200, 409, 503), body[:200])
            if status != 200:
                self.assertTrue(json.loads(body)["error"])
        self.assertIn(409, statuses, "no view was superseded by a newer one")
        # A view that was answered is the view that was asked for.
        i = statuses.index(200)
        red = views[i].split("sol=4:")[1]
        cli = cli_png(["--image", self.tiff, "--ink", f"Red=lab:48,68,48@{red}", "--ink", "Blue=lab:25,20,-60"])
        self.assertEqual(decode_png(answers[i][2]).pixels, decode_png(cli).pixels)

    def test_views_of_other_pages_do_not_supersede_each_other(self):
        views = [f"on=0,1,2,3,4,5&sol=4:{i / 40:.3f}&client=tab{i}" for i in range(12)]
        answers = [None] * len(views)

        def fetch(i):
            answers[i] = self.viewer.request("/api/view.png?" + views[i])

        threads = [threading.Thread(target=fetch, args=(i,)) for i in range(len(views))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual([a[0] for a in answers], [200] * len(views))
        for query, message in (("client=Tab1", "lower-case letters and digits"), ("client=", "lower-case"),
                               ("client=" + "a" * 33, "lower-case"), ("client=a&client=b", "given twice")):
            with self.subTest(query=query):
                status, _, body = self.viewer.request("/api/view.png?" + query)
                self.assertEqual(status, 400)
                self.assertIn(message, json.loads(body)["error"])

    def test_concurrent_downloads_all_arrive(self):
        answers = []
        lock = threading.Lock()

        def fetch():
            answer = self.viewer.request("/api/download.png?on=0,1,2,3,5")
            with lock:
                answers.append(answer)

        threads = [threading.Thread(target=fetch) for _ in range(6)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual([a[0] for a in answers], [200] * 6)
        self.assertEqual(len({a[2] for a in answers}), 1)

    def test_clients_that_go_away_mid_render_leave_the_server_working(self):
        for i in range(20):
            with socket.create_connection((self.viewer.host, self.viewer.port), timeout=10) as s:
                s.sendall((f"GET /api/download.png?on=0,1,2,3,4,5&sol=5:{i / 20} HTTP/1.1\r\n"
                           f"Host: {self.viewer.host}:{self.viewer.port}\r\nCookie: {self.viewer.cookie}\r\n\r\n").encode())
        # Half a request, then silence: the server does not wait for it forever.
        stalled = socket.create_connection((self.viewer.host, self.viewer.port), timeout=10)
        stalled.sendall(b"GET /api/job HTTP/1.1\r\nHost: ")
        status, _, body = self.viewer.request("/api/view.png?on=0,1,2,3,4")
        self.assertEqual(status, 200)
        cli = cli_png([*self.inks, "--ink-off", "Blue"])
        self.assertEqual(decode_png(body).pixels, decode_png(cli).pixels)
        stalled.close()
        self.assertIsNone(self.viewer.process.poll())


    def test_idle_connections_do_not_hold_up_the_page(self):
        # A browser keeps connections open between requests, several a tab: the server must go
        # on answering while many sit idle (before, 8 idle ones held every thread for 10 s).
        idle = [socket.create_connection((self.viewer.host, self.viewer.port), timeout=10) for _ in range(20)]
        try:
            status, _, body = self.viewer.request("/api/job", timeout=4)
            self.assertEqual(status, 200)
            self.assertIn(b"inks", body)
        finally:
            for connection in idle:
                connection.close()


class GrayOutput(unittest.TestCase):
    """A gray output profile: the view and the download are gray PNGs with that profile, the
    ink-limit overlay the sRGB TAC map of --tac-map."""

    PROFILE = "/usr/share/color/icc/ghostscript/sgray.icc"

    @classmethod
    def setUpClass(cls):
        cls.options = [*CHART_INKS, "--output-profile", cls.PROFILE]
        cls.viewer = Viewer(TOOL, cls.options)

    @classmethod
    def tearDownClass(cls):
        cls.viewer.stop()

    def test_gray_views_and_the_tac_map(self):
        with tempfile.TemporaryDirectory() as directory:
            proof, tac_map = os.path.join(directory, "proof.png"), os.path.join(directory, "tac.png")
            run = run_tool(TOOL, [*self.options, "--ink-off", "Silver", "--tac-map", tac_map, "--quiet", "--out", proof])
            self.assertEqual(run.returncode, 0, run.stderr)
            with open(proof, "rb") as f:
                expected_proof = f.read()
            with open(tac_map, "rb") as f:
                expected_map = f.read()
        status, _, body = self.viewer.request("/api/download.png?on=0,1,2,3,4,5")
        self.assertEqual(status, 200)
        self.assertTrue(body == expected_proof)
        view = decode_png(self.viewer.request("/api/view.png?on=0,1,2,3,4,5")[2])
        self.assertEqual((view.channels, view.pixels), (1, decode_png(expected_proof).pixels))
        with open(self.PROFILE, "rb") as f:
            self.assertEqual(view.icc, f.read())
        # The overlay is what --tac-map writes, in the view and in the download.
        status, _, body = self.viewer.request("/api/download.png?on=0,1,2,3,4,5&tac=1")
        self.assertEqual(status, 200)
        self.assertTrue(body == expected_map)
        view = decode_png(self.viewer.request("/api/view.png?on=0,1,2,3,4,5&tac=1")[2])
        self.assertEqual((view.channels, view.pixels), (3, decode_png(expected_map).pixels))
        reading = json.loads(self.viewer.request("/api/probe?x=5&y=5")[2])
        self.assertEqual(len(reading["output"]), 1)


def two_page_pdf(directory):
    """The tool's sample PDF twice, the second page turned a quarter: pages told apart by size."""
    sample = os.path.join(directory, "sample.pdf")
    both = os.path.join(directory, "both.pdf")
    path = os.path.join(directory, "two.pdf")
    run = run_tool(TOOL, ["--write-sample-pdf", sample])
    if run.returncode != 0:
        raise AssertionError(run.stderr.decode())
    for arguments in (["--empty", "--pages", sample, sample, "--", both], [both, "--rotate=+90:2", path]):
        subprocess.run(["qpdf", *arguments], check=True, capture_output=True)
    return path


class PdfJob(unittest.TestCase):
    """A PDF of two pages: a page selector's pages and a zoom's resolution are the command
    line's --page and --resolution."""

    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        cls.pdf = two_page_pdf(cls.directory.name)
        cls.viewer = Viewer(TOOL, ["--pdf", cls.pdf])

    @classmethod
    def tearDownClass(cls):
        cls.viewer.stop()
        cls.directory.cleanup()

    def get(self, path):
        return self.viewer.request(path)

    def test_the_pages_are_the_files(self):
        first = json.loads(self.get("/api/job")[2])
        second = json.loads(self.get("/api/job?page=2")[2])
        self.assertEqual((first["pages"], first["page"], second["page"]), (2, 1, 2))
        self.assertEqual((first["width"], first["height"]), (second["height"], second["width"]))
        self.assertEqual([i["name"] for i in second["inks"]][4:], ["Label Gold", "Silver Opaque"])
        self.assertEqual(second["inks"][4]["source"], "the PDF")
        for page in (1, 2):
            with self.subTest(page=page):
                status, _, body = self.get(f"/api/download.png?page={page}")
                self.assertEqual(status, 200)
                self.assertTrue(body == cli_png(["--pdf", self.pdf, "--page", str(page)]))
                status, _, body = self.get(f"/api/view.png?page={page}&on=0,1,2,3,5")
                self.assertEqual(status, 200)
                cli = cli_png(["--pdf", self.pdf, "--page", str(page), "--ink-off", "@1"])
                self.assertEqual(decode_png(body).pixels, decode_png(cli).pixels)

    def test_zooming_separates_the_page_again_at_a_higher_resolution(self):
        status, _, body = self.get("/api/view.png?page=2&scale=2")
        self.assertEqual(status, 200)
        zoomed = decode_png(body)
        cli = decode_png(cli_png(["--pdf", self.pdf, "--page", "2", "--resolution", "300"]))
        self.assertEqual((zoomed.width, zoomed.height), (cli.width, cli.height))
        self.assertEqual(zoomed.pixels, cli.pixels)
        status, _, body = self.get("/api/probe?page=2&scale=2&x=749&y=1199")
        self.assertEqual(status, 200)
        self.assertEqual(tuple(json.loads(body)["output"]), cli.at(749, 1199))

    def test_pages_and_zooms_the_job_has_not(self):
        cases = [("/api/job?page=3", "page: \"3\" must be a whole number from 1 to 2"),
                 ("/api/view.png?page=0", "from 1 to 2"),
                 ("/api/view.png?scale=8", "scale: \"8\" must be a whole number from 1 to 4"),
                 ("/api/view.png?scale=3", "not a zoom this page can be separated at"),
                 ("/api/download.png?scale=2", "the download is at the command line's resolution"),
                 ("/api/probe?page=2&x=599&y=0", "x: \"599\" must be a whole number from 0 to 374")]
        for path, message in cases:
            with self.subTest(path=path):
                status, _, body = self.get(path)
                self.assertEqual(status, 400)
                self.assertIn(message, json.loads(body)["error"])

    def test_page_options(self):
        viewer = Viewer(TOOL, ["--pdf", self.pdf, "--page", "2"])
        try:
            self.assertEqual(json.loads(viewer.request("/api/job")[2])["page"], 2)
        finally:
            viewer.stop()
        for arguments, message in ((["--pages", "1-2"], "--pages: serve shows one page at a time"),
                                   (["--page", "3"], "--page 3: ")):
            run = run_tool(TOOL, ["serve", "--pdf", self.pdf, *arguments])
            self.assertEqual(run.returncode, 2, run.stderr)
            self.assertIn(message, run.stderr.decode())


class Lifetime(unittest.TestCase):
    def test_signals_end_the_server_cleanly(self):
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig):
                viewer = Viewer(TOOL)
                self.assertEqual(viewer.request("/api/download.png")[0], 200)
                # An interrupted run says so in its exit status, as every run of the tool does.
                self.assertEqual(viewer.stop(sig), 128 + sig)
                self.assertEqual(viewer.leftovers(), [])
        # A PDF job keeps its private directory while it serves, and removes it when interrupted.
        with tempfile.TemporaryDirectory() as directory:
            viewer = Viewer(TOOL, ["--pdf", two_page_pdf(directory)])
            self.assertEqual(viewer.request("/api/view.png?page=2")[0], 200)
            self.assertEqual(len(viewer.leftovers()), 1)
            self.assertEqual(viewer.stop(signal.SIGTERM), 128 + signal.SIGTERM)
            self.assertEqual(viewer.leftovers(), [])

    def test_the_address_is_printed_even_when_quiet(self):
        viewer = Viewer(TOOL, ["--quiet", "--port", "0"])
        try:
            self.assertRegex(viewer.url, r"^http://127\.0\.0\.1:\d+/\?token=[0-9a-f]{64}$")
        finally:
            viewer.process.send_signal(signal.SIGTERM)
            _, err = viewer.process.communicate(timeout=20)
        self.assertEqual(err, b"")

    def test_two_viewers_have_their_own_tokens(self):
        a, b = Viewer(TOOL), Viewer(TOOL)
        try:
            self.assertNotEqual(a.token, b.token)
            status, _, _ = a.request("/api/job", {"Cookie": b.cookie.replace(str(b.port), str(a.port))})
            self.assertEqual(status, 403)
        finally:
            a.stop()
            b.stop()

    def test_command_lines_that_cannot_serve(self):
        cases = [
            (["serve", "--out", "x.png"], "--out: serve makes no files"),
            (["serve", "--write-sample-separations", "d"], "not with serve"),
            (["serve", "--write-sample-pdf", "d.pdf"], "not with serve"),
            (["serve", "--report-json", "r.json"], "--report-json: serve makes no files"),
            (["serve", "--tac-map", "t.png"], "--tac-map: serve makes no files"),
            (["serve", "--plate", "K=k.png"], "--plate: serve makes no files"),
            (["serve", "--report"], "--report: not with serve"),
            (["serve", "--probe", "1,1"], "--probe: not with serve"),
            (["serve", "--tac-limit", "801"], "--tac-limit 801: more than this job's 7 plates"),
            (["--port", "8080"], "--port: only with serve"),
            (["--listen", "127.0.0.1"], "--listen: only with serve"),
            (["serve", "--port", "65536"], "--port \"65536\""),
            (["serve", "--port", "x"], "--port \"x\""),
            (["serve", "--listen", "localhost"], "numeric IPv4 or IPv6 address"),
            (["serve", "--listen", "0.0.0.0"], "one interface"),
            (["serve", "--listen", "::"], "one interface"),
            (["serve", "--ink-off", "Gold"], "no such ink"),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                run = run_tool(TOOL, arguments)
                self.assertEqual(run.returncode, 2, run.stderr)
                self.assertEqual(run.stdout, b"")
                self.assertIn(message, run.stderr.decode())

    def test_a_port_in_use_is_a_failed_run(self):
        viewer = Viewer(TOOL)
        try:
            run = run_tool(TOOL, ["serve", "--port", str(viewer.port)])
            self.assertEqual(run.returncode, 1)
            self.assertEqual(run.stdout, b"")
            self.assertIn(f"127.0.0.1:{viewer.port}: cannot listen there", run.stderr.decode())
        finally:
            viewer.stop()

    def test_an_address_other_machines_reach_warns(self):
        try:
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
                probe.connect(("10.255.255.255", 1))  # no packet is sent; the route picks the address
                address = probe.getsockname()[0]
        except OSError:
            address = "127.0.0.1"
        if address.startswith("127."):
            self.skipTest("this machine has no address but loopback")
        viewer = Viewer(TOOL, ["--listen", address])
        try:
            self.assertTrue(viewer.url.startswith(f"http://{address}:"))
            self.assertEqual(viewer.request("/api/job")[0], 200)
            self.assertEqual(viewer.request("/api/job", {"Host": f"localhost:{viewer.port}"})[0], 421)
        finally:
            viewer.process.send_signal(signal.SIGTERM)
            _, err = viewer.process.communicate(timeout=20)
        self.assertIn(f"tav-proof: warning: listening on {address}: other machines can reach the viewer", err.decode())

    def test_listening_on_ipv6_loopback_checks_that_host(self):
        try:
            socket.create_server(("::1", 0), family=socket.AF_INET6).close()
        except OSError:
            self.skipTest("no IPv6 loopback here")
        viewer = Viewer(TOOL, ["--listen", "::1"])
        try:
            self.assertTrue(viewer.url.startswith("http://[::1]:"))
            status, _, _ = viewer.request("/api/job", {"Host": f"[::1]:{viewer.port}"})
            self.assertEqual(status, 200)
            status, _, _ = viewer.request("/api/job", {"Host": f"127.0.0.1:{viewer.port}"})
            self.assertEqual(status, 421)
        finally:
            viewer.stop()


if __name__ == "__main__":
    TOOL = sys.argv.pop(1)
    unittest.main(verbosity=2)
