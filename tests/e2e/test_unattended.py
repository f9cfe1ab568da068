"""The setup run from a script: /S with no window of it ever visible, /LOG
with the log read back, /? and an unknown switch, a second setup while one
runs, and a school's six editions one after another into one game."""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from wine import harness  # noqa: E402
from wine.harness import GAME_DIR, PICTURE_BYTES, QUESTION_BYTES  # noqa: E402
from setup_case import CONFIRMATION, O, SET_DIR, SetupCase  # noqa: E402

LOG_NOT_WRITTEN, INTERNAL_FAULT, UNKNOWN_SWITCH, ALREADY_RUNNING = 13, 12, 14, 1618
LOG_DIR = "C:\\ログ フォルダー\\"
STAMP = re.compile(r"^(\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d)\.(\d{3}) \[(\d+)\] (.*)$")
GRADE_LABELS = {"G1": "小一用", "G2": "小二用", "G3": "小三用", "G4": "小四用", "G5": "小五用",
                "G6": "小六用"}

HELP_TEXT = (
    "使い方：G6SETUP.EXE [/S] [/LOG=ファイル名]\n\n"
    "/S\n　画面を出さずにセットアップします。\n"
    "/LOG=ファイル名\n　経過をファイルに書き足します。\n　空白を含む名前は \"…\" で囲みます。\n"
    "/? または /HELP\n　この使い方を表示します。\n\n"
    "終了コード\n"
    "0：インストール完了\n1：キャンセル\n2：ジモルガ本体が未インストール\n"
    "3：ルートディレクトリから起動\n4：ジモルガ本体が見つからない\n5：予期しないエラー\n"
    "6：【Ｇ６Ｑ．ＤＡＴ】が見つからない\n7：【Ｇ６ＰＩＣ．ＤＡＴ】が見つからない\n"
    "8：【Ｇ６Ｑ．ＤＡＴ】をコピーできない\n9：【Ｇ６ＰＩＣ．ＤＡＴ】をコピーできない\n"
    "10：設定を保存できない\n12：内部エラー\n13：ログを書き込めない（/S のとき）\n"
    "14：不明なスイッチ\n15：ジモルガのフォルダーに管理者権限が必要（/S のとき）\n"
    "1618：ほかのセットアップが実行中")
HELP = ("セットアップの使い方", "information", "OK", HELP_TEXT)


def version():
    with open(os.path.join(O["repo"], "VERSION"), encoding="utf-8") as f:
        return f.readline().strip()


def read_log(sandbox, windows_path, with_pids=False):
    """[(seconds since midnight, text)] of each line, or with_pids
    [(seconds, process id, text)]; one byte order mark at the start, CR LF
    after each line."""
    data = harness.read(sandbox.host_path(windows_path))
    assert data.startswith(b"\xef\xbb\xbf") and data.count(b"\xef\xbb\xbf") == 1, data[:40]
    text = data[3:].decode("utf-8")
    assert text.endswith("\r\n") and "\n" not in text.replace("\r\n", ""), repr(text)
    lines = []
    for line in text.split("\r\n")[:-1]:
        m = STAMP.match(line)
        assert m, line
        hours, minutes, seconds, ms = (int(n) for n in m.group(4, 5, 6, 7))
        stamp = ((hours * 60 + minutes) * 60 + seconds) + ms / 1000
        lines.append((stamp, int(m.group(8)), m.group(9)) if with_pids else (stamp, m.group(9)))
    return lines


class UnattendedTest(SetupCase):
    # -- fixture

    def edition_run(self, sandbox, set_code, **layout):
        exe = os.path.join(O["editions"], set_code + "SETUP.EXE")
        return harness.SetupRun(sandbox, exe, O["standin"], set_code).lay_out(**layout)

    def command(self, run, *arguments):
        return " ".join([f'"{run.setup_dir}{run.exe_name}"', *arguments])

    def watched(self, run, *arguments):
        """Starts the setup with `arguments` from the driver, in its own
        folder, and watches it to its end: the windows of it seen and its
        exit code."""
        driver = run.drive(O["driver"], ["start=" + self.command(run, *arguments), "watch"])
        driver.expect("started")
        events, rc = driver.finish()
        self.assertEqual(0, rc, driver.lines)
        return [e for e in events if e.kind == "seen"], int(events[-1]["code"])

    def assertSilent(self, run, arguments, code):
        seen, exit_code = self.watched(run, *arguments)
        self.assertEqual(([], code), (seen, exit_code), "a window was visible or the code is wrong")

    def assertInstalled(self, run, last_use):
        code = run.set_code
        self.assertEqual(QUESTION_BYTES, harness.read(run.set_path(code + "Q.DAT")))
        self.assertEqual(PICTURE_BYTES, harness.read(run.set_path(code + "PIC.DAT")))
        self.assertFalse(os.path.exists(run.host_path(code + "Q.DAT")))
        self.assertFalse(os.path.exists(run.host_path(code + "PIC.DAT")))
        settings = run.sandbox.settings()
        self.assertEqual("1", settings["SYSTEM"].get(code + "SET"), settings)
        self.assertEqual(last_use, settings["SYSTEM"].get("LastUse"), settings)
        self.assertEqual({"LevelNum": "17", "RecPlayerNum": "0"}, settings.get(code + "JMR"))

    def log_dir(self, sandbox):
        os.makedirs(sandbox.host_path(LOG_DIR), exist_ok=True)

    # -- /S

    def test_silent_install(self):
        run = self.setup_run()
        # A file dropped onto the exe is passed over; the switch in any spelling.
        self.assertSilent(run, [f'"{run.setup_dir}G6Q.DAT"', "-s"], 0)
        self.assertInstalled(run, "6")
        self.assertEqual(["G6SETUP.EXE"], os.listdir(run.host_path()))

    def test_silent_spellings(self):
        # What a deployment engine or an administrator types first.
        for switch in ["/SILENT", "-verysilent", "/Quiet"]:
            with self.subTest(switch):
                run = self.setup_run(self.sandbox(name=f"test_silent_spellings_{switch[1:]}"))
                self.assertSilent(run, [switch], 0)
                self.assertInstalled(run, "6")

    def test_silent_refusals(self):
        cases = {
            # name: (layout, switches, exit code)
            "not_registered": (dict(register=False), ["/S"], 2),
            "uninst": (dict(exe_path="UnInst"), ["/S"], 2),
            "root_folder": (dict(setup_dir="R:\\"), ["/S"], 3),
            "game_missing": (dict(game=False), ["/S"], 4),
            "log_not_writable": (dict(), ["/S", '"/LOG=C:\\無い フォルダー\\setup.log"'],
                                 LOG_NOT_WRITTEN),
            "unknown_switch": (dict(), ["/S", "/Quite"], UNKNOWN_SWITCH),
            "help": (dict(), ["/S", "/?"], 0),
        }
        for name, (layout, switches, code) in cases.items():
            with self.subTest(name):
                sandbox = self.sandbox(name=f"test_silent_refusals_{name}")
                if layout.get("setup_dir") == "R:\\":
                    root = os.path.join(sandbox.dir, "drive-r")
                    os.makedirs(root)
                    sandbox.map_drive("r", root)
                run = self.setup_run(sandbox, **layout)
                before = self.state(run)
                self.assertSilent(run, switches, code)
                self.assertEqual(before, self.state(run), "a refused setup changed something")

    # -- /LOG

    def test_silent_log(self):
        sandbox = self.sandbox()
        run = self.setup_run(sandbox)
        self.log_dir(sandbox)
        log = LOG_DIR + "セットアップ 記録.log"
        self.assertSilent(run, ["/S", f'/LOG="{log}"'], 0)
        self.assertInstalled(run, "6")
        lines = read_log(sandbox, log)
        texts = [text for _, text in lines]
        self.assertEqual([f"開始：G6SETUP.EXE バージョン {version()}（小六用）",
                          "モード：/S（画面なし）",
                          "実行フォルダー：C:\\セットアップ"], texts[:3])
        question, picture = (f"{len(data):,}" for data in (QUESTION_BYTES, PICTURE_BYTES))
        expected = [
            r"メッセージ「出題セットアップ」（/S のため表示せず OK 扱い）：ジモルガ：　小六用.*",
            re.escape(f"設定の読み取り：JIMORU\\SYSTEM\\ExePath → {GAME_DIR}"),
            re.escape(f"ファイルの確認：{GAME_DIR}JIMORU.EXE → あり（JIMORU.EXE）"),
            re.escape(f"フォルダーの作成：{GAME_DIR}G6JMR"),
            re.escape(f"コピー：C:\\セットアップ\\G6Q.DAT → {GAME_DIR}G6JMR\\G6Q.DAT（{question} バイト、")
            + r"\d+ ミリ秒）",
            re.escape(f"コピー：C:\\セットアップ\\G6PIC.DAT → {GAME_DIR}G6JMR\\G6PIC.DAT（{picture} バイト、")
            + r"\d+ ミリ秒）",
            re.escape("設定の保存：JIMORU\\G6JMR\\RecPlayerNum = 0"),
            re.escape("設定をディスクに書き込みました：JIMORU"),
            re.escape("設定の保存：JIMORU\\SYSTEM\\G6SET = 1"),
            re.escape("設定をディスクに書き込みました：JIMORU"),
            re.escape("削除：C:\\セットアップ\\G6Q.DAT"),
            re.escape("削除：C:\\セットアップ\\G6PIC.DAT"),
            re.escape("進行状況の表示：/S のため省略"),
            r"メッセージ「セットアップ完了」（/S のため表示せず OK 扱い）：.*",
        ]
        at = 3
        for pattern in expected:
            while at < len(texts) and not re.fullmatch(pattern, texts[at]):
                at += 1
            self.assertLess(at, len(texts), f"no line {pattern} in order in {texts}")
        self.assertEqual("終了コード 0：インストール完了", texts[-1])
        stamps = [stamp for stamp, _ in lines]
        self.assertEqual(sorted(stamps), stamps)

        # Again, the log named relative to the current folder (the setup's
        # own): appended to, and the missing file named with the system's error.
        self.assertSilent(run, ["/S", '-log="..\\ログ フォルダー\\セットアップ 記録.log"'], 6)
        again = [text for _, text in read_log(sandbox, log)]
        self.assertEqual(texts, again[:len(texts)])
        self.assertEqual(f"開始：G6SETUP.EXE バージョン {version()}（小六用）", again[len(texts)])
        self.assertRegex(again[-1], r"\A終了コード 6：【Ｇ６Ｑ．ＤＡＴ】が見つからない（エラー \d+: .+）\Z")

    def test_shown_log(self):
        sandbox = self.sandbox()
        run = self.setup_run(sandbox)
        self.log_dir(sandbox)
        log = LOG_DIR + "shown.log"
        before = self.state(run)
        driver = run.drive(O["driver"], ["start=" + self.command(run, f'/LOG="{log}"'),
                                         "window=G6SETUP_Form1", "box", "press=Cancel", "exited"])
        driver.expect("started")
        driver.expect("window")
        self.assertBox(driver.expect("box"), CONFIRMATION)
        driver.expect("pressed")
        self.assertEqual("1", driver.expect("exited")["code"])
        self.assertEqual(([], 0), driver.finish())
        texts = [text for _, text in read_log(sandbox, log)]
        self.assertEqual("モード：画面あり", texts[1])
        self.assertIn("メッセージ「出題セットアップ」（キャンセルが押されました）："
                      "ジモルガ：　小六用出題プログラムのセットアップを開始します。", texts)
        self.assertEqual("終了コード 1：キャンセル（確認でキャンセル）", texts[-1])

        # A log that cannot be written: one warning, then the setup as ever.
        driver = run.drive(O["driver"], [
            "start=" + self.command(run, '/LOG="C:\\無い フォルダー\\setup.log"'), "box",
            "press=OK", "window=G6SETUP_Form1", "box", "press=Cancel", "exited"])
        driver.expect("started")
        warning = driver.expect("box")
        self.assertEqual(("警告：ログ書き込み不可", "critical", "OK", "none"),
                         (warning["title"], warning["icon"], warning["buttons"], warning["owner"]))
        self.assertRegex(warning["text"], r"\Aログファイルに書き込めません。\n\nC:\\無い フォルダー"
                                          r"\\setup\.log\nエラー \d+: .+\n\nログを残さずにセットアップを続けます。\Z")
        driver.expect("pressed")
        driver.expect("window")
        self.assertBox(driver.expect("box"), CONFIRMATION)
        driver.expect("pressed")
        self.assertEqual("1", driver.expect("exited")["code"])
        self.assertEqual(([], 0), driver.finish())
        self.assertEqual(before[0], self.state(run)[0])
        self.assertEqual(before[2], self.state(run)[2])

    def test_log_never_the_set_or_the_game(self):
        """A log at a data file, the game or the setup itself alters none of
        them: refused before anything is touched."""
        sandbox = self.sandbox()
        run = self.setup_run(sandbox)
        # A set installed before, so that its files are there to be named.
        os.makedirs(self.set_dir(sandbox), exist_ok=True)
        for name in ("G6Q.DAT", "G6PIC.DAT"):
            harness.write(self.set_dir(sandbox, name), b"earlier " + name.encode())
        for log in [run.setup_dir + "G6Q.DAT", SET_DIR + "G6Q.DAT", GAME_DIR + "JIMORU.EXE",
                    run.setup_dir + "G6SETUP.EXE"]:
            with self.subTest(log):
                before = self.state(run)
                self.assertSilent(run, ["/S", f'/LOG="{log}"'], LOG_NOT_WRITTEN)
                self.assertEqual(before, self.state(run), "a refused log changed something")

    def test_log_never_a_file_of_the_set_or_the_game_not_there_yet(self):
        """Named as one of those files where it is not there yet, the log is
        refused before anything is made: an empty file under that name would
        be copied over the set as its source, or taken for the game."""
        sandbox = self.sandbox()
        run = self.setup_run(sandbox)
        os.makedirs(self.set_dir(sandbox), exist_ok=True)
        game = sandbox.host_path(GAME_DIR + "JIMORU.EXE")
        sources = [run.host_path(name) for name in ("G6Q.DAT", "G6PIC.DAT")]

        def game_missing():
            os.rename(game, game + ".away")

        def installed_and_sources_gone():
            os.rename(game + ".away", game)
            for source in sources:
                name = os.path.basename(source)
                harness.write(self.set_dir(sandbox, name), b"installed " + name.encode())
                os.remove(source)

        for arrange, log in [(lambda: None, SET_DIR + "G6Q.DAT"),
                             (game_missing, GAME_DIR + "JIMORU.EXE"),
                             (installed_and_sources_gone, run.setup_dir + "G6Q.DAT")]:
            with self.subTest(log):
                arrange()
                before = self.state(run)
                self.assertSilent(run, ["/S", f'/LOG="{log}"'], LOG_NOT_WRITTEN)
                self.assertEqual(before, self.state(run), "a refused log left a file")

    def test_fault_on_a_thread_during_a_silent_copy(self):
        """A thread that faults while the copy runs on another: no box, no
        window at any moment, exit 12 at once, and the log ends with it."""
        sandbox = self.sandbox()
        run = self.setup_run(sandbox)
        self.log_dir(sandbox)
        # Long enough a copy to be caught at it.
        with open(run.host_path("G6Q.DAT"), "wb") as f:
            f.truncate(768 * 1024 * 1024)
        log = LOG_DIR + "fault.log"
        # Waiting in the sandbox already, it strikes as soon as the copy's
        # temporary file shows.
        fault = sandbox.spawn([O["fault_thread"], "G6SETUP.EXE", SET_DIR[:-1]],
                              stdout=subprocess.PIPE)
        self.assertEqual(b"waiting", fault.stdout.readline().strip())
        driver = run.drive(O["driver"], ["start=" + self.command(run, "/S", f'/LOG="{log}"'),
                                         "watch"], timeout=180)
        driver.expect("started")
        self.assertEqual(b"started", fault.stdout.readline().strip())
        events, rc = driver.finish()
        self.assertEqual(0, rc, driver.lines)
        self.assertEqual([], [e for e in events if e.kind == "seen"])
        self.assertEqual(str(INTERNAL_FAULT), events[-1]["code"])
        self.assertRegex(read_log(sandbox, log)[-1][1],
                         r"\A終了コード 12：内部エラー（例外 0xC0000005、アドレス 0x[0-9A-F]{8}）\Z")
        # The source is whole beside the setup, and nothing was recorded.
        self.assertEqual(768 * 1024 * 1024, os.path.getsize(run.host_path("G6Q.DAT")))
        self.assertNotIn("G6SET", sandbox.settings().get("SYSTEM", {}))

    def test_fault_on_a_thread_at_a_shown_confirmation(self):
        """A fault on a thread the window thread does not wait on, with the
        confirmation up: from the box of the abnormal end on, the window
        thread takes no step, so the confirmation can start nothing, and the
        log's closing line is its last."""
        sandbox = self.sandbox()
        run = self.setup_run(sandbox)
        self.log_dir(sandbox)
        log = LOG_DIR + "fault.log"
        before = self.state(run)
        driver = harness.HeldDriver(sandbox, O["driver"], [
            "start=" + self.command(run, f'/LOG="{log}"'), "window=G6SETUP_Form1", "box", "pause",
            "box=予期しないエラー", "answers=5000", "press=OK", "exited"])
        driver.expect("started")
        driver.expect("window")
        self.assertBox(driver.expect("box"), CONFIRMATION)
        driver.expect("paused")
        fault = sandbox.spawn([O["fault_thread"], "G6SETUP.EXE"], stdout=subprocess.PIPE)
        self.assertEqual(b"started", fault.stdout.readline().strip())
        driver.go_on()
        box = driver.expect("box")
        self.assertEqual("予期しないエラー", box["title"])
        self.assertIn("内部エラー（例外 0xC0000005、アドレス 0x", box["text"])
        self.assertEqual("0", driver.expect("answers")["answered"],
                         "the window thread went on after the fault")
        driver.expect("pressed")
        self.assertEqual(str(INTERNAL_FAULT), driver.expect("exited")["code"])
        self.assertEqual(([], 0), driver.finish())
        self.assertEqual(before, self.state(run))
        self.assertRegex(read_log(sandbox, log)[-1][1],
                         r"\A終了コード 12：内部エラー（例外 0xC0000005、アドレス 0x[0-9A-F]{8}）\Z")

    def test_unseen_window_station_runs_as_silent(self):
        """Where no one sees the screen (a service, a deployment engine's
        session), a mistyped switch ends at once rather than on a help box
        nobody can answer, and a plain run installs with no box."""
        run = self.setup_run()
        before = self.state(run)
        for arguments, code in [(["/Quite"], UNKNOWN_SWITCH), ([], 0)]:
            with self.subTest(arguments):
                unseen = run.sandbox.spawn([O["run_unseen"], run.setup_dir + run.exe_name, *arguments],
                                           cwd=run.host_path(), stdout=subprocess.PIPE)
                self.assertEqual(f"exited {code}", unseen.stdout.readline().decode().strip())
                if code == UNKNOWN_SWITCH:
                    self.assertEqual(before, self.state(run))
        self.assertInstalled(run, "6")

    # -- /? and unknown switches

    def test_help_and_unknown_switch(self):
        run = self.setup_run()
        before = self.state(run)
        cases = {
            "/?": (HELP_TEXT, 0),
            "-Help": (HELP_TEXT, 0),
            "/Quite": ("不明なスイッチです：/Quite\n\n" + HELP_TEXT, UNKNOWN_SWITCH),
        }
        for switch, (text, code) in cases.items():
            with self.subTest(switch):
                driver = run.drive(O["driver"], ["start=" + self.command(run, switch), "box",
                                                 "press=OK", "exited"])
                driver.expect("started")
                self.assertBox(driver.expect("box"), HELP[:3] + (text,), owner="none")
                driver.expect("pressed")
                self.assertEqual(str(code), driver.expect("exited")["code"])
                self.assertEqual(([], 0), driver.finish())
        self.assertEqual(before, self.state(run))

    # -- one at a time

    def test_second_silent_run(self):
        sandbox = self.sandbox()
        run = self.setup_run(sandbox)
        self.log_dir(sandbox)
        before = self.state(run)
        self.start_asking(run)

        log = LOG_DIR + "second.log"
        self.assertSilent(run, ["/S", f'/LOG="{log}"'], ALREADY_RUNNING)
        self.assertEqual(before, self.state(run))
        self.assertEqual("終了コード 1618：ほかのセットアップが実行中", read_log(sandbox, log)[-1][1])

        self.assertFinished(run.drive(O["driver"], ["box", "press=Cancel", "gone=G6SETUP_Form1"]),
                            ["box", "pressed", "gone"])
        self.assertEqual(1, run.wait())

    # -- a school's computer room

    def test_six_editions(self):
        sandbox = self.sandbox()
        self.log_dir(sandbox)
        runs = [self.edition_run(sandbox, code) for code in GRADE_LABELS]
        log = LOG_DIR + "school.log"
        steps = []
        for run in runs:
            steps += ["start=" + self.command(run, "/S", f'/LOG="{log}"'), "watch"]
        driver = harness.Driver(sandbox, O["driver"], steps)
        events, rc = driver.finish()
        self.assertEqual(0, rc, driver.lines)
        self.assertEqual([], [e for e in events if e.kind == "seen"])
        starts = [e.ms for e in events if e.kind == "started"]
        ends = [e for e in events if e.kind == "exited"]
        self.assertEqual(["0"] * 6, [e["code"] for e in ends])
        for run in runs:
            self.assertInstalled(run, "1")
        self.assertEqual([code + "SETUP.EXE" for code in GRADE_LABELS],
                         sorted(os.listdir(runs[0].host_path())))

        lines = read_log(sandbox, log)
        heads = [i for i, (_, text) in enumerate(lines) if text.startswith("開始：")]
        self.assertEqual([f"開始：{code}SETUP.EXE バージョン {version()}（{label}）"
                          for code, label in GRADE_LABELS.items()], [lines[i][1] for i in heads])
        self.assertEqual(["終了コード 0：インストール完了"] * 6,
                         [text for _, text in lines if text.startswith("終了コード")])
        # Each run's lines carry its own process id, and only its own.
        pids = [pid for _, pid, _ in read_log(sandbox, log, with_pids=True)]
        ends_at = heads[1:] + [len(lines)]
        runs_pids = [set(pids[head:end]) for head, end in zip(heads, ends_at)]
        self.assertEqual([1] * 6, [len(p) for p in runs_pids], runs_pids)
        self.assertEqual(6, len(set.union(*runs_pids)), runs_pids)

        # No eleven-second waits: the six runs, each from its process's
        # creation to its end as the driver saw them, and each as its own
        # log tells it from first line to last.
        runs_ms = [end.ms - start for start, end in zip(starts, ends)]
        ends_at = heads[1:] + [len(lines)]
        logged_ms = [round(1000 * (lines[end - 1][0] - lines[head][0]))
                     for head, end in zip(heads, ends_at)]
        print(f"six editions: {sum(runs_ms)} ms from start to end {runs_ms}; "
              f"{sum(logged_ms)} ms first to last log line {logged_ms}", file=sys.stderr)
        self.assertLess(sum(runs_ms), 10000, runs_ms)


if __name__ == "__main__":
    harness.main()
