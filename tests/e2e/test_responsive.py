"""G6SETUP.EXE holds on to the person's machine as long as it needs to and no
longer: no WM_CLOSE to any of its windows ends it early, its windows answer
while a large file is copied, and a logoff is refused during the file work
alone."""

import hashlib
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from wine import harness  # noqa: E402
from setup_case import COMPLETION, CONFIRMATION, SET_DIR, SetupCase  # noqa: E402

O = harness.OPTIONS
MiB = 1024 * 1024
# The top-level windows of the setup while its progress window is up.
SETUP_WINDOWS = {"G6SETUP_Owner", "G6SETUP_Form1", "G6SETUP_Form2"}


def close_by_driver(how):
    """WM_CLOSE through the UI driver, to every top-level window of the setup."""
    def close(test, run):
        events, rc = run.drive(O["driver"], ["window=G6SETUP_Form2", "close=" + how]).finish()
        test.assertEqual(0, rc, events)
        closed = events[-1]
        test.assertLessEqual(SETUP_WINDOWS, set(closed["classes"].split(",")), closed)
        test.assertFalse(SETUP_WINDOWS & set(closed["missed"].split(",")), closed)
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

    def test_answers_while_a_large_file_is_copied(self):
        run = self.setup_run()
        source, target = run.host_path("G6PIC.DAT"), run.set_path("G6PIC.DAT")
        self.addCleanup(lambda: [os.remove(p) for p in (source, target) if os.path.exists(p)])
        # Long enough to copy for a second or more; not a GiB, whose unlink
        # (up to 1 s on this machine) Wine's server does while every program
        # of the prefix waits on it, the setup's windows among them.
        digest = write_random(source, 256 * MiB)
        run.start()
        driver = run.drive(O["driver"], [
            "window=G6SETUP_Form1", "box", "endsession=query", "press=OK", "probe=G6SETUP_Form2",
            "box", "press=OK", "gone=G6SETUP_Form1"], timeout=300)
        driver.expect("window")
        self.assertBox(driver.expect("box"), CONFIRMATION)
        asked = driver.expect("endsession")
        self.assertEqual(("1", "1"), (asked["answered"], asked["answer"]), "at the confirmation")
        driver.expect("pressed")

        # From OK until the progress window: every probe answered at once, and
        # the logoff refused until the file work is done.
        probed = driver.expect("probed", deadline=300)
        self.assertLess(int(probed["slowest"]), 500, probed)
        self.assertRegex(probed["queries"], r"\A0+1*\Z", probed)

        self.assertBox(driver.expect("box"), COMPLETION)
        self.assertFinished(driver, ["pressed", "gone"])
        self.assertEqual(0, run.wait())
        self.assertEqual(digest, sha256_of(target))

    def test_logoff_at_the_confirmation_ends_it_untouched(self):
        run = self.setup_run()
        before = self.state(run)
        # The log is beside the game, which the test compares as a whole.
        log = run.sandbox.host_path("C:\\logoff.log")
        run.start("/LOG=C:\\logoff.log")
        driver = run.drive(O["driver"], ["window=G6SETUP_Form1", "box", "endsession=query",
                                         "endsession=end", "gone=G6SETUP_Form1"])
        driver.expect("window")
        self.assertBox(driver.expect("box"), CONFIRMATION)
        self.assertEqual("1", driver.expect("endsession")["answer"])
        driver.expect("endsession")
        self.assertFinished(driver, ["gone"])
        self.assertEqual(1, run.wait())
        self.assertEqual(before, self.state(run))
        # Its closing line was written before the process ended.
        with open(log, "rb") as f:
            last = f.read().decode("utf-8").rstrip("\r\n").rsplit("\r\n", 1)[-1]
        self.assertTrue(last.endswith("] 終了コード 1：キャンセル（ログオフまたはシャットダウン）"), last)


    def test_quit_from_outside_is_named_in_the_log(self):
        """A WM_QUIT posted during the progress window ends its showing and
        closes the completion box unanswered: the log says so, not that OK
        was pressed."""
        run = self.setup_run()
        log = run.sandbox.host_path("C:\\quit.log")
        run.start("/LOG=C:\\quit.log")
        driver = run.drive(O["driver"], ["window=G6SETUP_Form1", "box", "press=OK",
                                         "window=G6SETUP_Form2", "close=quit", "gone=G6SETUP_Form1"])
        driver.expect("window")
        self.assertBox(driver.expect("box"), CONFIRMATION)
        driver.expect("pressed")
        driver.expect("window")
        self.assertFinished(driver, ["closed", "gone"])
        self.assertEqual(0, run.wait())
        with open(log, "rb") as f:
            lines = [line.split("] ", 1)[1] for line in f.read().decode("utf-8-sig").split("\r\n")[:-1]]
        self.assertIn("メッセージ「セットアップ完了」（閉じられました）："
                      "ジモルガ 【 小六用 】　出題ファイルのインストールが完了しました。", lines)
        self.assertEqual("終了コード 0：インストール完了（外から終了を求められました（WM_QUIT））", lines[-1])


    def test_hourglass_from_the_first_copy_to_the_completion(self):
        """The pointer over the title: the arrow at the confirmation, the
        hourglass while a large file is copied and during the progress
        window, the arrow again at the completion box."""
        run = self.setup_run()
        source = run.host_path("G6Q.DAT")
        self.addCleanup(lambda: os.path.exists(source) and os.remove(source))
        with open(source, "wb") as f:
            f.truncate(768 * MiB)  # sparse: quick to make, as long as any to copy
        run.start()
        driver = run.drive(O["driver"], [
            "window=G6SETUP_Form1", "box", "pointer", "press=OK",
            "file=" + SET_DIR + "~g6copy~*.tmp", "pointer",
            "window=G6SETUP_Form2", "window=G6SETUP_Form1", "pointer",
            "box", "pointer", "press=OK", "gone=G6SETUP_Form1"], timeout=300)
        events, rc = driver.finish()
        self.assertEqual(0, rc, driver.lines)
        confirming, copying, progress, completing = [
            e["handle"] for e in events if e.kind == "pointer"]
        self.assertEqual(copying, progress, "no hourglass during the copy")
        self.assertNotEqual(confirming, copying)
        self.assertEqual(confirming, completing, "no arrow at the completion box")
        self.assertEqual(0, run.wait())


def write_random(path, size):
    """Random bytes, each chunk its own; returns their SHA-256."""
    digest = hashlib.sha256()
    with open(path, "wb") as f:
        for _ in range(size // (8 * MiB)):
            chunk = os.urandom(8 * MiB)
            digest.update(chunk)
            f.write(chunk)
    return digest.hexdigest()


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        while chunk := f.read(8 * MiB):
            digest.update(chunk)
    return digest.hexdigest()


for _name, _close in CLOSES.items():
    def _check(self, close=_close):
        self.check_close_during_progress(close)
    setattr(ResponsiveTest, "test_close_during_progress_" + _name, _check)


if __name__ == "__main__":
    harness.main()
