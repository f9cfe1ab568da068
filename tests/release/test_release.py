"""scripts/release as a maintainer runs it: the same bytes from two trees at
two paths, a signed release that verifies and still runs, and certificates,
passwords and time-stamp servers that fail the release before it replaces the
previous one."""

import os
import struct
import subprocess
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from release_case import (O, PASSWORD, Authority, ReleaseCase, TimeStampServer,  # noqa: E402
                          editions, fake_release, harness, snapshot, state)
import setup_case  # noqa: E402  (beside harness, in tests/e2e)


def pe_time_stamp(data):
    header = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[header:header + 4] == b"PE\0\0"
    return struct.unpack_from("<I", data, header + 8)[0]


class ReproducibleTest(ReleaseCase):
    def test_reproducible(self):
        # The largest time stamp the PE field holds.
        epoch = 4294967295
        folders = [self.folder("a"), self.folder("a-tree-at-a-longer-path", "src")]
        releases = []
        for folder in folders:
            tree = self.tree(folder)
            dist = os.path.join(tree, "dist")
            self.assertReleased(self.release(tree, epoch=epoch), dist)
            releases.append(snapshot(dist))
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
        """A signed release verifies and still runs."""
        folder = self.folder()
        # A clone of its own, whose commit no later commit of the tree moves.
        tree = self.clone(os.path.join(folder, "tree"))
        authority = Authority(self.folder("authority"))
        cert, key = authority.signer("signer")
        chain = [cert, authority.intermediate, authority.root]
        url = TimeStampServer(self, authority).url
        commit_time = subprocess.run(["git", "-C", tree, "log", "-1", "--format=%ct"],
                                     capture_output=True, text=True, check=True).stdout.strip()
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
                # An empty folder takes a release as well as none does.
                dist = os.path.join(folder, what.replace(" ", "-"))
                if extra:
                    os.makedirs(dist)
                result = self.release(tree, "--sign", pfx, *extra, "--dist", dist,
                                      password=password)
                names = self.assertReleased(result, dist)
                self.assertNotIn(PASSWORD, result.stdout + result.stderr)
                for name in names:
                    path = os.path.join(dist, name)
                    self.assertVerifies(path, authority, time_stamp)
                    with open(path, "rb") as f:
                        self.assertEqual(int(commit_time), pe_time_stamp(f.read()), name)

        sandbox = self.sandbox(name=self._testMethodName + "_wine")
        run = harness.SetupRun(sandbox, os.path.join(dist, "G6SETUP.EXE"),
                               O["standin"]).lay_out()
        run.start()
        driver = run.drive(O["driver"], ["window=G6SETUP_Form1", "box", "press=Cancel",
                                         "gone=G6SETUP_Form1"])
        driver.expect("window")
        self.assertBox(driver.expect("box"), setup_case.CONFIRMATION)
        self.assertFinished(driver, ["pressed", "gone"])
        self.assertEqual(1, run.wait())

    def assertPreviousKept(self, folder, dist, before, result, message):
        self.assertRefused(result, message)
        self.assertEqual(before, state(dist))
        self.assertEqual(["dist"], [n for n in os.listdir(folder) if "dist" in n])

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
            ("--sign last", ["--sign"], PASSWORD, "usage: scripts/release"),
        ]
        dist = fake_release(os.path.join(folder, "dist"))
        before = state(dist)
        for what, arguments, password, message in cases:
            with self.subTest(what):
                result = self.release(tree, *arguments, "--dist", dist, password=password)
                self.assertPreviousKept(folder, dist, before, result, message)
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
             f"signing {first}: the time-stamp server gave no answer within 60 s"),
        ]
        dist = fake_release(os.path.join(folder, "dist"))
        before = state(dist)
        for what, server, message in cases:
            with self.subTest(what):
                result = self.release(tree, "--sign", pfx, "--timestamp", server.url,
                                      "--dist", dist, password=PASSWORD)
                self.assertPreviousKept(folder, dist, before, result, message)


if __name__ == "__main__":
    harness.main()
