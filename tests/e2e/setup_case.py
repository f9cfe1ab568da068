"""What every end-to-end case shares: the boxes as the person sees them, and a
test case that lays out a sandbox, starts the setup and answers its boxes."""

import os
import unittest

from wine import harness
from wine.harness import GAME_DIR

O = harness.OPTIONS

# (title, icon, buttons, text) of each box, as the person sees them.
CONFIRMATION = ("出題セットアップ", "none", "OK,Cancel",
                "ジモルガ：\n\n小六用出題プログラムのセットアップを開始します。\n")
MESSAGE_1 = ("環境チェックエラー1", "critical", "OK",
             "ジモルガ本体がインストールされてません。\n\nジモルガ本体を先にインストールして下さい。\n\n"
             + " " * 21 + "終了します！")
MESSAGE_2 = ("環境チェックエラー2", "critical", "OK",
             "ルートディレクトリにインストールされています。\n\n"
             "ジモルガ本体と同じホルダー上にインストールして下さい。\n\n" + " " * 28 + "終了します！")
MESSAGE_3 = ("環境チェックエラー3", "critical", "OK",
             "インストールされたホルダーにジモルガ本体がありません。\n\n"
             "ジモルガ本体と同じホルダー上にインストールして下さい。\n\n" + " " * 28 + "終了します！")
COMPLETION = ("セットアップ完了", "information", "OK",
              "ジモルガ 【 小六用 】\n\n出題ファイルのインストールが完了しました。\n")
QUESTION_MISSING = ("警告：出題ファイル検出不可", "critical", "OK",
                    "出題ファイル：　【Ｇ６Ｑ．ＤＡＴ】　が見つかりません。")
PICTURE_MISSING = ("警告：出題ファイル検出不可", "critical", "OK",
                   "出題ファイル：　【Ｇ６ＰＩＣ．ＤＡＴ】　が見つかりません。")
QUESTION_NOT_COPIED = ("警告：出題ファイルコピー不可", "critical", "OK",
                       "出題ファイル：　【Ｇ６Ｑ．ＤＡＴ】　をインストールできませんでした。")
PICTURE_NOT_COPIED = ("警告：出題ファイルコピー不可", "critical", "OK",
                      "出題ファイル：　【Ｇ６ＰＩＣ．ＤＡＴ】　をインストールできませんでした。")
SETTINGS_NOT_SAVED = ("警告：設定保存不可", "critical", "OK", "ジモルガの設定を保存できませんでした。")

SET_DIR = GAME_DIR + "G6JMR\\"
DARK_BLUE = (0, 0, 192)
GREY = (128, 128, 128)


class SetupCase(unittest.TestCase):
    # -- fixture

    def uidriver(self):
        """The UI driver's exe, where the sandbox's user may run it."""
        return O["driver"]

    def sandbox(self, size="1024x768", name=None, dpi=96):
        sandbox = harness.Sandbox(os.path.join(O["work"], name or self._testMethodName),
                                  size, dpi)
        self.addCleanup(sandbox.stop)
        return sandbox.start()

    def setup_run(self, sandbox=None, **layout):
        return harness.SetupRun(sandbox or self.sandbox(), O["setup"], O["standin"]).lay_out(**layout)

    def state(self, run):
        s = run.sandbox
        return (harness.snapshot(s.host_path(run.game_dir)),
                harness.snapshot(s.host_path(run.setup_dir)), s.settings())

    def assertBox(self, event, expected, owner="G6SETUP_Form1"):
        title, icon, buttons, text = expected
        self.assertEqual(title, event["title"], event)
        self.assertEqual(text, event["text"], event)
        self.assertEqual(buttons, event["buttons"], event)
        self.assertEqual(icon, event["icon"], event)
        self.assertEqual(owner, event["owner"], event)

    def assertFinished(self, driver, kinds):
        events, rc = driver.finish()
        self.assertEqual((kinds, 0), ([e.kind for e in events], rc), driver.lines)

    def confirm_then_answer(self, run, second):
        """Confirms, checks the one box that follows (unless None) and answers it; returns
        the confirmation's press and that box."""
        driver = run.drive(self.uidriver(), ["window=G6SETUP_Form1", "box", "press=OK", "box",
                                         "press=OK", "gone=G6SETUP_Form1"])
        driver.expect("window")
        self.assertBox(driver.expect("box"), CONFIRMATION)
        answered = driver.expect("pressed")
        box = driver.expect("box")
        if second is not None:
            self.assertBox(box, second)
        self.assertFinished(driver, ["pressed", "gone"])
        return answered, box

    def start_confirmed(self, run):
        """Starts the setup and confirms; the driver goes on waiting for the
        progress window, so that the setup can be killed during its work."""
        run.start()
        driver = run.drive(self.uidriver(), ["window=G6SETUP_Form1", "box", "press=OK",
                                         "window=G6SETUP_Form2"], timeout=120)
        driver.expect("window")
        driver.expect("box")
        driver.expect("pressed")
        return driver

    def start_asking(self, run):
        """Starts the setup and returns once it asks for confirmation, which
        it goes on asking."""
        run.start()
        driver = run.drive(self.uidriver(), ["window=G6SETUP_Form1", "box"])
        driver.expect("window")
        self.assertBox(driver.expect("box"), CONFIRMATION)
        self.assertFinished(driver, [])

    def assertRefused(self, run, message, code):
        before = self.state(run)
        run.start()
        self.confirm_then_answer(run, message)
        self.assertEqual(code, run.wait())
        self.assertEqual(before, self.state(run), "a refused setup changed something")

    def tmpfs(self, sandbox, name, size, why):
        """A file system of its own for this case, or the case is skipped,
        saying why, where the machine refuses the mount."""
        disk = harness.Tmpfs(os.path.join(sandbox.dir, name), size)
        if disk.refused:
            self.skipTest(f"{why} needs a tmpfs of its own, and this machine "
                          f"refused the mount: {disk.refused}")
        self.addCleanup(disk.unmount)
        return disk

    def set_dir(self, sandbox, name=""):
        return os.path.join(sandbox.host_path(SET_DIR), name)
