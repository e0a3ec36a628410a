#!/usr/bin/python3
"""The web host in a real browser: headless Chromium driven through the demo
(path prompt, drive menu, a click on C:, tree, file grid, a GIF's mode menu,
a double click to the picture, Esc back, an animation). At each step the page's image equals the
headless snapshot of the same input, pixel for pixel but for the cursor's
cell, whose blink runs on the page's own clock.

usage: browser_test.py PICBROWSE DEMO_FOLDER CLOCK_LIBRARY
Exits 77 (skipped) when Chromium, its driver or Selenium is missing."""

import base64
import io
import os
import re
import shutil
import struct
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

program, demo, clock_library = sys.argv[1], sys.argv[2], sys.argv[3]
work = tempfile.mkdtemp(prefix="picbrowse-browser-")
drives = ["--drive", "C=" + demo, "--label", "C=DEMO"]
# The server's clock runs on from the system's by what this file holds
# (tests/support/clock_offset.cpp, preloaded).
clock_file = os.path.join(work, "clock-offset")
clock_offset = 0
with open(clock_file, "wb") as f:
    f.write(struct.pack("q", 0))


def pass_double_click_time():
    """The pickers count a click within 8 ticks (440 ms) of their entry as
    the second of a double click: the server's clock is moved on past that
    before a click that is meant as the first of one."""
    global clock_offset
    clock_offset += 10 ** 9
    with open(clock_file, "r+b") as f:
        f.write(struct.pack("q", clock_offset))


# Two visits, each a fresh session: what the browser does at each step, and
# the same as script lines.
VISITS = [
    [
        ("path prompt", [], ["wait 20"]),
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
    # An animation, the first of C:\ANIMATE, reached by keys: its frames
    # change in the page.
    [
        ("animations", [("type", "C:\\ANIMATE"), ("key", Keys.ENTER)], ["type C:\\ANIMATE", "key Enter", "wait 2"]),
        ("anim menu", [("key", Keys.ENTER)], ["key Enter", "wait 2"]),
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
    env = dict(os.environ, LD_PRELOAD=clock_library, CLOCK_OFFSET_FILE=clock_file)
    # The clock goes in before the sanitizers' runtime, which must let it.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
    server = subprocess.Popen([program, "--serve", "127.0.0.1:0"] + drives, stdout=subprocess.PIPE, text=True,
                              env=env)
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


# Resolves once the page has shown a frame other than the one counted, or
# after the time given: an event of the page's, watched in the page.
NEXT_FRAME = """
const seen = arguments[0], ms = arguments[1], done = arguments[arguments.length - 1];
const until = performance.now() + ms;
(function look() {
  const n = window.picbrowse.frames();
  if (n !== seen || performance.now() > until) done(n);
  else setTimeout(look, 5);
})();
"""


def frames(driver):
    return driver.execute_script("return window.picbrowse.frames()")


def next_frame(driver, seen, ms=1000):
    return driver.execute_async_script(NEXT_FRAME, seen, ms)


def shown(driver, want, seconds=30):
    """The page's image once it shows what the headless run showed (the
    cursor's cell aside), looked at again with each frame that comes; the
    last one after that many seconds."""
    deadline = time.time() + seconds
    seen = frames(driver)
    img = page_image(driver)
    while differing_box(img, want) and time.time() < deadline:
        seen = next_frame(driver, seen)
        img = page_image(driver)
    return img


def picture_frame(driver, other, seconds=30):
    """The first picture (not the 720 x 400 text screen) the page shows that
    differs from the other, looked at with each frame; None if none came."""
    deadline = time.time() + seconds
    seen = frames(driver)
    while time.time() < deadline:
        img = page_image(driver)
        if img.size != (720, 400) and (other is None or img.tobytes() != other.tobytes()):
            return img
        seen = next_frame(driver, seen)
    return None


def first_frame(driver):
    """Waits for the session's first frame."""
    deadline = time.time() + 30
    while frames(driver) == 0 and time.time() < deadline:
        next_frame(driver, 0)


def act(driver, canvas, action):
    if action[0] == "key":
        ActionChains(driver).send_keys(action[1]).perform()
    elif action[0] == "type":
        for c in action[1]:
            ActionChains(driver).send_keys(c).perform()
    else:
        # Taps: presses released at once.
        row, col = action[1], action[2]
        w, h = driver.execute_script("return window.picbrowse.size()")
        box = driver.execute_script("const r = arguments[0].getBoundingClientRect(); return [r.width, r.height];",
                                    canvas)
        # The cell's centre, from the canvas centre (as Selenium's offsets are).
        x = ((col - 1) * 9 + 4.5) * box[0] / w - box[0] / 2
        y = ((row - 1) * 16 + 8) * box[1] / h - box[1] / 2
        pass_double_click_time()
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
            first_frame(driver)  # the session's first screen is there
            for i, (name, actions, _) in enumerate(steps):
                for action in actions:
                    act(driver, canvas, action)
                got = shown(driver, want[i])
                problem = differing_box(got, want[i])
                if problem:
                    got.save("%s/page%d-%d.png" % (work, visit, i))
                    failures.append("%s: %s (page%d-%d.png, want%d-%d.png in %s)" %
                                    (name, problem, visit, i, visit, i, work))
                print("%-12s %s" % (name, problem or "equal"))
        # The animation plays: Enter in the mode menu of the last visit.
        act(driver, canvas, ("key", Keys.ENTER))
        first = picture_frame(driver, None)
        second = picture_frame(driver, first)
        if first is None or second is None:
            failures.append("animation: the page shows no frames changing (%s)" %
                            ("no picture" if first is None else "one frame"))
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
