"""tav-proof serve in a real headless browser: the page loads, switching an ink off and
moving a solidity slider give the command line's proof of the same view (the image bytes
the page fetched, decoded here, outside the browser), and the densitometer reads a known
patch. Saves a screenshot of the page. Usage: serve_browser_test.py TAV_PROOF ARTIFACT_DIR
Exits 77 (skipped) only when there is no browser, driver or Selenium to run."""

import base64
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
SKIP = 77

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError as missing:
    webdriver = None
    SELENIUM_MISSING = str(missing)

from serve_support import CHART_INKS, Viewer, command_line_png, decode_png, run_tool

TOOL = None
ARTIFACTS = None
def cli_picture(arguments):
    return decode_png(command_line_png(TOOL, arguments))


def start_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage",
                 "--window-size=1400,1050", f"--user-data-dir={profile}"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox cannot start as root
    return webdriver.Chrome(service=Service(executable_path=CHROMEDRIVER), options=options)


class Page(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.viewer = Viewer(TOOL, CHART_INKS)
        cls.profile = tempfile.mkdtemp(prefix="tav-serve-browser-")
        try:
            cls.browser = start_browser(cls.profile)
        except Exception:
            cls.viewer.stop()
            raise
        cls.wait = WebDriverWait(cls.browser, 30)
        cls.browser.get(cls.viewer.url)
        cls.rendered = cls.wait_rendered(cls, 1)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        shutil.rmtree(cls.profile, ignore_errors=True)
        cls.viewer.stop()

    def wait_rendered(self, count):
        WebDriverWait(self.browser, 30).until(
            lambda b: b.execute_script("return window.viewerState && window.viewerState.rendered") >= count)
        return self.browser.execute_script("return window.viewerState.rendered")

    def shown_image(self):
        """The PNG bytes the page fetched for the image it shows now, and their query."""
        data = self.browser.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const reader = new FileReader();
            reader.onload = () => done(reader.result.split(',')[1]);
            reader.readAsDataURL(window.viewerState.image);""")
        return decode_png(base64.b64decode(data)), self.browser.execute_script("return window.viewerState.imageQuery")

    def assert_error_free(self):
        self.assertFalse(self.browser.find_element(By.ID, "error").is_displayed(),
                         self.browser.find_element(By.ID, "error").text)

    def test_1_the_page_shows_the_proof_and_the_inks(self):
        self.assertNotIn("token", self.browser.current_url)  # the address bar keeps no token
        picture, query = self.shown_image()
        self.assertEqual(query, "on=0,1,2,3,4,5,6")
        self.assertEqual(picture.pixels, cli_picture(CHART_INKS).pixels)
        names = [e.text for e in self.browser.find_elements(By.CSS_SELECTOR, "#inks tbody label")]
        self.assertEqual(names, ["Cyan", "Magenta", "Yellow", "Black", "@1 Warm Red", "@2 Deep Blue", "@3 Silver"])
        definitions = self.browser.find_elements(By.CSS_SELECTOR, "#inks tbody .definition")
        self.assertEqual(definitions[6].text, "lab:70,0,2 (--ink)")
        self.assertEqual(definitions[0].text, "process ink (default_cmyk.icc)")
        self.assertEqual(self.browser.find_element(By.CSS_SELECTOR, "tr[data-ink='6'] output").text, "0.90")
        self.assert_error_free()

    def test_2_an_ink_switched_off_gives_the_ink_off_proof(self):
        before = self.browser.execute_script("return window.viewerState.rendered")
        self.browser.find_element(By.ID, "ink-4").click()
        self.wait_rendered(before + 1)
        picture, query = self.shown_image()
        self.assertEqual(query, "on=0,1,2,3,5,6")
        self.assertEqual(picture.pixels, cli_picture([*CHART_INKS, "--ink-off", "Warm Red"]).pixels)
        self.browser.find_element(By.ID, "ink-4").click()
        self.wait_rendered(before + 2)
        self.assert_error_free()

    def test_3_a_solidity_slider_gives_the_redefined_ink(self):
        slider = self.browser.find_element(By.ID, "solidity-6")
        before = self.browser.execute_script("return window.viewerState.rendered")
        ActionChains(self.browser).click(slider).send_keys(Keys.HOME).perform()
        WebDriverWait(self.browser, 30).until(
            lambda b: b.execute_script("return window.viewerState.imageQuery") == "on=0,1,2,3,4,5,6&sol=6:0")
        self.assertGreater(self.browser.execute_script("return window.viewerState.rendered"), before)
        picture, _ = self.shown_image()
        expected = cli_picture(["--ink", "Warm Red=lab:48,68,48", "--ink", "Deep Blue=lab:25,20,-60",
                                "--ink", "Silver=lab:70,0,2@0"])
        self.assertEqual(picture.pixels, expected.pixels)
        self.assertNotEqual(picture.pixels, cli_picture(CHART_INKS).pixels)
        self.assertIn("sol=6:0", self.browser.find_element(By.ID, "download").get_attribute("href"))
        self.assert_error_free()

    def test_4_the_densitometer_reads_the_patch_under_the_pointer(self):
        self.browser.find_element(By.ID, "zoom-100").click()
        legend = run_tool(TOOL, [*CHART_INKS, "--out", os.devnull]).stdout.decode()
        line = next(l for l in legend.splitlines() if l.endswith("  Deep Blue 100% over Black 100%"))
        left, top = (int(v) for v in line.split()[0].split(","))
        image = self.browser.find_element(By.ID, "proof")
        self.browser.execute_script("arguments[0].scrollIntoView({block: 'center'})", image)
        size = image.size
        chart = legend.splitlines()[0].split()  # "Chart W x H pixels; ..."
        self.assertEqual((size["width"], size["height"]), (int(chart[1]), int(chart[3])))  # 100 %: a proof pixel a CSS pixel
        # Selenium moves by whole CSS pixels from the centre of the image's part in view (the
        # chart is taller than the window): a point inside the patch.
        box = self.browser.execute_script(
            "const r = arguments[0].getBoundingClientRect();"
            "return [r.left, r.top, r.right, r.bottom, window.innerWidth, window.innerHeight];", image)
        centre_x = (max(box[0], 0) + min(box[2], box[4])) / 2 - box[0]
        centre_y = (max(box[1], 0) + min(box[3], box[5])) / 2 - box[1]
        ActionChains(self.browser).move_to_element_with_offset(
            image, left + 17 - int(centre_x), top + 23 - int(centre_y)).perform()
        reading = WebDriverWait(self.browser, 30).until(lambda b: b.execute_script("return window.viewerState.probe"))
        x, y = reading["x"], reading["y"]
        self.assertTrue(left + 15 <= x <= left + 19 and top + 21 <= y <= top + 25, (x, y))
        rows = {r.get_attribute("data-ink"): r.find_elements(By.TAG_NAME, "td")[1].text
                for r in self.browser.find_elements(By.CSS_SELECTOR, "#probe tbody tr[data-ink]")}
        self.assertEqual(rows, {"0": "0.0 %", "1": "0.0 %", "2": "0.0 %", "3": "100.0 %",
                                "4": "0.0 %", "5": "100.0 %", "6": "0.0 %"})
        self.assertEqual(self.browser.find_element(By.CSS_SELECTOR, "#probe-tac td:nth-child(2)").text, "200.0 %")
        # The page shows Silver at solidity 0 since the slider test; this patch has no Silver.
        expected = cli_picture(CHART_INKS).at(x, y)
        shown = self.browser.find_element(By.CSS_SELECTOR, "#probe-output td:nth-child(2)").text
        self.assertEqual(tuple(int(v) for v in shown.split()), expected)
        run = run_tool(TOOL, [*CHART_INKS, "--probe", f"{x},{y}", "--quiet", "--out", os.devnull])
        lab_line = next(l for l in run.stdout.decode().splitlines() if "L*a*b*" in l)
        expected_lab = [float(v) for v in lab_line.split(")")[1].split(",")]
        shown_lab = self.browser.find_element(By.CSS_SELECTOR, "#probe-lab td:nth-child(2)").text.split()
        for shown, cli in zip(shown_lab, expected_lab):
            self.assertAlmostEqual(float(shown), cli, delta=0.051)
        self.browser.save_screenshot(os.path.join(ARTIFACTS, "serve-page.png"))
        self.assert_error_free()

    def test_5_the_ink_limit_overlay_shows_the_tac_map(self):
        before = self.browser.execute_script("return window.viewerState.rendered")
        limit = self.browser.find_element(By.ID, "tac-limit")
        limit.clear()
        limit.send_keys("150", Keys.ENTER)
        self.browser.find_element(By.ID, "tac").click()
        WebDriverWait(self.browser, 30).until(
            lambda b: "tac=1&limit=150" in (b.execute_script("return window.viewerState.imageQuery") or ""))
        self.assertGreater(self.browser.execute_script("return window.viewerState.rendered"), before)
        picture, _ = self.shown_image()
        with tempfile.TemporaryDirectory() as directory:
            tac_map = os.path.join(directory, "tac.png")
            # The slider test left Silver at solidity 0: the map's faded proof shows it so.
            inks = [*CHART_INKS[:-1], "Silver=lab:70,0,2@0"]
            run = run_tool(TOOL, [*inks, "--tac-limit", "150", "--tac-map", tac_map, "--quiet", "--out",
                                  os.path.join(directory, "proof.png")])
            self.assertEqual(run.returncode, 0, run.stderr)
            with open(tac_map, "rb") as f:
                self.assertEqual(picture.pixels, decode_png(f.read()).pixels)
        self.browser.save_screenshot(os.path.join(ARTIFACTS, "serve-tac-map.png"))
        self.assert_error_free()


class PdfPages(unittest.TestCase):
    """A PDF of two pages: the page selector and the 200 % zoom, which separates the page
    again at twice the resolution."""

    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.mkdtemp(prefix="tav-serve-browser-pdf-")
        sample, both, cls.pdf = (os.path.join(cls.directory, n) for n in ("sample.pdf", "both.pdf", "two.pdf"))
        run_tool(TOOL, ["--write-sample-pdf", sample])
        subprocess.run(["qpdf", "--empty", "--pages", sample, sample, "--", both], check=True)
        subprocess.run(["qpdf", both, "--rotate=+90:2", cls.pdf], check=True)
        cls.viewer = Viewer(TOOL, ["--pdf", cls.pdf])
        cls.profile = os.path.join(cls.directory, "profile")
        try:
            cls.browser = start_browser(cls.profile)
        except Exception:
            cls.viewer.stop()
            raise
        cls.browser.get(cls.viewer.url)
        Page.wait_rendered(cls, 1)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.viewer.stop()
        shutil.rmtree(cls.directory, ignore_errors=True)

    wait_rendered = Page.wait_rendered
    shown_image = Page.shown_image

    def test_the_page_selector_and_the_zoom(self):
        before = self.browser.execute_script("return window.viewerState.rendered")
        Select(self.browser.find_element(By.ID, "page")).select_by_value("2")
        self.wait_rendered(before + 1)
        picture, _ = self.shown_image()
        self.assertEqual(picture.pixels, cli_picture(["--pdf", self.pdf, "--page", "2"]).pixels)
        self.assertIn("page=2", self.browser.find_element(By.ID, "download").get_attribute("href"))

        self.browser.find_element(By.ID, "zoom-200").click()
        self.wait_rendered(before + 2)
        picture, _ = self.shown_image()
        self.assertEqual(self.browser.execute_script("return window.viewerState.imageScale"), 2)
        expected = cli_picture(["--pdf", self.pdf, "--page", "2", "--resolution", "300"])
        self.assertEqual((picture.width, picture.height), (expected.width, expected.height))
        self.assertEqual(picture.pixels, expected.pixels)
        # 200 %: the picture of twice the pixels, one of them a CSS pixel.
        size = self.browser.find_element(By.ID, "proof").size
        self.assertEqual((size["width"], size["height"]), (expected.width, expected.height))
        self.browser.save_screenshot(os.path.join(ARTIFACTS, "serve-pdf-page.png"))
        self.assertFalse(self.browser.find_element(By.ID, "error").is_displayed())


if __name__ == "__main__":
    TOOL = sys.argv.pop(1)
    ARTIFACTS = sys.argv.pop(1)
    missing = [p for p in (CHROMIUM, CHROMEDRIVER) if not os.access(p, os.X_OK)]
    if webdriver is None:
        print(f"SKIP: Selenium cannot be imported ({SELENIUM_MISSING}); install python3-selenium (scripts/setup)")
        sys.exit(SKIP)
    if missing:
        print(f"SKIP: no browser to run: {', '.join(missing)} missing; install chromium and chromium-driver (scripts/setup)")
        sys.exit(SKIP)
    os.makedirs(ARTIFACTS, exist_ok=True)
    unittest.main(verbosity=2)
