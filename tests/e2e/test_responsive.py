"""G6SETUP.EXE holds on to the person's machine as long as it needs to: no
WM_CLOSE to any of its windows ends it early."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from setup_case import COMPLETION, CONFIRMATION, SetupCase  # noqa: E402

O = harness.OPTIONS
# The top-level windows of the setup while its progress window is up.
SETUP_WINDOWS = {"G6SETUP_Owner", "G6SETUP_Form1", "G6SETUP_Form2"}


def close_by_driver(how):
    """WM_CLOSE through the UI driver, to every top-level window of the setup."""
    def close(test, run):
        events, rc = run.drive(O["driver"], ["window=G6SETUP_Form2", "close=" + how]).finish()
        test.assertEqual(0, rc, events)
        closed = events[-1]
        test.assertLessEqual(SETUP_WINDOWS, set(closed["classes"].split(",")), closed)
        test.assertEqual("", closed["missed"], closed)
    return close


def taskkill(test, run):
    run.sandbox.wine(["taskkill", "/im", "G6SETUP.EXE"])


# name -> how the windows are asked to close, two seconds into the progress window
CLOSES = {
    "each_window_in_turn": close_by_driver("each"),
    "every_window_at_once": close_by_driver("all"),
    "taskkill_without_f": taskkill,
}


class ResponsiveTest(SetupCase):
    def check_close_during_progress(self, close):
        run = self.setup_run().start()
        driver = run.drive(O["driver"], [
            "window=G6SETUP_Form1", "box", "press=OK", "window=G6SETUP_Form2", "box", "press=OK",
            "gone=G6SETUP_Form1"])
        driver.expect("window")
        self.assertBox(driver.expect("box"), CONFIRMATION)
        answered = driver.expect("pressed")
        driver.expect("window")
        time.sleep(2)
        close(self, run)
        # Asked while the progress window was still up, or this shows nothing.
        listed, _ = run.drive(O["driver"], ["windows"]).finish()
        self.assertLessEqual({"G6SETUP_Form1", "G6SETUP_Form2"}, {e["class"] for e in listed},
                             listed)

        completion = driver.expect("box")
        self.assertBox(completion, COMPLETION)
        self.assertGreaterEqual(completion.ms - answered.ms, 11000, driver.lines)
        self.assertFinished(driver, ["pressed", "gone"])
        self.assertEqual(0, run.wait())


for _name, _close in CLOSES.items():
    def _check(self, close=_close):
        self.check_close_during_progress(close)
    setattr(ResponsiveTest, "test_close_during_progress_" + _name, _check)


if __name__ == "__main__":
    harness.main(["setup", "driver", "standin", "repo", "work"])
