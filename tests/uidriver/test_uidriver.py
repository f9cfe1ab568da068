"""The UI driver against a program whose windows and boxes are known, so that
a wrong report from the driver is not mistaken for a fault in the setup."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from wine import harness  # noqa: E402

O = harness.OPTIONS

# (style, title, text as the target takes it, text as it is shown, icon, buttons)
BOXES = [
    (1, "出題", 'ジモルガ：\\n\\n小六用 "引用" back\\\\slash\\n', 'ジモルガ：\n\n小六用 "引用" back\\slash\n',
     "none", "OK,Cancel"),
    (16, "危", "critical", "critical", "critical", "OK"),
    (64, "情", "information", "information", "information", "OK"),
    (48, "警", "warning", "warning", "warning", "OK"),
    (32, "問", "question", "question", "question", "OK"),
    (4, "選", "   spaces   ", "   spaces   ", "none", "Yes,No"),
    (1, "終", "the last one", "the last one", "none", "OK,Cancel"),
]


class DriverTest(unittest.TestCase):
    def sandbox(self):
        box = harness.Sandbox(os.path.join(O["work"], self._testMethodName))
        self.addCleanup(box.stop)
        return box.start()

    def test_boxes(self):
        sandbox = self.sandbox()
        target = sandbox.spawn([O["target"], "UIDRIVER_Target",
                                *(f"{style}:{title}:{text}" for style, title, text, *_ in BOXES)])
        steps = ["window=UIDRIVER_Target", "child=UIDRIVER_Target_Child"]
        for style, *_ in BOXES[:-1]:
            steps += ["box", "press=No" if style == 4 else "press=OK"]
        steps += ["box", "press=Cancel", "gone=UIDRIVER_Target"]
        driver = harness.Driver(sandbox, O["driver"], steps)

        window = driver.expect("window")
        self.assertEqual((10, 20, 310, 220), window.rect())
        self.assertEqual("標的", window["title"])
        child = driver.expect("child")
        self.assertEqual((20, 30, 170, 50), child.rect())

        for style, title, _, shown, icon, buttons in BOXES:
            with self.subTest(title=title):
                box = driver.expect("box")
                self.assertEqual(title, box["title"])
                self.assertEqual(shown, box["text"])
                self.assertEqual(icon, box["icon"])
                self.assertEqual(buttons, box["buttons"])
                self.assertEqual("UIDRIVER_Target", box["owner"])
                driver.expect("pressed")
        driver.expect("gone")
        rest, rc = driver.finish()
        self.assertEqual(([], 0), (rest, rc))
        # The last box was answered with Cancel, so that press reached the
        # right button.
        self.assertEqual(2, target.wait(timeout=harness.DEADLINE))
        stamps = [harness.Event(line).ms for line in driver.lines]
        self.assertEqual(sorted(stamps), stamps)

    def test_timeout(self):
        sandbox = self.sandbox()
        for steps, last in [(["window=NO_SUCH_CLASS"], "timeout window=NO_SUCH_CLASS"),
                            (["box"], "timeout box")]:
            with self.subTest(steps=steps):
                driver = harness.Driver(sandbox, O["driver"], steps, timeout=2)
                events, rc = driver.finish()
                self.assertEqual(1, rc)
                self.assertEqual(last, events[0].line.split(" ", 1)[1])
                self.assertGreaterEqual(events[0].ms, 2000)

    def test_started_program(self):
        sandbox = self.sandbox()
        target = "Z:" + O["target"].replace("/", "\\")
        driver = harness.Driver(sandbox, O["driver"], [
            f'start="{target}" --child-after=1500 UIDRIVER_Late 1:late:text',
            "window=UIDRIVER_Late", "painted=UIDRIVER_Late", "box", "press=Cancel", "exited"])
        started = driver.expect("started")
        shown = driver.expect("window")
        painted = driver.expect("painted")
        driver.expect("box")
        driver.expect("pressed")
        self.assertEqual("2", driver.expect("exited")["code"])
        self.assertEqual(([], 0), driver.finish())
        self.assertLessEqual(started.ms, shown.ms)
        # Shown bare for 1.5 s: a window on the screen is not yet a painted one.
        self.assertGreaterEqual(painted.ms - shown.ms, 1300)

    def test_watch(self):
        sandbox = self.sandbox()
        target = "Z:" + O["target"].replace("/", "\\")
        cases = {
            # name: (target's options, what is seen)
            "hidden": ("--hidden --linger=1500 UIDRIVER_Hidden", []),
            "shown_briefly": ("--linger=300 UIDRIVER_Brief", ["UIDRIVER_Brief"]),
        }
        for name, (options, seen) in cases.items():
            with self.subTest(name):
                driver = harness.Driver(sandbox, O["driver"], [f'start="{target}" {options}', "watch"])
                started = driver.expect("started")
                events, rc = driver.finish()
                self.assertEqual(0, rc)
                self.assertEqual(seen, [e["class"] for e in events if e.kind == "seen"], events)
                self.assertEqual(("exited", "0"), (events[-1].kind, events[-1]["code"]))
                if name == "hidden":
                    self.assertGreaterEqual(events[-1].ms - started.ms, 1400)
        # A box of a window never shown is still seen, while another driver answers it.
        watcher = harness.Driver(sandbox, O["driver"], [
            f'start="{target}" --hidden UIDRIVER_Boxed 1:箱:text', "watch"])
        watcher.expect("started")
        presser = harness.Driver(sandbox, O["driver"], ["box", "press=Cancel"])
        self.assertEqual(["box", "pressed"], [e.kind for e in presser.finish()[0]])
        events, rc = watcher.finish()
        self.assertEqual([("seen", "#32770", "箱"), ("exited", None, None)],
                         [(e.kind, e.fields.get("class"), e.fields.get("title")) for e in events])
        self.assertEqual("2", events[-1]["code"])

    def test_close_every_window(self):
        # A hidden window of the process is reached as well; "all" posts to
        # every window once, "each" sends to every window once more. Wine's
        # own IME window of the process may go at the first and be missed by
        # the second.
        sandbox = self.sandbox()
        sandbox.spawn([O["target"], "--count-closes", "UIDRIVER_Closes"])
        driver = harness.Driver(sandbox, O["driver"],
                                ["window=UIDRIVER_Closes", "close=all", "close=each"])
        driver.expect("window")
        ours = {"UIDRIVER_Closes", "UIDRIVER_Closes_Hidden"}
        for how in ("all", "each"):
            closed = driver.expect("closed")
            self.assertEqual(how, closed.rest.split()[0])
            self.assertLessEqual(ours, set(closed["classes"].split(",")), closed)
            self.assertFalse(ours & set(closed["missed"].split(",")), closed)
        self.assertEqual(([], 0), driver.finish())

        def title():
            listed, _ = harness.Driver(sandbox, O["driver"], ["window=UIDRIVER_Closes"]).finish()
            return listed[0]["title"]
        counted = "標的 UIDRIVER_Closes=2 UIDRIVER_Closes_Hidden=2"
        self.assertEqual(counted, harness.wait_until(lambda: title() == counted and counted,
                                                     deadline=30) or title())

    def test_probe_and_end_session(self):
        # The target's window thread sleeps 1.5 s after showing its window:
        # the probe waits for it to answer, and reports that wait.
        sandbox = self.sandbox()
        target = "Z:" + O["target"].replace("/", "\\")
        driver = harness.Driver(sandbox, O["driver"], [
            f'start="{target}" --child-after=1500 UIDRIVER_Late 1:late:text',
            "window=UIDRIVER_Late", "probe=#32770", "endsession=query", "endsession=end", "box",
            "press=Cancel", "exited"])
        driver.expect("started")
        driver.expect("window")
        probed = driver.expect("probed")
        self.assertGreaterEqual(int(probed["slowest"]), 1000, probed)
        self.assertEqual("1" * int(probed["count"]), probed["queries"])  # the default answer
        query = driver.expect("endsession")
        self.assertEqual(("query", "1", "1"), (query.rest.split()[0], query["answered"], query["answer"]))
        end = driver.expect("endsession")
        self.assertEqual(("end", "1"), (end.rest.split()[0], end["answered"]))
        driver.expect("box")
        driver.expect("pressed")
        self.assertEqual("2", driver.expect("exited")["code"])
        self.assertEqual(([], 0), driver.finish())

    def test_pause(self):
        sandbox = self.sandbox()
        held = harness.HeldDriver(sandbox, O["driver"], ["pause", "exited"])
        paused = held.expect("paused")
        with self.assertRaises(AssertionError):
            held.next(deadline=1.5)
        held.go_on()
        error = held.expect("error")
        self.assertEqual("exited no program was started", error.rest)
        self.assertGreaterEqual(error.ms - paused.ms, 1400)  # two clocks, both coarse
        self.assertEqual(2, held.finish()[1])
        # Without a caller to answer, the end of the input lets it go on.
        driver = harness.Driver(sandbox, O["driver"], ["pause", "exited"])
        driver.expect("paused")
        driver.expect("error")
        self.assertEqual(2, driver.finish()[1])


if __name__ == "__main__":
    harness.main()
