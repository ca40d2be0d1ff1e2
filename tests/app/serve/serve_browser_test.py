#!/usr/bin/python3
"""The page of `vantik serve` in a real headless Chromium, driven by Selenium.

The page must show the live sign (two screenshots differ where the sign is),
show exactly the server's pixels (a screenshot of the still sign, sampled at
the middle of each scaled pixel, equals /api/frame.png), change the sign from
its panel (the Caption typed there reaches the API and the pixels), say
beside LedType that a look chosen while the sign flashes waits for Flash to
go off, open
and close the About box, fit a long sign into a phone's width, and put a
form of several controls together from the stream's changed rectangles.

Usage: serve_browser_test.py VANTIK_EXECUTABLE
Exits 77 (skipped) only when no Chromium, chromedriver or Selenium is there.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

SKIP = 77
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"


def skip(why):
    print("SKIPPED: " + why + " (install chromium, chromium-driver and python3-selenium)")
    sys.exit(SKIP)


try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select
except ImportError:
    skip("no Selenium for /usr/bin/python3")
if not os.access(CHROMIUM, os.X_OK) or not os.access(CHROMEDRIVER, os.X_OK):
    skip("no " + CHROMIUM + " or " + CHROMEDRIVER)


def api(base, method, path, body=None):
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(base + path, data=data, method=method)
    if data is not None:
        req.add_header("Content-Type", "application/json")
    with urllib.request.urlopen(req, timeout=20) as res:
        return json.loads(res.read())


def wait_for(what, check, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = check()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


# Samples a PNG (a screenshot in base64, or the frame at a URL) at the middle
# of each sign pixel: in the screenshot the sign is the canvas at (x, y),
# every pixel a k x k square. Returns one 0xRRGGBB number per sign pixel.
SAMPLE = """
const [source, x, y, k, w, h] = arguments;
const done = arguments[arguments.length - 1];
(async () => {
  // A screenshot is decoded here: the page's policy lets it fetch only from
  // its own server.
  const blob = source.startsWith("/") ? await (await fetch(source)).blob()
      : new Blob([Uint8Array.from(atob(source), ch => ch.charCodeAt(0))], {type: "image/png"});
  const bitmap = await createImageBitmap(blob);
  const c = new OffscreenCanvas(bitmap.width, bitmap.height);
  const g = c.getContext("2d");
  g.drawImage(bitmap, 0, 0);
  const data = g.getImageData(0, 0, bitmap.width, bitmap.height).data;
  const out = [];
  for (let fy = 0; fy < h; ++fy)
    for (let fx = 0; fx < w; ++fx) {
      const px = x + fx * k + Math.floor(k / 2), py = y + fy * k + Math.floor(k / 2);
      const i = (py * bitmap.width + px) * 4;
      out.push((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
    }
  done({width: bitmap.width, height: bitmap.height, pixels: out});
})().catch(e => done({error: String(e)}));
"""


def start_chromium(profile, width, height):
    """A headless Chromium with its own profile folder, one page pixel a
    screen pixel, that keeps the page's console messages."""
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for arg in ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
                "--window-size=%d,%d" % (width, height), "--force-device-scale-factor=1"]:
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium refuses to run as root with its sandbox
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service(executable_path=CHROMEDRIVER), options=options)
    driver.set_script_timeout(20)
    return driver


class Page:
    def __init__(self, driver, base):
        self.driver = driver
        self.base = base

    def sign(self):
        """The canvas's place on the screen, its scale and the frame's size."""
        info = self.driver.execute_script(
            "const c = document.getElementById('sign'); const r = c.getBoundingClientRect();"
            "return {x: r.left, y: r.top, k: Number(c.dataset.scale || 0), w: c.width, h: c.height};")
        assert info["k"] >= 1, info
        return {"x": round(info["x"]), "y": round(info["y"]), "k": info["k"],
                "w": info["w"] // info["k"], "h": info["h"] // info["k"]}

    def sample(self, source, s):
        got = self.driver.execute_async_script(SAMPLE, source, s["x"], s["y"], s["k"], s["w"], s["h"])
        assert "error" not in got, got
        return got["pixels"]

    def shot(self, s):
        return self.sample(self.driver.get_screenshot_as_base64(), s)

    def frame(self, capture="control"):
        got = self.driver.execute_async_script(SAMPLE, "/api/frame.png?capture=" + capture, 0, 0, 1, *self.frame_size())
        assert "error" not in got, got
        return got["pixels"]

    def frame_size(self):
        return self.driver.execute_script("return frameSize;")


FORM = ("VERSION 2.00\r\nBegin Form Form1\r\n   Caption = \"Changes\"\r\n   ClientHeight = 2400\r\n"
        "   ClientWidth = 5400\r\n   Begin VB.Label Note\r\n      Caption = \"Open\"\r\n      Left = 120\r\n"
        "      Top = 1200\r\n      Width = 1500\r\n      Height = 300\r\n   End\r\n   Begin VB.CommandButton Go\r\n"
        "      Caption = \"Go\"\r\n      Left = 1800\r\n      Top = 1200\r\n      Width = 1200\r\n      Height = 400\r\n"
        "   End\r\n   Begin Lumaro Sign\r\n      Caption = \"Changes\"\r\n      Left = 120\r\n      Top = 120\r\n"
        "      Width = 3150\r\n      Height = 840\r\n   End\r\nEnd\r\n")


def form_from_changes(exe, driver, folder):
    """The page of a form with a sign among other controls (?capture=form)
    puts the stream's changed rectangles together into the form's pixels:
    after some ticks, the stopped sign's form on the page is
    /api/frame.png?capture=form pixel for pixel, and the page got changes,
    not whole frames."""
    path = os.path.join(folder, "changes.frm")
    with open(path, "w", newline="") as f:
        f.write(FORM)
    server = subprocess.Popen([exe, "serve", path, "--port", "0", "--for", "120s"],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        base = server.stdout.readline().strip().rstrip("/")
        assert base.startswith("http://127.0.0.1:"), base
        driver.get(base + "/?capture=form")
        page = Page(driver, base)
        wait_for("the form's first frame", lambda: driver.execute_script(
            "return Number(document.getElementById('sign').dataset.scale || 0) > 0"))
        wait_for("some ticks as changes", lambda: driver.execute_script("return received.D") >= 8)
        api(base, "PATCH", "/api/controls/Sign", {"Enabled": False, "Caption": ""})
        time.sleep(0.8)
        s = page.sign()
        still = page.shot(s)
        frame = page.frame("form")
        assert page.frame_size() == [s["w"], s["h"]]
        wrong = sum(1 for a, b in zip(still, frame) if a != b)
        assert wrong == 0, "%d of %d pixels of the form differ from /api/frame.png?capture=form" % (wrong, len(frame))
        received = driver.execute_script("return received")
        assert received["K"] == 1, received
    finally:
        server.terminate()
        try:
            server.wait(timeout=20)
        except subprocess.TimeoutExpired:
            server.kill()


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    exe = sys.argv[1]
    server = subprocess.Popen([exe, "serve", "--port", "0", "--caption", "Hello, browser", "--for", "300s"],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    profile = tempfile.mkdtemp(prefix="vantik_chromium_")
    driver = None
    try:
        base = server.stdout.readline().strip().rstrip("/")
        assert base.startswith("http://127.0.0.1:"), base

        driver = start_chromium(profile, 1280, 900)
        driver.get(base + "/")
        page = Page(driver, base)

        # The sign is there and moves.
        wait_for("the first frame", lambda: driver.execute_script(
            "return Number(document.getElementById('sign').dataset.scale || 0) > 0"))
        s = page.sign()
        assert (s["w"], s["h"]) == (30 * 7, 7 * 8), s
        first = page.shot(s)
        time.sleep(1.2)
        second = page.shot(s)
        assert first != second, "the sign did not move between two screenshots"
        assert len(set(second)) > 1, "the sign is one colour"

        # The page shows exactly the server's pixels: the sign stopped, the
        # screenshot's sign is /api/frame.png. (Every property change with a
        # caption restarts the scroll, Enabled or not; an empty Caption keeps
        # the message shown and leaves the scroll stopped.)
        api(base, "PATCH", "/api/controls/Lumaro1", {"Enabled": False, "Caption": ""})
        time.sleep(0.8)
        still = page.shot(s)
        assert page.frame_size() == [s["w"], s["h"]]
        frame = page.frame()
        wrong = sum(1 for a, b in zip(still, frame) if a != b)
        assert wrong == 0, "%d of %d pixels differ from /api/frame.png" % (wrong, len(frame))

        # The panel changes the sign: Enabled back on, then a new Caption.
        driver.find_element(By.ID, "enabled").click()
        wait_for("Enabled in the API", lambda: api(base, "GET", "/api/controls/Lumaro1")["properties"]["Enabled"])
        before = page.shot(s)
        caption = driver.find_element(By.ID, "caption")
        # As a person does it: select what is there and type over it.
        caption.click()
        caption.send_keys(Keys.CONTROL, "a")
        caption.send_keys("Changed in the page \u00e9")
        driver.find_element(By.ID, "apply").click()
        try:
            wait_for("the new Caption in the API", lambda: api(base, "GET", "/api/controls/Lumaro1")
                     ["properties"]["Caption"] == "Changed in the page \u00e9")
        except AssertionError:
            print("the API has", api(base, "GET", "/api/controls/Lumaro1")["properties"]["Caption"],
                  "; the page says", driver.find_element(By.ID, "status").text,
                  "; its field holds", caption.get_attribute("value"))
            raise
        time.sleep(0.6)
        assert page.shot(s) != before, "the pixels did not change with the Caption"

        # The About box opens and closes from the page.
        driver.find_element(By.ID, "about-open").click()
        wait_for("the About box to open", lambda: api(base, "GET", "/api/form")["aboutOpen"])
        wait_for("the close button", lambda: driver.find_element(By.ID, "about-close").is_enabled())
        driver.find_element(By.ID, "about-close").click()
        wait_for("the About box to close", lambda: not api(base, "GET", "/api/form")["aboutOpen"])

        # A LedType chosen while the sign flashes waits for Flash to go off,
        # and the page says so beside the field until it has.
        driver.find_element(By.ID, "flash").click()
        wait_for("Flash in the API", lambda: api(base, "GET", "/api/controls/Lumaro1")["properties"]["Flash"])
        Select(driver.find_element(By.ID, "ledtype")).select_by_value("3")
        notice = driver.find_element(By.ID, "ledtype-notice")
        wait_for("the LedType notice", lambda: "shows when Flash goes off" in notice.text)
        assert notice.is_displayed(), "the notice beside LedType is hidden"
        driver.find_element(By.ID, "flash").click()
        wait_for("the notice gone once Flash is off", lambda: notice.text == "")

        # On a phone (360 page pixels, three screen pixels to each) a sign
        # of 100 LEDs, 700 pixels, fits the width at one screen pixel a
        # sign pixel, and the page does not scroll sideways.
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": 360, "height": 740, "deviceScaleFactor": 3, "mobile": True})
        api(base, "PATCH", "/api/controls/Lumaro1", {"Length": 100})
        fit = ("const c = document.getElementById('sign'), v = document.getElementById('view');"
               "return {k: Number(c.dataset.scale || 0), w: c.width, shown: c.getBoundingClientRect().width,"
               " room: v.clientWidth, page: document.documentElement.scrollWidth, inner: innerWidth};")
        wait_for("the long sign in the page", lambda: driver.execute_script(fit)["w"] % 700 == 0)
        got = driver.execute_script(fit)
        assert got["k"] >= 1 and got["w"] == 700 * got["k"], got
        assert got["shown"] <= got["room"] + 0.5, "the sign is wider than the phone: %s" % got
        assert got["page"] <= got["inner"], "the page scrolls sideways: %s" % got
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

        form_from_changes(exe, driver, profile)

        errors = [e for e in driver.get_log("browser") if e.get("level") == "SEVERE"]
        assert not errors, errors
        print("the page showed, moved, matched the frame, changed the sign, said why a LedType waits and opened and closed the About box, and put a form together from its changes")
        return 0
    finally:
        if driver is not None:
            driver.quit()
        server.terminate()
        try:
            server.wait(timeout=20)
        except subprocess.TimeoutExpired:
            server.kill()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
