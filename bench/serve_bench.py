#!/usr/bin/env python3
"""The live viewer's speed: a 2000 x 1500 job with 4 spot inks served by the built
tav-proof, each view re-rendered through the plug-in and delivered: over HTTP (request sent
to the last byte of the PNG received) and, where Chromium runs, to the page (the page's own
clock from the request to the picture decoded). Prints one Markdown table.
Usage: serve_bench.py TAV_PROOF"""

import http.client
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "tav_proof_serve"))
from serve_support import Viewer, write_tiff_raw  # noqa: E402

WIDTH, HEIGHT = 2000, 1500
SPOTS = ["Warm Red", "Deep Blue", "Green", "Silver"]
INKS = ["--ink", "Warm Red=lab:48,68,48", "--ink", "Deep Blue=lab:25,20,-60", "--ink", "Green=lab:60,-60,30@0.2",
        "--ink", "Silver=lab:70,0,2@0.9"]
ROUNDS = 3


def job_tiff(path):
    """Gradients in the process inks, blocks and stripes of the spot inks over them, and a
    photograph-like area of fine detail: smooth areas, edges and texture, like a page."""
    channels = 4 + len(SPOTS)
    ramp = bytes(x * 255 // (WIDTH - 1) for x in range(WIDTH))
    rows = []
    for y in range(HEIGHT):
        row = bytearray(WIDTH * channels)
        row[0::channels] = ramp
        row[1::channels] = bytes([y * 255 // (HEIGHT - 1)]) * WIDTH
        row[2::channels] = bytes(((x // 125 + y // 125) % 2) * 180 for x in range(0, WIDTH, 25) for _ in range(25))
        row[3::channels] = bytes([60 if (y // 40) % 3 == 0 else 0]) * WIDTH
        row[4::channels] = bytes(255 if 200 <= x < 900 else 0 for x in range(WIDTH)) if 100 <= y < 700 else bytes(WIDTH)
        row[5::channels] = ramp[::-1] if 500 <= y < 1200 else bytes(WIDTH)
        row[6::channels] = bytes(((x + y) // 50 % 2) * 255 for x in range(WIDTH)) if y % 300 < 150 else bytes(WIDTH)
        row[7::channels] = bytes([128]) * WIDTH if y > 1000 else bytes(WIDTH)
        if 750 <= y < 1450:
            # A photograph's worth of detail: no pixel repeats its neighbour.
            for c in range(4):
                row[1000 * channels + c:1900 * channels:channels] = bytes(
                    (x * (13 + c) ^ y * (7 + 2 * c) ^ (x * y >> 5)) & 255 for x in range(1000, 1900))
        rows.append(bytes(row))
    names = b"".join(n.encode() + b"\0" for n in ["Cyan", "Magenta", "Yellow", "Black", *SPOTS])
    write_tiff_raw(path, WIDTH, HEIGHT, channels, b"".join(rows), names)


def fetch_ms(viewer, query):
    connection = http.client.HTTPConnection(viewer.host, viewer.port, timeout=60)
    started = time.perf_counter()
    connection.request("GET", "/api/view.png?" + query, headers={"Host": f"{viewer.host}:{viewer.port}",
                                                                  "Cookie": viewer.cookie})
    response = connection.getresponse()
    body = response.read()
    elapsed = (time.perf_counter() - started) * 1000
    connection.close()
    if response.status != 200:
        raise RuntimeError(f"{query}: HTTP {response.status}: {body[:200]!r}")
    return elapsed, len(body)


def views():
    """All inks, then each ink off in turn: the toggles a user makes."""
    channels = 4 + len(SPOTS)
    every = list(range(channels))
    yield "on=" + ",".join(map(str, every))
    for off in every:
        yield "on=" + ",".join(str(c) for c in every if c != off)


def http_figures(viewer):
    first, again, sizes = [], [], []
    for round_ in range(ROUNDS):
        for query in views():
            ms, size = fetch_ms(viewer, query)
            (first if round_ == 0 else again).append(ms)
            sizes.append(size)
    sliders = [fetch_ms(viewer, f"sol=4:{0.05 + i / 20:.2f}")[0] for i in range(10)]
    return first, again, sliders, statistics.median(sizes)


def browser_figures(viewer):
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        from selenium.webdriver.support.ui import WebDriverWait
    except ImportError:
        return None
    if not (os.access("/usr/bin/chromium", os.X_OK) and os.access("/usr/bin/chromedriver", os.X_OK)):
        return None
    profile = tempfile.mkdtemp(prefix="tav-serve-bench-")
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage", "--window-size=1400,1000",
                 f"--user-data-dir={profile}"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    browser = webdriver.Chrome(service=Service(executable_path="/usr/bin/chromedriver"), options=options)
    try:
        browser.get(viewer.url)
        wait = WebDriverWait(browser, 60)
        wait.until(lambda b: b.execute_script("return window.viewerState && window.viewerState.rendered") >= 1)
        times = []
        for round_ in range(ROUNDS):
            for ink in range(4 + len(SPOTS)):
                for _ in range(2):  # off, then on again
                    count = browser.execute_script("return window.viewerState.rendered")
                    browser.find_element("id", f"ink-{ink}").click()
                    wait.until(lambda b: b.execute_script("return window.viewerState.rendered") > count)
                    times.append(browser.execute_script("return window.viewerState.renderMs"))
        return times
    finally:
        browser.quit()


def main(tool):
    with tempfile.TemporaryDirectory() as directory:
        tiff = os.path.join(directory, "job.tif")
        job_tiff(tiff)
        viewer = Viewer(tool, ["--image", tiff, *INKS, "--quiet"])
        try:
            first, again, sliders, size = http_figures(viewer)
            page = browser_figures(viewer)
        finally:
            viewer.stop()
    rows = [
        ("view, transform cached (an ink toggled back): request to last byte", again),
        ("view never seen (first toggle): request to last byte", first),
        ("solidity moved (a new transform each time): request to last byte", sliders),
    ]
    print(f"Viewer: {WIDTH} x {HEIGHT} pixels, CMYK + {len(SPOTS)} spots, {os.cpu_count()} cores; "
          f"view PNG median {size / 1e6:.1f} MB")
    print("| figure | median | slowest | target | verdict |")
    print("|---|---|---|---|---|")
    for name, times in rows:
        print(f"| {name} | {statistics.median(times):.0f} ms | {max(times):.0f} ms | | |")
    if page is None:
        print("| toggle delivered to the page (decoded) | no browser here | | <= 150 ms | |")
    else:
        median = statistics.median(page)
        print(f"| toggle delivered to the page, request to picture decoded | {median:.0f} ms | {max(page):.0f} ms "
              f"| <= 150 ms | {'met' if median <= 150 else 'MISSED'} |")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
