"""G6SETUP.EXE leaves nothing half done: a save the registry refuses keeps the
sources for a rerun, a kill at the first deletion of a source finds the set
whole and recorded, and two file systems that give two files one identity do
not pass an earlier set off as the new one."""

import ctypes
import os
import select
import signal
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from wine import harness  # noqa: E402
from wine.harness import DEADLINE, PICTURE_BYTES, QUESTION_BYTES  # noqa: E402
from setup_case import COMPLETION, SETTINGS_NOT_SAVED, SetupCase  # noqa: E402

O = harness.OPTIONS
SET_SECTION = "Software\\VB and VBA Program Settings\\JIMORU\\G6JMR"
DATA = {"G6Q.DAT": QUESTION_BYTES, "G6PIC.DAT": PICTURE_BYTES}


class Deletions:
    """inotify on one folder: the name of each file deleted from it, or
    moved out of it, as the kernel reports it."""

    IN_MOVED_FROM, IN_DELETE = 0x40, 0x200

    def __init__(self, folder):
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.inotify_init1(os.O_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        if libc.inotify_add_watch(self.fd, os.fsencode(folder),
                                  self.IN_DELETE | self.IN_MOVED_FROM) < 0:
            raise OSError(ctypes.get_errno(), f"inotify_add_watch {folder}")

    def wait(self, deadline):
        """True as soon as a deletion is reported, False at the deadline."""
        return bool(select.select([self.fd], [], [], deadline)[0])

    def names(self):
        data, names = os.read(self.fd, 4096), []
        while data:
            _, _, _, length = struct.unpack_from("iIII", data)
            names.append(data[16:16 + length].rstrip(b"\0").decode())
            data = data[16 + length:]
        return names

    def close(self):
        os.close(self.fd)


class DurabilityTest(SetupCase):
    # -- fixture

    def obstacle(self, sandbox, *args, stays=False):
        """registry_obstacle.exe with `args`, once it has done its part."""
        process = sandbox.spawn([O["registry_obstacle"], *args], stdout=subprocess.PIPE)
        self.assertEqual(b"ready", process.stdout.readline().strip(), args)
        if not stays:
            self.assertEqual(0, process.wait(timeout=DEADLINE), args)
        return process

    def assertSetIn(self, run, data):
        for name, content in data.items():
            self.assertEqual(content, harness.read(run.set_path(name)), name)

    def assertRecorded(self, settings):
        self.assertEqual({"G6SET": "1", "LastUse": "6"},
                         {k: v for k, v in settings.get("SYSTEM", {}).items() if k != "ExePath"},
                         settings)
        self.assertEqual({"LevelNum": "17", "RecPlayerNum": "0"}, settings.get("G6JMR"), settings)

    def install(self, run):
        run.start()
        self.confirm_then_answer(run, COMPLETION)
        self.assertEqual(0, run.wait())

    # -- a save the registry refuses

    def test_settings_blocked(self):
        # name -> (the obstacle, its removal)
        cases = {
            # G6JMR lets anyone do anything with it but set a value.
            "access_list": (("deny", SET_SECTION), ("allow", SET_SECTION)),
            # G6JMR is a link to a key under one that does not exist.
            "link_to_nowhere": (("link", SET_SECTION, "Software\\JIMORU-nowhere\\G6JMR"),
                                ("unlink", SET_SECTION)),
        }
        for name, (obstacle, removal) in cases.items():
            with self.subTest(name):
                sandbox = self.sandbox(name=f"test_settings_blocked_{name}")
                run = self.setup_run(sandbox)
                # Wine forgets an access list when its wineserver ends: the
                # obstacle's program keeps it running until the sandbox stops.
                self.obstacle(sandbox, *obstacle, stays=obstacle[0] == "deny")
                sources = harness.snapshot(run.host_path())

                run.start()
                self.confirm_then_answer(run, SETTINGS_NOT_SAVED)
                self.assertEqual(10, run.wait())
                self.assertEqual(sorted(sources), sorted(os.listdir(run.host_path())),
                                 "a source went although the set is not recorded")
                self.assertEqual(sources, harness.snapshot(run.host_path()))
                self.assertSetIn(run, DATA)
                self.assertNotIn("LevelNum", sandbox.settings().get("G6JMR", {}))
                self.assertNotIn("G6SET", sandbox.settings().get("SYSTEM", {}),
                                 "the set recorded as whole without its section")

                self.obstacle(sandbox, *removal)
                self.install(run)
                self.assertEqual(["G6SETUP.EXE"], os.listdir(run.host_path()))
                self.assertSetIn(run, DATA)
                self.assertRecorded(sandbox.settings())

    def test_settings_blocked_for_a_set_another_account_installed(self):
        # The set in the game's folder, its sources long gone: this account's
        # record is all the setup writes, and its section refuses it.
        sandbox = self.sandbox()
        run = self.setup_run(sandbox, question=False, picture=False)
        os.makedirs(run.set_path())
        for name, content in DATA.items():
            harness.write(run.set_path(name), content)
        # Wine forgets an access list when its wineserver ends: the
        # obstacle's program keeps it running until the sandbox stops.
        self.obstacle(sandbox, "deny", SET_SECTION, stays=True)

        silent = [run.setup_dir + run.exe_name, "/S"]
        self.assertEqual(10, sandbox.spawn(silent, cwd=run.host_path()).wait(timeout=DEADLINE))
        self.assertNotIn("G6SET", sandbox.settings().get("SYSTEM", {}),
                         "a rerun would take the set for this account's")

        # Once the obstacle is gone, a rerun (the logon script's, every day)
        # records the set.
        self.obstacle(sandbox, "allow", SET_SECTION)
        self.assertEqual(0, sandbox.spawn(silent, cwd=run.host_path()).wait(timeout=DEADLINE))
        self.assertRecorded(sandbox.settings())
        self.assertSetIn(run, DATA)

    # -- killed as the first source goes

    def test_killed_at_the_first_deletion(self):
        sandbox = self.sandbox()
        run = self.setup_run(sandbox)
        deletions = Deletions(run.host_path())
        self.addCleanup(deletions.close)

        driver = self.start_confirmed(run)
        self.assertTrue(deletions.wait(DEADLINE), "no source was deleted")
        os.kill(run.process.pid, signal.SIGKILL)
        deleted = deletions.names()
        run.wait()
        driver.kill()

        self.assertIn(deleted[0], DATA, deleted)
        self.assertSetIn(run, DATA)
        self.assertRecorded(sandbox.settings())

        # A rerun removes a source left beside it that is the installed file's
        # twin and ends as the rerun of an installed set, so that from then on
        # no rerun copies it again.
        rerun = sandbox.spawn([run.setup_dir + run.exe_name, "/S"], cwd=run.host_path())
        self.assertEqual(6, rerun.wait(timeout=DEADLINE))
        self.assertEqual(["G6SETUP.EXE"], os.listdir(run.host_path()))
        self.assertSetIn(run, DATA)
        self.assertRecorded(sandbox.settings())

    # -- two file systems under one drive

    def test_two_file_systems(self):
        sandbox = self.sandbox()
        game = self.tmpfs(sandbox, "fs-game", "16m", "two file systems under one drive")
        setup = self.tmpfs(sandbox, "fs-setup", "16m", "two file systems under one drive")
        earlier = {"G6Q.DAT": b"earlier questions", "G6PIC.DAT": b"earlier pictures"}
        # Made in the same order, so that each file has its twin's number.
        for disk, data in ((game, earlier), (setup, DATA)):
            os.makedirs(os.path.join(disk.path, "G6JMR"))
            for name, content in data.items():
                harness.write(os.path.join(disk.path, "G6JMR", name), content)
        os.symlink(game.path, sandbox.host_path("C:\\Game"))
        os.symlink(setup.path, sandbox.host_path("C:\\Setup"))
        run = self.setup_run(sandbox, setup_dir="C:\\Setup\\G6JMR\\", game_dir="C:\\Game\\")
        for name in DATA:
            self.assertEqual(os.stat(run.set_path(name)).st_ino,
                             os.stat(run.host_path(name)).st_ino,
                             "the two files must share a number for this to show anything")

        self.install(run)
        self.assertSetIn(run, DATA)
        self.assertEqual(["G6SETUP.EXE"], os.listdir(run.host_path()))
        self.assertRecorded(sandbox.settings())


if __name__ == "__main__":
    harness.main()
