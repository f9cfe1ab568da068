"""Accounts of one PC: a Wine prefix for each, all sharing the game's folder
and the setup's folder (linked into each drive_c), each with settings of its
own, as the accounts of a family PC or a computer room have."""

import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from wine import harness  # noqa: E402
from wine.harness import GAME_DIR, PICTURE_BYTES, QUESTION_BYTES, SETTINGS_KEY, SETUP_DIR  # noqa: E402
from setup_case import COMPLETION, O, SetupCase  # noqa: E402

QUESTION_MISSING = 6
RECORDED = "出題ファイルはインストール済み（C:\\ジモルガ\\G6JMR\\）：このアカウントの設定に記録しました"
FOUR_SETTINGS = ({"G6SET": "1", "LastUse": "6"}, {"LevelNum": "17", "RecPlayerNum": "0"})


class AccountsTest(SetupCase):
    # -- fixture

    def shared_pc(self):
        """The folders every account sees: the game's and the setup's."""
        shared = os.path.join(O["work"], self._testMethodName + "-shared")
        shutil.rmtree(shared, ignore_errors=True)  # an earlier run's of this test
        os.makedirs(shared)
        return shared

    def account(self, shared, name, setup_dir=SETUP_DIR):
        """A prefix of its own, the shared folders linked into its drive_c and
        the game registered in its own settings; the setup not laid out."""
        sandbox = self.sandbox(name=f"{self._testMethodName}-{name}")
        for windows_path, folder in ((GAME_DIR, "game"), (setup_dir, "setup")):
            host = os.path.join(shared, folder)
            os.makedirs(host, exist_ok=True)
            os.symlink(host, sandbox.host_path(windows_path).rstrip("/"))
        sandbox.reg_add(SETTINGS_KEY + "\\SYSTEM", "ExePath", GAME_DIR)
        run = harness.SetupRun(sandbox, O["setup"], O["standin"])
        run.setup_dir = setup_dir
        return run

    def silent(self, run, *arguments):
        process = run.sandbox.spawn([run.setup_dir + run.exe_name, "/S", *arguments],
                                    cwd=run.host_path())
        return process.wait(timeout=harness.DEADLINE)

    def recorded(self, run):
        settings = run.sandbox.settings()
        return ({k: settings.get("SYSTEM", {}).get(k) for k in ("G6SET", "LastUse")},
                settings.get("G6JMR"))

    def installed(self, run):
        """The installed files' bytes and times, and what is beside the setup."""
        files = [run.set_path(name) for name in ("G6Q.DAT", "G6PIC.DAT")]
        return ([(harness.read(f), os.stat(f).st_mtime_ns) for f in files],
                sorted(os.listdir(run.host_path())))

    # -- the cases

    def test_every_account_gets_the_set(self):
        shared = self.shared_pc()
        first = self.account(shared, "first").lay_out()
        second, third = self.account(shared, "second"), self.account(shared, "third")

        self.assertEqual(0, self.silent(first))
        self.assertEqual(FOUR_SETTINGS, self.recorded(first))
        installed = self.installed(first)
        self.assertEqual([QUESTION_BYTES, PICTURE_BYTES], [data for data, _ in installed[0]])
        self.assertEqual(["G6SETUP.EXE"], installed[1])

        # Shown: the progress window and the completion box, as after an installation.
        second.start()
        self.confirm_then_answer(second, COMPLETION)
        self.assertEqual(0, second.wait())
        self.assertEqual(FOUR_SETTINGS, self.recorded(second))
        self.assertEqual(installed, self.installed(second))

        # Silent, from a logon script, with the log saying what it found.
        log = "C:\\users\\setup.log"
        self.assertEqual(0, self.silent(third, "/LOG=" + log))
        self.assertEqual(FOUR_SETTINGS, self.recorded(third))
        self.assertEqual(installed, self.installed(third))
        lines = harness.read(third.sandbox.host_path(log)).decode("utf-8-sig").split("\r\n")
        self.assertTrue(any(line.endswith(" " + RECORDED) for line in lines), lines)
        self.assertTrue(lines[-2].endswith(" 終了コード 0：インストール完了"), lines)

        # The account that installed the set reruns as ever.
        before = self.state(first)
        self.assertEqual(QUESTION_MISSING, self.silent(first))
        self.assertEqual(before, self.state(first))

    def test_a_set_missing_its_picture_file_is_not_recorded(self):
        shared = self.shared_pc()
        first = self.account(shared, "first").lay_out()
        self.assertEqual(0, self.silent(first))
        os.remove(first.set_path("G6PIC.DAT"))

        for arguments in ((), ("/S",)):
            with self.subTest(arguments=arguments):
                other = self.account(shared, "other" + "".join(a.strip("/") for a in arguments))
                before = self.state(other)
                if arguments:
                    self.assertEqual(QUESTION_MISSING, self.silent(other))
                else:
                    self.assertRefused(other, ("警告：出題ファイル検出不可", "critical", "OK",
                                               "出題ファイル：　【Ｇ６Ｑ．ＤＡＴ】　が見つかりません。"),
                                       QUESTION_MISSING)
                self.assertEqual(before, self.state(other))
                settings = other.sandbox.settings()
                self.assertNotIn("G6SET", settings.get("SYSTEM", {}), settings)
                self.assertNotIn("G6JMR", settings)

        # It was the missing file that kept the set from being recorded.
        harness.write(first.set_path("G6PIC.DAT"), PICTURE_BYTES)
        self.assertEqual(0, self.silent(other))
        self.assertEqual(FOUR_SETTINGS, self.recorded(other))

    def test_an_empty_source_keeps_no_account_from_the_set(self):
        # A download cut short left an empty G6Q.DAT beside the setup once the
        # first account had installed the set.
        shared = self.shared_pc()
        first = self.account(shared, "first").lay_out()
        self.assertEqual(0, self.silent(first))
        installed = self.installed(first)
        harness.write(first.host_path("G6Q.DAT"), b"")

        second = self.account(shared, "second")
        self.assertEqual(0, self.silent(second))
        self.assertEqual(FOUR_SETTINGS, self.recorded(second))
        self.assertEqual(installed[0], self.installed(second)[0], "the installed set changed")
        self.assertEqual(b"", harness.read(second.host_path("G6Q.DAT")))

    def test_the_logon_script_of_the_docs(self):
        with open(os.path.join(O["repo"], "docs", "unattended.md"), encoding="utf-8") as f:
            page = f.read()
        script = page.split("## Every account of a PC")[1].split("```bat\n")[1].split("```")[0]
        shared = self.shared_pc()
        first = self.account(shared, "first", "C:\\JimoruSets\\").lay_out()
        second = self.account(shared, "second", "C:\\JimoruSets\\")

        def logon(run):
            """Runs the script as the account's logon would; the lines of its log."""
            s = run.sandbox
            with open(s.host_path("C:\\logon.bat"), "w", encoding="utf-8", newline="\r\n") as f:
                f.write(script)
            self.assertEqual(0, s.wine(["cmd", "/c", "C:\\logon.bat"]).returncode)
            temp = harness.decode_console(s.wine(["cmd", "/c", "echo %TEMP%"]).stdout).strip()
            log = s.host_path(temp + "\\jimoru-sets.log")
            return harness.read(log).count(b"\r\n") if os.path.exists(log) else 0

        lines = logon(first)
        self.assertGreater(lines, 0)
        self.assertEqual(FOUR_SETTINGS, self.recorded(first))
        installed = self.installed(first)
        self.assertEqual(["G6SETUP.EXE"], installed[1])

        self.assertGreater(logon(second), 0)
        self.assertEqual(FOUR_SETTINGS, self.recorded(second))
        self.assertEqual(installed, self.installed(second))

        # Once recorded, the account's setup does not run at all.
        self.assertEqual(lines, logon(first))


if __name__ == "__main__":
    harness.main()
