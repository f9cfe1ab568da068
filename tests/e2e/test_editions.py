"""Editions other than G6, alone and beside G6 in one game, driven through
their windows as a family would run them."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from wine import harness  # noqa: E402
from wine.harness import DEADLINE, GAME_DIR, PICTURE_BYTES, QUESTION_BYTES  # noqa: E402
from setup_case import O, SetupCase  # noqa: E402

# 1618, as the wine command's own exit status carries it: its low byte (the
# driver's watch reads the whole code, test_unattended.py).
ALREADY_RUNNING = 1618 & 0xFF


def confirmation(grade_label):
    return ("出題セットアップ", "none", "OK,Cancel",
            f"ジモルガ：\n\n{grade_label}出題プログラムのセットアップを開始します。\n")


def completion(grade_label):
    return ("セットアップ完了", "information", "OK",
            f"ジモルガ 【 {grade_label} 】\n\n出題ファイルのインストールが完了しました。\n")


def form(run, number):
    """The window class of the edition's Form1 or Form2: G3SETUP_Form1 for G3,
    whatever the exe's file is named."""
    return f"{run.set_code}SETUP_Form{number}"


class EditionsTest(SetupCase):
    def edition_run(self, sandbox, set_code, named=None, **layout):
        exe = os.path.join(O["editions"], set_code + "SETUP.EXE")
        run = harness.SetupRun(sandbox, exe, O["standin"], set_code)
        run.exe_name = named or run.exe_name
        return run.lay_out(**layout)

    def install(self, run, grade_label):
        """Runs the edition through to its completion box and OK."""
        run.start()
        title = form(run, 1)
        driver = run.drive(O["driver"], [
            f"window={title}", "box", "press=OK", f"window={form(run, 2)}", "box",
            "press=OK", f"gone={title}"])
        driver.expect("window")
        self.assertBox(driver.expect("box"), confirmation(grade_label), title)
        answered = driver.expect("pressed")
        self.assertEqual(f"{grade_label}問題をインストール中．．．", driver.expect("window")["title"])
        finished = driver.expect("box")
        self.assertBox(finished, completion(grade_label), title)
        self.assertGreaterEqual(finished.ms - answered.ms, 11000, driver.lines)
        self.assertFinished(driver, ["pressed", "gone"])
        self.assertEqual(0, run.wait())

    def assertSetInPlace(self, run):
        code = run.set_code
        self.assertEqual(QUESTION_BYTES, harness.read(run.set_path(code + "Q.DAT")))
        self.assertEqual(PICTURE_BYTES, harness.read(run.set_path(code + "PIC.DAT")))
        self.assertFalse(os.path.exists(run.host_path(code + "Q.DAT")))
        self.assertFalse(os.path.exists(run.host_path(code + "PIC.DAT")))
        self.assertEqual({"LevelNum": "17", "RecPlayerNum": "0"},
                         run.sandbox.settings()[code + "JMR"])

    def test_third_grade(self):
        run = self.edition_run(self.sandbox(), "G3")
        self.install(run, "小三用")
        self.assertSetInPlace(run)
        self.assertEqual(["G3SETUP.EXE"], os.listdir(run.host_path()))
        self.assertEqual({"ExePath": GAME_DIR, "G3SET": "1", "LastUse": "3"},
                         run.sandbox.settings()["SYSTEM"])

    def test_renamed_exe_keeps_its_edition(self):
        # G3SETUP.EXE under G6's name, beside both sets: it still installs G3 alone.
        sandbox = self.sandbox()
        sixth = self.edition_run(sandbox, "G6")
        third = self.edition_run(sandbox, "G3", named="G6SETUP.EXE")
        self.install(third, "小三用")
        self.assertSetInPlace(third)
        self.assertEqual(["G6PIC.DAT", "G6Q.DAT", "G6SETUP.EXE"],
                         sorted(os.listdir(sixth.host_path())))
        self.assertFalse(os.path.exists(sixth.set_path()))
        self.assertEqual({"ExePath": GAME_DIR, "G3SET": "1", "LastUse": "3"},
                         sandbox.settings()["SYSTEM"])

    def test_two_editions_into_one_game(self):
        # Both editions and their sets side by side in one folder, run in turn.
        sandbox = self.sandbox()
        third = self.edition_run(sandbox, "G3")
        sixth = self.edition_run(sandbox, "G6")
        self.install(third, "小三用")
        self.install(sixth, "小六用")
        self.assertSetInPlace(third)
        self.assertSetInPlace(sixth)
        self.assertEqual(["G3SETUP.EXE", "G6SETUP.EXE"], sorted(os.listdir(third.host_path())))
        self.assertEqual({"ExePath": GAME_DIR, "G3SET": "1", "G6SET": "1", "LastUse": "3"},
                         sandbox.settings()["SYSTEM"])

    def test_first_grade_picture_missing(self):
        run = self.edition_run(self.sandbox(), "G1", picture=False)
        run.start()
        driver = run.drive(O["driver"], ["window=G1SETUP_Form1", "box", "press=OK", "box",
                                         "press=OK", "gone=G1SETUP_Form1"])
        driver.expect("window")
        self.assertBox(driver.expect("box"), confirmation("小一用"), "G1SETUP_Form1")
        driver.expect("pressed")
        self.assertBox(driver.expect("box"), (
            "警告：出題ファイル検出不可", "critical", "OK",
            "出題ファイル：　【Ｇ１ＰＩＣ．ＤＡＴ】　が見つかりません。"), "G1SETUP_Form1")
        self.assertFinished(driver, ["pressed", "gone"])
        self.assertEqual(7, run.wait())
        self.assertEqual([], os.listdir(run.set_path()))
        self.assertEqual({"ExePath": GAME_DIR}, run.sandbox.settings()["SYSTEM"])

    def test_two_editions_at_once(self):
        sandbox = self.sandbox()
        third = self.edition_run(sandbox, "G3")
        sixth = self.edition_run(sandbox, "G6")
        before = self.state(third)
        third.start()
        first = third.drive(O["driver"], ["window=G3SETUP_Form1", "box"])
        first.expect("window")
        self.assertBox(first.expect("box"), confirmation("小三用"), "G3SETUP_Form1")
        self.assertFinished(first, [])

        # The sixth grade's setup, started while the third grade's asks.
        self.assertEqual(ALREADY_RUNNING, sixth.start().wait(DEADLINE))
        self.assertEqual(before, self.state(third))

        self.assertFinished(third.drive(O["driver"], ["box", "press=Cancel",
                                                      "gone=G3SETUP_Form1"]),
                            ["box", "pressed", "gone"])
        self.assertEqual(1, third.wait())
        self.assertEqual(before, self.state(third))


if __name__ == "__main__":
    harness.main()
