"""G6SETUP.EXE with the game in a folder the user may not write, as under
Program Files: the setup hands its two copies to itself run again elevated
(/ElevatedCopy), which refuses anything but its own set folder; and the set
an older setup left in the user's VirtualStore is replaced.

Wine enforces no Windows access rights but the host's own, so these run Wine
as an unprivileged Linux user of their own, in a prefix that is that user's,
with the game's folder owned by root. Wine's "runas" starts the elevated copy
as that same user: it meets the same refusal, unless the test makes the
folder writable the moment it starts (see ExeOpenGate)."""

import ctypes
import fcntl
import glob
import os
import pwd
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from wine import harness  # noqa: E402
from wine.harness import DEADLINE, PICTURE_BYTES, QUESTION_BYTES  # noqa: E402
from setup_case import COMPLETION, CONFIRMATION, QUESTION_NOT_COPIED, SetupCase  # noqa: E402

O = harness.OPTIONS
USER = "jimoru-e2e"
SWITCH = "/ElevatedCopy"
REFUSED = 22  # the elevated copy's code for arguments it does not accept
PROTECTED_GAME_DIR = "C:\\Program Files (x86)\\ジモルガ\\"
SET_FOLDER = PROTECTED_GAME_DIR + "G6JMR"
TEMP_PATTERN = "~g6copy*.tmp"
ENVIRONMENT_KEY = "HKLM\\System\\CurrentControlSet\\Control\\Session Manager\\Environment"
MiB = 1024 * 1024


def unprivileged_user(work, driver):
    """(uid, gid) of a user with no rights of its own, made the first time;
    or the reason why there can be none here. `driver`: what that user must
    be able to read."""
    if os.geteuid() != 0:
        return None, "needs root, to make a user and run Wine as it"
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(work, "unprivileged-user.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)  # tests running side by side
        try:
            entry = pwd.getpwnam(USER)
        except KeyError:
            made = subprocess.run(["useradd", "--system", "--user-group", "--no-create-home",
                                   "--home-dir", "/nonexistent", "--shell", "/usr/sbin/nologin",
                                   USER], capture_output=True, text=True)
            if made.returncode != 0:
                return None, f"useradd {USER} failed: {made.stderr.strip() or made.returncode}"
            entry = pwd.getpwnam(USER)
    reach = subprocess.run(["test", "-r", driver], user=entry.pw_uid, group=entry.pw_gid,
                           extra_groups=[])
    if reach.returncode != 0:
        return None, f"{USER} cannot read what was staged for it ({driver})"
    return (entry.pw_uid, entry.pw_gid), None


def chown_tree(path, uid, gid):
    os.chown(path, uid, gid, follow_symlinks=False)
    for folder, dirs, files in os.walk(path):
        for name in dirs + files:
            os.chown(os.path.join(folder, name), uid, gid, follow_symlinks=False)


class UserSandbox(harness.Sandbox):
    """A sandbox whose prefix, wineserver and programs are the unprivileged
    user's. Made as root like any other, then handed over."""

    def __init__(self, directory, uid, gid):
        super().__init__(directory)
        self.uid, self.gid = uid, gid

    def start(self):
        super().start()
        # Copies of its own, not the hard links to the shared template that
        # every other sandbox reads; and not root's wineserver, whose folder
        # Debian's Wine keeps in the prefix.
        prefix = self.prefix
        subprocess.run(["cp", "-a", prefix, prefix + ".own"], check=True, timeout=300)
        shutil.rmtree(prefix)
        os.rename(prefix + ".own", prefix)
        if os.path.exists(os.path.join(prefix, "wineserver")):
            os.remove(os.path.join(prefix, "wineserver"))
        home = os.path.join(self.dir, "home")
        os.makedirs(home, exist_ok=True)
        for path in (prefix, home):
            chown_tree(path, self.uid, self.gid)
        self.env.update(HOME=home, USER=USER, LOGNAME=USER)
        self.run_as = dict(user=self.uid, group=self.gid, extra_groups=[])
        return self

    def stop(self):
        if self.run_as:
            subprocess.run(["wineserver", "-k"], env=self.env, timeout=120, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, **self.run_as)
        super().stop()


def elevated_copy_of(uid, prefix):
    """(pid, argv) of the user's process in this Wine prefix that carries the
    switch, if any. The prefix tells it from another test's elevated copy,
    which runs as the same user at the same time."""
    wanted = b"WINEPREFIX=" + os.fsencode(prefix)
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            if os.stat(f"/proc/{name}").st_uid != uid:
                continue
            with open(f"/proc/{name}/cmdline", "rb") as f:
                argv = [a.decode("utf-8", "replace") for a in f.read().split(b"\0") if a]
            if not any(SWITCH in a for a in argv):
                continue
            with open(f"/proc/{name}/environ", "rb") as f:
                if wanted not in f.read().split(b"\0"):
                    continue
        except OSError:
            continue  # gone meanwhile
        return int(name), argv
    return None


class ExeOpenGate:
    """Holds every opening of the setup's exe until it has looked for the
    elevated copy among the user's processes, and calls on_start(pid) the
    first time it is there. Wine maps a program's exe before any of its code
    runs, so the elevated copy cannot start its work before on_start is done:
    a test of what happens "the moment it starts" needs no luck with timing.
    Uses the kernel's fanotify permission events, which need root."""

    _EVENT = struct.Struct("<IBBHQii")  # struct fanotify_event_metadata
    _RESPONSE = struct.Struct("<iI")    # struct fanotify_response

    def __init__(self, exe, uid, prefix, on_start=None):
        self.uid = uid
        self.prefix = prefix
        self.on_start = on_start
        self.pid = None
        self.argv = None
        self.seen = threading.Event()
        self.refused = None
        self._done = False
        libc = ctypes.CDLL(None, use_errno=True)
        libc.fanotify_mark.argtypes = [ctypes.c_int, ctypes.c_uint, ctypes.c_uint64, ctypes.c_int,
                                       ctypes.c_char_p]
        self._fd = libc.fanotify_init(0x01 | 0x04, os.O_RDONLY | os.O_LARGEFILE)  # CLOEXEC, CONTENT
        if self._fd < 0:
            self.refused = os.strerror(ctypes.get_errno())
            return
        # FAN_MARK_ADD, FAN_OPEN_PERM, relative to no folder.
        if libc.fanotify_mark(self._fd, 0x01, 0x00010000, -100, exe.encode()) != 0:
            self.refused = os.strerror(ctypes.get_errno())
            os.close(self._fd)
            self._fd = -1
            return
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        while not self._done:
            if not select.select([self._fd], [], [], 0.1)[0]:
                continue
            data = os.read(self._fd, 4096)
            at = 0
            while at + self._EVENT.size <= len(data):
                length, *_, event_fd, _ = self._EVENT.unpack_from(data, at)
                at += length
                try:
                    if self.argv is None and (found := elevated_copy_of(self.uid, self.prefix)):
                        self.pid, self.argv = found
                        if self.on_start:
                            self.on_start(self.pid)
                        self.seen.set()
                finally:
                    if event_fd >= 0:  # allowed whatever happens, or Wine stands still
                        os.write(self._fd, self._RESPONSE.pack(event_fd, 0x01))  # FAN_ALLOW
                        os.close(event_fd)

    def close(self):
        if self._fd >= 0:
            self._done = True
            self._thread.join(timeout=DEADLINE)
            os.close(self._fd)  # what is still held, the kernel allows
            self._fd = -1


class ElevationTest(SetupCase):
    # -- fixture

    staged_driver = None

    def uidriver(self):
        return self.staged_driver or O["driver"]

    def user_sandbox(self, name=None):
        """A sandbox of the unprivileged user's, in a folder of this test's
        own that the user can reach, wherever the build tree lies (a clone
        in a folder only its owner may enter): the prefix and the UI driver
        are staged there, and the folder is removed after the test."""
        if os.geteuid() != 0:
            self.skipTest("running Wine as an unprivileged user needs root, to make a user "
                          "and run Wine as it")
        stage = tempfile.mkdtemp(prefix="jimoru-e2e-")
        self.addCleanup(shutil.rmtree, stage, ignore_errors=True)
        os.chmod(stage, 0o755)
        self.staged_driver = os.path.join(stage, os.path.basename(O["driver"]))
        shutil.copyfile(O["driver"], self.staged_driver)
        os.chmod(self.staged_driver, 0o755)
        user, why = unprivileged_user(O["work"], self.staged_driver)
        if why:
            self.skipTest(f"running Wine as an unprivileged user {why}")
        sandbox = UserSandbox(os.path.join(stage, name or self._testMethodName), *user)
        self.addCleanup(sandbox.stop)
        return sandbox.start()

    def protected_run(self, sandbox, game_dir=PROTECTED_GAME_DIR, **layout):
        """The game in Program Files (x86), root's and not writable; the setup
        beside its data in a folder of the user's."""
        run = harness.SetupRun(sandbox, O["setup"], O["standin"]).lay_out(
            game_dir=game_dir, **layout)
        chown_tree(run.host_path(), sandbox.uid, sandbox.gid)
        for folder in (run.sandbox.host_path(game_dir),
                       os.path.dirname(run.sandbox.host_path(game_dir).rstrip("/"))):
            os.chown(folder, 0, 0)
            os.chmod(folder, 0o755)
        # Really refused: the user may not make a folder in the game's.
        probe = subprocess.run(["mkdir", run.set_path()], **sandbox.run_as,
                               capture_output=True)
        self.assertNotEqual(0, probe.returncode, "the game's folder is writable for the user")
        return run

    def gate(self, run, on_start=None):
        gate = ExeOpenGate(run.host_path(run.exe_name), run.sandbox.uid, run.sandbox.prefix,
                           on_start)
        if gate.refused:
            self.skipTest("holding the elevated copy at its start needs fanotify "
                          f"permission events, which this machine refused: {gate.refused}")
        self.addCleanup(gate.close)
        return gate

    def assertElevatedCopyOf(self, gate):
        self.assertTrue(gate.seen.is_set(), "no elevated copy was started")
        # Wine's loader has the arguments as the system split them, the folder
        # in one piece however many spaces it holds; then the setup's id and
        # its handles of the two sources.
        self.assertEqual([SWITCH, SET_FOLDER], gate.argv[-5:-3], gate.argv)
        self.assertTrue(all(a.isdigit() for a in gate.argv[-3:]), gate.argv)

    # -- the elevated copy asked for

    def test_elevation_refused_ends_as_a_failed_copy(self):
        sandbox = self.user_sandbox()
        run = self.protected_run(sandbox)
        before = self.state(run)
        gate = self.gate(run)

        run.start()
        self.confirm_then_answer(run, QUESTION_NOT_COPIED)
        self.assertEqual(8, run.wait())
        self.assertElevatedCopyOf(gate)
        self.assertEqual(before, self.state(run), "sources, game folder or settings changed")

    def test_elevation_allowed_completes_the_installation(self):
        cases = {
            # The set's folder cannot be made.
            "no_set_folder": False,
            # It is there, root's, with an older set, and takes no new file.
            "set_folder_not_writable": True,
        }
        for name, folder_there in cases.items():
            with self.subTest(name):
                sandbox = self.user_sandbox(name=f"test_elevation_allowed_{name}")
                run = self.protected_run(sandbox)
                if folder_there:
                    os.mkdir(run.set_path(), 0o755)
                    harness.write(run.set_path("G6Q.DAT"), b"older questions")
                    harness.write(run.set_path("G6PIC.DAT"), b"older pictures")
                # Large enough that the elevated copy is caught while at work.
                question = os.urandom(64 * MiB)
                harness.write(run.host_path("G6Q.DAT"), question)
                writable = run.set_path() if folder_there else run.sandbox.host_path(
                    PROTECTED_GAME_DIR)
                gate = self.gate(run, on_start=lambda pid: os.chmod(writable, 0o777))

                run.start()
                driver = run.drive(self.uidriver(), ["window=G6SETUP_Form1", "box", "press=OK",
                                                 "box", "press=OK", "gone=G6SETUP_Form1"],
                                   timeout=120)
                driver.expect("window")
                self.assertBox(driver.expect("box"), CONFIRMATION)
                driver.expect("pressed")
                self.assertTrue(gate.seen.wait(DEADLINE), "no elevated copy was started")
                self.assertElevatedCopyOf(gate)
                self.check_waiting(sandbox, run, gate.pid)
                self.assertBox(driver.expect("box", deadline=120), COMPLETION)
                self.assertFinished(driver, ["pressed", "gone"])
                self.assertEqual(0, run.wait())

                self.assertEqual(["G6PIC.DAT", "G6Q.DAT"], sorted(os.listdir(run.set_path())))
                self.assertTrue(harness.read(run.set_path("G6Q.DAT")) == question)
                self.assertEqual(PICTURE_BYTES, harness.read(run.set_path("G6PIC.DAT")))
                self.assertEqual(["G6SETUP.EXE"], os.listdir(run.host_path()))
                settings = sandbox.settings()
                self.assertEqual("1", settings["SYSTEM"].get("G6SET"), settings)
                self.assertEqual({"LevelNum": "17", "RecPlayerNum": "0"}, settings.get("G6JMR"))

    def check_waiting(self, sandbox, run, pid):
        """With the elevated copy held in the middle of its copy, the setup
        waits for it with its title window answering, the hourglass up."""
        in_copy = harness.wait_until(
            lambda: glob.glob(os.path.join(run.set_path(), TEMP_PATTERN)), interval=0.001)
        os.kill(pid, signal.SIGSTOP)
        try:
            self.assertTrue(in_copy, "the elevated copy made no temporary file")
            self.assertTrue(os.path.exists(f"/proc/{pid}"), "the elevated copy has ended")
            pointer = harness.XPointer(sandbox.env["DISPLAY"])
            self.addCleanup(pointer.close)
            self.assertEqual("wait", harness.pointer_shape_at(
                pointer, sandbox.width // 2, sandbox.height - 50, "wait", 30),
                "the pointer over the title window while the elevated copy works")
            self.assertIsNone(run.process.poll(), "the setup did not wait")
        finally:
            os.kill(pid, signal.SIGCONT)

    def test_set_folder_of_300_characters_installs(self):
        sandbox = self.user_sandbox()
        game_dir = PROTECTED_GAME_DIR
        while len(game_dir) < 300 - len("深い階層のフォルダー\\G6JMR"):
            game_dir += "深い階層のフォルダー\\"
        game_dir += "a" * (300 - len(game_dir + "\\G6JMR")) + "\\"
        self.assertEqual(300, len(game_dir + "G6JMR"))
        run = self.protected_run(sandbox, game_dir=game_dir)
        self.gate(run, on_start=self.make_writable_at_start(sandbox.host_path(game_dir)))

        run.start()
        self.confirm_then_answer(run, COMPLETION)
        self.assertEqual(0, run.wait())
        self.assertEqual({"G6Q.DAT": QUESTION_BYTES, "G6PIC.DAT": PICTURE_BYTES},
                         harness.snapshot(run.set_path()))
        self.assertEqual("1", sandbox.settings()["SYSTEM"].get("G6SET"))

    def test_killed_elevated_copy_leaves_no_temporary_file_after_a_rerun(self):
        sandbox = self.user_sandbox()
        run = self.protected_run(sandbox)
        os.mkdir(run.set_path(), 0o755)
        harness.write(run.host_path("G6Q.DAT"), os.urandom(64 * MiB))
        temps = os.path.join(run.set_path(), TEMP_PATTERN)

        def kill_mid_file(pid):
            os.chmod(run.set_path(), 0o777)

            def in_copy():
                harness.wait_until(lambda: glob.glob(temps), interval=0.001)
                os.kill(pid, signal.SIGKILL)
            threading.Thread(target=in_copy, daemon=True).start()

        self.gate(run, on_start=kill_mid_file)
        run.start()
        self.confirm_then_answer(run, QUESTION_NOT_COPIED)
        self.assertEqual(8, run.wait())
        self.assertTrue(glob.glob(temps), "the kill left no temporary file")
        # The set folder an administrator's again, where the setup may not delete.
        chown_tree(run.set_path(), 0, 0)
        os.chmod(run.set_path(), 0o755)

        self.gate(run, on_start=self.make_writable_at_start(run.set_path()))
        run.start()
        self.confirm_then_answer(run, COMPLETION)
        self.assertEqual(0, run.wait())
        self.assertEqual(["G6PIC.DAT", "G6Q.DAT"], sorted(os.listdir(run.set_path())))

    def test_read_only_older_set_is_replaced_by_the_elevated_copy(self):
        sandbox = self.user_sandbox()
        run = self.protected_run(sandbox)
        os.mkdir(run.set_path(), 0o755)
        older = ("G6Q.DAT", "G6PIC.DAT")
        for name in older:
            harness.write(run.set_path(name), b"older, from a CD")
            os.chmod(run.set_path(name), 0o444)

        def as_an_administrator(pid):
            # Who may write the folder may clear a file's attribute; under
            # Wine only the file's owner may.
            os.chmod(run.set_path(), 0o777)
            for name in older:
                os.chown(run.set_path(name), sandbox.uid, sandbox.gid)

        self.gate(run, on_start=as_an_administrator)
        run.start()
        self.confirm_then_answer(run, COMPLETION)
        self.assertEqual(0, run.wait())
        self.assertEqual({"G6Q.DAT": QUESTION_BYTES, "G6PIC.DAT": PICTURE_BYTES},
                         harness.snapshot(run.set_path()))

    # -- the elevated copy started by hand

    def test_forged_elevated_copy_refuses(self):
        sandbox = self.sandbox()
        run = self.setup_run(sandbox)
        exe = f'"{run.setup_dir}G6SETUP.EXE"'
        game = run.game_dir
        ids = "4242 256 257"  # a setup's id and its two handles, as the setup adds them
        forged = {
            "relative": f"{SWITCH} G6JMR {ids}",
            "relative_up": f"{SWITCH} ..\\ジモルガ\\G6JMR {ids}",
            "another_name": f'{SWITCH} "{game}G6DATA" {ids}',
            "another_editions_folder": f'{SWITCH} "{game}G3JMR" {ids}',
            "a_file_in_the_set_folder": f'{SWITCH} "{game}G6JMR\\G6Q.DAT" {ids}',
            "a_system_file": f"{SWITCH} C:\\windows\\system32\\evil.dll {ids}",
            "dots": f'{SWITCH} "{game}G6JMR\\..\\..\\windows\\G6JMR\\.." {ids}',
            "a_device_path": f'{SWITCH} "\\\\?\\{game}G6JMR" {ids}',
            "a_share": f'{SWITCH} "\\\\server\\share\\G6JMR" {ids}',
            "an_extra_argument": f'{SWITCH} "{game}G6JMR" {ids} extra',
            "an_escaped_closing_quote": f'{SWITCH} "{game}G6JMR\\" {ids}',
            "no_handles": f'{SWITCH} "{game}G6JMR"',
            "no_folder": SWITCH,
            # Well formed, but not started by a setup of this edition: there
            # are no handles of its parent's to read, and nothing is made.
            "not_from_its_setup": f'{SWITCH} "{game}g6jmr" {ids}',
        }
        steps = []
        for arguments in forged.values():
            steps += [f"start={exe} {arguments}", "exited"]
        before = self.state(run)
        events, rc = harness.Driver(sandbox, O["driver"], steps).finish()
        self.assertEqual(0, rc, events)
        codes = [e["code"] for e in events if e.kind == "exited"]
        self.assertEqual(dict.fromkeys(forged, str(REFUSED)), dict(zip(forged, codes)))
        self.assertEqual(before, self.state(run), "a refused elevated copy changed something")

    def test_forged_parent_writes_only_into_a_games_folder(self):
        # A setup started suspended, never run, as the parent whose handle is
        # read: the parent check cannot tell that from the setup at work.
        # Under Wine the elevated copy has its user's rights, whose prefix
        # holds C:\\windows: as an administrator's rights reach it.
        sandbox = self.user_sandbox()
        run = self.protected_run(sandbox)
        forge = os.path.join(os.path.dirname(self.staged_driver), "forge_parent.exe")
        shutil.copyfile(O["forge_parent"], forge)
        os.chmod(forge, 0o755)
        not_a_game = sandbox.host_path("C:\\偽のゲーム\\JIMORU.EXE")
        os.makedirs(not_a_game)
        chown_tree(os.path.dirname(not_a_game), sandbox.uid, sandbox.gid)
        folders = {
            "C:\\windows\\G6JMR": REFUSED,
            "C:\\windows\\system32\\G6JMR": REFUSED,
            "C:\\users\\Public\\G6JMR": REFUSED,
            "C:\\偽のゲーム\\G6JMR": REFUSED,  # its JIMORU.EXE a folder
            run.game_dir + "G6JMR": 0,  # a game's, writable here: the forgery works
        }
        os.chmod(sandbox.host_path(run.game_dir), 0o777)
        for folder, code in folders.items():
            with self.subTest(folder):
                forged = sandbox.spawn([forge, run.setup_dir + run.exe_name,
                                        run.setup_dir + "G6Q.DAT", folder])
                self.assertEqual(code, forged.wait(timeout=DEADLINE))
                made = sandbox.host_path(folder)
                if code == 0:
                    self.assertEqual({"G6Q.DAT": QUESTION_BYTES}, harness.snapshot(made))
                else:
                    self.assertFalse(os.path.exists(made), "the elevated copy made the folder")

    # -- what the elevated copy will not be turned to

    def make_writable_at_start(self, folder):
        """What a confused elevated copy could then write: the folder opened
        to everyone the moment the elevated copy starts."""
        return lambda pid: os.chmod(folder, 0o777)

    def test_elevated_copy_ended_from_outside_keeps_the_sources(self):
        # At its start, and in the middle of its first copy, which under Wine
        # ends it with 0 all the same: an end reported is no proof.
        for moment in ("start", "mid_copy"):
            with self.subTest(moment):
                sandbox = self.user_sandbox(name=f"test_elevated_copy_ended_{moment}")
                run = self.protected_run(sandbox)
                harness.write(run.host_path("G6Q.DAT"), os.urandom(64 * MiB))
                before = self.state(run)
                game = sandbox.host_path(PROTECTED_GAME_DIR)

                def end_it(pid, moment=moment, run=run, game=game):
                    if moment == "start":
                        os.kill(pid, signal.SIGKILL)
                        return
                    os.chmod(game, 0o777)

                    def in_copy():
                        harness.wait_until(lambda: glob.glob(
                            os.path.join(run.set_path(), TEMP_PATTERN)), interval=0.001)
                        os.kill(pid, signal.SIGKILL)
                    threading.Thread(target=in_copy, daemon=True).start()

                gate = self.gate(run, on_start=end_it)
                run.start()
                self.confirm_then_answer(run, QUESTION_NOT_COPIED)
                self.assertEqual(8, run.wait())
                self.assertTrue(gate.seen.is_set(), "no elevated copy was started")
                self.assertEqual(before[1:], self.state(run)[1:], "sources or settings changed")
                installed = os.listdir(run.set_path()) if os.path.isdir(run.set_path()) else []
                self.assertFalse({"G6Q.DAT", "G6PIC.DAT"} & set(installed), installed)

    def test_set_folder_linked_to_a_folder_of_roots_is_refused(self):
        sandbox = self.user_sandbox()
        # A game folder of the user's own, whose G6JMR is a link to a folder
        # only root may write.
        run = harness.SetupRun(sandbox, O["setup"], O["standin"]).lay_out()
        chown_tree(run.sandbox.host_path(run.game_dir), sandbox.uid, sandbox.gid)
        chown_tree(run.host_path(), sandbox.uid, sandbox.gid)
        roots = sandbox.host_path("C:\\管理者のフォルダー\\")
        os.makedirs(roots)
        os.chmod(roots, 0o755)
        os.symlink(roots.rstrip("/"), run.set_path().rstrip("/"))
        before = self.state(run)
        gate = self.gate(run, on_start=self.make_writable_at_start(roots))

        run.start()
        self.confirm_then_answer(run, QUESTION_NOT_COPIED)
        self.assertEqual(8, run.wait())
        self.assertTrue(gate.seen.is_set(), "no elevated copy was started")
        self.assertEqual([], os.listdir(roots), "the elevated copy wrote through the link")
        self.assertEqual(before[1:], self.state(run)[1:], "sources or settings changed")

    def test_unreadable_data_file_asks_for_no_elevation(self):
        sandbox = self.user_sandbox()
        run = self.protected_run(sandbox)
        question = run.host_path("G6Q.DAT")
        os.chown(question, 0, 0)
        os.chmod(question, 0o600)
        before = self.state(run)
        gate = self.gate(run, on_start=self.make_writable_at_start(
            sandbox.host_path(PROTECTED_GAME_DIR)))

        run.start()
        self.confirm_then_answer(run, QUESTION_NOT_COPIED)
        self.assertEqual(8, run.wait())
        self.assertFalse(gate.seen.is_set(), "elevation was asked for a file this user cannot read")
        self.assertEqual(before, self.state(run))

    def test_exe_path_written_with_slashes_installs(self):
        sandbox = self.user_sandbox()
        run = self.protected_run(sandbox, exe_path=PROTECTED_GAME_DIR.replace("\\", "/"))
        gate = self.gate(run, on_start=self.make_writable_at_start(
            sandbox.host_path(PROTECTED_GAME_DIR)))

        run.start()
        self.confirm_then_answer(run, COMPLETION)
        self.assertEqual(0, run.wait())
        self.assertElevatedCopyOf(gate)  # the folder handed over in its normal form
        self.assertEqual({"G6Q.DAT": QUESTION_BYTES, "G6PIC.DAT": PICTURE_BYTES},
                         harness.snapshot(run.set_path()))
        self.assertEqual("1", sandbox.settings()["SYSTEM"].get("G6SET"))

    def test_silent_run_asks_for_no_elevation(self):
        sandbox = self.user_sandbox()
        run = self.protected_run(sandbox)
        logs = sandbox.host_path("C:\\ログ\\")
        os.makedirs(logs)
        os.chown(logs, sandbox.uid, sandbox.gid)
        before = self.state(run)
        gate = self.gate(run, on_start=self.make_writable_at_start(
            sandbox.host_path(PROTECTED_GAME_DIR)))

        process = sandbox.spawn([run.setup_dir + run.exe_name, "/S", "/LOG=C:\\ログ\\setup.log"],
                                cwd=run.host_path())
        log_path = os.path.join(logs, "setup.log")
        code = process.wait(timeout=DEADLINE)
        # Once seen ending 1 under load: the log then says why.
        self.assertEqual(15, code, harness.read(log_path).decode("utf-8-sig")
                         if os.path.exists(log_path) else "no log")
        self.assertFalse(gate.seen.is_set(), "a silent run asked for elevation")
        self.assertEqual(before, self.state(run), "a silent run without rights changed something")
        log = harness.read(log_path).decode("utf-8-sig")
        self.assertIn("管理者権限が必要です", log)
        self.assertIn("スクリプトを管理者として実行してください", log)
        self.assertIn("終了コード 15：", log)

    # -- the game's VirtualStore

    def test_virtual_store_set_is_replaced(self):
        sandbox = self.sandbox()
        store, _ = self.virtual_store(sandbox)
        harness.write(os.path.join(store, "G6Q.DAT"), b"older questions")
        harness.write(os.path.join(store, "メモ.txt"), b"the family's own")

        run = self.setup_run(sandbox, game_dir=PROTECTED_GAME_DIR)
        run.start()
        self.confirm_then_answer(run, COMPLETION)
        self.assertEqual(0, run.wait())

        self.assertEqual(QUESTION_BYTES, harness.read(run.set_path("G6Q.DAT")))
        self.assertEqual({"G6Q.DAT": QUESTION_BYTES, "メモ.txt": b"the family's own"},
                         harness.snapshot(store), "only the set's own file there is replaced")


    def virtual_store(self, sandbox):
        """The game under Program Files (x86) as a 64-bit Windows shows it;
        the host folder of its set folder's VirtualStore copy, and that
        folder's Windows name."""
        # A 32-bit program's view of 64-bit Windows, which a 32-bit prefix lacks.
        sandbox.wine(["reg", "add", ENVIRONMENT_KEY, "/v", "ProgramFiles(x86)", "/t", "REG_SZ",
                      "/d", "C:\\Program Files (x86)", "/f"])
        sandbox.wine(["reg", "add", ENVIRONMENT_KEY, "/v", "ProgramW6432", "/t", "REG_SZ",
                      "/d", "C:\\Program Files", "/f"])
        local = harness.decode_console(
            sandbox.wine(["cmd", "/c", "echo %LOCALAPPDATA%"]).stdout).strip()
        name = local + "\\VirtualStore\\Program Files (x86)\\ジモルガ\\G6JMR\\"
        store = sandbox.host_path(name)
        os.makedirs(store)
        return store, name

    def short_name(self, sandbox, folder, name):
        """The 8.3 name the system gives `name` in `folder`, as dir /x lists it."""
        listing = harness.decode_console(sandbox.wine(["cmd", "/c", "dir", "/x", folder]).stdout)
        for line in listing.splitlines():
            if line.endswith(" " + name) and "<DIR>" in line:
                short = line[:-len(name)].split()[-1]
                if short != "<DIR>":
                    return short
        self.skipTest(f"no 8.3 name for {name} in {folder}: {listing!r}")

    def test_virtual_store_refreshed_however_exe_path_spells_the_folder(self):
        sandbox = self.sandbox()
        store, _ = self.virtual_store(sandbox)
        run = self.setup_run(sandbox, game_dir=PROTECTED_GAME_DIR)
        short = self.short_name(sandbox, "C:\\", "Program Files (x86)")
        spellings = {
            "short_names": f"C:\\{short}\\ジモルガ\\",
            "slashes": PROTECTED_GAME_DIR.replace("\\", "/"),
            "device_path": "\\\\?\\" + PROTECTED_GAME_DIR,
            "case": "c:\\PROGRAM FILES (X86)\\ジモルガ\\",
            "dot": "C:\\.\\Program Files (x86)\\ジモルガ\\",
            "doubled_separator": "C:\\\\Program Files (x86)\\ジモルガ\\",
        }
        for name, exe_path in spellings.items():
            with self.subTest(name):
                # An older set in the VirtualStore, a new one beside the setup.
                harness.write(os.path.join(store, "G6Q.DAT"), b"older questions")
                harness.write(os.path.join(store, "G6PIC.DAT"), b"older pictures")
                harness.write(run.host_path("G6Q.DAT"), QUESTION_BYTES)
                harness.write(run.host_path("G6PIC.DAT"), PICTURE_BYTES)
                sandbox.reg_add(harness.SETTINGS_KEY + "\\SYSTEM", "ExePath", exe_path)
                log = f"C:\\{name}.log"

                process = sandbox.spawn([run.setup_dir + run.exe_name, "/S", "/LOG=" + log],
                                        cwd=run.host_path())
                self.assertEqual(0, process.wait(timeout=DEADLINE))
                self.assertEqual({"G6Q.DAT": QUESTION_BYTES, "G6PIC.DAT": PICTURE_BYTES},
                                 harness.snapshot(store), "the game would read the older set")
                self.assertEqual({"G6Q.DAT": QUESTION_BYTES, "G6PIC.DAT": PICTURE_BYTES},
                                 harness.snapshot(run.set_path()))
                lines = harness.read(sandbox.host_path(log)).decode("utf-8-sig").split("\r\n")
                refreshed = [line for line in lines if "コピー：" in line and "VirtualStore" in line]
                self.assertEqual(2, len(refreshed), lines)
                # One spelling of the set's folder for every step: the
                # system's, whose case the file system ignores.
                folder = SET_FOLDER.casefold()
                self.assertTrue(all(f"：{folder}\\g6q.dat →" in line.casefold() or
                                    f"：{folder}\\g6pic.dat →" in line.casefold()
                                    for line in refreshed), refreshed)

    def test_virtual_store_read_only_copy_is_replaced(self):
        sandbox = self.sandbox()
        store, _ = self.virtual_store(sandbox)
        harness.write(os.path.join(store, "G6PIC.DAT"), b"older pictures from a CD")
        os.chmod(os.path.join(store, "G6PIC.DAT"), 0o444)

        run = self.setup_run(sandbox, game_dir=PROTECTED_GAME_DIR)
        run.start()
        self.confirm_then_answer(run, COMPLETION)
        self.assertEqual(0, run.wait())
        self.assertEqual({"G6PIC.DAT": PICTURE_BYTES}, harness.snapshot(store))

    def test_virtual_store_copy_held_open_keeps_the_sources_until_a_rerun(self):
        sandbox = self.sandbox()
        store, name = self.virtual_store(sandbox)
        harness.write(os.path.join(store, "G6Q.DAT"), b"older questions")
        run = self.setup_run(sandbox, game_dir=PROTECTED_GAME_DIR)
        # As the running game holds it: others may read it, not replace it.
        holder = sandbox.spawn([O["hold_file"], "read", name + "G6Q.DAT"], stdout=subprocess.PIPE)
        self.assertEqual(b"held", holder.stdout.readline().strip())
        sources = harness.snapshot(run.host_path())

        run.start()
        self.confirm_then_answer(run, QUESTION_NOT_COPIED)
        self.assertEqual(8, run.wait())
        self.assertEqual(sources, harness.snapshot(run.host_path()), "a source went")
        self.assertIsNone(sandbox.settings()["SYSTEM"].get("G6SET"), "the set was recorded")
        self.assertEqual(b"older questions", harness.read(os.path.join(store, "G6Q.DAT")))

        # The game closed: a rerun completes, and takes no leftover with it.
        holder.kill()
        holder.wait(timeout=DEADLINE)
        run.start()
        self.confirm_then_answer(run, COMPLETION)
        self.assertEqual(0, run.wait())
        self.assertEqual({"G6Q.DAT": QUESTION_BYTES}, harness.snapshot(store))
        self.assertEqual("1", sandbox.settings()["SYSTEM"].get("G6SET"))


if __name__ == "__main__":
    harness.main()
