"""A screen with a window manager and a notification area, used as a person would use it.

    desktop.click("Try again")           waits until the text is on the screen
    desktop.tray_menu("Start at login")
    desktop.windows()                    {title: minimized}
"""

import difflib
import os
import re
import subprocess

import pytest
from PIL import ImageChops, ImageFilter, ImageGrab, ImageOps

from harness import SCRATCH, processes, wait_until

WIDTH, HEIGHT, PANEL = 1000, 760, 28
ZOOM = 3


def start_display(dpi):
    """Under load Xvfb now and then fails to compile its keymap and ends: it is started again."""
    for _ in range(3):
        # Without -noreset the server restarts whenever its only client has left.
        server = processes.Process(["Xvfb", "-displayfd", "1", "-noreset", "-dpi", dpi,
                                    "-screen", "0", f"{WIDTH}x{HEIGHT}x24"])
        wait_until(lambda: server.stdout.endswith("\n") or server.status is not None,
                   "the display")
        if server.stdout.endswith("\n"):
            return server
    raise AssertionError(f"the display did not start: {server.stderr}")


class Desktop:
    """Add `env` to the environment of whatever is to appear on it."""

    def __init__(self, dpi=96):
        server = start_display(dpi)
        self.env = {"DISPLAY": ":" + server.stdout.strip()}
        self._start("openbox", "--startup", "echo managing").wait_for("managing")
        self.start_panel()

    def start_panel(self):
        """The notification area: a bar along the top, with its icons on the left."""
        self.panel = self._start("trayer", "--edge", "top", "--align", "left", "--height", PANEL,
                                 "--transparent", "true", "--alpha", "0", "--tint", "0x808080")
        wait_until(lambda: " panel\n" in self._run("wmctrl", "-l"), "the panel")

    def windows(self):
        """Whether each window is minimized, by title."""
        return {title: "_HIDDEN" in self._run("xprop", "-id", window, "_NET_WM_STATE")
                for title, window in self._window_ids().items()}

    def wait_for_window(self, title, minimized=False):
        wait_until(lambda: self.windows().get(title) == minimized, f"the window {title!r}")

    def close(self, title):
        """As its close button does."""
        self._run("wmctrl", "-i", "-c", self._window_ids()[title])

    def screenshot(self, title=None):
        box = self._box_of(self._window_ids()[title]) if title else None
        return ImageGrab.grab(box, xdisplay=self.env["DISPLAY"])

    def find(self, text):
        """The middle of the lowest line on the screen that reads so, or None."""
        wanted, words = _letters(text), self._read_words()
        length, found = len(text.split()), []
        for start in range(len(words)):
            for run in (words[start:start + n] for n in {length - 1, length, length + 1} if n):
                likeness = difflib.SequenceMatcher(None, wanted, "".join(w for w, _, _ in run)).ratio()
                if likeness >= 0.88 and all(abs(y - run[0][2]) < 8 for _, _, y in run):
                    found.append((round(likeness, 1), run[0][2], (run[0][1] + run[-1][1]) // 2))
        return max(found)[:0:-1] if found else None

    def reads(self, text):
        """Whether the screen shows exactly that text, where `find` would take 1m for 2m. Tesseract
        reads a lone 1 as i or l, so those count as one."""
        def plain(letters):
            return _letters(letters).translate(str.maketrans("il", "11"))
        return plain(text) in "".join(plain(word) for word, _, _ in self._read_words())

    def wait_for(self, text):
        try:
            return wait_until(lambda: self.find(text), f"{text!r} on the screen")
        except AssertionError as timeout:
            timeout.add_note("It reads: " + " ".join(word for word, _, _ in self._read_words()))
            raise

    def click(self, text, button=1):
        self.click_at(*self.wait_for(text), button)

    def click_at(self, x, y, button=1):
        self._run("xdotool", "mousemove", x, y, "click", button)

    def press(self, *keys):
        self._run("xdotool", "key", *keys)

    def type(self, text):
        self._run("xdotool", "type", "--", text)

    def clipboard(self):
        return self._run("xclip", "-selection", "clipboard", "-out")

    def copy(self, text):
        processes.Process(["xclip", "-selection", "clipboard"], env=self._environment(), input=text)
        wait_until(lambda: self.clipboard() == text, "the clipboard")

    def tray_icon(self):
        """Its colours and where it is. None while there is no icon."""
        bar = self.screenshot().crop((0, 0, 200, PANEL))
        box = bar.convert("HSV").getchannel("S").point(lambda s: 255 * (s > 150)).getbbox()
        return box and (set(bar.crop(box).getdata()), ((box[0] + box[2]) // 2, PANEL // 2))

    def click_tray_icon(self, button=1):
        self.click_at(*wait_until(self.tray_icon, "the tray icon")[1], button)

    def tray_menu(self, item):
        self.click_tray_icon(button=3)
        self.wait_for("Export Logs")  # Until the menu is open, a window's title could pass for an item.
        self.click(item)

    def _read_words(self):
        """Each word with its middle. Taking the background away makes any text black on white."""
        screen = self.screenshot().convert("L")
        box = screen.crop((0, PANEL, WIDTH, HEIGHT)).getbbox()  # The empty desktop is black.
        if not box:
            return []
        left, top = box[0], box[1]
        screen = screen.crop((left, top, box[2], box[3] + PANEL))
        background = screen.filter(ImageFilter.MedianFilter(13))
        ink = ImageChops.difference(screen, background).point(lambda v: min(255, v * 3 // 2))
        ImageOps.invert(ink).resize([ZOOM * side for side in ink.size]).save(SCRATCH / "screen.pgm")
        table = self._run("tesseract", SCRATCH / "screen.pgm", "-", "--psm", "11", "tsv")
        words = []
        for *_, x, y, width, height, _, word in (row.split("\t") for row in table.splitlines()[1:]):
            if _letters(word):
                words.append((_letters(word), left + (int(x) + int(width) // 2) // ZOOM,
                              top + (int(y) + int(height) // 2) // ZOOM))
        return words

    def _window_ids(self):
        rows = (row.split(None, 3) for row in self._run("wmctrl", "-l").splitlines())
        return {row[3]: row[0] for row in rows if len(row) == 4 and row[3] != "panel"}

    def _box_of(self, window):
        facts = self._run("xwininfo", "-id", window)
        x, y, width, height = (int(re.search(rf"{name}: +(-?\d+)", facts)[1]) for name in
                               ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
        return x, y, x + width, y + height

    def _environment(self):
        # The desktop's own programs keep their files out of the user's home folder.
        return os.environ | self.env | {"HOME": str(SCRATCH / "desktop"), "OMP_THREAD_LIMIT": "1"}

    def _start(self, *argv):
        return processes.Process(argv, env=self._environment())

    def _run(self, *argv):
        """A window can vanish under any of these tools, so a failure is only an empty answer."""
        return subprocess.run([str(word) for word in argv], env=self._environment(), text=True,
                              capture_output=True).stdout


def _letters(text):
    return re.sub(r"[^a-z0-9]", "", text.lower())


@pytest.fixture
def desktop(machine):
    """The screen on which the machine's programs open their windows."""
    screen = Desktop()
    machine.env.update(screen.env)
    return screen
