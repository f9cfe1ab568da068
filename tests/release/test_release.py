"""scripts/release as a maintainer runs it: the same bytes from two clones at
two paths whatever compiler flags the environment holds, a signed release that
verifies and still runs, and certificates, passwords and time-stamp servers
that fail the release before it adds anything."""

import os
import struct
import subprocess
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from release_case import (O, PASSWORD, Authority, ReleaseCase, StoppedRelease,  # noqa: E402
                          TimeStampServer, editions, git, harness, snapshot, state, write)
import setup_case  # noqa: E402  (beside harness, in tests/e2e)


def pe_time_stamp(data):
    header = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[header:header + 4] == b"PE\0\0"
    return struct.unpack_from("<I", data, header + 8)[0]


# Flags that change the shipped bytes wherever a build takes them from the
# environment (these make each exe 183,808 bytes, not 133,120).
COMPILER_FLAGS = {"CFLAGS": "-fno-omit-frame-pointer -fno-inline",
                  "CXXFLAGS": "-fno-omit-frame-pointer -fno-inline",
                  "CPPFLAGS": "-DJIMORU_FROM_THE_ENVIRONMENT", "LDFLAGS": "-Wl,--no-gc-sections"}

# A compiler of the caller's that changes a source at its first call.
EDITING_COMPILER = """#!/bin/sh
mkdir "{mark}" 2>/dev/null && echo '#error edited during the build' >>"{source}"
exec /usr/bin/${{0##*/}} "$@"
"""
MINGW = ("i686-w64-mingw32-g++-win32", "i686-w64-mingw32-g++", "i686-w64-mingw32-gcc-win32",
         "i686-w64-mingw32-gcc", "i686-w64-mingw32-windres")


def append(path, line):
    with open(path, "a") as f:
        f.write(line + "\n")


class ReproducibleTest(ReleaseCase):
    def test_reproducible(self):
        """The only fresh builds of these tests, all of one commit: a clone; a
        clone of it at a longer path, released with all in the environment
        that would reach a build; a clone whose working tree is not its commit,
        changed again during the build. Each gives the first one's bytes, with
        the commit's time as the PE time stamp, as late as git records one."""
        epoch = 4102444799
        first = self.clone(os.path.join(self.folder("a"), "tree"))
        git(first, "commit", "-q", "--amend", "--no-edit",
            GIT_COMMITTER_DATE=f"@{epoch}", GIT_AUTHOR_DATE=f"@{epoch}")
        second = os.path.join(self.folder("a-tree-at-a-longer-path", "src"), "tree")
        third = os.path.join(self.folder("c"), "tree")
        for clone in (second, third):
            git(first, "clone", "-q", first, clone)
        release = self.release_folder(first, os.path.join(first, "dist"))
        self.assertReleased(self.release(first, shared_build=False), release)
        expected = snapshot(release)
        for name, data in expected.items():
            if name.endswith(".EXE"):
                self.assertEqual(epoch, pe_time_stamp(data), name)
        git(first, "commit", "-q", "--allow-empty", "-m", "A commit the others do not have")

        cases = [("the environment", second, self.hostile_environment(second, first)),
                 ("the working tree", third, self.hostile_tree(third))]
        for what, tree, run in cases:
            with self.subTest(what):
                release = self.release_folder(tree, os.path.join(tree, "dist"))
                result, named = run()
                self.assertReleased(result, release)
                self.assertEqual("", named(" ".join(result.stderr.split())))
                released = snapshot(release)
                self.assertEqual(expected.keys(), released.keys())
                for name in expected:
                    self.assertTrue(expected[name] == released[name], f"{name} differs")
                for name, data in released.items():
                    for folder in (first, second, third):
                        for form in (folder.encode(), folder.encode("utf-16-le")):
                            self.assertNotIn(form, data, f"{name} holds the path {folder}")

    def hostile_environment(self, tree, other):
        """What would reach a build from the caller: compiler flags, make's
        own variables, a compiler earlier on PATH and on CMake's program path,
        git pointed at the clone `other`, and a time stamp of the caller's."""
        compilers = self.folder("compilers")
        for name in MINGW:
            path = os.path.join(compilers, name)
            write(path, EDITING_COMPILER.format(mark=os.path.join(compilers, "called"),
                                                source=os.path.join(tree, "app", "main.cpp"))
                  .encode())
            os.chmod(path, 0o755)
        makefile = os.path.join(compilers, "grade-3.mk")
        write(makefile, b"%.obj: CXX_FLAGS += -UJIMORU_GRADE -DJIMORU_GRADE=3\n")
        extra = {**COMPILER_FLAGS, "MAKEFLAGS": "RC_FLAGS=-DAPP_VERSION_DOTS=9.9.9.9",
                 "MAKEFILES": makefile, "CMAKE_PROGRAM_PATH": compilers,
                 "GIT_DIR": os.path.join(other, ".git")}

        def run():
            result = self.release(tree, extra=extra, epoch=1, path=[compilers],
                                  shared_build=False)
            warning = " ".join(result.stderr.split()).partition("ignoring ")[2]
            warning = warning.partition(" from the environment")[0]

            def named(stderr):
                names = [*extra, "PATH's", "SOURCE_DATE_EPOCH=1 (the PE time stamp is the "
                         f"commit's, {git(tree, 'log', '-1', '--format=%ct')})"]
                return " ".join(name for name in names if name not in warning)
            return result, named
        return run

    def hostile_tree(self, tree):
        """A working tree that is not its commit in every way git shows and
        some it does not, and a file changed once the release has begun."""
        editions = os.path.join(tree, "setup", "editions.def")
        with open(editions, encoding="utf-8") as f:
            rows = f.read()
        staged = rows.replace('JIMORU_EDITION(5, "小五用", "G5")',
                              'JIMORU_EDITION(5, "小二用", "G2")')
        write(editions, staged.encode())
        git(tree, "add", "setup/editions.def")
        write(editions, staged.replace('JIMORU_EDITION(6, "小六用", "G6")',
                                       'JIMORU_EDITION(6, "小三用", "G3")').encode())
        # Found before its namesake by the quoted include in app/main.cpp.
        write(os.path.join(tree, "app", "app", "abnormal_end.h"), b"#error untracked\n")
        # The tree's top is on the include path.
        write(os.path.join(tree, "windows.h"), b"#error ignored\n")
        append(os.path.join(tree, ".git", "info", "exclude"), "/windows.h")
        for name, flag in (("app/version.h", "--assume-unchanged"),
                           ("setup/ascii.h", "--skip-worktree")):
            append(os.path.join(tree, name), "#error " + flag)
            git(tree, "update-index", flag, name)

        def run():
            started = StoppedRelease(self, tree, stop=["cmake"], shared_build=False)
            started.wait_stopped("cmake")
            append(os.path.join(tree, "setup", "edition.cpp"), "#error edited during the build")
            started.go_on()
            result = started.finish()
            note = "uncommitted changes of the tree are not in the release"
            return result, lambda stderr: "" if note in stderr else note
        return run


class SigningTest(ReleaseCase, setup_case.SetupCase):
    def assertVerifies(self, path, authority, time_stamp):
        verify = subprocess.run(["osslsigncode", "verify", "-CAfile", authority.root,
                                 "-TSA-CAfile", authority.root, "-in", path],
                                capture_output=True, text=True)
        self.assertEqual(0, verify.returncode, verify.stdout + verify.stderr)
        self.assertIn("Message digest algorithm  : SHA256", verify.stdout)
        self.assertIn("Signature verification: ok", verify.stdout)
        self.assertIn(time_stamp, verify.stdout)
        self.assertNotIn(": failed", verify.stdout)

    def test_signed(self):
        """A signed release verifies and still runs; a trace of it (bash -x)
        shows no password."""
        folder = self.folder()
        tree = self.clone(os.path.join(folder, "tree"))
        authority = Authority(self.folder("authority"))
        cert, key = authority.signer("signer")
        chain = [cert, authority.intermediate, authority.root]
        url = TimeStampServer(self, authority).url
        cases = [
            # (what, password, extra arguments, what verify says of the time stamp)
            ("time-stamped", PASSWORD, ["--timestamp", url],
             "Timestamp Server Signature verification: ok"),
            # A pfx exported with no password, as Windows offers it.
            ("empty password", "", [], "Timestamp is not available"),
        ]
        for what, password, extra, time_stamp in cases:
            with self.subTest(what):
                pfx = authority.pfx(what.replace(" ", "-"), chain, key, password=password)
                dist = os.path.join(folder, what.replace(" ", "-"))
                release = self.release_folder(tree, dist)
                result = self.release(tree, "--sign", pfx, *extra, "--dist", dist,
                                      password=password, command=["bash", "-x"])
                self.assertIn("\n+ umask 022\n", result.stderr)  # a trace it is
                names = self.assertReleased(result, release)
                self.assertNotIn(PASSWORD, result.stdout + result.stderr)
                # The build, sha256sum, python3 and osslsigncode itself: none
                # inherits the password, which osslsigncode reads from a pipe.
                with open(self.calls) as f:
                    calls = f.read().splitlines()
                self.assertIn("cmake", {call.split()[0] for call in calls})
                self.assertEqual([], [call for call in calls if call.endswith(" password")])
                self.assertEqual(not extra, "warning: --sign without --timestamp" in result.stderr)
                for name in names:
                    self.assertVerifies(os.path.join(release, name), authority, time_stamp)

        sandbox = self.sandbox(name=self._testMethodName + "_wine")
        run = harness.SetupRun(sandbox, os.path.join(release, "G6SETUP.EXE"),
                               O["standin"]).lay_out()
        run.start()
        driver = run.drive(O["driver"], ["window=G6SETUP_Form1", "box", "press=Cancel",
                                         "gone=G6SETUP_Form1"])
        driver.expect("window")
        self.assertBox(driver.expect("box"), setup_case.CONFIRMATION)
        self.assertFinished(driver, ["pressed", "gone"])
        self.assertEqual(1, run.wait())

    def assertNothingAdded(self, dist, before, result, message):
        self.assertRefused(result, message)
        self.assertEqual(before, state(dist))

    def test_unusable_signing(self):
        folder = self.folder()
        tree = self.tree(folder)
        authority = Authority(self.folder("authority"))
        chain = [authority.intermediate, authority.root]
        cert, key = authority.signer("signer")
        pfx = authority.pfx("signer", [cert, *chain], key)
        other_cert, other_key = authority.signer("other")
        expired = authority.signer("expired", start="20200101000000Z", end="20200201000000Z")
        future = authority.signer("future", start="20990101000000Z", end="20991231000000Z")
        server, server_key = authority.signer("server", usage="serverAuth")
        no_usage, no_usage_key = authority.signer("no-usage", usage=None)
        not_pfx = os.path.join(folder, "not-a-certificate.pfx")
        with open(not_pfx, "wb") as f:
            f.write(b"MZ this is no certificate\n" * 40)
        cases = [
            # (what, arguments, password, what the message says)
            ("wrong password", ["--sign", pfx], PASSWORD + "x", "does not open with SIGN_PASSWORD"),
            ("not a certificate", ["--sign", not_pfx], PASSWORD,
             "does not open with SIGN_PASSWORD"),
            ("PEM, not PKCS#12", ["--sign", cert], PASSWORD, "does not open with SIGN_PASSWORD"),
            ("no password", ["--sign", pfx], None, "SIGN_PASSWORD is not set"),
            ("a password of two lines", ["--sign", pfx], PASSWORD + "\nx",
             "SIGN_PASSWORD holds a line break"),
            # openssl opens the file with it; osslsigncode would not sign with it.
            ("a password of a file written on Windows", ["--sign", pfx], PASSWORD + "\r",
             "SIGN_PASSWORD ends in a carriage return"),
            ("a password longer than openssl reads", ["--sign", pfx], PASSWORD * 40,
             f"SIGN_PASSWORD is {len(PASSWORD) * 40} bytes long: openssl reads at most 1023"),
            ("no private key", ["--sign", authority.pfx("keyless", [cert, *chain])], PASSWORD,
             "holds no private key"),
            ("a key of another certificate",
             ["--sign", authority.pfx("mismatched", [cert, *chain], other_key, belongs=False)],
             PASSWORD, "belongs to its private key"),
            ("expired", ["--sign", authority.pfx("expired", [expired[0], *chain], expired[1])],
             PASSWORD, "expired on Feb 1 00:00:00 2020 GMT"),
            ("not yet valid", ["--sign", authority.pfx("future", [future[0], *chain], future[1])],
             PASSWORD, "is not valid before Jan 1 00:00:00 2099 GMT"),
            ("for servers only", ["--sign", authority.pfx("server", [server, *chain], server_key)],
             PASSWORD, "is not for code signing: its extended key usage is TLS Web Server"),
            ("no key usage", ["--sign", authority.pfx("no-usage", [no_usage, *chain],
                                                      no_usage_key)],
             PASSWORD, "is not for code signing: its extended key usage is missing"),
            ("no intermediate certificate",
             ["--sign", authority.pfx("no-intermediate", [cert, authority.root], key)], PASSWORD,
             "does not reach a root certificate"),
            # What an unset CI variable gives: never an unsigned release.
            ("--sign of nothing", ["--sign", ""], PASSWORD, "--sign was given an empty value"),
            ("--timestamp of nothing", ["--sign", pfx, "--timestamp", ""], PASSWORD,
             "--timestamp was given an empty value"),
            ("--timestamp-timeout of words", ["--sign", pfx, "--timestamp-timeout", "soon"],
             PASSWORD, "--timestamp-timeout takes whole seconds from 1 to 99999, not 'soon'"),
            ("--sign last", ["--sign"], PASSWORD, "usage: scripts/release"),
        ]
        dist = os.path.join(folder, "dist")
        os.makedirs(dist)
        before = state(dist)
        for what, arguments, password, message in cases:
            with self.subTest(what):
                result = self.release(tree, *arguments, "--dist", dist, password=password)
                self.assertNothingAdded(dist, before, result, message)
                self.assertNotIn("building", result.stderr)

    def test_failed_signature(self):
        folder = self.folder()
        tree = self.tree(folder)
        authority = Authority(self.folder("authority"))
        cert, key = authority.signer("signer")
        pfx = authority.pfx("signer", [cert, authority.intermediate, authority.root], key)
        first, second = editions()[:2]
        cases = [
            # (what, the server, what the message says)
            # The first exe gets its own time stamp, the second the same one
            # again: osslsigncode signs and ends with 0 all the same.
            ("a replayed time stamp", TimeStampServer(self, authority, replay=True),
             f"the time stamp of {second} does not verify"),
            ("a server that never answers", TimeStampServer(self, authority, silent=True),
             f"signing {first}: the time-stamp server gave no answer within 3 s"),
        ]
        dist = os.path.join(folder, "dist")
        os.makedirs(dist)
        before = state(dist)
        for what, server, message in cases:
            with self.subTest(what):
                result = self.release(tree, "--sign", pfx, "--timestamp", server.url,
                                      "--timestamp-timeout", "3", "--dist", dist,
                                      password=PASSWORD)
                self.assertNothingAdded(dist, before, result, message)


if __name__ == "__main__":
    harness.main()
