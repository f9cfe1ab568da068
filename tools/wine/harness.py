"""What the Wine tests and the scripts share: a Wine sandbox, the game and
setup folders laid out in it, the registry as Wine's own reg.exe shows it,
the UI driver's event lines, screenshots read from the X side, and the main
of every Python test file."""

import os
import queue
import re
import shutil
import socket
import struct
import subprocess
import sys
import threading
import time
import unittest

GAME_DIR = "C:\\ジモルガ\\"
SETUP_DIR = "C:\\セットアップ\\"
SETTINGS_KEY = "HKCU\\Software\\VB and VBA Program Settings\\JIMORU"

# Distinct bytes, including the ones a text-mode copy or a short read would
# spoil: NUL, CR, LF, Ctrl-Z and the high half.
QUESTION_BYTES = b"G6Q\x00\r\n\x1a" + bytes(range(256)) + b"question-end"
PICTURE_BYTES = b"G6PIC\n\r\x00\xff\xfe" + bytes(range(255, -1, -1)) * 3 + b"picture-end"

DEADLINE = 90  # seconds for anything that waits on Wine

SANDBOX_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sandbox")


def read_env_file(path):
    """{name: value} of a sandbox's env file, whose values are quoted for the
    shell: read by the shell, so that any path comes back as it was."""
    with open(path, "rb") as f:
        names = [line.partition(b"=")[0].decode() for line in f if b"=" in line]
    script = 'set -a; . "$1"; set +a; shift; for n; do printf "%s\\0" "${!n-}"; done'
    out = subprocess.run(["bash", "-c", script, "bash", path, *names], check=True,
                         stdout=subprocess.PIPE, timeout=60).stdout
    return dict(zip(names, (os.fsdecode(v) for v in out.split(b"\0")[:-1])))


class Sandbox:
    """A Wine prefix with its own Xvfb and wineserver (the script `sandbox`
    beside this file)."""

    script = SANDBOX_SCRIPT

    def __init__(self, directory, size="1024x768", dpi=96):
        self.dir = os.path.abspath(directory)
        self.size = size
        self.width, self.height = (int(n) for n in size.split("x"))
        self.dpi = dpi
        self.env = None
        # What every Wine program of the sandbox is started with: user= and
        # group= for a sandbox of another user's (test_elevation.py).
        self.run_as = {}
        self._children = []

    def start(self):
        """Starts the sandbox, or ends whatever of it had started and raises:
        a caller that meets the exception has nothing left to stop."""
        try:
            os.makedirs(os.path.dirname(self.dir), exist_ok=True)
            subprocess.run([self.script, "start", self.dir, self.size, str(self.dpi)],
                           check=True, stdout=subprocess.DEVNULL, timeout=300)
            env = dict(os.environ)
            env.update(read_env_file(os.path.join(self.dir, "env")))
            if not env.get("WINEPREFIX", "").startswith(self.dir):
                raise RuntimeError("sandbox gave no prefix of its own")
            self.env = env
        except BaseException:
            self.stop()
            raise
        return self

    def stop(self):
        for child in self._children:
            if child.poll() is None:
                child.kill()
        subprocess.run([self.script, "stop", self.dir], timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for child in self._children:
            try:
                child.wait(timeout=30)
            except subprocess.TimeoutExpired:
                pass
            for stream in (child.stdin, child.stdout):
                if stream:
                    stream.close()

    @property
    def prefix(self):
        return self.env["WINEPREFIX"]

    def host_path(self, windows_path):
        """C:\\a\\b -> the file in this prefix."""
        drive, rest = windows_path[0].lower(), windows_path[3:]
        parts = [p for p in rest.split("\\") if p]
        return os.path.join(self.prefix, "dosdevices", drive + ":", *parts)

    def map_drive(self, letter, host_dir):
        link = os.path.join(self.prefix, "dosdevices", letter.lower() + ":")
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(os.path.abspath(host_dir), link)

    # -- processes

    def spawn(self, args, cwd=None, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL):
        """A program started in the sandbox, ended by stop() at the latest.
        With stdin=subprocess.PIPE it is held: its standard input stays open
        until the caller writes to it or closes it."""
        # Wine's own messages go to a log: a pipe nobody reads could fill and
        # stall the program.
        with open(os.path.join(self.dir, "wine.log"), "ab") as log:
            child = subprocess.Popen(["wine", *args], env=self.env, cwd=cwd or self.dir,
                                     stdin=stdin, stdout=stdout, stderr=log,
                                     **self.run_as)
        self._children.append(child)
        return child

    def wine(self, args, cwd=None, check=True):
        result = subprocess.run(["wine", *args], env=self.env, cwd=cwd or self.dir,
                                stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=DEADLINE, **self.run_as)
        if check and result.returncode != 0:
            raise RuntimeError(f"wine {args!r} -> {result.returncode}: "
                               f"{decode_console(result.stderr)}")
        return result

    # -- registry, always through Wine's own reg.exe

    def reg_add(self, key, name, value, kind="REG_SZ"):
        self.wine(["reg", "add", key, "/v", name, "/t", kind, "/d", value, "/f"])

    def reg_import(self, key, name, value):
        """reg_add of a REG_SZ too long for a command line (32,767 characters
        at most), through a .reg file that regedit reads."""
        key = key.replace("HKCU\\", "HKEY_CURRENT_USER\\", 1)
        escaped = value.replace("\\", "\\\\").replace('"', '\\"')
        path = os.path.join(self.dir, "import.reg")
        with open(path, "w", encoding="utf-16", newline="\r\n") as f:
            f.write(f'Windows Registry Editor Version 5.00\n\n[{key}]\n"{name}"="{escaped}"\n')
        self.wine(["regedit", "/S", "Z:" + path.replace("/", "\\")])

    def settings(self):
        """{section: {name: value}} under the game's settings key."""
        result = self.wine(["reg", "query", SETTINGS_KEY, "/s"], check=False)
        if result.returncode != 0:
            return {}
        sections, current = {}, None
        for line in decode_console(result.stdout).splitlines():
            if line.startswith("HKEY_"):
                current = sections.setdefault(line.rpartition("\\")[2], {})
            elif line.startswith("    ") and current is not None:
                fields = line.strip().split("    ", 2)
                name, kind = fields[0], fields[1]
                value = fields[2].strip() if len(fields) > 2 else ""
                current[name] = value if kind == "REG_SZ" else (kind, value)
        return sections

    # -- screen

    def screenshot(self, path):
        subprocess.run(["import", "-display", self.env["DISPLAY"], "-window", "root", path],
                       check=True, timeout=60)
        return Image.load(path)

    def settled_screenshot(self, path, ready=lambda image: True, deadline=60):
        """A screenshot for which ready(image) holds and that is the same as
        the one before it, so that nothing is caught half painted; None if
        there is none in time."""
        previous = None

        def settled():
            nonlocal previous
            image = self.screenshot(path)
            same = previous is not None and image.rgb == previous.rgb
            previous = image
            return image if same and ready(image) else None

        return wait_until(settled, deadline, interval=0.3)


def decode_console(data):
    # reg.exe writes to a pipe in the console code page, Shift-JIS here.
    return data.decode("cp932", errors="replace").replace("\r\n", "\n")


class Image:
    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    @classmethod
    def load(cls, path):
        size = subprocess.run(["identify", "-format", "%w %h", path], check=True,
                              capture_output=True, text=True).stdout.split()
        rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                             capture_output=True).stdout
        width, height = int(size[0]), int(size[1])
        if len(rgb) != width * height * 3:
            raise RuntimeError(f"{path}: {len(rgb)} bytes for {width}x{height}")
        return cls(width, height, rgb)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])


def white_pixels(image, bottom):
    """The pure white pixels above `bottom`: the title's text."""
    return [(x, y) for y in range(bottom) for x in range(image.width)
            if image.pixel(x, y) == (255, 255, 255)]


def blue_runs(image, left, top, right, bottom):
    """(start, width) of each pure-blue run across the middle row of the
    rectangle, start counted from its left."""
    y = (top + bottom) // 2
    runs, start = [], None
    for x in range(left, right + 1):
        blue = x < right and image.pixel(x, y) == (0, 0, 255)
        if blue and start is None:
            start = x
        elif not blue and start is not None:
            runs.append((start - left, x - start))
            start = None
    return runs


def screen_rect(window, child):
    """Where the child reported after `window` is on the screen."""
    ox, oy = (int(n) for n in window["origin"].split(","))
    left, top, right, bottom = child.rect()
    return ox + left, oy + top, ox + right, oy + bottom


# -- the mouse pointer, read from the X side

class XPointer:
    """The sandbox's X display, spoken to directly (X11 core protocol and the
    XFIXES extension over its socket), to move the pointer and to see the
    cursor shape that is really shown. From inside Wine a cursor handle of
    another process tells nothing."""

    def __init__(self, display):
        number = display.split(":", 1)[1].split(".")[0]
        self._socket = socket.socket(socket.AF_UNIX)
        self._socket.settimeout(30)
        self._socket.connect(f"/tmp/.X11-unix/X{number}")
        self._socket.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, 0, 0))
        head = self._recv(8)
        data = self._recv(struct.unpack_from("<H", head, 6)[0] * 4)
        if head[0] != 1:
            raise RuntimeError("X server refused: " + data.decode(errors="replace"))
        vendor_length, formats = struct.unpack_from("<H", data, 16)[0], data[21]
        self._root = struct.unpack_from("<I", data, 32 + -(-vendor_length // 4) * 4 + 8 * formats)[0]
        name = b"XFIXES"
        self._socket.sendall(struct.pack("<BxHHxx", 98, 2 + -(-len(name) // 4), len(name))
                             + name + b"\0" * (-len(name) % 4))
        reply = self._reply()
        if not reply[8]:
            raise RuntimeError("the X server has no XFIXES")
        self._xfixes = reply[9]
        self._socket.sendall(struct.pack("<BBHII", self._xfixes, 0, 3, 4, 0))  # QueryVersion
        self._reply()

    def close(self):
        self._socket.close()

    def _recv(self, count):
        data = b""
        while len(data) < count:
            chunk = self._socket.recv(count - len(data))
            if not chunk:
                raise EOFError("X server closed the connection")
            data += chunk
        return data

    def _reply(self):
        while True:
            packet = self._recv(32)
            if packet[0] == 0:
                raise RuntimeError(f"X error {packet[1]}")
            if packet[0] == 1:
                return packet + self._recv(struct.unpack_from("<I", packet, 4)[0] * 4)
            # an event: none were asked for, so pass over it

    def move(self, x, y):
        self._socket.sendall(struct.pack("<BxHIIhhHHhh", 41, 6, 0, self._root, 0, 0, 0, 0, x, y))

    def cursor(self):
        """(width, height, (hot x, hot y), ARGB pixels) of the cursor shown."""
        self._socket.sendall(struct.pack("<BBH", self._xfixes, 4, 1))  # GetCursorImage
        reply = self._reply()
        _, _, width, height, hot_x, hot_y = struct.unpack_from("<hhHHHH", reply, 8)
        return width, height, (hot_x, hot_y), struct.unpack_from(f"<{width * height}I", reply, 32)


def cursor_shape(cursor):
    """'arrow', 'wait' or 'other(...)'. An arrow points from its top left
    corner; X's watch (Wine's wait cursor where there is no cursor theme)
    is 16x16 held at 15,9, and a themed one is held near its middle."""
    width, height, (hx, hy), _ = cursor
    if hx <= 3 and hy <= 3:
        return "arrow"
    if (width, height, hx, hy) == (16, 16, 15, 9) or (
            abs(2 * hx - width) <= width // 2 and abs(2 * hy - height) <= height // 2):
        return "wait"
    return f"other({width}x{height} hot {hx},{hy})"


def pointer_shape_at(pointer, x, y, wanted, deadline):
    """Moves the pointer to x, y (nudging it, for the program sees a cursor
    change only when the mouse moves) until the shape is `wanted`; returns
    the last shape seen."""
    shapes = []
    pointer.move(x, y)

    def seen():
        shapes.append(cursor_shape(pointer.cursor()))
        pointer.move(x + len(shapes) % 2, y)
        return shapes[-1] == wanted

    wait_until(seen, deadline, interval=0.2)
    return shapes[-1]


# -- the UI driver's lines

EVENT = re.compile(r"^(\d+) (\S+)(?: (.*))?$")
FIELD = re.compile(r'(\w+)=("(?:[^"\\]|\\.)*"|\S*)')
ESCAPE = re.compile(r"\\(x[0-9a-f]{2}|.)")


def unescape(text):
    def one(m):
        c = m.group(1)
        return {"n": "\n", "r": "\r", "t": "\t"}.get(c) or (chr(int(c[1:], 16)) if len(c) == 3 else c)
    return ESCAPE.sub(one, text)


class Event:
    def __init__(self, line):
        m = EVENT.match(line)
        if not m:
            raise ValueError(f"not a driver line: {line!r}")
        self.line = line
        self.ms = int(m.group(1))
        self.kind = m.group(2)
        self.rest = m.group(3) or ""
        self.fields = {}
        for name, value in FIELD.findall(self.rest):
            self.fields[name] = unescape(value[1:-1]) if value.startswith('"') else value

    def __getitem__(self, name):
        return self.fields[name]

    def rect(self):
        """(left, top, right, bottom)"""
        return tuple(int(n) for n in self.fields["rect"].split(","))

    def __repr__(self):
        return self.line


class Driver:
    """uidriver.exe running its steps; events are read as they come."""

    def __init__(self, sandbox, driver_exe, steps, timeout=60, echo=True,
                 stdin=subprocess.DEVNULL):
        self.lines = []
        self._echo = echo
        self._queue = queue.Queue()
        self._process = sandbox.spawn([driver_exe, f"--timeout={timeout}", *steps],
                                      stdout=subprocess.PIPE, stdin=stdin)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self._process.stdout:
            line = raw.decode("utf-8").rstrip("\r\n")
            if self._echo:  # the timeline, should a test fail
                print("driver:", line, file=sys.stderr, flush=True)
            self._queue.put(line)
        self._queue.put(None)

    def next(self, deadline=DEADLINE):
        """The next event, or None once the driver has finished."""
        try:
            line = self._queue.get(timeout=deadline)
        except queue.Empty:
            raise AssertionError(f"no driver line in {deadline} s; so far: {self.lines}")
        if line is None:
            return None
        self.lines.append(line)
        return Event(line)

    def expect(self, kind, deadline=DEADLINE):
        event = self.next(deadline)
        if event is None or event.kind != kind:
            raise AssertionError(f"expected a {kind!r} line, got {event!r}; so far: {self.lines}")
        return event

    def kill(self):
        if self._process.poll() is None:
            self._process.kill()
        self._process.wait(timeout=DEADLINE)

    def finish(self, deadline=DEADLINE):
        """Every remaining event and the driver's exit code."""
        rest = []
        while (event := self.next(deadline)) is not None:
            rest.append(event)
        return rest, self._process.wait(timeout=deadline)


class HeldDriver(Driver):
    """A Driver whose standard input stays open, so that each of its `pause`
    steps holds it until go_on()."""

    def __init__(self, sandbox, driver_exe, steps, timeout=60, echo=True):
        super().__init__(sandbox, driver_exe, steps, timeout, echo, stdin=subprocess.PIPE)

    def go_on(self):
        self._process.stdin.write(b"\n")
        self._process.stdin.flush()

    def finish(self, deadline=DEADLINE):
        self._process.stdin.close()  # no pause left to hold it
        return super().finish(deadline)


# -- the game and the setup laid out in a sandbox

class SetupRun:
    """A sandbox with a registered game folder and a setup folder, ready to
    start one edition's setup (G6SETUP.EXE unless told). Each knob breaks one
    thing the setup checks."""

    def __init__(self, sandbox, setup_exe, standin_exe, set_code="G6"):
        self.sandbox = sandbox
        self.setup_exe = setup_exe
        self.standin_exe = standin_exe
        self.set_code = set_code
        self.exe_name = set_code + "SETUP.EXE"
        self.setup_dir = SETUP_DIR
        self.game_dir = GAME_DIR
        self.process = None

    def lay_out(self, register=True, exe_path=None, game=True, question=True,
                picture=True, setup_dir=None, game_dir=None):
        s = self.sandbox
        if game_dir:
            self.game_dir = game_dir
        os.makedirs(s.host_path(self.game_dir), exist_ok=True)
        if game:
            shutil.copyfile(self.standin_exe, s.host_path(self.game_dir + "JIMORU.EXE"))
        if setup_dir:
            self.setup_dir = setup_dir
        folder = s.host_path(self.setup_dir)
        os.makedirs(folder, exist_ok=True)
        shutil.copyfile(self.setup_exe, os.path.join(folder, self.exe_name))
        if question:
            write(os.path.join(folder, self.set_code + "Q.DAT"), QUESTION_BYTES)
        if picture:
            write(os.path.join(folder, self.set_code + "PIC.DAT"), PICTURE_BYTES)
        if register:
            s.reg_add(SETTINGS_KEY + "\\SYSTEM", "ExePath",
                      self.game_dir if exe_path is None else exe_path)
        return self

    def host_path(self, *names):
        """A file in the setup's folder, or the folder itself."""
        return os.path.join(self.sandbox.host_path(self.setup_dir), *names)

    def set_path(self, *names):
        """A file in the set's folder in the game's, or that folder itself."""
        return os.path.join(self.sandbox.host_path(self.game_dir + self.set_code + "JMR\\"),
                            *names)

    def start(self, *arguments):
        folder = self.sandbox.host_path(self.setup_dir)
        self.process = self.sandbox.spawn([self.setup_dir + self.exe_name, *arguments], cwd=folder)
        return self

    def wait(self, deadline=DEADLINE):
        return self.process.wait(timeout=deadline)

    def drive(self, driver_exe, steps, timeout=60):
        return Driver(self.sandbox, driver_exe, steps, timeout)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def snapshot(root):
    """{relative path: bytes or 'dir'} of everything under root."""
    found = {}
    for folder, dirs, files in os.walk(root):
        for d in dirs:
            found[os.path.relpath(os.path.join(folder, d), root)] = "dir"
        for f in files:
            found[os.path.relpath(os.path.join(folder, f), root)] = read(os.path.join(folder, f))
    return found


class Tmpfs:
    """A small file system of its own, mounted for one test, for a disk that
    fills up or a folder that refuses changes. Needs the right to mount."""

    def __init__(self, path, size):
        self.path = path
        os.makedirs(path, exist_ok=True)
        subprocess.run(["umount", "-l", path], stderr=subprocess.DEVNULL)  # a crashed run's
        result = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0755",
                                 "tmpfs", path], capture_output=True, text=True)
        self.refused = result.returncode != 0 and (result.stderr.strip() or "mount failed")

    def read_only(self):
        subprocess.run(["mount", "-o", "remount,ro", self.path], check=True)

    def unmount(self):
        if not self.refused:
            subprocess.run(["umount", "-l", self.path], stderr=subprocess.DEVNULL)


def peak_memory(pid):
    """VmHWM, the peak resident set of a process of this machine, in bytes."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    raise RuntimeError(f"no VmHWM for {pid}")


def processes_of(folder):
    """(pid, name) of each process of this machine but this one whose command
    line, environment, working folder or open files name something in
    `folder`: an Xvfb by its log, a Wine program or wineserver by WINEPREFIX."""
    wanted = {os.fsencode(os.path.abspath(folder)), os.fsencode(os.path.realpath(folder))}
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == os.getpid():
            continue
        base = f"/proc/{name}"
        try:
            texts = []
            for part in ("cmdline", "environ"):
                with open(f"{base}/{part}", "rb") as f:
                    texts += f.read().split(b"\0")
            texts.append(os.fsencode(os.readlink(f"{base}/cwd")))
            fds = os.listdir(f"{base}/fd")
            texts += [os.fsencode(os.readlink(f"{base}/fd/{fd}")) for fd in fds]
            with open(f"{base}/comm") as f:
                command = f.read().strip()
        except OSError:
            continue  # gone meanwhile
        if any(w in text for w in wanted for text in texts):
            found.append((int(name), command))
    return found


def wait_until(condition, deadline=DEADLINE, interval=0.2):
    end = time.monotonic() + deadline
    while True:
        value = condition()
        if value or time.monotonic() >= end:
            return value
        time.sleep(interval)


# What a test file may be given, the same for every file, so that the build
# passes all of them to each and a new test file needs nothing of it.
ARTEFACTS = {
    "repo": "the source tree",
    "build": "the win32 build tree",
    "work": "a folder of this file's own for sandboxes and trees",
    "setup": "G6SETUP.EXE",
    "editions": "the folder that holds every edition's exe",
    "driver": "uidriver.exe",
    "target": "the program the UI driver's own tests drive",
    "standin": "the stand-in JIMORU.EXE",
    "planted": "the DLL planted beside the setup",
    "hold_file": "the program that holds a file open",
    "fault_thread": "the program that starts a faulting thread in another",
    "forge_parent": "the program that starts an elevated copy with a forged parent",
    "run_unseen": "the program that runs another in a window station no one sees",
    "registry_obstacle": "the program that puts obstacles in the settings store",
}

# The exit code of a run in which a test skipped and none failed; ctest shows
# it as skipped (SKIP_RETURN_CODE, JIMORU_SKIP_RETURN_CODE in the build), never
# as passed.
SKIPPED = 77


class Options(dict):
    def __missing__(self, name):
        raise KeyError(f"this test needs --{name} ({ARTEFACTS.get(name, 'unknown')})")


OPTIONS = Options()


def test_ids(suite):
    """Class.test_name of every test in a unittest suite, in order."""
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from test_ids(test)
        else:
            yield test.id().removeprefix("__main__.")


def main():
    """The main of every test file: --list prints the id of each of its tests,
    one a line, for the build to make a ctest test of each; otherwise the
    tests named (all if none) run with the ARTEFACTS given. Ends with 0 when
    all passed, SKIPPED when nothing failed but something skipped, else 1."""
    import argparse
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true", help="print every test's id and end")
    for name, what in ARTEFACTS.items():
        parser.add_argument("--" + name, type=os.path.abspath, help=what)
    options, rest = parser.parse_known_args()
    if options.list:
        for test_id in test_ids(unittest.defaultTestLoader.loadTestsFromModule(sys.modules["__main__"])):
            print(test_id)
        sys.exit(0)
    OPTIONS.update({k: v for k, v in vars(options).items() if v is not None and k in ARTEFACTS})
    result = unittest.main(argv=[sys.argv[0], *rest], verbosity=2, exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.testsRun == 0:
        print("no test ran", file=sys.stderr)
        sys.exit(1)
    if result.skipped:
        for test, why in result.skipped:
            print(f"SKIPPED {test}: {why}", file=sys.stderr)
        sys.exit(SKIPPED)
    sys.exit(0)
