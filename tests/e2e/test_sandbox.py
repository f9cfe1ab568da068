"""The Wine sandboxes themselves, as every test and script uses them: from a
folder of any name, and ended whole when one fails to start."""

import os
import subprocess
import sys
from unittest import mock

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from wine import harness  # noqa: E402
from wine.harness import PICTURE_BYTES, QUESTION_BYTES  # noqa: E402
from setup_case import COMPLETION, CONFIRMATION, O, SET_DIR, SetupCase  # noqa: E402

# A space, a quote and Japanese, as in a folder a person names.
ODD_NAME = "it's my ジモルガ folder"


class SandboxTest(SetupCase):
    def case_folder(self, *names):
        folder = os.path.join(O["work"], self._testMethodName, *names)
        os.makedirs(folder, exist_ok=True)
        return folder

    def odd_tree(self):
        """A folder named ODD_NAME holding links to the source and the build
        tree, so that the tools and the exes run from paths like those of a
        clone there: (the folder, the path of a build file through it)."""
        folder = self.case_folder(ODD_NAME)
        for name in ("repo", "build"):
            link = os.path.join(folder, name)
            if os.path.lexists(link):
                os.remove(link)
            os.symlink(O[name], link)
        return folder, lambda path: os.path.join(folder, "build",
                                                 os.path.relpath(path, O["build"]))

    def assertNothingRuns(self, folder):
        harness.wait_until(lambda: not harness.processes_of(folder), 10)
        self.assertEqual([], harness.processes_of(folder))

    def test_a_folder_of_any_name(self):
        folder, via = self.odd_tree()
        tools = os.path.join(folder, "repo", "tools", "wine")
        sandbox = harness.Sandbox(os.path.join(folder, "sandbox"))
        sandbox.script = os.path.join(tools, "sandbox")
        self.addCleanup(sandbox.stop)
        sandbox.start()
        self.assertEqual(os.path.join(folder, "sandbox", "prefix"), sandbox.prefix)

        run = harness.SetupRun(sandbox, via(O["setup"]), via(O["standin"])).lay_out()
        run.start()
        driver = harness.Driver(sandbox, via(O["driver"]), [
            "window=G6SETUP_Form1", "box", "press=OK", "box", "press=OK", "gone=G6SETUP_Form1"])
        driver.expect("window")
        self.assertBox(driver.expect("box"), CONFIRMATION)
        driver.expect("pressed")
        self.assertBox(driver.expect("box"), COMPLETION)
        self.assertFinished(driver, ["pressed", "gone"])
        self.assertEqual(0, run.wait())
        self.assertEqual(QUESTION_BYTES, harness.read(sandbox.host_path(SET_DIR + "G6Q.DAT")))
        self.assertEqual(PICTURE_BYTES, harness.read(sandbox.host_path(SET_DIR + "G6PIC.DAT")))
        sandbox.stop()

        # CTest's emulator, with its sandboxes there too, passes on the exit code.
        env = dict(os.environ, JIMORU_WINE_SANDBOXES=os.path.join(folder, "sandboxes"))
        for steps, code in ((["windows"], 0), (["no-such-step"], 2)):
            with self.subTest(steps=steps):
                result = subprocess.run([os.path.join(tools, "run-in-wine"), via(O["driver"]),
                                         "--timeout=30", *steps], env=env, timeout=300,
                                        stdin=subprocess.DEVNULL, capture_output=True)
                self.assertEqual(code, result.returncode, result.stderr.decode(errors="replace"))
        self.assertEqual([], os.listdir(env["JIMORU_WINE_SANDBOXES"]))
        self.assertNothingRuns(folder)

    def test_failed_start_leaves_nothing_running(self):
        # A prefix this Wine cannot use: it fails after Xvfb has started.
        template = self.case_folder("template")
        users = os.path.join(template, "prefix", "drive_c", "users")
        os.makedirs(users, exist_ok=True)
        for name, text in (("system.reg", "WINE REGISTRY Version 2\n#arch=win64\n"),
                           ("user.reg", ""), ("userdef.reg", "")):
            harness.write(os.path.join(template, "prefix", name), text.encode())
        harness.write(os.path.join(template, ".ready"), b"")
        def by_the_script(folder):
            result = subprocess.run([harness.SANDBOX_SCRIPT, "start", folder], timeout=300,
                                    stdin=subprocess.DEVNULL, capture_output=True)
            self.assertNotEqual(0, result.returncode)

        def by_the_harness(folder):
            with self.assertRaises(subprocess.CalledProcessError):
                harness.Sandbox(folder).start()

        for start in (by_the_script, by_the_harness):
            with self.subTest(start.__name__), mock.patch.dict(
                    os.environ, JIMORU_WINE_TEMPLATE=template):
                folder = os.path.join(self.case_folder(), start.__name__)
                start(folder)
                self.assertTrue(os.path.exists(os.path.join(folder, "xvfb.log")),
                                "the start failed before Xvfb started")
                self.assertNothingRuns(folder)

if __name__ == "__main__":
    harness.main()
