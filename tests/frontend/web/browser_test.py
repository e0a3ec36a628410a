#!/usr/bin/python3
"""The web host in a real browser: headless Chromium driven through the demo
(path prompt, drive menu, a click on C:, tree, file grid, a GIF's mode menu,
a double click to the picture, Esc back, an animation). At each step the page's image equals the
headless snapshot of the same input, pixel for pixel but for the cursor's
cell, whose blink runs on the page's own clock.

usage: browser_test.py PICBROWSE DEMO_FOLDER
Exits 77 (skipped) when Chromium, its driver or Selenium is missing."""

import base64
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77


def skip(why):
    print("skipped: " + why)
    sys.exit(SKIP)


try:
    from PIL import Image
    from selenium import webdriver
    from selenium.webdriver.chrome.options import Options
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys
except ImportError as e:
    skip("a Python module is missing (%s): install python3-selenium and python3-pil" % e)

CHROMIUM = shutil.which("chromium")
DRIVER = shutil.which("chromedriver")
if not CHROMIUM or not DRIVER:
    skip("chromium and chromium-driver are not installed")

program, demo = sys.argv[1], sys.argv[2]
work = tempfile.mkdtemp(prefix="picbrowse-browser-")
drives = ["--drive", "C=" + demo, "--label", "C=DEMO"]

# Two visits, each a fresh session: what the browser does at each step, and
# the same as script lines.
VISITS = [
    [
        ("path prompt", [], ["wait 20"]),
        # Past the time in which a first click counts as a double click.
        ("drive menu", [("key", Keys.ENTER)], ["key Enter", "wait 20"]),
        ("drive picked", [("click", 11, 34)], ["click 11 34", "wait 2"]),
        ("tree", [("key", Keys.ENTER)], ["key Enter", "wait 2"]),
        ("tree moved", [("key", Keys.ARROW_DOWN)] * 2, ["key Down"] * 2 + ["wait 2"]),
        ("file grid", [("key", Keys.ARROW_DOWN)] * 4 + [("key", Keys.ENTER), ("key", Keys.ARROW_RIGHT)],
         ["key Down"] * 4 + ["key Enter", "key Right", "wait 2"]),
    ],
    [
        ("mode menu", [("type", "C:\\FRACTALS"), ("key", Keys.ENTER), ("key", Keys.ARROW_DOWN),
                       ("key", Keys.ARROW_DOWN), ("key", Keys.ENTER)],
         ["type C:\\FRACTALS", "key Enter", "wait 2", "key Down", "key Down", "key Enter", "wait 2"]),
        ("picture", [("dblclick", 19, 20)], ["dblclick 19 20", "wait 5", "expect-mode 25"]),
        ("back", [("key", Keys.ESCAPE)], ["key Esc", "wait 2"]),
    ],
]


def headless_snapshots(visit, steps):
    lines = []
    for i, (name, _, script) in enumerate(steps):
        lines += script
        lines.append("snapshot %s/want%d-%d.png" % (work, visit, i))
    path = os.path.join(work, "visit%d.txt" % visit)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    run = subprocess.run([program] + drives + ["--script", path], capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        print(run.stdout, run.stderr)
        sys.exit(1)
    return [Image.open("%s/want%d-%d.png" % (work, visit, i)).convert("RGB") for i in range(len(steps))]


def start_server():
    server = subprocess.Popen([program, "--serve", "127.0.0.1:0"] + drives, stdout=subprocess.PIPE, text=True)
    line = server.stdout.readline()
    m = re.search(r"(http://127\.0\.0\.1:\d+/\?token=\w+)", line)
    if not m:
        server.kill()
        print("no address in: " + line)
        sys.exit(1)
    return server, m.group(1)


def page_image(driver):
    url = driver.execute_script("return window.picbrowse.baseImage()")
    return Image.open(io.BytesIO(base64.b64decode(url.split(",", 1)[1]))).convert("RGB")


def settled(driver):
    """The page's image once a frame has come and it has not changed for a
    second (a build with the sanitizers draws slowly)."""
    last, since = None, time.time()
    deadline = time.time() + 30
    while time.time() < deadline:
        img = page_image(driver)
        if driver.execute_script("return window.picbrowse.frames()") == 0:
            since = time.time()
        elif last is not None and img.size == last.size and img.tobytes() == last.tobytes():
            if time.time() - since > 1.0:
                return img
        else:
            since = time.time()
        last = img
        time.sleep(0.15)
    return last


def act(driver, canvas, action):
    if action[0] == "key":
        ActionChains(driver).send_keys(action[1]).perform()
    elif action[0] == "type":
        for c in action[1]:
            ActionChains(driver).send_keys(c).perform()
    elif action[0] == "wait":
        settled(driver)
    else:
        # Taps: presses released at once.
        row, col = action[1], action[2]
        w, h = driver.execute_script("return window.picbrowse.size()")
        box = driver.execute_script("const r = arguments[0].getBoundingClientRect(); return [r.width, r.height];",
                                    canvas)
        # The cell's centre, from the canvas centre (as Selenium's offsets are).
        x = ((col - 1) * 9 + 4.5) * box[0] / w - box[0] / 2
        y = ((row - 1) * 16 + 8) * box[1] / h - box[1] / 2
        chain = ActionChains(driver).move_to_element_with_offset(canvas, int(x), int(y)).pause(0.1)
        for _ in range(2 if action[0] == "dblclick" else 1):
            chain = chain.click_and_hold().release().pause(0.1)
        chain.perform()


def differing_box(a, b):
    if a.size != b.size:
        return "size %s against %s" % (a.size, b.size)
    pa, pb = a.load(), b.load()
    xs, ys = [], []
    for y in range(a.size[1]):
        for x in range(a.size[0]):
            if pa[x, y] != pb[x, y]:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    left, top, right, bottom = min(xs), min(ys), max(xs), max(ys)
    # The cursor's cell alone may differ: its blink is the page's own.
    cell_w = 18 if a.size == (720, 400) and right - left >= 9 else 9
    if a.size == (720, 400) and left // cell_w == right // cell_w and top // 16 == bottom // 16:
        return None
    return "pixels differ in %d,%d..%d,%d" % (left, top, right, bottom)


def main():
    server, url = start_server()
    options = Options()
    for arg in ("--headless=new", "--no-sandbox", "--window-size=1280,1024", "--disable-gpu",
                "--user-data-dir=" + os.path.join(work, "profile")):
        options.add_argument(arg)
    options.binary_location = CHROMIUM
    failures = []
    driver = webdriver.Chrome(service=Service(DRIVER), options=options)
    try:
        for visit, steps in enumerate(VISITS):
            want = headless_snapshots(visit, steps)
            # A fresh session: the tab forgets the one it had.
            driver.get(url)
            driver.execute_script("sessionStorage.clear()")
            driver.get(url)
            canvas = driver.find_element("id", "screen")
            settled(driver)  # the session's first screen is there
            for i, (name, actions, _) in enumerate(steps):
                for action in actions:
                    act(driver, canvas, action)
                got = settled(driver)
                problem = differing_box(got, want[i])
                if problem:
                    got.save("%s/page%d-%d.png" % (work, visit, i))
                    failures.append("%s: %s (page%d-%d.png, want%d-%d.png in %s)" %
                                    (name, problem, visit, i, visit, i, work))
                print("%-12s %s" % (name, problem or "equal"))
        # An animation plays in the page: the first of C:\ANIMATE.
        driver.execute_script("sessionStorage.clear()")
        driver.get(url)
        canvas = driver.find_element("id", "screen")
        settled(driver)
        for action in [("type", "C:\\ANIMATE"), ("key", Keys.ENTER), ("wait",), ("key", Keys.ENTER), ("wait",),
                       ("key", Keys.ENTER)]:
            act(driver, canvas, action)
        time.sleep(1.5)
        first = page_image(driver)
        time.sleep(0.7)
        second = page_image(driver)
        if first.size == (720, 400) or first.tobytes() == second.tobytes():
            failures.append("animation: the page shows no frames changing (size %s)" % (first.size,))
        else:
            print("animation    frames change at %dx%d" % first.size)
        errors = [l for l in driver.get_log("browser") if l["level"] == "SEVERE" and "favicon" not in l["message"]]
        if errors:
            failures.append("the page's console: %s" % errors)
    finally:
        driver.quit()
        server.terminate()
        server.wait(timeout=10)
    if server.returncode != 0:
        failures.append("the server ended with status %d" % server.returncode)
    for f in failures:
        print("FAIL " + f)
    if not failures:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failures else 0)


main()
