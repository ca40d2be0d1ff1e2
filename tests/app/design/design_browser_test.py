#!/usr/bin/python3
"""The page of `vantik design` in a real headless Chromium, driven by Selenium.

A person's way through a new form: choose the Lumaro tool, draw a sign on
the form, drag it, size it by a handle, pick LedType "3 - Normal" from its
drop-down, open the About box with its "..." button and close it with a
click on its OK button in the form's pixels, save with Ctrl+S (the page
asks for the file), then select the sign with Tab and copy and paste it
(the page asks whether to make a control array: No, then Yes), send it to
the back and bring it to the front, drag a sign into a frame and out, and
make a label from the keyboard alone, and a second page sees the first
one's changes and the first the second's. The saved form, recorded with
`vantik record`, has the pixels of a form written by hand with the same
properties.

Usage: design_browser_test.py VANTIK_EXECUTABLE [SCREENSHOT.png]
Exits 77 (skipped) only when no Chromium, chromedriver or Selenium is there.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# The serve page's test has the helpers: the skip when no browser is there,
# the API call, the wait.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "serve"))
from serve_browser_test import api, start_chromium, wait_for  # noqa: E402 (skips without a browser)
from selenium.common.exceptions import StaleElementReferenceException  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.actions.action_builder import ActionBuilder  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import Select  # noqa: E402


class Page:
    """The form's pixels on the page: screen pixel (x, y) is the square of
    `scale` page pixels at the overlay's corner plus (x, y) * scale."""

    def __init__(self, driver, base):
        self.driver = driver
        self.base = base

    def corner(self):
        r = self.driver.execute_script(
            "const r = document.getElementById('overlay').getBoundingClientRect(); return [r.left, r.top, scale];")
        return r

    def at(self, x, y):
        left, top, k = self.corner()
        return int(left + x * k + k // 2), int(top + y * k + k // 2)

    def drag(self, x0, y0, x1, y1):
        """A press at screen pixel (x0, y0), a move in steps, a release at (x1, y1)."""
        a = ActionBuilder(self.driver)
        a.pointer_action.move_to_location(*self.at(x0, y0)).pointer_down()
        for i in range(1, 5):
            a.pointer_action.move_to_location(*self.at(x0 + (x1 - x0) * i // 4, y0 + (y1 - y0) * i // 4))
        a.pointer_action.pointer_up()
        a.perform()

    def click(self, x, y):
        a = ActionBuilder(self.driver)
        a.pointer_action.move_to_location(*self.at(x, y)).click()
        a.perform()

    def sign(self):
        form = api(self.base, "GET", "/api/form")
        return form["controls"][0] if form["controls"] else None


def on_element(driver, element_id, act):
    """act(element) on the element of that id; again on the new one when the
    property window was built again meanwhile (after each change it is)."""
    for _ in range(50):
        try:
            return act(wait_for(element_id, lambda: driver.find_elements(By.ID, element_id))[0])
        except StaleElementReferenceException:
            time.sleep(0.1)
    raise AssertionError(element_id + " never stood still")


def record(exe, form, out, cwd):
    done = subprocess.run([exe, "record", form, "--for", "1s", "--start", "600ms", "-o", out], cwd=cwd,
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return open(os.path.join(cwd, out), "rb").read()


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    exe = os.path.abspath(sys.argv[1])
    screenshot = os.path.abspath(sys.argv[2]) if len(sys.argv) == 3 else None
    work = tempfile.mkdtemp(prefix="vantik_design_browser_")
    profile = tempfile.mkdtemp(prefix="vantik_chromium_")
    server = subprocess.Popen([exe, "design", "--port", "0", "--for", "300s"], cwd=work, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)
    driver = None
    try:
        base = server.stdout.readline().strip().rstrip("/")
        assert base.startswith("http://127.0.0.1:"), base

        driver = start_chromium(profile, 1800, 1100)
        driver.get(base + "/")
        page = Page(driver, base)
        wait_for("the toolbox", lambda: driver.find_elements(By.ID, "tool-Lumaro"))
        wait_for("the form's pixels", lambda: driver.execute_script("return document.getElementById('screen').width > 1"))
        form = api(base, "GET", "/api/form")
        cx, cy = form["client"]["x"], form["client"]["y"]

        # The toolbox shows the module's picture, pressed once chosen.
        tool = driver.find_element(By.ID, "tool-Lumaro")
        assert "state=up" in tool.find_element(By.TAG_NAME, "img").get_attribute("src")
        tool.click()
        assert tool.get_attribute("aria-pressed") == "true"
        assert "state=down" in tool.find_element(By.TAG_NAME, "img").get_attribute("src")

        # Drawn from (16, 16) to (226, 72) in the form: 8-pixel grid steps.
        page.drag(cx + 17, cy + 15, cx + 225, cy + 73)
        sign = wait_for("the new sign", page.sign)
        p = sign["properties"]
        assert sign["name"] == "Lumaro1", sign
        assert (p["Left"], p["Top"], p["Width"], p["Height"]) == (240, 240, 3120, 840), p
        assert tool.get_attribute("aria-pressed") == "false"

        # Dragged by 3 grid steps right and 2 down.
        r = sign["rect"]
        page.drag(r["x"] + 20, r["y"] + 10, r["x"] + 44, r["y"] + 26)
        wait_for("the move", lambda: page.sign()["properties"]["Left"] == 600)
        assert page.sign()["properties"]["Top"] == 480

        # Sized by its lower right handle, one grid step narrower and two
        # taller.
        r = page.sign()["rect"]
        wait_for("the handles", lambda: driver.find_elements(By.ID, "handle-se"))
        page.drag(r["x"] + r["width"], r["y"] + r["height"], r["x"] + r["width"] - 8, r["y"] + r["height"] + 16)
        wait_for("the size", lambda: page.sign()["properties"]["Width"] == 3000)
        p = page.sign()["properties"]
        assert (p["Left"], p["Top"], p["Width"], p["Height"]) == (600, 480, 3000, 1080), p

        # LedType from its drop-down of value texts.
        texts = on_element(driver, "prop-LedType", lambda e: [o.text for o in Select(e).options])
        assert texts == ["0 - Mono Small", "1 - Mono", "2 - Small", "3 - Normal"], texts
        on_element(driver, "prop-LedType", lambda e: Select(e).select_by_visible_text("3 - Normal"))
        wait_for("LedType 3", lambda: page.sign()["properties"]["LedType"] == 3)
        if screenshot:
            api(base, "PATCH", "/api/controls/Lumaro1", {"Caption": "Drawn in the designer"})
            time.sleep(1.5)
            driver.save_screenshot(screenshot)
            api(base, "PATCH", "/api/controls/Lumaro1", {"Caption": ""})

        # The About box from its "..." button, closed by a click on OK in
        # the form's pixels.
        on_element(driver, "prop-About-popup", lambda e: e.click())
        box = wait_for("the About box", lambda: api(base, "GET", "/api/form")["box"])
        ok = box["focus"]
        page.click(ok["x"] + ok["width"] // 2, ok["y"] + ok["height"] // 2)
        wait_for("the About box to close", lambda: not api(base, "GET", "/api/form")["aboutOpen"])

        # Ctrl+S: a new form asks for its file.
        driver.find_element(By.ID, "overlay").click()  # the form has the keys
        ActionChains(driver).key_down(Keys.CONTROL).send_keys("s").key_up(Keys.CONTROL).perform()
        answer = wait_for("the question", lambda: [e for e in driver.find_elements(By.ID, "ask-input") if e.is_displayed()])[0]
        answer.send_keys(Keys.CONTROL, "a")
        answer.send_keys("drawn.frm", Keys.ENTER)
        wait_for("the saved form", lambda: not api(base, "GET", "/api/form")["modified"])
        wait_for("the title without the mark", lambda: "drawn.frm" in driver.title and "*" not in driver.title)

        # Copied and pasted: the name is taken, so the page asks, as a modal
        # question named for screen readers; No (Escape) gives a second sign
        # one grid step further, with the first one's values and the next
        # free name.
        driver.find_element(By.ID, "overlay").click()
        ActionChains(driver).send_keys(Keys.TAB).perform()  # selects the form's first control
        wait_for("the sign selected", lambda: driver.find_element(By.ID, "props-title").text.startswith("Lumaro1"))
        ActionChains(driver).key_down(Keys.CONTROL).send_keys("c").send_keys("v").key_up(Keys.CONTROL).perform()
        question = "You already have a control named 'Lumaro1'. Do you want to create a control array?"

        def asked():
            dialog = driver.find_element(By.ID, "ask")
            if not dialog.is_displayed():
                return None
            label = driver.find_element(By.ID, dialog.get_attribute("aria-labelledby")).text
            focused = driver.switch_to.active_element.text
            return dialog.get_attribute("role"), dialog.get_attribute("aria-modal"), label, focused
        assert wait_for("the question", asked) == ("dialog", "true", question, "Yes")
        ActionChains(driver).send_keys(Keys.ESCAPE).perform()
        pasted = wait_for("the pasted sign", lambda: [c for c in api(base, "GET", "/api/form")["controls"]
                                                      if c["name"] == "Lumaro2" and c["properties"]["LedType"] == 3])[0]
        assert (pasted["properties"]["Left"], pasted["properties"]["Top"]) == (720, 600), pasted
        # Yes (Enter): the two make a control array.
        ActionChains(driver).key_down(Keys.CONTROL).send_keys("v").key_up(Keys.CONTROL).perform()
        assert wait_for("the question again", asked)[2] == question
        ActionChains(driver).send_keys(Keys.ENTER).perform()
        names = lambda: [c["name"] for c in api(base, "GET", "/api/form")["controls"]]  # noqa: E731
        wait_for("the control array", lambda: names() == ["Lumaro1(0)", "Lumaro2", "Lumaro1(1)"])

        # Ctrl+K sends the new element to the back, the button brings it to
        # the front again.
        wait_for("the element selected", lambda: driver.find_element(By.ID, "props-title").text.startswith("Lumaro1(1)"))
        ActionChains(driver).key_down(Keys.CONTROL).send_keys("k").key_up(Keys.CONTROL).perform()
        wait_for("the element at the back", lambda: names() == ["Lumaro1(1)", "Lumaro1(0)", "Lumaro2"])
        driver.find_element(By.ID, "front").click()
        wait_for("the element at the front", lambda: names() == ["Lumaro1(0)", "Lumaro2", "Lumaro1(1)"])

        # Dragged into a frame, it goes into the frame; and out again.
        api(base, "POST", "/api/controls", {"class": "Frame", "Left": 120, "Top": 1800, "Width": 4200, "Height": 1200})
        wait_for("the page to show the frame", lambda: driver.execute_script("return !!control('Frame1')"))
        frame = api(base, "GET", "/api/controls/Frame1")
        r = api(base, "GET", "/api/controls/Lumaro1(1)")["rect"]  # on top of Lumaro2
        page.drag(r["x"] + 2, r["y"] + 2, r["x"] + 2, frame["client"]["y"] + 10)
        inside = wait_for("the sign in the frame", lambda: [c for c in api(base, "GET", "/api/form")["controls"]
                                                            if c["name"] == "Lumaro1(1)" and c["parent"] == "Frame1"])[0]
        assert inside["rect"]["y"] == frame["client"]["y"] + 8 and inside["properties"]["Top"] == 120, inside
        r = inside["rect"]
        page.drag(r["x"] + 2, r["y"] + 2, r["x"] + 2, r["y"] - 80)
        wait_for("the sign out of the frame", lambda: api(base, "GET", "/api/controls/Lumaro1(1)")["parent"] is None)

        # From the keyboard only: Enter on a tool makes one in the middle of
        # the form, and the arrow keys move it by a grid step.
        tool = driver.find_element(By.ID, "tool-Label")
        tool.send_keys(Keys.ENTER)
        label = wait_for("the label", lambda: [c for c in api(base, "GET", "/api/form")["controls"] if c["name"] == "Label1"])[0]
        p = label["properties"]
        assert (p["Width"], p["Height"]) == (3615, 855) and p["Left"] > 0 and p["Top"] > 0, p
        wait_for("the form to have the keys", lambda: driver.switch_to.active_element.get_attribute("id") == "overlay")
        ActionChains(driver).send_keys(Keys.ARROW_RIGHT).perform()
        wait_for("the label moved", lambda: api(base, "GET", "/api/controls/Label1")["properties"]["Left"] == p["Left"] + 120)
        # A tool chosen with Space, then Enter on the form: the next one in
        # the middle, now free; one more there goes a grid step further.
        tool.send_keys(Keys.SPACE)
        assert tool.get_attribute("aria-pressed") == "true"
        driver.find_element(By.ID, "overlay").send_keys(Keys.ENTER)

        def made(name):
            return wait_for(name, lambda: [c["properties"] for c in api(base, "GET", "/api/form")["controls"]
                                           if c["name"] == name])[0]
        second = made("Label2")
        assert (second["Left"], second["Top"]) == (p["Left"], p["Top"]), (second, p)
        assert tool.get_attribute("aria-pressed") == "false"
        wait_for("the page to show it", lambda: driver.execute_script("return !!control('Label2')"))
        tool.send_keys(Keys.ENTER)
        third = made("Label3")
        assert (third["Left"], third["Top"]) == (p["Left"] + 120, p["Top"] + 120), (third, p)

        # A second page is a view of the same design: it shows what the first
        # made, and the first shows what it changes.
        first = driver.current_window_handle
        driver.switch_to.new_window("window")
        driver.get(base + "/")
        wait_for("the second page", lambda: driver.execute_script("return !!(state && control('Label3'))"))
        on_element(driver, "prop-Caption", lambda e: e.send_keys(Keys.CONTROL, "a"))
        on_element(driver, "prop-Caption", lambda e: e.send_keys("Two pages", Keys.ENTER))
        wait_for("the caption set", lambda: api(base, "GET", "/api/form")["form"]["Caption"] == "Two pages")
        driver.switch_to.window(first)
        wait_for("the first page to see it", lambda: driver.execute_script("return state.form.Caption") == "Two pages")
    finally:
        if driver:
            driver.quit()
        server.send_signal(signal.SIGTERM)
        server.communicate(timeout=30)
        shutil.rmtree(profile, ignore_errors=True)

    try:
        saved = open(os.path.join(work, "drawn.frm"), "rb").read().decode("cp1252")
        assert "Begin Lumaro Lumaro1" in saved and "'Normal" in saved, saved
        with open(os.path.join(work, "hand.frm"), "w", newline="\r\n") as f:
            f.write("VERSION 2.00\nBegin Form Form1\n   Begin Lumaro Sign\n      LedType = 3\n      Left = 600\n"
                    "      Top = 480\n      Width = 3000\n      Height = 1080\n   End\nEnd\n")
        assert record(exe, "drawn.frm", "drawn.png", work) == record(exe, "hand.frm", "hand.png", work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
