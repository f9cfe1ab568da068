"""scripts/release as a maintainer runs it: the same bytes from two trees at
two paths, a signed release that verifies and still runs, and signing that
fails without touching the previous release."""

import http.server
import os
import shutil
import struct
import subprocess
import sys
import threading
import unittest

sys.dont_write_bytecode = True
TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(TESTS, "..", "tools"))
sys.path.insert(0, os.path.join(TESTS, "e2e"))
from wine import harness  # noqa: E402
import setup_case  # noqa: E402

O = harness.OPTIONS
PASSWORD = "correct horse; battery $staple"
RELEASE_DEADLINE = 600  # seconds: a fresh tree, built with LTO on a busy machine


def release(tree, *args, password=None, epoch=None):
    env = {k: v for k, v in os.environ.items() if k not in ("SIGN_PASSWORD", "SOURCE_DATE_EPOCH")}
    if password is not None:
        env["SIGN_PASSWORD"] = password
    if epoch is not None:
        env["SOURCE_DATE_EPOCH"] = str(epoch)
    return subprocess.run([os.path.join(tree, "scripts", "release"), *args], cwd=tree, env=env,
                          capture_output=True, text=True, timeout=RELEASE_DEADLINE)


def copy_tree(source, target):
    """The tree's own files, as a fresh clone would have them (no build/, no dist/)."""
    names = subprocess.run(["git", "-C", source, "ls-files", "-co", "--exclude-standard", "-z"],
                           check=True, capture_output=True).stdout.decode().split("\0")
    for name in filter(None, names):
        path = os.path.join(source, name)
        if os.path.isfile(path):
            os.makedirs(os.path.dirname(os.path.join(target, name)), exist_ok=True)
            shutil.copy2(path, os.path.join(target, name))


def snapshot(folder):
    """Every file under `folder` with its bytes, names relative to it."""
    files = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder)] = f.read()
    return files


def pe_time_stamp(data):
    header = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[header:header + 4] == b"PE\0\0"
    return struct.unpack_from("<I", data, header + 8)[0]


def self_signed(folder, name, usage):
    """A throwaway key and self-signed certificate for `usage`: NAME-key.pem, NAME.pem."""
    key, cert = os.path.join(folder, name + "-key.pem"), os.path.join(folder, name + ".pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", f"/CN=Throwaway test {name}", "-keyout", key, "-out", cert,
                    "-addext", "keyUsage=critical,digitalSignature",
                    "-addext", "extendedKeyUsage=" + usage],
                   check=True, capture_output=True)
    return key, cert


def editions():
    """The exes a release holds, as the build lists them."""
    with open(os.path.join(O["build"], "editions.txt")) as f:
        return [line.strip() for line in f if line.strip()]


class ReleaseCase(unittest.TestCase):
    def folder(self, *names):
        path = os.path.join(O["work"], self._testMethodName, *names)
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
        return path

    def assertReleased(self, result, dist):
        self.assertEqual(0, result.returncode, result.stderr)
        names = editions()
        self.assertEqual(sorted([*names, "SHA256SUMS"]), sorted(os.listdir(dist)))
        check = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=dist, capture_output=True,
                               text=True)
        self.assertEqual(0, check.returncode, check.stdout + check.stderr)
        self.assertEqual(sorted(f"{n}: OK" for n in names), sorted(check.stdout.splitlines()))
        return names


class ReproducibleTest(ReleaseCase):
    def test_reproducible(self):
        """Two trees of one commit at two paths give the same bytes."""
        epoch = 1700000000
        trees = [self.folder("a"), self.folder("a-tree-at-a-longer-path", "src")]
        releases = []
        for tree in trees:
            copy_tree(O["repo"], tree)
            dist = os.path.join(tree, "dist")
            self.assertReleased(release(tree, epoch=epoch), dist)
            releases.append(snapshot(dist))
        self.assertEqual(releases[0].keys(), releases[1].keys())
        for name in releases[0]:
            self.assertTrue(releases[0][name] == releases[1][name], f"{name} differs")
        for name, data in releases[0].items():
            if name.endswith(".EXE"):
                self.assertEqual(epoch, pe_time_stamp(data), name)
                for tree in trees:
                    for form in (tree.encode(), tree.encode("utf-16-le")):
                        self.assertNotIn(form, data, f"{name} holds the path {tree}")


class SigningTest(ReleaseCase, setup_case.SetupCase):
    def certificate(self, folder, key=True):
        """A throwaway self-signed code-signing certificate, as a .pfx that the
        password opens, and its certificate alone as PEM."""
        key_pem, cert_pem = self_signed(folder, "signer", "codeSigning")
        pfx = os.path.join(folder, "signer.pfx")
        export = ["openssl", "pkcs12", "-export", "-in", cert_pem, "-out", pfx,
                  "-passout", "env:PFX_PASSWORD"]
        export += ["-inkey", key_pem] if key else ["-nokeys"]
        subprocess.run(export, check=True, capture_output=True,
                       env={**os.environ, "PFX_PASSWORD": PASSWORD})
        return pfx, cert_pem

    def time_stamp_server(self, folder):
        """An RFC 3161 server on this machine (openssl ts), and its certificate."""
        key, cert = self_signed(folder, "tsa", "critical,timeStamping")
        config = os.path.join(folder, "tsa.cnf")
        with open(config, "w") as f:
            f.write("[tsa]\ndefault_tsa = here\n[here]\n"
                    f"serial = {os.path.join(folder, 'tsa-serial')}\n"
                    f"signer_cert = {cert}\nsigner_key = {key}\nsigner_digest = sha256\n"
                    "default_policy = 1.2.3.4.1\ndigests = sha256\ness_cert_id_alg = sha256\n")
        with open(os.path.join(folder, "tsa-serial"), "w") as f:
            f.write("01\n")

        class Reply(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                query = self.rfile.read(int(self.headers["Content-Length"]))
                reply = subprocess.run(["openssl", "ts", "-reply", "-config", config,
                                        "-queryfile", "/dev/stdin", "-out", "/dev/stdout"],
                                       input=query, capture_output=True).stdout
                self.send_response(200 if reply else 500)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            def log_message(self, *args):
                pass

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Reply)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        return f"http://127.0.0.1:{server.server_address[1]}/", cert

    def test_signed(self):
        """A signed release verifies and still runs."""
        folder = self.folder()
        pfx, cert = self.certificate(folder)
        url, tsa_cert = self.time_stamp_server(folder)
        commit_time = subprocess.run(["git", "-C", O["repo"], "log", "-1", "--format=%ct"],
                                     capture_output=True, text=True).stdout.strip()
        cases = [
            # (extra arguments, what verify says of the time stamp)
            ([], "Timestamp is not available"),
            (["--timestamp", url], "Timestamp Server Signature verification: ok"),
        ]
        for extra, time_stamp in cases:
            with self.subTest(extra=extra):
                dist = os.path.join(folder, f"dist{len(extra)}")
                result = release(O["repo"], "--sign", pfx, *extra, "--dist", dist,
                                 password=PASSWORD)
                names = self.assertReleased(result, dist)
                self.assertNotIn(PASSWORD, result.stdout + result.stderr)
                for name in names:
                    path = os.path.join(dist, name)
                    verify = subprocess.run(["osslsigncode", "verify", "-CAfile", cert,
                                             "-TSA-CAfile", tsa_cert, "-in", path],
                                            capture_output=True, text=True)
                    self.assertEqual(0, verify.returncode, verify.stdout + verify.stderr)
                    self.assertIn("Message digest algorithm  : SHA256", verify.stdout)
                    self.assertIn(time_stamp, verify.stdout)
                    with open(path, "rb") as f:
                        self.assertEqual(int(commit_time or 0), pe_time_stamp(f.read()), name)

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

    def test_unusable_signing(self):
        """Signing that cannot work fails and leaves the previous release."""
        folder = self.folder()
        pfx, cert = self.certificate(folder)
        keyless, _ = self.certificate(self.folder("keyless"), key=False)
        not_pfx = os.path.join(folder, "not-a-certificate.pfx")
        with open(not_pfx, "wb") as f:
            f.write(b"MZ this is no certificate\n" * 40)
        cases = [
            # (what, certificate file, password, what the message names)
            ("wrong password", pfx, PASSWORD + "x", "does not open with SIGN_PASSWORD"),
            ("not a certificate", not_pfx, PASSWORD, "does not open with SIGN_PASSWORD"),
            ("PEM, not PKCS#12", cert, PASSWORD, "does not open with SIGN_PASSWORD"),
            ("no password", pfx, None, "SIGN_PASSWORD is not set"),
            # Opens, but holds no key: found out only while signing the first
            # exe, after the build.
            ("no private key", keyless, PASSWORD, "signing " + editions()[0]),
        ]
        dist = os.path.join(folder, "dist")
        os.makedirs(dist)
        with open(os.path.join(dist, "G6SETUP.EXE"), "wb") as f:
            f.write(b"the previous release")
        before = snapshot(dist)
        for what, certificate, password, message in cases:
            with self.subTest(what):
                result = release(O["repo"], "--sign", certificate, "--dist", dist,
                                 password=password)
                self.assertNotEqual(0, result.returncode)
                self.assertIn(message, result.stderr)
                self.assertNotIn(PASSWORD, result.stdout + result.stderr)
                self.assertEqual(before, snapshot(dist))
                self.assertEqual(["dist"], [n for n in os.listdir(folder) if "dist" in n])


if __name__ == "__main__":
    harness.main()
