"""G6SETUP.EXE proves each copy by reading it back from the file system: a
game folder on a file system that loses writes past an offset, while it
reports them done, ends with the copy failed, the installed set as it was,
the sources kept and nothing recorded; once the file system is sound again,
a rerun installs the set.

The file system (lossy/lossy_fs.py, on FUSE) serves every read itself, so
the lost bytes show whether or not the read-back passes the cache. Under Wine
an unbuffered read comes from the host's page cache, so a file system that
keeps its cache of what was written cannot be shown here."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from wine import harness  # noqa: E402
from wine.harness import DEADLINE, PICTURE_BYTES, QUESTION_BYTES  # noqa: E402
from setup_case import COMPLETION, QUESTION_NOT_COPIED, SetupCase  # noqa: E402

LOSSY_FS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lossy", "lossy_fs.py")
LIMIT = 100  # bytes of each write kept; both data files are longer
DATA = {"G6Q.DAT": QUESTION_BYTES, "G6PIC.DAT": PICTURE_BYTES}
LOG = "C:\\readback.log"


class ReadBackTest(SetupCase):
    def lossy_fs(self, sandbox):
        """The mount point and the flag file that, while it exists, makes the
        file system lose writes; the case is skipped where FUSE is refused."""
        if not os.path.exists("/dev/fuse"):
            self.skipTest("a file system that loses writes needs FUSE, and there is no /dev/fuse")
        mount = os.path.join(sandbox.dir, "lossy")
        flag = os.path.join(sandbox.dir, "lossy.flag")
        os.makedirs(mount, exist_ok=True)
        fs = subprocess.Popen([sys.executable, LOSSY_FS, mount, flag, str(LIMIT)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        harness.wait_until(lambda: os.path.ismount(mount) or fs.poll() is not None)
        if not os.path.ismount(mount):
            fs.kill()
            why = fs.communicate()[1].decode(errors="replace").strip().splitlines()
            self.skipTest("a file system that loses writes needs FUSE and fusepy, and this "
                          f"machine refused it: {why[-1] if why else 'no mount'}")

        def unmount():
            subprocess.run(["umount", "-l", mount], stderr=subprocess.DEVNULL)
            fs.wait(timeout=DEADLINE)
        self.addCleanup(unmount)
        return mount, flag

    def test_a_game_folder_that_loses_writes(self):
        sandbox = self.sandbox()
        mount, flag = self.lossy_fs(sandbox)
        os.symlink(mount, sandbox.host_path("C:\\Game"))
        run = self.setup_run(sandbox, game_dir="C:\\Game\\")
        sources = harness.snapshot(run.host_path())
        older = b"older set " * 30
        os.makedirs(os.path.dirname(run.set_path("G6Q.DAT")))
        with open(run.set_path("G6Q.DAT"), "wb") as f:
            f.write(older)
        with open(flag, "w"):
            pass

        run.start(f"/LOG={LOG}")
        self.confirm_then_answer(run, QUESTION_NOT_COPIED)
        self.assertEqual(8, run.wait())
        self.assertEqual(sources, harness.snapshot(run.host_path()), "a source went")
        # The copy that read back wrong went, and never over the older file.
        self.assertEqual(older, harness.read(run.set_path("G6Q.DAT")))
        self.assertEqual(["G6Q.DAT"], os.listdir(os.path.dirname(run.set_path("G6Q.DAT"))))
        settings = sandbox.settings()
        self.assertNotIn("G6SET", settings.get("SYSTEM", {}), settings)
        self.assertNotIn("G6JMR", settings)
        log = harness.read(sandbox.host_path(LOG)).decode("utf-8")
        self.assertIn("照合（内容が違う、キャッシュを通さずに読み取り）：C:\\Game\\G6JMR\\G6Q.DAT",
                      log)

        # Repaired: the rerun finds the sources where they were and completes.
        os.remove(flag)
        run.start()
        self.confirm_then_answer(run, COMPLETION)
        self.assertEqual(0, run.wait())
        for name, content in DATA.items():
            self.assertEqual(content, harness.read(run.set_path(name)), name)
        self.assertEqual(["G6SETUP.EXE"], os.listdir(run.host_path()))
        self.assertEqual("1", sandbox.settings()["SYSTEM"]["G6SET"])


if __name__ == "__main__":
    harness.main()
