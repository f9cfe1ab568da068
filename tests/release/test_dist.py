"""Where scripts/release writes and how it replaces the previous release: a
folder that is no release is refused and left as it was, a link is written
through, the swap is one step that no kill or Ctrl-C can split, two releases
do not interleave, and a PE time stamp that cannot be had fails the release."""

import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from release_case import (ReleaseCase, StoppedRelease, fake_release, harness,  # noqa: E402
                          snapshot, state, write)

OTHER_USER = 12345  # a uid and gid no one on the machine has

# Makes renameat2 refuse to exchange, as file systems without it do.
NO_EXCHANGE = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
int renameat2(int from_dir, const char *from, int to_dir, const char *to, unsigned flags) {
  if (flags & 2) { errno = EINVAL; return -1; }
  int (*real)(int, const char *, int, const char *, unsigned) = dlsym(RTLD_NEXT, "renameat2");
  return real(from_dir, from, to_dir, to, flags);
}
"""


class DistTest(ReleaseCase):
    def test_refused_folders(self):
        folder = self.folder()
        clone = self.clone(os.path.join(folder, "clone"))
        user = os.path.join(folder, "SomeFolder")
        write(os.path.join(user, "notes.txt"), b"my notes\n")
        write(os.path.join(user, "photos", "summer.jpg"), b"\xff\xd8 a photo")
        shared = os.path.join(folder, "shared")
        write(os.path.join(shared, "report.txt"), b"the team's report\n")
        os.chmod(shared, 0o2770)
        os.symlink(shared, os.path.join(folder, "link-to-shared"))
        write(os.path.join(folder, "a-file"), b"a file, not a folder\n")
        grown = fake_release(os.path.join(folder, "release-and-more"))
        write(os.path.join(grown, "notes.txt"), b"kept beside the release\n")
        os.symlink(os.path.join(folder, "nothing"), os.path.join(folder, "link-to-nothing"))
        cases = [
            # (what, --dist as given in the clone, what the message says)
            ("the clone's root", ".", "is the source tree itself"),
            ("a folder of the tree", "app", "lies inside the source tree"),
            ("the folder that holds the tree", folder, "holds the source tree"),
            ("a user's folder", user, "holds what is no release of this project (notes.txt photos/)"),
            ("a link to a shared folder", os.path.join(folder, "link-to-shared"),
             f"{os.path.realpath(shared)} holds what is no release of this project (report.txt)"),
            ("a file", os.path.join(folder, "a-file"), "is a file, not a folder"),
            ("a release and more", grown, "holds what is no release of this project (notes.txt)"),
            ("a link to nothing", os.path.join(folder, "link-to-nothing"), "which does not exist"),
            ("a folder in a file", os.path.join(folder, "a-file", "dist"), "is not a folder"),
        ]
        before = state(folder)
        for what, dist, message in cases:
            with self.subTest(what):
                result = self.release(clone, "--dist", dist)
                self.assertRefused(result, message)
                self.assertEqual(before, state(folder))

    def test_new_folder_or_link(self):
        folder = self.folder()
        tree = self.tree(folder)
        # Folders it makes and the release in them are readable whatever the umask.
        dist = os.path.join(folder, "new", "deeper", "dist")
        self.assertReleased(self.release(tree, "--dist", dist, umask=0o077), dist)

        # The tree's own dist/ as a link to a shared folder: the release goes
        # into that folder, which stays the same folder with its owner and
        # mode; the edition the previous release had and this one lacks goes.
        shared = fake_release(os.path.join(folder, "shared"), ["G6SETUP.EXE", "G9SETUP.EXE"])
        os.chmod(shared, 0o2775)
        if os.geteuid() == 0:
            os.chown(shared, OTHER_USER, OTHER_USER)
        os.symlink(shared, os.path.join(tree, "dist"))
        folder_before = os.lstat(shared)
        self.assertReleased(self.release(tree), shared, folder_mode=0o2775)
        self.assertEqual(shared, os.readlink(os.path.join(tree, "dist")))
        folder_after = os.lstat(shared)
        for field in ("st_ino", "st_mode", "st_uid", "st_gid"):
            self.assertEqual(getattr(folder_before, field), getattr(folder_after, field), field)
        self.assertEqual([], [n for n in os.listdir(tree) if n.startswith(".dist.")])
        self.assertEqual([], os.listdir(self.tmp))


    def test_read_only(self):
        # A user other than root, to whom the folder's mode means something.
        folder = self.folder()
        tree = self.tree(folder)
        dist = fake_release(os.path.join(folder, "dist"))
        os.chmod(dist, 0o555)
        command = [os.path.join(tree, "scripts", "release"), "--dist", dist]
        if os.geteuid() == 0:
            if not shutil.which("setpriv"):
                self.skipTest("running the release as another user needs setpriv")
            subprocess.run(["chown", "-R", f"{OTHER_USER}:{OTHER_USER}", folder], check=True)
            command = ["setpriv", f"--reuid={OTHER_USER}", f"--regid={OTHER_USER}",
                       "--clear-groups", *command]
        before = state(folder)
        result = subprocess.run(command, cwd=tree, env=self.environment(), capture_output=True,
                                text=True, timeout=300)
        self.assertRefused(result, f"{dist} is read-only")
        self.assertEqual(before, state(folder))


class SwapTest(ReleaseCase):
    def leftovers(self, tree):
        return (sorted(n for n in os.listdir(tree) if n.startswith(".dist."))
                + sorted(os.listdir(self.tmp)))

    def assertGone(self, tree, names):
        for name in names:
            self.assertFalse(os.path.lexists(os.path.join(tree, name))
                             or os.path.lexists(os.path.join(self.tmp, name)), name)

    def test_interrupted(self):
        folder = self.folder()
        tree = self.tree(folder)
        dist = os.path.join(tree, "dist")
        old = snapshot(fake_release(dist))

        # Killed before the build: what it made stays for the next run.
        run = StoppedRelease(self, tree, stop=["building"])
        run.wait_stopped("building")
        self.assertEqual(old, snapshot(dist))
        run.kill()
        left = self.leftovers(tree)
        self.assertEqual(2, len(left), left)  # the new folder beside dist/ and the build tree

        # Killed with the new release whole beside dist/; meanwhile a second
        # release in the tree refuses, touching nothing.
        run = StoppedRelease(self, tree, stop=["staged"])
        run.wait_stopped("staged")
        self.assertGone(tree, left)
        self.assertEqual(old, snapshot(dist))
        left = self.leftovers(tree)
        second = self.release(tree)
        self.assertNotEqual(0, second.returncode)
        self.assertIn(f"another release is writing into {tree}", second.stderr)
        self.assertEqual(left, self.leftovers(tree))
        self.assertEqual(old, snapshot(dist))
        run.kill()

        # Killed just after the swap: dist/ is the new release, readable
        # whatever the umask, and the previous one waits beside it.
        run = StoppedRelease(self, tree, stop=["swapped"], umask=0o077)
        run.wait_stopped("swapped")
        self.assertGone(tree, left)
        self.assertWhole(dist)
        new = snapshot(dist)
        run.kill()
        left = self.leftovers(tree)
        self.assertEqual([old], [snapshot(os.path.join(tree, n)) for n in left
                                 if n.startswith(".dist.")])

        # Ctrl-C: the run removes what it made, and it has removed what the
        # last one left.
        run = StoppedRelease(self, tree, stop=["building"])
        run.wait_stopped("building")
        self.assertGone(tree, left)
        result = run.interrupt()
        self.assertEqual(130, result.returncode, result.stderr)
        self.assertEqual([], self.leftovers(tree))
        self.assertEqual(new, snapshot(dist))

    def test_no_exchange(self):
        folder = self.folder()
        tree = self.tree(folder)
        compiler = shutil.which("cc") or shutil.which("gcc")
        if not compiler:
            self.skipTest("a file system without exchange is made with a C compiler, "
                          "and this machine has none")
        write(os.path.join(folder, "no-exchange.c"), NO_EXCHANGE.encode())
        shim = os.path.join(folder, "no-exchange.so")
        subprocess.run([compiler, "-shared", "-fPIC", "-o", shim,
                        os.path.join(folder, "no-exchange.c"), "-ldl"], check=True)
        no_exchange = {"LD_PRELOAD": shim}
        dist = os.path.join(tree, "dist")
        fake_release(dist)

        # Once, the folder steps aside for the link.
        result = self.release(tree, extra=no_exchange)
        self.assertReleased(result, dist)
        self.assertIn("cannot exchange two folders in one step", " ".join(result.stderr.split()))
        self.assertTrue(os.path.islink(dist))
        first = os.readlink(dist)
        self.assertEqual([first], self.leftovers(tree))
        new = snapshot(dist)

        # From then on one rename replaces the link.
        run = StoppedRelease(self, tree, stop=["staged", "swapped"], extra=no_exchange)
        run.wait_stopped("staged")
        self.assertEqual(new, snapshot(dist))
        run.go_on()
        run.wait_stopped("swapped")
        self.assertNotEqual(first, os.readlink(dist))
        self.assertWhole(dist)
        run.go_on()
        result = run.finish()
        self.assertEqual(0, result.returncode, result.stderr)
        self.assertNotIn("cannot exchange", result.stderr)
        self.assertEqual([os.readlink(dist)], self.leftovers(tree))


class TimeStampTest(ReleaseCase):
    def test_time_stamp_past_32_bits(self):
        folder = self.folder()
        tree = self.tree(folder)
        dist = fake_release(os.path.join(tree, "dist"))
        before = state(dist)
        for epoch in (2 ** 32, 2 ** 64 + 1):
            with self.subTest(epoch=epoch):
                result = self.release(tree, epoch=epoch)
                self.assertRefused(result, "SOURCE_DATE_EPOCH must be whole seconds from 0 to "
                                           f"4294967295, what the PE time stamp holds, not '{epoch}'")
                self.assertEqual(before, state(dist))
        # The folders a failed release made for its --dist go with it.
        result = self.release(tree, "--dist", os.path.join(folder, "new", "dist"), epoch=2 ** 32)
        self.assertRefused(result, "SOURCE_DATE_EPOCH must be whole seconds")
        self.assertFalse(os.path.lexists(os.path.join(folder, "new")))

    def test_clone_git_refuses(self):
        if os.geteuid() != 0:
            self.skipTest("giving a clone to another user needs root")
        folder = self.folder()
        clone = self.clone(os.path.join(folder, "clone"))
        dist = fake_release(os.path.join(clone, "dist"))
        subprocess.run(["chown", "-R", f"{OTHER_USER}:{OTHER_USER}", clone], check=True)
        before = state(dist)
        result = self.release(clone)
        # git's own words name the problem and the way out.
        self.assertRefused(result, "git cannot read it in")
        self.assertIn("safe.directory", result.stderr)
        self.assertIn("the build failed", result.stderr)
        self.assertEqual(before, state(dist))


if __name__ == "__main__":
    harness.main()
