"""G6SETUP.EXE under Wine, driven through its real windows as a person would
use it, with the files and the registry checked from the outside."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from wine import harness  # noqa: E402
from setup_case import (  # noqa: E402
    COMPLETION, CONFIRMATION, DARK_BLUE, GREY, MESSAGE_1, MESSAGE_2, MESSAGE_3, PICTURE_MISSING, PICTURE_NOT_COPIED, SetupCase)
from wine.harness import GAME_DIR, PICTURE_BYTES, QUESTION_BYTES  # noqa: E402

O = harness.OPTIONS

# The checks that stop the setup before it touches anything:
# name -> (how the folders are laid out, the box, the exit code)
CHECK_FAILURES = {
    "not_registered": (dict(register=False), MESSAGE_1, 2),
    "uninst": (dict(exe_path="UnInst"), MESSAGE_1, 2),
    "game_missing": (dict(game=False), MESSAGE_3, 4),
}


class SetupTest(SetupCase):
    # -- the confirmation and the checks

    def test_cancel(self):
        run = self.setup_run()
        before = self.state(run)
        run.start()
        driver = run.drive(O["driver"], ["window=G6SETUP_Form1", "box", "press=Cancel",
                                         "gone=G6SETUP_Form1"])
        driver.expect("window")
        self.assertBox(driver.expect("box"), CONFIRMATION)
        self.assertFinished(driver, ["pressed", "gone"])
        self.assertEqual(1, run.wait())
        self.assertEqual(before, self.state(run))

    def test_root_folder(self):
        # Registered or not: the folder is checked first.
        for register in (True, False):
            with self.subTest(register=register):
                sandbox = self.sandbox(name=f"test_root_folder_{register}")
                root = os.path.join(sandbox.dir, "drive-r")
                os.makedirs(root)
                sandbox.map_drive("r", root)
                run = self.setup_run(sandbox, setup_dir="R:\\", register=register)
                self.assertRefused(run, MESSAGE_2, 3)

    # -- the title

    def test_title(self):
        widths = {}
        for size in ("1024x768", "800x600"):
            with self.subTest(size=size):
                widths[size] = self.check_title(size)
        if len(widths) == 2:
            # The font is scaled by the screen's width.
            self.assertAlmostEqual(800 / 1024, widths["800x600"] / widths["1024x768"],
                                   delta=0.05, msg=widths)

    def check_title(self, size):
        """Checks the title window's pixels; returns the title's width."""
        sandbox = self.sandbox(size, name=f"test_title_{size}")
        width, height = sandbox.width, sandbox.height
        run = self.setup_run(sandbox).start()
        driver = run.drive(O["driver"], ["window=G6SETUP_Form1", "box"])
        window = driver.expect("window")
        box = driver.expect("box")
        self.assertFinished(driver, [])
        self.assertEqual((0, 0, width, height), window.rect())
        self.assertEqual(0, int(window["style"], 16) & 0x00C40000, "caption or sizing border")

        band = height // 4  # where the title is
        shot = os.path.join(sandbox.dir, "title.png")

        image = sandbox.settled_screenshot(shot, lambda i: harness.white_pixels(i, band))
        self.assertIsNotNone(image, "no white title text")
        white = harness.white_pixels(image, band)

        bl, bt, br, bb = box.rect()
        points = [(0, 0), (width - 1, 0), (0, height - 1), (width - 1, height - 1),
                  (width // 2, height // 2), (width // 2, height * 7 // 8),
                  (width // 8, height // 2), (width * 7 // 8, height // 2)]
        checked = [(x, y) for x, y in points if not (bl <= x < br and bt <= y < bb)]
        self.assertGreaterEqual(len(checked), 7)
        for x, y in checked:
            self.assertEqual(DARK_BLUE, image.pixel(x, y), (x, y))

        xs, ys = [x for x, _ in white], [y for _, y in white]
        self.assertTrue(10 <= min(xs) <= 30 and 10 <= min(ys) <= 30, (min(xs), min(ys)))
        # The grey copy lies 3 right and 3 down, under the white one.
        for x, y in white:
            below = image.pixel(x + 3, y + 3)
            self.assertTrue(below[0] == below[1] == below[2] and below[0] >= 128,
                            f"{below} at {(x + 3, y + 3)} under white {(x, y)}")
        self.assertIn(GREY, {image.pixel(x + 3, y + 3) for x, y in white})

        self.assertFinished(run.drive(O["driver"], ["press=Cancel", "gone=G6SETUP_Form1"]),
                            ["pressed", "gone"])
        self.assertEqual(1, run.wait())
        return max(xs) - min(xs) + 1

    # -- the installation

    def test_full_run(self):
        run = self.setup_run()
        sandbox = run.sandbox
        run.start()
        driver = run.drive(O["driver"], [
            "window=G6SETUP_Form1", "box", "press=OK", "window=G6SETUP_Form2",
            "child=G6SETUP_Picture", "box", "press=OK", "gone=G6SETUP_Form1"])
        driver.expect("window")
        self.assertBox(driver.expect("box"), CONFIRMATION)
        answered = driver.expect("pressed")

        progress = driver.expect("window")
        self.assertEqual("小六用問題をインストール中．．．", progress["title"])
        self.assertEqual((412, 354, 612, 454), progress.rect())
        self.assertEqual("G6SETUP_Form1", progress["owner"])
        picture = driver.expect("child")
        self.assertEqual((20, 30, 170, 50), picture.rect())
        self.check_progress_pointer(sandbox, progress)
        self.check_progress_pixels(sandbox, progress, picture)

        completion = driver.expect("box")
        self.assertBox(completion, COMPLETION)
        self.assertGreaterEqual(completion.ms - answered.ms, 11000, driver.lines)
        self.assertFinished(driver, ["pressed", "gone"])
        self.assertEqual(0, run.wait())

        self.assertEqual(QUESTION_BYTES, harness.read(self.set_dir(sandbox, "G6Q.DAT")))
        self.assertEqual(PICTURE_BYTES, harness.read(self.set_dir(sandbox, "G6PIC.DAT")))
        self.assertEqual(["G6SETUP.EXE"], os.listdir(sandbox.host_path(run.setup_dir)))
        settings = sandbox.settings()
        self.assertEqual({"ExePath": GAME_DIR, "G6SET": "1", "LastUse": "6"}, settings["SYSTEM"])
        self.assertEqual({"LevelNum": "17", "RecPlayerNum": "0"}, settings["G6JMR"])

    def check_progress_pointer(self, sandbox, progress):
        """The hourglass over the progress window and over the title window
        behind it, as X shows it."""
        pointer = harness.XPointer(sandbox.env["DISPLAY"])
        self.addCleanup(pointer.close)
        # Each time first over the caption, where the system's arrow shows, so
        # that the shape seen next is a window's own answer to the pointer.
        # The waits end before the progress window closes itself, after which
        # a shape would say nothing about it.
        ox, oy = (int(n) for n in progress["origin"].split(","))
        caption = (ox + 60, (progress.rect()[1] + oy) // 2)
        for name, x, y in [("progress window", ox + 10, oy + 10),
                           ("title window", sandbox.width // 2, sandbox.height - 50)]:
            self.assertEqual("arrow", harness.pointer_shape_at(pointer, *caption, "arrow", 2.5))
            self.assertEqual("wait", harness.pointer_shape_at(pointer, x, y, "wait", 2.5),
                             f"the pointer over the {name}")

    def check_progress_pixels(self, sandbox, progress, picture):
        """While the progress window runs: a sunken box in which pure-blue
        boxes 10 wide stand 15 apart from its left."""
        left, top, right, bottom = harness.screen_rect(progress, picture)
        shot = os.path.join(sandbox.dir, "progress.png")

        def two_boxes():
            image = sandbox.screenshot(shot)
            runs = harness.blue_runs(image, left, top, right, bottom)
            return (image, runs) if len(runs) >= 2 else None

        found = harness.wait_until(two_boxes, deadline=30, interval=0.3)
        self.assertIsNotNone(found, "no blue boxes in the progress window")
        image, runs = found
        self.assertTrue(all(w == 10 for _, w in runs), runs)
        self.assertTrue(0 <= runs[0][0] <= 3, runs)  # inside the border
        self.assertEqual([runs[0][0] + 15 * i for i in range(len(runs))], [x for x, _ in runs])

        def brightness(x, y):
            return sum(image.pixel(x, y))
        middle_x, middle_y = (left + right) // 2, (top + bottom) // 2
        self.assertLess(brightness(middle_x, top), brightness(middle_x, bottom - 1), "not sunken")
        self.assertLess(brightness(left, middle_y), brightness(right - 1, middle_y), "not sunken")

    def test_progress_ignores_close(self):
        # Alt+F4, and WM_CLOSE as taskkill without /F sends it: the window
        # stays until its eleventh tick, and only then comes the completion.
        run = self.setup_run().start()
        driver = run.drive(O["driver"], [
            "window=G6SETUP_Form1", "box", "press=OK", "window=G6SETUP_Form2", "close=keys",
            "close=message", "window=G6SETUP_Form2", "box", "press=OK", "gone=G6SETUP_Form1"])
        driver.expect("window")
        driver.expect("box")
        answered = driver.expect("pressed")
        driver.expect("window")
        driver.expect("closed")
        driver.expect("closed")
        self.assertEqual("小六用問題をインストール中．．．", driver.expect("window")["title"])
        completion = driver.expect("box")
        self.assertBox(completion, COMPLETION)
        self.assertGreaterEqual(completion.ms - answered.ms, 11000, driver.lines)
        self.assertFinished(driver, ["pressed", "gone"])
        self.assertEqual(0, run.wait())
        self.assertEqual(PICTURE_BYTES, harness.read(self.set_dir(run.sandbox, "G6PIC.DAT")))

    def test_progress_at_192_dpi(self):
        # A 200 % screen: the window looks as at 96 DPI, twice the size.
        sandbox = self.sandbox(dpi=192)
        run = self.setup_run(sandbox).start()
        driver = run.drive(O["driver"], [
            "window=G6SETUP_Form1", "box", "press=OK", "window=G6SETUP_Form2",
            "child=G6SETUP_Picture", "box", "press=OK", "gone=G6SETUP_Form1"])
        driver.expect("window")
        driver.expect("box")
        driver.expect("pressed")
        progress = driver.expect("window")
        self.assertEqual((312, 324, 712, 524), progress.rect())
        picture = driver.expect("child")
        self.assertEqual((40, 60, 340, 100), picture.rect())

        # Whole in the client area, with room for ten whole boxes of 20.
        client_height = int(progress["client"].split("x")[1])
        self.assertLessEqual(picture.rect()[3], client_height, progress)
        self.assertGreaterEqual(int(picture["client"].split("x")[0]), 290, picture)

        left, top, right, bottom = harness.screen_rect(progress, picture)
        shot = os.path.join(sandbox.dir, "progress-192dpi.png")

        def boxes():
            runs = harness.blue_runs(sandbox.screenshot(shot), left, top, right, bottom)
            return runs if len(runs) >= 2 else None

        runs = harness.wait_until(boxes, deadline=30, interval=0.3)
        self.assertIsNotNone(runs, "no blue boxes in the progress window")
        self.assertEqual([(runs[0][0] + 30 * i, 20) for i in range(len(runs))], runs)
        self.assertBox(driver.expect("box"), COMPLETION)
        self.assertFinished(driver, ["pressed", "gone"])
        self.assertEqual(0, run.wait())

    def test_reinstall(self):
        # Over an earlier installation, with a set already in use.
        sandbox = self.sandbox()
        os.makedirs(self.set_dir(sandbox))
        harness.write(self.set_dir(sandbox, "G6Q.DAT"), b"old questions")
        harness.write(self.set_dir(sandbox, "G6PIC.DAT"), b"old pictures")
        run = self.setup_run(sandbox)
        sandbox.reg_add(harness.SETTINGS_KEY + "\\SYSTEM", "LastUse", "3")
        sandbox.reg_add(harness.SETTINGS_KEY + "\\G6JMR", "LevelNum", "5")
        run.start()
        self.confirm_then_answer(run, COMPLETION)
        self.assertEqual(0, run.wait())
        self.assertEqual(QUESTION_BYTES, harness.read(self.set_dir(sandbox, "G6Q.DAT")))
        self.assertEqual(PICTURE_BYTES, harness.read(self.set_dir(sandbox, "G6PIC.DAT")))
        self.assertEqual(["G6PIC.DAT", "G6Q.DAT"], sorted(os.listdir(self.set_dir(sandbox))))
        settings = sandbox.settings()
        self.assertEqual({"ExePath": GAME_DIR, "G6SET": "1", "LastUse": "3"}, settings["SYSTEM"])
        self.assertEqual({"LevelNum": "17", "RecPlayerNum": "0"}, settings["G6JMR"])

    def test_picture_missing(self):
        # Met before the first copy: the question file goes nowhere without it.
        run = self.setup_run(picture=False)
        sandbox = run.sandbox
        run.start()
        self.confirm_then_answer(run, PICTURE_MISSING)
        self.assertEqual(7, run.wait())
        self.assertEqual([], os.listdir(self.set_dir(sandbox)))
        source = sandbox.host_path(run.setup_dir)
        self.assertEqual(QUESTION_BYTES, harness.read(os.path.join(source, "G6Q.DAT")))
        self.assertEqual({"ExePath": GAME_DIR}, sandbox.settings()["SYSTEM"])

    def test_newer_question_file_alone_leaves_the_installed_set(self):
        # A newer G6Q.DAT beside the setup, and no G6PIC.DAT: copied, it would
        # make the installed set half new, half old.
        run = self.setup_run()
        sandbox = run.sandbox
        run.start()
        self.confirm_then_answer(run, COMPLETION)
        self.assertEqual(0, run.wait())
        installed, settings = harness.snapshot(self.set_dir(sandbox)), sandbox.settings()
        newer = os.path.join(sandbox.host_path(run.setup_dir), "G6Q.DAT")
        harness.write(newer, b"newer " + QUESTION_BYTES)

        run.start()
        self.confirm_then_answer(run, PICTURE_MISSING)
        self.assertEqual(7, run.wait())
        self.assertEqual(installed, harness.snapshot(self.set_dir(sandbox)),
                         "the installed set changed")
        self.assertEqual(b"newer " + QUESTION_BYTES, harness.read(newer))
        self.assertEqual(settings, sandbox.settings())

    def test_read_only_older_set_is_replaced(self):
        # A set once copied from a CD keeps the attribute; the family's own
        # read-only file beside it is left as it is.
        sandbox = self.sandbox()
        os.makedirs(self.set_dir(sandbox))
        for name in ("G6Q.DAT", "G6PIC.DAT", "メモ.txt"):
            harness.write(self.set_dir(sandbox, name), b"older, from a CD")
            os.chmod(self.set_dir(sandbox, name), 0o444)
        run = self.setup_run(sandbox)
        run.start()
        self.confirm_then_answer(run, COMPLETION)
        self.assertEqual(0, run.wait())
        self.assertEqual({"G6Q.DAT": QUESTION_BYTES, "G6PIC.DAT": PICTURE_BYTES,
                          "メモ.txt": b"older, from a CD"},
                         harness.snapshot(self.set_dir(sandbox)))
        self.assertEqual(0o444, os.stat(self.set_dir(sandbox, "メモ.txt")).st_mode & 0o777)
        self.assertEqual("1", sandbox.settings()["SYSTEM"].get("G6SET"))

    def test_picture_not_writable(self):
        # A folder under its name.
        sandbox = self.sandbox()
        target = self.set_dir(sandbox, "G6PIC.DAT")
        os.makedirs(self.set_dir(sandbox))
        os.makedirs(target)
        before = harness.snapshot(self.set_dir(sandbox))
        run = self.setup_run(sandbox)
        sources = harness.snapshot(sandbox.host_path(run.setup_dir))
        run.start()
        self.confirm_then_answer(run, PICTURE_NOT_COPIED)
        self.assertEqual(9, run.wait())

        self.assertEqual(sources, harness.snapshot(sandbox.host_path(run.setup_dir)))
        after = harness.snapshot(self.set_dir(sandbox))
        self.assertEqual(QUESTION_BYTES, after.pop("G6Q.DAT", None))
        self.assertEqual(before, after, "the blocked target changed, or a file was left")
        self.assertEqual({"ExePath": GAME_DIR}, sandbox.settings()["SYSTEM"])
        self.assertNotIn("G6JMR", sandbox.settings())


for _name, (_layout, _message, _code) in CHECK_FAILURES.items():
    def _check(self, layout=_layout, message=_message, code=_code):
        self.assertRefused(self.setup_run(**layout), message, code)
    setattr(SetupTest, "test_" + _name, _check)


if __name__ == "__main__":
    harness.main()
