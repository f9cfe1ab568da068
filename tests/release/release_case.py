"""What the release tests share: scripts/release run in a copy of the tree, a
folder's full state to compare, a certificate authority of their own and an
RFC 3161 time-stamp server on this machine."""

import http.server
import os
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.dont_write_bytecode = True
TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(TESTS, "..", "tools"))
sys.path.insert(0, os.path.join(TESTS, "e2e"))
from wine import harness  # noqa: E402

O = harness.OPTIONS
PASSWORD = "correct horse; battery $staple"
RELEASE_DEADLINE = 900  # seconds: a fresh tree, built with LTO on a busy machine
STOP_DEADLINE = 600  # for a release to reach the step it stops at


def copy_tree(source, target):
    """The tree's own files, as a fresh clone would have them (no build/, no dist/)."""
    names = subprocess.run(["git", "-C", source, "ls-files", "-co", "--exclude-standard", "-z"],
                           check=True, capture_output=True).stdout.decode().split("\0")
    for name in filter(None, names):
        path = os.path.join(source, name)
        if os.path.isfile(path):
            os.makedirs(os.path.dirname(os.path.join(target, name)), exist_ok=True)
            shutil.copy2(path, os.path.join(target, name))
    return target


def snapshot(folder):
    """Every file under `folder` with its bytes, names relative to it."""
    files = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder)] = f.read()
    return files


def state(path):
    """All that a release might change under `path`, itself included: each
    entry's kind, mode, owner, and its bytes or where it links to."""
    entries = {}

    def note(full, name):
        info = os.lstat(full)
        if stat.S_ISLNK(info.st_mode):
            what = os.readlink(full)
        elif stat.S_ISREG(info.st_mode):
            with open(full, "rb") as f:
                what = f.read()
        else:
            what = None
        entries[name] = (stat.S_IFMT(info.st_mode), stat.S_IMODE(info.st_mode), info.st_uid,
                         info.st_gid, info.st_ino, what)
        if stat.S_ISDIR(info.st_mode):
            for child in os.listdir(full):
                note(os.path.join(full, child), os.path.join(name, child))

    if os.path.lexists(path):
        note(path, ".")
    return entries


def editions():
    """The exes a release holds, as the build lists them."""
    with open(os.path.join(O["build"], "editions.txt")) as f:
        return [line.strip() for line in f if line.strip()]


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def fake_release(folder, names=("G6SETUP.EXE",)):
    """A previous release as the script leaves one: the exes and SHA256SUMS."""
    os.makedirs(folder, exist_ok=True)
    for name in names:
        write(os.path.join(folder, name), b"the previous release of " + name.encode())
    with open(os.path.join(folder, "SHA256SUMS"), "wb") as sums:
        subprocess.run(["sha256sum", "--", *names], cwd=folder, check=True, stdout=sums)
    return folder


# Stands in for the tool it is named after (as env, for the program env runs):
# notes each call with its pid, and whether SIGN_PASSWORD reached it; stops
# itself at the first call if the test asks (SHIM_STOP), then runs the real
# tool; as cmake with SHARED_BUILD set, it lays out the suite's own build (the
# very exes a release builds) in place of building a fresh tree.
SHIM = r"""#!/bin/sh
name=${0##*/}
past_env() { # runs $1 with what follows env's options and NAME=VALUE
  command=$1 && shift
  while [ $# -gt 0 ]; do case $1 in -* | *=*) shift ;; *) break ;; esac; done
  "$command" "$@"
}
program() { echo "${1##*/}"; }
program_args() { shift && shared_build "$@"; }
shared_build() {
  case $1 in
    --preset) mkdir -p "$4" && exit ;;
    --build)
      cp "$SHARED_BUILD/editions.txt" "$2/" || exit
      while read -r exe; do cp "$SHARED_EXES/$exe" "$2/" || exit; done <"$2/editions.txt"
      exit ;;
  esac
}
tool=$name
[ "$name" != env ] || tool=$(past_env program "$@")
echo "$tool $$${SIGN_PASSWORD+ password}" >>"$SHIM_CALLS"
case " $SHIM_STOP " in
  *" $tool "*) ! mkdir "$SHIM_CALLS.$tool" 2>/dev/null || kill -STOP $$ ;;
esac
PATH=${PATH#"${0%/*}":}
if [ "$tool" = cmake ] && [ -n "${SHARED_BUILD:-}" ]; then
  if [ "$name" = env ]; then past_env program_args "$@"; else shared_build "$@"; fi
fi
exec "$name" "$@"
"""
SHIMMED = ("env", "cmake", "osslsigncode", "sha256sum", "python3")


class ReleaseCase(unittest.TestCase):
    def folder(self, *names):
        path = os.path.join(O["work"], self._testMethodName, *names)
        if os.path.lexists(path):
            subprocess.run(["chmod", "-R", "u+w", path], check=False)
            shutil.rmtree(path)
        os.makedirs(path)
        return path

    def tree(self, folder):
        """A clone to release from, inside `folder`, and a TMPDIR of its own
        beside it, empty, to show what a release leaves there."""
        return self.clone(os.path.join(folder, "tree"))

    def shims(self):
        """The folder of shims, made once for the test."""
        path = os.path.join(O["work"], self._testMethodName + "-shims")
        if not os.path.isdir(path):
            os.makedirs(path)
            for tool in SHIMMED:
                write(os.path.join(path, tool), SHIM.encode())
                os.chmod(os.path.join(path, tool), 0o755)
        return path

    def environment(self, password=None, epoch=None, extra=None, shared_build=True, stop=(),
                    path=()):
        """The release's environment. shared_build: the release takes the
        suite's build, the same bytes, in place of building its own. path:
        folders of the caller's PATH before all but the shims."""
        env = {k: v for k, v in os.environ.items()
               if k not in ("SIGN_PASSWORD", "SOURCE_DATE_EPOCH")}
        if password is not None:
            env["SIGN_PASSWORD"] = password
        if epoch is not None:
            env["SOURCE_DATE_EPOCH"] = str(epoch)
        if getattr(self, "tmp", None):
            env["TMPDIR"] = self.plain_path(self.tmp)
        shims = self.shims()
        self.calls = os.path.join(shims, f"calls-{time.monotonic_ns()}")
        env.update(PATH=":".join([shims, *path, env["PATH"]]), SHIM_CALLS=self.calls,
                   SHIM_STOP=" ".join(stop))
        if shared_build:
            env.update(SHARED_BUILD=O["build"], SHARED_EXES=O["editions"])
        env.update(extra or {})
        return env

    def plain_path(self, path):
        """`path` through a link whose own path is plain, for what cannot take
        a space in one: LD_PRELOAD splits at spaces, and GCC's link-time
        optimisation writes the paths of its temporary files into a makefile
        unquoted, so a TMPDIR with a space in it fails the build."""
        if not getattr(self, "plain_links", None):
            self.plain_links = tempfile.mkdtemp(prefix="jimoru-release-links.", dir="/tmp")
            os.chmod(self.plain_links, 0o755)  # a release as another user goes through it too
            self.addCleanup(shutil.rmtree, self.plain_links, ignore_errors=True)
        link = os.path.join(self.plain_links, str(len(os.listdir(self.plain_links))))
        os.symlink(path, link)
        return link

    def release(self, tree, *args, cwd=None, umask=-1, command=(), **env):
        return subprocess.run([*command, os.path.join(tree, "scripts", "release"), *args],
                              cwd=cwd or tree, env=self.environment(**env), capture_output=True,
                              text=True, timeout=RELEASE_DEADLINE, umask=umask)

    def clone(self, path):
        """A clone of the tree, committed, with a file of the maintainer's not yet
        committed; a TMPDIR of its own beside it."""
        copy_tree(O["repo"], path)
        for command in (["init", "-q"], ["add", "-A"], ["commit", "-qm", "The tree"]):
            git(path, *command)
        write(os.path.join(path, "notes.txt"), b"not committed yet\n")
        self.tmp = os.path.join(os.path.dirname(path), "tmp")
        os.makedirs(self.tmp, exist_ok=True)
        return path

    def release_folder(self, tree, dist):
        """Where a release of the tree's commit goes in dist."""
        with open(os.path.join(tree, "VERSION")) as f:
            version = f.read().strip()
        return os.path.join(dist, f"{version}-{git(tree, 'rev-parse', 'HEAD')[:12]}")

    def assertReleased(self, result, release, folder_mode=0o755):
        self.assertEqual(0, result.returncode, result.stderr)
        self.assertEqual(release, result.stdout.splitlines()[-1])
        return self.assertWhole(release, folder_mode)

    def assertWhole(self, release, folder_mode=0o755):
        """A whole release of these editions, with readable modes."""
        names = editions()
        notices = "THIRD-PARTY-NOTICES.txt"
        self.assertEqual(sorted([*names, notices, "SHA256SUMS"]), sorted(os.listdir(release)))
        check = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=release,
                               capture_output=True, text=True)
        self.assertEqual(0, check.returncode, check.stdout + check.stderr)
        self.assertEqual(sorted(f"{n}: OK" for n in [*names, notices]),
                         sorted(check.stdout.splitlines()))
        with open(os.path.join(release, notices), encoding="utf-8") as f:
            self.assertIn("Copyright (C) 2012-2020 Yann Collet", f.read())
        self.assertEqual(folder_mode, stat.S_IMODE(os.stat(release).st_mode), release)
        for name in [*names, notices, "SHA256SUMS"]:
            self.assertEqual(0o644, stat.S_IMODE(os.stat(os.path.join(release, name)).st_mode),
                             name)
        return names

    def assertRefused(self, result, message):
        self.assertNotEqual(0, result.returncode, result.stderr)
        self.assertIn(message, " ".join(result.stderr.split()))
        self.assertNotIn(PASSWORD, result.stdout + result.stderr)
        if getattr(self, "tmp", None):
            self.assertEqual([], os.listdir(self.tmp), "left in TMPDIR")


def git(tree, *args, **env):
    identity = {"GIT_AUTHOR_NAME": "Test", "GIT_AUTHOR_EMAIL": "test@example.invalid",
                "GIT_COMMITTER_NAME": "Test", "GIT_COMMITTER_EMAIL": "test@example.invalid"}
    return subprocess.run(["git", "-C", tree, *args], check=True, capture_output=True, text=True,
                          env={**os.environ, **identity, **env}).stdout.strip()


class StoppedRelease:
    """A release started with the shims on PATH, stopped at the first call of
    each tool named in `stop` for the test to look, then go on or be killed."""

    def __init__(self, case, tree, *args, stop=(), umask=-1, **env):
        self.process = subprocess.Popen(
            [os.path.join(tree, "scripts", "release"), *args], cwd=tree,
            env=case.environment(stop=stop, **env), stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, text=True, start_new_session=True, umask=umask)
        self.calls = case.calls
        case.addCleanup(self.kill)

    def wait_stopped(self, tool):
        """Waits for the release to stop at `tool`; it fails if it ends first."""
        deadline = time.monotonic() + STOP_DEADLINE
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise AssertionError(f"the release ended ({self.process.returncode}) before "
                                     f"{tool}: {self.process.stderr.read()}")
            pids = []
            if os.path.exists(self.calls):
                with open(self.calls) as f:
                    pids = [line.split()[1] for line in f if line.split()[0] == tool]
            if pids:
                try:
                    with open(f"/proc/{pids[0]}/stat") as f:
                        if f.read().rpartition(")")[2].split()[0] == "T":
                            return
                except FileNotFoundError:
                    pass
            time.sleep(0.05)
        raise AssertionError(f"the release did not reach {tool} in {STOP_DEADLINE} s")

    def go_on(self):
        os.killpg(self.process.pid, signal.SIGCONT)

    def interrupt(self):
        """Ctrl-C as a terminal sends it."""
        os.killpg(self.process.pid, signal.SIGINT)
        os.killpg(self.process.pid, signal.SIGCONT)
        return self.finish()

    def kill(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
        self.finish()

    def finish(self):
        out, err = self.process.communicate(timeout=RELEASE_DEADLINE)
        return subprocess.CompletedProcess(self.process.args, self.process.returncode, out, err)


class Authority:
    """A throwaway certificate authority: a root, an intermediate under it,
    and the certificates they issue, made with openssl in `folder`."""

    def __init__(self, folder):
        self.folder = folder
        self.root_key = self.key("root")
        self.root = self.path("root.pem")
        self.openssl("req", "-x509", "-new", "-key", self.root_key, "-days", "30",
                     "-subj", "/CN=Throwaway test root", "-out", self.root,
                     "-addext", "basicConstraints=critical,CA:true",
                     "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        os.makedirs(self.path("issued"))
        write(self.path("index.txt"), b"")
        write(self.path("serial"), b"1000\n")
        # openssl runs in the folder, and its configurations name files there
        # by their names: a quote in a path would start a quoted value.
        with open(self.path("ca.cnf"), "w") as f:
            f.write("[ca]\ndefault_ca = here\n[here]\ndatabase = index.txt\n"
                    "new_certs_dir = issued\nserial = serial\n"
                    "default_md = sha256\npolicy = any\nunique_subject = no\n"
                    "copy_extensions = none\n[any]\ncommonName = supplied\n")
        self.intermediate_key = self.key("intermediate")
        self.intermediate = self.issue("intermediate", self.intermediate_key,
                                       "basicConstraints=critical,CA:true\n"
                                       "keyUsage=critical,keyCertSign,cRLSign\n",
                                       issuer=(self.root, self.root_key))

    def path(self, name):
        return os.path.join(self.folder, name)

    def openssl(self, *args, **env):
        subprocess.run(["openssl", *args], check=True, capture_output=True,
                       env={**os.environ, **env}, cwd=self.folder)

    def key(self, name):
        key = self.path(name + "-key.pem")
        self.openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048",
                     "-out", key)
        return key

    def issue(self, name, key, extensions, issuer=None, start=None, end=None):
        """A certificate of `key` signed by `issuer` (the intermediate unless
        given), valid from `start` to `end` (openssl ca dates) or for 30 days."""
        cert_file, key_file = issuer or (self.intermediate, self.intermediate_key)
        request, ext, cert = (self.path(f"{name}.{kind}") for kind in ("csr", "ext", "pem"))
        self.openssl("req", "-new", "-key", key, "-subj", f"/CN=Throwaway test {name}",
                     "-out", request)
        write(ext, extensions.encode())
        dates = ["-startdate", start, "-enddate", end] if start else ["-days", "30"]
        self.openssl("ca", "-batch", "-config", self.path("ca.cnf"), "-cert", cert_file,
                     "-keyfile", key_file, "-in", request, "-extfile", ext, "-notext",
                     "-out", cert, *dates)
        return cert

    def signer(self, name, usage="codeSigning", **dates):
        key = self.key(name)
        extensions = "basicConstraints=CA:false\nkeyUsage=critical,digitalSignature\n"
        if usage:
            extensions += f"extendedKeyUsage={usage}\n"
        return self.issue(name, key, extensions, **dates), key

    def pfx(self, name, certs, key=None, password=PASSWORD, belongs=True):
        """certs[0], the rest of certs as its chain, and `key` as a .pfx that
        `password` opens; belongs=False stores the key apart from them, as
        a file whose key and certificate do not match is."""
        rest = self.path(name + "-chain.pem")
        with open(rest, "wb") as out:
            for part in certs[1:] if belongs else certs:
                with open(part, "rb") as f:
                    out.write(f.read())
        pfx = self.path(name + ".pfx")
        args = ["pkcs12", "-export", "-out", pfx, "-passout", "env:PFX_PASSWORD"]
        if not belongs:
            args += ["-nocerts", "-inkey", key]
        else:
            args += ["-in", certs[0], *(["-inkey", key] if key else ["-nokeys"])]
        if os.path.getsize(rest):
            args += ["-certfile", rest]
        self.openssl(*args, PFX_PASSWORD=password)
        return pfx


class TimeStampServer:
    """An RFC 3161 server on this machine (openssl ts) whose certificate the
    authority's root issued. replay: every answer is the first one it gave.
    silent: it takes the request and never answers."""

    def __init__(self, case, authority, replay=False, silent=False):
        folder = authority.folder
        key = authority.key("tsa")
        cert = authority.issue("tsa", key, "basicConstraints=CA:false\n"
                               "keyUsage=critical,digitalSignature\n"
                               "extendedKeyUsage=critical,timeStamping\n",
                               issuer=(authority.root, authority.root_key))
        chain = os.path.join(folder, "tsa-chain.pem")
        with open(chain, "wb") as out:
            for part in (cert, authority.root):
                with open(part, "rb") as f:
                    out.write(f.read())
        config = os.path.join(folder, "tsa.cnf")
        with open(config, "w") as f:
            f.write("[tsa]\ndefault_tsa = here\n[here]\nserial = tsa-serial\n"
                    f"signer_cert = {os.path.basename(cert)}\n"
                    f"signer_key = {os.path.basename(key)}\ncerts = {os.path.basename(chain)}\n"
                    "signer_digest = sha256\ndefault_policy = 1.2.3.4.1\ndigests = sha256\n"
                    "ess_cert_id_alg = sha256\n")
        write(os.path.join(folder, "tsa-serial"), b"01\n")
        if silent:
            listener = socket.create_server(("127.0.0.1", 0))
            case.addCleanup(listener.close)
            self.url = f"http://127.0.0.1:{listener.getsockname()[1]}/"
            return
        first = []

        class Reply(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                query = self.rfile.read(int(self.headers["Content-Length"]))
                reply = subprocess.run(["openssl", "ts", "-reply", "-config", config,
                                        "-queryfile", "/dev/stdin", "-out", "/dev/stdout"],
                                       input=query, capture_output=True, cwd=folder).stdout
                if replay:
                    first[:] = first or [reply]
                    reply = first[0]
                self.send_response(200 if reply else 500)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            def log_message(self, *args):
                pass

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Reply)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        case.addCleanup(server.server_close)
        case.addCleanup(server.shutdown)
        self.url = f"http://127.0.0.1:{server.server_address[1]}/"
