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
from release_case import (O, PASSWORD, Authority, ReleaseCase, TimeStampServer,  # noqa: E402
                          editions, git, harness, snapshot, state)
import setup_case  # noqa: E402  (beside harness, in tests/e2e)


def pe_time_stamp(data):
    header = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[header:header + 4] == b"PE\0\0"
    return struct.unpack_from("<I", data, header + 8)[0]


# Flags that change the shipped bytes wherever a build takes them from the
# environment (these make each exe 155,136 bytes, not 117,760).
COMPILER_FLAGS = {"CFLAGS": "-fno-omit-frame-pointer -fno-inline",
                  "CXXFLAGS": "-fno-omit-frame-pointer -fno-inline",
                  "CPPFLAGS": "-DJIMORU_FROM_THE_ENVIRONMENT", "LDFLAGS": "-Wl,--no-gc-sections"}


class ReproducibleTest(ReleaseCase):
    def test_reproducible(self):
        """Two fresh builds, the only ones of these tests: one clone, and a
        clone of it at a longer path with compiler flags in the environment.
        The PE time stamp is the commit's time, as late as git records one."""
        epoch = 4102444799
        first = self.clone(os.path.join(self.folder("a"), "tree"))
        git(first, "commit", "-q", "--amend", "--no-edit",
            GIT_COMMITTER_DATE=f"@{epoch}", GIT_AUTHOR_DATE=f"@{epoch}")
        second = os.path.join(self.folder("a-tree-at-a-longer-path", "src"), "tree")
        git(first, "clone", "-q", first, second)
        releases, folders = [], []
        for tree, extra in ((first, {}), (second, COMPILER_FLAGS)):
            dist = os.path.join(tree, "dist")
            release = self.release_folder(tree, dist)
            result = self.release(tree, extra=extra, shared_build=False)
            self.assertReleased(result, release)
            if extra:
                warning = " ".join(result.stderr.split()).partition("ignoring ")[2]
                for name in extra:
                    self.assertIn(name, warning.partition(" from the environment")[0])
            releases.append(snapshot(release))
            folders.append(tree)
        self.assertEqual(releases[0].keys(), releases[1].keys())
        for name in releases[0]:
            self.assertTrue(releases[0][name] == releases[1][name], f"{name} differs")
        for name, data in releases[0].items():
            if name.endswith(".EXE"):
                self.assertEqual(epoch, pe_time_stamp(data), name)
                for folder in folders:
                    for form in (folder.encode(), folder.encode("utf-16-le")):
                        self.assertNotIn(form, data, f"{name} holds the path {folder}")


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
                self.assertIn("+ printenv SIGN_PASSWORD", result.stderr)  # a trace it is
                names = self.assertReleased(result, release)
                self.assertNotIn(PASSWORD, result.stdout + result.stderr)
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
