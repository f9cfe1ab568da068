"""G6SETUP.EXE on an unusual or hostile machine: any path, settings values left
by others, a DLL planted beside it, a second copy of it, a full disk, data
files that are busy, empty or not files at all, and a kill at any moment."""

import fnmatch
import glob
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from wine import harness  # noqa: E402
from wine.harness import DEADLINE, PICTURE_BYTES, QUESTION_BYTES, SETTINGS_KEY  # noqa: E402
from setup_case import (  # noqa: E402
    COMPLETION, MESSAGE_3, QUESTION_MISSING, QUESTION_NOT_COPIED,
    PICTURE_NOT_COPIED, SET_DIR, SetupCase)

O = harness.OPTIONS
MiB = 1024 * 1024
TEMP_PATTERN = "~g6copy*.tmp"
# 1618, as the wine command's own exit status carries it: its low byte (the
# driver's watch reads the whole code, test_unattended.py).
ALREADY_RUNNING = 1618 & 0xFF


def long_dir(root, depth):
    """A folder depth levels below root, 16 characters a level."""
    return root + "".join(f"長いフォルダーの名前・その{i:02d}\\" for i in range(depth))


def folder_of_length(length):
    """C:\\aaa...\\bbb\\, `length` characters long, 200 characters a level."""
    path = "C:\\"
    while len(path) + 201 < length:
        path += "a" * 200 + "\\"
    return path + "b" * (length - len(path) - 1) + "\\"


def sha(data):
    return hashlib.sha256(data).hexdigest()[:16] if data is not None else None


def read_or_none(path):
    return harness.read(path) if os.path.isfile(path) else None


class HardeningTest(SetupCase):
    # -- fixture

    def install(self, run):
        run.start()
        self.confirm_then_answer(run, COMPLETION)
        self.assertEqual(0, run.wait())

    def assertInstalled(self, run, question=QUESTION_BYTES, picture=PICTURE_BYTES, left=()):
        """The set in place, `left` (and the setup) still beside the setup, the
        settings saved."""
        self.assertEqual(sha(question), sha(read_or_none(run.set_path("G6Q.DAT"))))
        self.assertEqual(sha(picture), sha(read_or_none(run.set_path("G6PIC.DAT"))))
        self.assertEqual(["G6PIC.DAT", "G6Q.DAT"], sorted(os.listdir(run.set_path())))
        self.assertEqual(sorted(["G6SETUP.EXE", *left]), sorted(os.listdir(run.host_path())))
        settings = run.sandbox.settings()
        self.assertEqual("1", settings["SYSTEM"].get("G6SET"), settings)
        self.assertEqual({"LevelNum": "17", "RecPlayerNum": "0"}, settings.get("G6JMR"))

    def assertNotCopied(self, run, box, code, sources, installed=()):
        """The copy-failure box; the sources as they were, only `installed`
        in the set's folder and no setting written."""
        run.start()
        self.confirm_then_answer(run, box)
        self.assertEqual(code, run.wait())
        self.assertEqual(sources, harness.snapshot(run.host_path()))
        self.assertEqual(sorted(installed), sorted(os.listdir(run.set_path())))
        self.assertEqual({"ExePath": run.game_dir}, run.sandbox.settings()["SYSTEM"])

    # -- any path

    def test_any_path(self):
        cases = {
            "unicode": dict(setup_dir="C:\\セットアップ 📚 かな カナ 漢字\\",
                            game_dir="C:\\Program Files\\ジモルガ 🎮 本体\\"),
            "long": dict(setup_dir=long_dir("C:\\セットアップ\\", 17),
                         game_dir=long_dir("C:\\ゲーム\\", 17)),
        }
        for name, layout in cases.items():
            with self.subTest(name):
                run = self.setup_run(self.sandbox(name=f"test_any_path_{name}"), **layout)
                if name == "long":
                    self.assertGreater(len(run.setup_dir), 260)
                    self.assertGreater(len(run.game_dir), 260)
                self.install(run)
                self.assertInstalled(run)

    # -- ExePath as another program may have left it

    def test_exe_path_from_outside(self):
        # The game lies at C:\ジモルガ\ and the setup starts in C:\セットアップ\, so
        # a relative path resolved against the current folder would find it.
        cases = {
            "empty": "",
            "relative": "..\\ジモルガ\\",
            "relative_to_the_drive": "\\ジモルガ\\",
            "one_long_name": "C:\\" + "長" * 20000 + "\\",
            "many_levels": "C:\\" + "ジモルガ\\" * 4000,
        }
        for name, exe_path in cases.items():
            with self.subTest(name):
                sandbox = self.sandbox(name=f"test_exe_path_from_outside_{name}")
                self.assertRefused(self.setup_run(sandbox, exe_path=exe_path), MESSAGE_3, 4)

    def test_exe_path_not_text(self):
        sandbox = self.sandbox()
        run = self.setup_run(sandbox, register=False)
        sandbox.reg_add(SETTINGS_KEY + "\\SYSTEM", "ExePath", "6", kind="REG_DWORD")
        before = self.state(run)
        run.start()
        _, box = self.confirm_then_answer(run, None)
        self.assertEqual(("予期しないエラー", "critical", "OK"),
                         (box["title"], box["icon"], box["buttons"]))
        self.assertRegex(box["text"], r"\A予期しないエラーが発生しました。\n\nエラー \d+: .+\n\n終了します！\Z")
        self.assertEqual(5, run.wait())
        self.assertEqual(before, self.state(run))

    def test_exe_path_past_any_path(self):
        # ExePath + JIMORU.EXE in the \\?\ form at the longest a path can be,
        # one past it and far past it (Wine's lookup crashed near 60,000); the
        # registry holds all of them.
        limit = 32767 - len("\\\\?\\") - len("JIMORU.EXE")
        lengths = {"at_the_limit": limit, "one_past": limit + 1, "sixty_thousand": 60000,
                   "a_megabyte": MiB}
        for name, length in lengths.items():
            with self.subTest(name):
                sandbox = self.sandbox(name=f"test_exe_path_past_any_path_{name}")
                run = self.setup_run(sandbox, register=False)
                exe_path = folder_of_length(length)
                sandbox.reg_import(SETTINGS_KEY + "\\SYSTEM", "ExePath", exe_path)
                self.assertEqual(len(exe_path), len(sandbox.settings()["SYSTEM"]["ExePath"]))
                self.assertRefused(run, MESSAGE_3, 4)

    # -- a source that already is its target

    def test_started_where_the_set_already_is(self):
        cases = {
            # C:\ジモルガ\G6JMR\ holds the setup and its data, ExePath C:\ジモルガ\.
            "inside_the_sets_folder": dict(setup_dir=SET_DIR),
            # The set's folder is a link to the setup's.
            "linked_from_the_sets_folder": dict(),
        }
        for name, layout in cases.items():
            with self.subTest(name):
                sandbox = self.sandbox(name=f"test_started_where_the_set_already_is_{name}")
                run = self.setup_run(sandbox, **layout)
                if not layout:
                    os.symlink(run.host_path(), run.set_path())
                self.install(run)
                self.assertEqual(sha(QUESTION_BYTES), sha(read_or_none(run.set_path("G6Q.DAT"))))
                self.assertEqual(sha(PICTURE_BYTES), sha(read_or_none(run.set_path("G6PIC.DAT"))))
                self.assertEqual(["G6PIC.DAT", "G6Q.DAT", "G6SETUP.EXE"],
                                 sorted(os.listdir(run.set_path())))
                self.assertEqual(not layout, os.path.islink(run.set_path()))
                settings = run.sandbox.settings()
                self.assertEqual("1", settings["SYSTEM"].get("G6SET"), settings)
                self.assertEqual({"LevelNum": "17", "RecPlayerNum": "0"}, settings.get("G6JMR"))

    # -- only its own code, one at a time

    def test_planted_dll(self):
        run = self.setup_run()
        folder = run.host_path()
        shutil.copyfile(O["planted"], os.path.join(folder, "uxtheme.dll"))
        # A program that does not restrict where its DLLs come from, beside it.
        shutil.copyfile(O["standin"], os.path.join(folder, "PROBE.EXE"))
        run.sandbox.env["WINEDLLOVERRIDES"] += ";uxtheme=n,b"
        marker = os.path.join(folder, "uxtheme.dll.loaded")

        self.install(run)
        self.assertFalse(os.path.exists(marker), "the setup loaded the planted DLL")
        self.assertInstalled(run, left=["uxtheme.dll", "PROBE.EXE"])

        probe = run.sandbox.spawn([run.setup_dir + "PROBE.EXE"], cwd=folder)
        harness.Driver(run.sandbox, O["driver"], ["box", "press=OK"]).finish()
        probe.wait(timeout=DEADLINE)
        self.assertTrue(os.path.exists(marker), "the planted DLL would not have been loaded "
                                                "anyway, so this shows nothing")
        self.assertIn("PROBE.EXE", harness.read(marker).decode("utf-16-le"))

    def test_second_instance(self):
        run = self.setup_run()
        before = self.state(run)
        self.start_asking(run)

        second = run.sandbox.spawn([run.setup_dir + "G6SETUP.EXE"], cwd=run.host_path())
        self.assertEqual(ALREADY_RUNNING, second.wait(timeout=DEADLINE))
        listed, _ = run.drive(O["driver"], ["windows"]).finish()
        classes = [e["class"] for e in listed if e["class"] in ("G6SETUP_Form1", "#32770")]
        self.assertEqual(["#32770", "G6SETUP_Form1"], sorted(classes), listed)
        self.assertEqual(before, self.state(run))

        self.assertFinished(run.drive(O["driver"], ["box", "press=Cancel", "gone=G6SETUP_Form1"]),
                            ["box", "pressed", "gone"])
        self.assertEqual(1, run.wait())

    # -- the disk and the data files

    def test_full_disk(self):
        # Which copy finds the disk full: (question, picture) sizes, box, code.
        cases = {
            "question": (8 * MiB, 64 * 1024, QUESTION_NOT_COPIED, 8, []),
            "picture": (64 * 1024, 8 * MiB, PICTURE_NOT_COPIED, 9, ["G6Q.DAT"]),
        }
        for name, (question, picture, box, code, installed) in cases.items():
            with self.subTest(name):
                sandbox = self.sandbox(name=f"test_full_disk_{name}")
                disk = self.tmpfs(sandbox, "disk-g", "4m", "the full disk")
                sandbox.map_drive("g", disk.path)
                run = self.setup_run(sandbox, game_dir="G:\\ジモルガ\\")
                harness.write(run.host_path("G6Q.DAT"), os.urandom(question))
                harness.write(run.host_path("G6PIC.DAT"), os.urandom(picture))
                sources = harness.snapshot(run.host_path())
                self.assertNotCopied(run, box, code, sources, installed)
                if installed:
                    self.assertEqual(sources["G6Q.DAT"], harness.read(run.set_path("G6Q.DAT")))

    def test_awkward_sources(self):
        def empty(run):
            harness.write(run.host_path("G6Q.DAT"), b"")

        def folder(run):
            os.remove(run.host_path("G6Q.DAT"))
            os.makedirs(run.host_path("G6Q.DAT"))
            harness.write(run.host_path("G6Q.DAT", "inside"), b"kept")

        def held(mode):
            def hold(run):
                holder = run.sandbox.spawn([O["hold_file"], mode, run.setup_dir + "G6Q.DAT"],
                                           stdout=subprocess.PIPE)
                self.assertEqual(b"held", holder.stdout.readline().strip())
            return hold

        # name -> (what is done to G6Q.DAT, the box and code at the end, what
        # stays beside the setup)
        cases = {
            "empty": (empty, QUESTION_MISSING, 6, None),
            "a_folder": (folder, QUESTION_NOT_COPIED, 8, None),
            "held_for_reading": (held("read"), COMPLETION, 0, ["G6Q.DAT"]),
            "held_exclusively": (held("exclusive"), QUESTION_NOT_COPIED, 8, None),
        }
        for name, (spoil, box, code, left) in cases.items():
            with self.subTest(name):
                run = self.setup_run(self.sandbox(name=f"test_awkward_sources_{name}"))
                spoil(run)
                sources = harness.snapshot(run.host_path())
                if box is COMPLETION:
                    self.install(run)
                    self.assertInstalled(run, question=sources["G6Q.DAT"], left=left)
                else:
                    self.assertNotCopied(run, box, code, sources)

    def test_empty_source_is_a_missing_one(self):
        # The set installed and the sources gone; then an empty G6Q.DAT beside
        # the setup (a download cut short), the picture file still there.
        run = self.setup_run(self.sandbox())
        self.install(run)
        harness.write(run.host_path("G6PIC.DAT"), PICTURE_BYTES)
        harness.write(run.host_path("G6Q.DAT"), b"")
        installed, settings = harness.snapshot(run.set_path()), run.sandbox.settings()

        run.start()
        self.confirm_then_answer(run, QUESTION_MISSING)
        self.assertEqual(6, run.wait())
        self.assertEqual(installed, harness.snapshot(run.set_path()), "the installed set changed")
        self.assertEqual(settings, run.sandbox.settings())
        self.assertEqual(b"", harness.read(run.host_path("G6Q.DAT")))

        # A first installation with an empty picture file: no file of the set
        # is copied, and the log names the cause.
        fresh = self.setup_run(self.sandbox(name="test_empty_source_is_a_missing_one_picture"))
        harness.write(fresh.host_path("G6PIC.DAT"), b"")
        sources = harness.snapshot(fresh.host_path())
        process = fresh.sandbox.spawn([fresh.setup_dir + fresh.exe_name, "/S",
                                       "/LOG=C:\\setup.log"], cwd=fresh.host_path())
        self.assertEqual(7, process.wait(timeout=DEADLINE))
        self.assertEqual(sources, harness.snapshot(fresh.host_path()))
        self.assertEqual({}, harness.snapshot(fresh.set_path()))
        self.assertNotIn("G6SET", fresh.sandbox.settings().get("SYSTEM", {}))
        log = harness.read(fresh.sandbox.host_path("C:\\setup.log")).decode("utf-8-sig")
        closing = log.rstrip("\r\n").split("\r\n")[-1]
        self.assertIn("終了コード 7：", closing)
        self.assertIn("空のファイル", closing)

    def test_source_folder_refuses_deletion(self):
        sandbox = self.sandbox()
        disk = self.tmpfs(sandbox, "disk-s", "4m", "a folder that refuses deletion")
        sandbox.map_drive("s", disk.path)
        run = self.setup_run(sandbox, setup_dir="S:\\セットアップ\\")
        disk.read_only()
        self.install(run)
        self.assertInstalled(run, left=["G6Q.DAT", "G6PIC.DAT"])

    # -- killed at any moment

    def test_killed_at_any_moment(self):
        sandbox = self.sandbox()
        run = self.setup_run(sandbox)
        data = {"G6Q.DAT": os.urandom(24 * MiB), "G6PIC.DAT": os.urandom(128 * MiB)}
        old = {"G6Q.DAT": b"earlier questions", "G6PIC.DAT": b"earlier pictures"}

        def lay_out(earlier_set, remove_temps=True):
            for name, content in data.items():
                source = run.host_path(name)
                if not (os.path.isfile(source) and os.path.getsize(source) == len(content)
                        and harness.read(source) == content):
                    harness.write(source, content)
            os.makedirs(run.set_path(), exist_ok=True)
            for entry in os.listdir(run.set_path()):
                if remove_temps or not fnmatch.fnmatch(entry, TEMP_PATTERN):
                    os.remove(run.set_path(entry))
            if earlier_set:
                for name, content in old.items():
                    harness.write(run.set_path(name), content)

        def start_and_confirm():
            return self.start_confirmed(run), time.monotonic()

        def kill_after(delay):
            driver, answered = start_and_confirm()
            time.sleep(max(0.0, answered + delay - time.monotonic()))
            os.kill(run.process.pid, signal.SIGKILL)
            run.wait()
            driver.kill()
            return self.check_whole(run, data, old)

        # How long the file work takes here: until both sources are gone.
        lay_out(earlier_set=False)
        driver, answered = start_and_confirm()
        sources = [run.host_path(name) for name in data]
        self.assertTrue(harness.wait_until(lambda: not any(map(os.path.exists, sources)),
                                           deadline=300, interval=0.005))
        installation = time.monotonic() - answered
        os.kill(run.process.pid, signal.SIGKILL)
        run.wait()
        driver.kill()

        moments = 24
        seen = {}
        for i in range(moments):
            delay = installation * 1.1 * i / (moments - 1)
            lay_out(earlier_set=i % 2 == 1)
            seen.setdefault(kill_after(delay), []).append(round(delay, 3))
        print("after each kill, by delay:", seen, file=sys.stderr)
        self.assertTrue(any(state[-1] for state in seen), f"no kill came during a copy: {seen}")

        # The next run clears up what a killed one left behind.
        for attempt in range(10):
            if glob.glob(os.path.join(run.set_path(), TEMP_PATTERN)):
                break
            during_copy = [d for state, delays in seen.items() if state[-1] for d in delays]
            lay_out(earlier_set=False)
            kill_after(during_copy[attempt % len(during_copy)])
        self.assertTrue(glob.glob(os.path.join(run.set_path(), TEMP_PATTERN)))
        lay_out(earlier_set=False, remove_temps=False)
        self.install(run)
        self.assertInstalled(run, question=data["G6Q.DAT"], picture=data["G6PIC.DAT"])

    def check_whole(self, run, data, old):
        """Each data file whole in at least one place, the source untouched and
        a target either complete or the earlier one; returns what was where."""
        state = []
        for name, content in data.items():
            source = read_or_none(run.host_path(name))
            target = read_or_none(run.set_path(name))
            where = f"{name}: source {sha(source)}, target {sha(target)}, whole {sha(content)}"
            self.assertTrue(content in (source, target), where)
            self.assertIn(source, (None, content), where)
            self.assertIn(target, (None, content, old[name]), where)
            state += [source is not None, target == content]
        state.append(bool(glob.glob(os.path.join(run.set_path(), TEMP_PATTERN))))
        return tuple(state)


if __name__ == "__main__":
    harness.main()
