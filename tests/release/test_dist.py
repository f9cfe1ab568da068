"""Where scripts/release writes: each release a new folder of its own in
dist/ (or --dist), put in place by a rename that never replaces; nothing else
there is deleted, moved or changed, whatever its name, whenever it was
written, wherever the release is killed and whatever the file system lacks."""

import os
import shutil
import stat
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from release_case import (O, ReleaseCase, StoppedRelease, copy_tree, fake_release,  # noqa: E402
                          git, harness, snapshot, state, write)

OTHER_USER = 12345  # a uid and gid no one on the machine has

# File systems that lack what the release must not rely on, by FS_LIKE:
# exfat: no folder exchange and no symbolic links; nfs: renameat2 takes no
# flags at all; nfs-lost-answer: nor that, and a rename done is answered EIO,
# as when the server's answer is lost and the retry finds the source gone.
FILE_SYSTEM = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
static int like(const char *fs) { const char *v = getenv("FS_LIKE"); return v && !strcmp(v, fs); }
static int like_nfs(void) { return like("nfs") || like("nfs-lost-answer"); }
int renameat2(int from_dir, const char *from, int to_dir, const char *to, unsigned flags) {
  if ((like_nfs() && flags) || (like("exfat") && (flags & 2))) { errno = EINVAL; return -1; }
  int (*real)(int, const char *, int, const char *, unsigned) = dlsym(RTLD_NEXT, "renameat2");
  return real(from_dir, from, to_dir, to, flags);
}
int symlinkat(const char *target, int dir, const char *path) {
  if (like("exfat")) { errno = EPERM; return -1; }
  int (*real)(const char *, int, const char *) = dlsym(RTLD_NEXT, "symlinkat");
  return real(target, dir, path);
}
int symlink(const char *target, const char *path) { return symlinkat(target, -100, path); }
/* MADE_MEANWHILE: the folder of that path is made by another at the same moment. */
int mkdir(const char *path, mode_t mode) {
  int (*real)(const char *, mode_t) = dlsym(RTLD_NEXT, "mkdir");
  const char *raced = getenv("MADE_MEANWHILE");
  int done = real(path, mode);
  if (done == 0 && raced && !strcmp(path, raced)) { errno = EEXIST; return -1; }
  return done;
}
int rename(const char *from, const char *to) {
  int (*real)(const char *, const char *) = dlsym(RTLD_NEXT, "rename");
  int done = real(from, to);
  if (done == 0 && like("nfs-lost-answer")) { errno = EIO; return -1; }
  return done;
}
"""


def commit(tree, what):
    write(os.path.join(tree, "CHANGES"), what.encode())
    git(tree, "add", "CHANGES")
    git(tree, "commit", "-qm", what)


def without(entries, *paths):
    """`entries` (a state) less each of `paths`, full paths, and what lies in them."""
    return {name: entry for name, entry in entries.items()
            if not any(name == p or name.startswith(p + "/") for p in paths)}


def at(top, path):
    """`path` as state(top) names it."""
    return os.path.join(".", os.path.relpath(path, top))


class FolderTest(ReleaseCase):
    def test_refused(self):
        folder = self.folder()
        clone = self.clone(os.path.join(folder, "clone"))
        write(os.path.join(folder, "a-file"), b"a file, not a folder\n")
        os.symlink(os.path.join(folder, "nothing"), os.path.join(folder, "link-to-nothing"))
        made = os.path.join(folder, "out")
        released = self.release_folder(clone, made)
        write(os.path.join(released, "G6SETUP.EXE"), b"the release of this commit")
        cases = [
            # (what, --dist as given in the clone, what the message says)
            ("the clone's root", ".", "is the source tree itself"),
            ("a folder of the tree", "app", "lies inside the source tree"),
            ("the folder that holds the tree", folder, "holds the source tree"),
            ("a file", os.path.join(folder, "a-file"), "is a file, not a folder"),
            ("a link to nothing", os.path.join(folder, "link-to-nothing"), "which does not exist"),
            ("a folder in a file", os.path.join(folder, "a-file", "dist"), "is not a folder"),
            # The last line printed is the release's path, and this one would be two.
            ("a path of two lines", os.path.join(folder, "two\nlines"),
             "the path of DIR holds a line break"),
            ("this commit's release there", made,
             f"{released} exists already: it is the release of this commit, and a second release "
             "of one commit gives the same bytes; nothing was built"),
        ]
        before = state(folder)
        for what, dist, message in cases:
            with self.subTest(what):
                result = self.release(clone, "--dist", dist)
                self.assertRefused(result, message)
                self.assertNotIn("building", result.stderr)
                self.assertEqual(before, state(folder))

    def test_whose_commit(self):
        """A tree is released as the commit of its own repository: a worktree
        as its own commit, an export that lies in another repository not at all."""
        folder = self.folder()
        clone = self.clone(os.path.join(folder, "clone"))
        commit(clone, "A commit after the worktree's")
        worktree = os.path.join(folder, "worktree")
        git(clone, "worktree", "add", "-q", "--detach", worktree, "HEAD~1")
        dist = os.path.join(folder, "dist")
        release = self.release_folder(worktree, dist)
        self.assertNotEqual(self.release_folder(clone, dist), release)
        self.assertReleased(self.release(worktree, "--dist", dist), release)

        outer = os.path.join(folder, "outer")
        git(folder, "init", "-q", outer)
        git(outer, "commit", "-q", "--allow-empty", "-m", "Another project")
        export = copy_tree(O["repo"], os.path.join(outer, "export"))
        before = state(folder)
        result = self.release(export, "--dist", dist)
        self.assertRefused(result, f"{export} is not the top of a git clone but lies in the "
                                   f"repository of {outer}")
        self.assertEqual(before, state(folder))

    def test_only_adds(self):
        folder = self.folder()
        clone = self.clone(os.path.join(folder, "clone"))
        # Folders it makes, parents and all, are readable whatever the umask.
        parent = os.path.join(folder, "new")
        dist = os.path.join(parent, "deeper", "out")
        first = self.release_folder(clone, dist)
        # A variable that names a hook, as tests once set, is no command to it.
        self.assertReleased(self.release(clone, "--dist", dist, umask=0o077,
                                         extra={"JIMORU_RELEASE_HOOK": "=hook"}), first)
        for made in (parent, os.path.dirname(dist), dist):
            self.assertEqual(0o755, stat.S_IMODE(os.stat(made).st_mode), made)

        # Whatever else DIR and its parent hold, of any name: a release of the
        # old layout, names like the temporary folders of old and new, a link.
        commit(clone, "The second commit")
        second = self.release_folder(clone, dist)
        fake_release(dist)
        write(os.path.join(dist, "notes.txt"), b"my notes\n")
        write(os.path.join(dist, ".dist.new.backup", "keep.txt"), b"a backup\n")
        write(os.path.join(parent, "deeper", ".out.new.drafts", "draft.txt"), b"a draft\n")
        like_ours = f"{os.path.basename(second)[:-12]}{'0' * 12}.AbC123"
        write(os.path.join(dist, "." + like_ours, "mine.txt"), b"named like a temporary folder\n")
        os.symlink(first, os.path.join(dist, "latest"))
        before = state(parent)

        # And a file written into DIR during the build.
        run = StoppedRelease(self, clone, "--dist", dist, stop=["cmake"])
        run.wait_stopped("cmake")
        write(os.path.join(dist, "written-during-the-build.txt"), b"written meanwhile\n")
        before.update((k, v) for k, v in state(parent).items() if "during" in k)
        run.go_on()
        self.assertReleased(run.finish(), second)
        self.assertEqual(before, without(state(parent), at(parent, second)))
        self.assertEqual([], os.listdir(self.tmp))

    def test_killed(self):
        folder = self.folder()
        clone = self.clone(os.path.join(folder, "clone"))
        dist = os.path.join(folder, "dist")
        first = self.release_folder(clone, dist)
        self.assertReleased(self.release(clone, "--dist", dist), first)
        commit(clone, "The second commit")
        second = self.release_folder(clone, dist)
        kept = state(dist)

        # Killed at each step: the earlier release stays byte for byte, and
        # the run leaves only its own temporary folder and build tree.
        left = []
        for tool in ("cmake", "sha256sum", "python3"):
            with self.subTest(killed_at=tool):
                before_dist, before_tmp = os.listdir(dist), os.listdir(self.tmp)
                run = StoppedRelease(self, clone, "--dist", dist, stop=[tool])
                run.wait_stopped(tool)
                run.kill()
                new = sorted(set(os.listdir(dist)) - set(before_dist))
                self.assertEqual(1, len(new), new)
                self.assertTrue(new[0].startswith("." + os.path.basename(second) + "."), new)
                self.assertEqual(1, len(set(os.listdir(self.tmp)) - set(before_tmp)))
                left.append(os.path.join(dist, new[0]))
                self.assertEqual(kept, without(state(dist), *(at(dist, p) for p in left)))

        # Ctrl-C: the run removes all it made.
        before, before_tmp = state(dist), os.listdir(self.tmp)
        run = StoppedRelease(self, clone, "--dist", dist, stop=["cmake"])
        run.wait_stopped("cmake")
        result = run.interrupt()
        self.assertEqual(130, result.returncode, result.stderr)
        self.assertEqual(before, state(dist))
        self.assertEqual(sorted(before_tmp), sorted(os.listdir(self.tmp)))

        # Two releases of one commit at once: the one that renames second finds
        # the folder there and is discarded, replacing nothing. The next run
        # names what killed runs left and deletes none of it.
        late = StoppedRelease(self, clone, "--dist", dist, stop=["python3"])
        late.wait_stopped("python3")
        result = self.release(clone, "--dist", dist)
        self.assertReleased(result, second)
        for path in left:
            self.assertIn(f"{path} is left by a release that did not finish",
                          " ".join(result.stderr.split()))
        late_temporary = [os.path.join(dist, n) for n in os.listdir(dist)
                          if n.startswith(".") and os.path.join(dist, n) not in left]
        self.assertEqual(1, len(late_temporary), late_temporary)
        now = state(dist)
        late.go_on()
        result = late.finish()
        self.assertNotEqual(0, result.returncode)
        self.assertIn(f"{second} appeared during the build: another release of this commit "
                      "finished first", " ".join(result.stderr.split()))
        # It removed its own temporary folder and nothing else.
        self.assertEqual(without(now, at(dist, late_temporary[0])), state(dist))
        self.assertEqual(kept, without(state(dist), at(dist, second), *(at(dist, p) for p in left)))

    def test_file_systems(self):
        compiler = shutil.which("cc") or shutil.which("gcc")
        if not compiler:
            self.skipTest("file systems that lack features are made with a C compiler, "
                          "and this machine has none")
        folder = self.folder()
        source = os.path.join(folder, "file-system.c")
        write(source, FILE_SYSTEM.encode())
        shim = os.path.join(folder, "file-system.so")
        subprocess.run([compiler, "-shared", "-fPIC", "-o", shim, source, "-ldl"], check=True)
        clone = self.clone(os.path.join(folder, "clone"))
        for fs in ("exfat", "nfs", "nfs-lost-answer"):
            with self.subTest(fs):
                like = {"LD_PRELOAD": self.plain_path(shim), "FS_LIKE": fs}
                # A first release into an absent DIR, then one beside it, in
                # place of an empty folder of its name (what a run killed
                # before its rename once left): no release, so taken over.
                dist = os.path.join(folder, fs, "dist")
                first = self.release_folder(clone, dist)
                result = self.release(clone, "--dist", dist, extra=like)
                self.assertReleased(result, first)
                if fs == "nfs-lost-answer":
                    self.assertIn(f"the file system answered the rename with an error, yet "
                                  f"{first} is in place and whole", " ".join(result.stderr.split()))
                released = snapshot(first)
                commit(clone, f"A commit for {fs}")
                second = self.release_folder(clone, dist)
                os.makedirs(second)
                self.assertReleased(self.release(clone, "--dist", dist, extra=like), second)
                self.assertEqual(released, snapshot(first))
                self.assertEqual(sorted(os.path.basename(p) for p in (first, second)),
                                 sorted(os.listdir(dist)))
        # Two first releases into one DIR at once: the other one made it first.
        dist = os.path.join(folder, "raced", "dist")
        release = self.release_folder(clone, dist)
        self.assertReleased(self.release(clone, "--dist", dist, extra={
            "LD_PRELOAD": self.plain_path(shim), "MADE_MEANWHILE": dist}), release)

    def test_read_only(self):
        # A user other than root, to whom the folder's mode means something,
        # with a tree of its own in a folder it may enter: the clone may lie
        # where no other user can.
        if os.geteuid() != 0:
            self.skipTest("running the release as another user needs root")
        if not shutil.which("setpriv"):
            self.skipTest("running the release as another user needs setpriv")
        # In /tmp, which every user may enter, whatever TMPDIR the tests have.
        staged = tempfile.mkdtemp(prefix="jimoru-release-other-user.", dir="/tmp")
        self.addCleanup(shutil.rmtree, staged, ignore_errors=True)
        os.chmod(staged, 0o755)
        folder = os.path.join(staged, "work")
        clone = self.clone(os.path.join(folder, "clone"))
        dist = os.path.join(folder, "dist")
        os.makedirs(dist)
        os.chmod(dist, 0o555)
        subprocess.run(["chown", "-R", f"{OTHER_USER}:{OTHER_USER}", folder], check=True)
        before = state(folder)
        result = self.release(clone, "--dist", dist, extra={"HOME": folder}, command=[
            "setpriv", f"--reuid={OTHER_USER}", f"--regid={OTHER_USER}", "--clear-groups"])
        self.assertRefused(result, f"{dist} is read-only: a release makes its folder in it")
        self.assertEqual(before, state(folder))


class TimeStampTest(ReleaseCase):
    def test_time_stamp_past_32_bits(self):
        """A commit later than the PE field holds (git makes none, but stores
        one): refused before the build, whatever SOURCE_DATE_EPOCH says."""
        folder = self.folder()
        clone = self.clone(os.path.join(folder, "clone"))
        late = 2 ** 32
        person = f"Test <test@example.invalid> {late} +0000"
        commit = subprocess.run(
            ["git", "-C", clone, "hash-object", "-t", "commit", "-w", "--stdin"], check=True,
            capture_output=True, text=True,
            input=f"tree {git(clone, 'rev-parse', 'HEAD^{tree}')}\n"
                  f"parent {git(clone, 'rev-parse', 'HEAD')}\n"
                  f"author {person}\ncommitter {person}\n\nLate\n").stdout.strip()
        git(clone, "reset", "-q", "--soft", commit)
        dist = os.path.join(folder, "dist")
        result = self.release(clone, "--dist", dist, epoch=1, shared_build=False)
        self.assertRefused(result, f"the commit {commit[:12]} has the time {late}, and the PE "
                                   "time stamp holds whole seconds from 0 to 4294967295 only")
        self.assertNotIn("building", result.stderr)
        # The folders a failed release made for its --dist go with it.
        self.assertFalse(os.path.lexists(dist))

    def test_clone_git_refuses(self):
        if os.geteuid() != 0:
            self.skipTest("giving a clone to another user needs root")
        folder = self.folder()
        clone = self.clone(os.path.join(folder, "clone"))
        subprocess.run(["chown", "-R", f"{OTHER_USER}:{OTHER_USER}", clone], check=True)
        before = state(folder)
        result = self.release(clone, "--dist", os.path.join(folder, "dist"), shared_build=False)
        # git's own words name the problem and the way out, before any build.
        self.assertRefused(result, "git cannot read it in")
        self.assertIn("safe.directory", result.stderr)
        self.assertNotIn("building", result.stderr)
        self.assertEqual(before, state(folder))


if __name__ == "__main__":
    harness.main()
