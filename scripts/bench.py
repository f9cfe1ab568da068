"""The benchmark behind scripts/bench: G6SETUP.EXE in one Wine sandbox under
build/bench/, each figure measured beside its reference in the same run,
printed as one table."""

import argparse
import glob
import os
import platform
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from wine import harness  # noqa: E402

KIB = 1024
MIB = 1024 * 1024
SIZE_GOAL = 128 * KIB  # each edition's exe, stripped
# (G6Q.DAT, G6PIC.DAT) in bytes
LARGE = (64 * MIB, 1024 * MIB - 64 * MIB)
SMALL = (MIB, MIB)
MIDDLE = (64 * MIB, 64 * MIB)  # each file past one span of the copy's read-back
SIZES = {"large": LARGE, "middle": MIDDLE, "small": SMALL}
NAMES = ("G6Q.DAT", "G6PIC.DAT")
WAIT_MS = 11 * 1000  # the progress window's eleven ticks
COMPLETION_TITLE = "セットアップ完了"
SETUP_EXE = harness.SETUP_DIR + "G6SETUP.EXE"
MINIMAL_DIR = "C:\\bench\\"
DROP_CACHES = "/proc/sys/vm/drop_caches"
START_PAIRS = 3  # start runs per run of the others
STEP_TIMEOUT = 300  # seconds: a slow disk may take minutes over a gigabyte


def say(text):
    print(text, file=sys.stderr, flush=True)


def expect(driver, kind, **fields):
    """The next driver event, which must be of `kind` with these fields."""
    event = driver.next(STEP_TIMEOUT)
    if event is None or event.kind != kind or any(event.fields.get(k) != v
                                                  for k, v in fields.items()):
        raise RuntimeError(f"expected {kind} {fields or ''}, got {event!r}: {driver.lines}")
    return event


class Bench:
    def __init__(self, build):
        self.build = build
        self.driver_exe = os.path.join(build, "tests", "uidriver", "uidriver.exe")
        self.setup_exe = os.path.join(build, "G6SETUP.EXE")
        self.minimal_exe = os.path.join(build, "bench", "minimal_window.exe")
        self.sandbox = harness.Sandbox(os.path.join(ROOT, "build", "bench", "sandbox"))
        self.can_drop = False

    # -- the sandbox and its folders

    def start(self):
        self.sandbox.start()
        s = self.sandbox
        harness.SetupRun(s, self.setup_exe, os.path.join(self.build, "tests", "e2e", "JIMORU.exe")
                         ).lay_out(question=False, picture=False)
        os.makedirs(s.host_path(MINIMAL_DIR))
        shutil.copy(self.minimal_exe, s.host_path(MINIMAL_DIR))
        self.source = s.host_path(harness.SETUP_DIR)
        self.target = s.host_path(harness.GAME_DIR + "G6JMR\\")
        # On the prefix's drive, so that the setup and cp copy within one filesystem.
        self.data = os.path.join(s.host_path("C:\\"), "bench-data")
        for kind, sizes in SIZES.items():
            os.makedirs(os.path.join(self.data, kind))
            for name, size in zip(NAMES, sizes):
                write_random(os.path.join(self.data, kind, name), size)
        # Holds the sandbox's wineserver and desktop up between runs, so that
        # no run pays for starting them.
        self.keeper = self.driver(["windows", "pause"])
        while self.keeper.next(STEP_TIMEOUT).kind != "paused":
            pass
        self.can_drop = drop_caches()

    def stop(self):
        if getattr(self, "keeper", None):
            self.keeper.finish()
        self.sandbox.stop()
        if getattr(self, "data", None):
            shutil.rmtree(self.data, ignore_errors=True)
            shutil.rmtree(self.target, ignore_errors=True)

    def lay_out(self, kind, target_folder=False):
        """Fresh sources beside the setup (hard links: the setup deletes its
        sources) and no target folder, or an empty one for cp."""
        shutil.rmtree(self.target, ignore_errors=True)
        if target_folder:
            os.makedirs(self.target)
        for name in NAMES:
            path = os.path.join(self.source, name)
            if os.path.exists(path):
                os.remove(path)
            os.link(os.path.join(self.data, kind, name), path)

    def cold(self):
        """Nothing of the data in memory, or, where caches cannot be dropped,
        all of it, for the setup and the reference alike."""
        subprocess.run(["sync"], check=True)
        if self.can_drop:
            drop_caches()
        else:
            for name in NAMES:
                with open(os.path.join(self.source, name), "rb") as f:
                    while f.read(8 * MIB):
                        pass

    # -- one run of each

    def driver(self, steps):
        return harness.HeldDriver(self.sandbox, self.driver_exe, steps, STEP_TIMEOUT, echo=False)

    def finished(self, d, code):
        events, rc = d.finish(STEP_TIMEOUT)
        if [e.line.split(" ", 1)[1] for e in events] != [f"exited code={code}"] or rc != 0:
            raise RuntimeError(f"expected exit code {code}: {d.lines}")

    def setup_run(self, kind):
        """{copy, done, copy_cpu} in seconds and hwm in bytes, for one full
        installation with the data of `kind`."""
        self.lay_out(kind)
        if kind == "large":
            self.cold()
        d = self.driver(["start=" + SETUP_EXE, "box", "pause", "press=OK", "window=G6SETUP_Form2",
                         "pause", "box", "pause", "press=OK", "exited"])
        expect(d, "started")
        expect(d, "box")
        expect(d, "paused")
        pid = setup_pid(self.sandbox.prefix)
        cpu = cpu_seconds(pid)
        d.go_on()
        pressed = expect(d, "pressed")
        progress = expect(d, "window")
        expect(d, "paused")
        cpu = cpu_seconds(pid) - cpu
        d.go_on()
        done = expect(d, "box", title=COMPLETION_TITLE)
        expect(d, "paused")
        hwm = harness.peak_memory(pid)
        d.go_on()
        expect(d, "pressed")
        self.finished(d, 0)
        sizes = SIZES[kind]
        copied = tuple(os.path.getsize(os.path.join(self.target, n)) for n in NAMES)
        if copied != sizes:
            raise RuntimeError(f"the setup copied {copied} bytes, not {sizes}")
        return dict(copy=(progress.ms - pressed.ms) / 1000, done=(done.ms - pressed.ms) / 1000,
                    hwm=hwm, copy_cpu=cpu)

    def host_copy_run(self, tool):
        """Seconds and CPU seconds of the same work by `tool`, the sources
        read from the disk: "move", cp then sync of the copies then rm of the
        sources (the goal's reference, the setup's own work unproven);
        "verified", the same with cmp of each copy with its source before the
        rm (the setup's work done natively); "cp", cp and sync alone; "dd",
        which reads and writes 64 KiB at a time and flushes each copy."""
        self.lay_out("large", target_folder=True)
        self.cold()
        sources = [os.path.join(self.source, n) for n in NAMES]
        copies = [os.path.join(self.target, n) for n in NAMES]
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        begin = time.monotonic()
        if tool == "dd":
            for source, copy in zip(sources, copies):
                subprocess.run(["dd", f"if={source}", f"of={copy}", "bs=64K", "conv=fsync",
                                "status=none"], check=True)
        else:
            subprocess.run(["cp", *sources, self.target], check=True)
            subprocess.run(["sync", *copies], check=True)
            if tool == "verified":
                for source, copy in zip(sources, copies):
                    subprocess.run(["cmp", "-s", source, copy], check=True)
            if tool != "cp":
                subprocess.run(["rm", *sources], check=True)
        elapsed = time.monotonic() - begin
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        return elapsed, (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)

    def disk_read_run(self):
        """Seconds to read the installed set from the disk itself (O_DIRECT):
        what a read-back that reaches the disk adds, where Wine's comes from
        the page cache."""
        copies = [os.path.join(self.target, n) for n in NAMES]
        subprocess.run(["sync", *copies], check=True)
        begin = time.monotonic()
        for copy in copies:
            subprocess.run(["dd", f"if={copy}", "of=/dev/null", "bs=1M", "iflag=direct",
                            "status=none"], check=True)
        return time.monotonic() - begin

    def start_run(self, command, window_class, answer, code):
        """Seconds from the process's start to its window painted; the box
        that follows is answered so that it ends with `code`."""
        d = self.driver(["start=" + command, "painted=" + window_class, "box", "press=" + answer,
                         "exited"])
        started = expect(d, "started")
        painted = expect(d, "painted")
        expect(d, "box")
        expect(d, "pressed")
        self.finished(d, code)
        return (painted.ms - started.ms) / 1000

    # -- all of it

    def measure(self, runs):
        tools = ("move", "verified", "cp", "dd")
        m = dict(copy=[], copy_cpu=[], hwm_large=[], hwm_small=[], hwm_middle=[], copy_small=[],
                 start=[],
                 minimal=[], done=[], disk_read=[])
        for tool in tools:
            m[tool], m[tool + "_cpu"] = [], []
        say("warming up: one start of each")
        self.lay_out("small")
        self.start_run(SETUP_EXE, "G6SETUP_Form1", "Cancel", 1)
        self.start_run(MINIMAL_DIR + "minimal_window.exe", "BENCH_MinimalWindow", "OK", 0)
        for i in range(runs):
            say(f"run {i + 1}/{runs}: 1 GiB installation, " + ", ".join(tools))
            # In turn order, so that none always goes first.
            order = ("setup", *tools)
            for which in (order if i % 2 == 0 else order[::-1]):
                if which == "setup":
                    r = self.setup_run("large")
                    m["copy"].append(r["copy"])
                    m["copy_cpu"].append(r["copy_cpu"])
                    m["hwm_large"].append(r["hwm"])
                    m["disk_read"].append(self.disk_read_run())
                    say(f"  setup {r['copy']:.3f} s, {r['copy_cpu']:.2f} s CPU; the set read "
                        f"from the disk {m['disk_read'][-1]:.3f} s")
                else:
                    elapsed, cpu = self.host_copy_run(which)
                    m[which].append(elapsed)
                    m[which + "_cpu"].append(cpu)
                    say(f"  {which} {elapsed:.3f} s, {cpu:.2f} s CPU")
        for i in range(runs):
            say(f"run {i + 1}/{runs}: 1 MiB installation")
            r = self.setup_run("small")
            m["done"].append(r["done"] - WAIT_MS / 1000)
            m["hwm_small"].append(r["hwm"])
            m["copy_small"].append(r["copy"])
            say(f"  progress window {r['copy']:.3f} s, completion {r['done']:.3f} s after OK")
            say(f"run {i + 1}/{runs}: 64 MiB + 64 MiB installation")
            m["hwm_middle"].append(self.setup_run("middle")["hwm"])
        # One start varies more than the difference sought, so three times the
        # runs, each pair in turn order.
        for i in range(START_PAIRS * runs):
            say(f"start {i + 1}/{START_PAIRS * runs}: G6SETUP.EXE and the minimal window")
            for which in (("setup", "minimal") if i % 2 == 0 else ("minimal", "setup")):
                if which == "setup":
                    m["start"].append(self.start_run(SETUP_EXE, "G6SETUP_Form1", "Cancel", 1))
                else:
                    m["minimal"].append(self.start_run(MINIMAL_DIR + "minimal_window.exe",
                                                       "BENCH_MinimalWindow", "OK", 0))
                say(f"  {which} {m['start' if which == 'setup' else 'minimal'][-1]:.3f} s")
        return m


# -- helpers

def write_random(path, size):
    with open(path, "wb") as f:
        left = size
        while left:
            chunk = min(left, 8 * MIB)
            f.write(os.urandom(chunk))
            left -= chunk


def drop_caches():
    try:
        with open(DROP_CACHES, "w") as f:
            f.write("3\n")
        return True
    except OSError:
        return False


def setup_pid(prefix):
    """The Linux pid of G6SETUP.EXE in the sandbox of `prefix` (Wine names the
    process after the exe; other sandboxes may run one too)."""
    for proc in glob.glob("/proc/[0-9]*"):
        try:
            with open(os.path.join(proc, "comm")) as f:
                if f.read().strip() != "G6SETUP.EXE":
                    continue
            with open(os.path.join(proc, "environ"), "rb") as f:
                if b"WINEPREFIX=" + prefix.encode() in f.read().split(b"\0"):
                    return int(os.path.basename(proc))
        except OSError:
            continue  # a process that ended meanwhile
    raise RuntimeError(f"no G6SETUP.EXE of {prefix} in /proc")


def cpu_seconds(pid):
    """User and system time of the process so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def imports(exe):
    result = subprocess.run([os.path.join(ROOT, "tests", "win32", "check-imports"), exe],
                            capture_output=True, text=True)
    dlls = [line.split()[-1] for line in result.stdout.splitlines() if line.strip()]
    return dlls, result.returncode == 0


def spread(values, unit, scale=1.0, digits=3):
    return (f"{statistics.median(values) / scale:.{digits}f} {unit} "
            f"[{min(values) / scale:.{digits}f}–{max(values) / scale:.{digits}f}]")


def verdict(ok):
    return "met" if ok else "MISSED"


def stripped_size(exe):
    """The size of a stripped copy, whatever the build did."""
    with tempfile.TemporaryDirectory() as folder:
        copy = os.path.join(folder, os.path.basename(exe))
        subprocess.run(["i686-w64-mingw32-strip", "-o", copy, exe], check=True)
        return os.path.getsize(copy)


def size_rows(bench):
    """A size row for every edition the build makes, and one for their imports."""
    with open(os.path.join(bench.build, "editions.txt")) as f:
        editions = [os.path.join(bench.build, line.strip()) for line in f if line.strip()]
    minimal = f"minimal {stripped_size(bench.minimal_exe):,} B"
    rows = []
    all_dlls, all_system = set(), True
    for exe in editions:
        size = stripped_size(exe)
        rows.append((f"5 size, stripped: {os.path.basename(exe)}", f"{size:,} B", minimal,
                     f"{size / KIB:.1f} KiB", f"≤ {SIZE_GOAL // KIB} KiB",
                     verdict(size <= SIZE_GOAL)))
        dlls, system_only = imports(exe)
        all_dlls.update(dlls)
        all_system &= system_only
    rows.append(("5b imported DLLs, every edition", "", "",
                 " ".join(sorted(d.removesuffix(".dll") for d in all_dlls)), "system DLLs",
                 verdict(all_system)))
    return rows


def table(m, bench, runs):
    med = statistics.median
    copy_ratio = med(m["copy"]) / med(m["move"])
    verified_ratio = med(m["copy"]) / med(m["verified"])
    cp_ratio = med(m["copy"]) / med(m["cp"])
    dd_ratio = med(m["copy"]) / med(m["dd"])
    cpu_ratio = med(m["copy_cpu"]) / med(m["dd_cpu"])
    start_ratio = med(m["start"]) / med(m["minimal"])
    hwm_diff = med(m["hwm_large"]) - med(m["hwm_small"])
    overhead = med(m["done"])
    rows = [
        ("figure", "G6SETUP.EXE", "reference", "measure", "goal", "result"),
        ("1 move 1 GiB: OK → progress window", spread(m["copy"], "s"),
         "cp+sync+rm " + spread(m["move"], "s"), f"{copy_ratio:.2f}×", "≤ 0.95×",
         verdict(copy_ratio <= 0.95)),
        ("1a the same against a verified move", spread(m["copy"], "s"),
         "cp+sync+cmp+rm " + spread(m["verified"], "s"), f"{verified_ratio:.2f}×", "< 1×",
         verdict(verified_ratio < 1)),
        ("1b the same against cp+sync", spread(m["copy"], "s"), "cp+sync " + spread(m["cp"], "s"),
         f"{cp_ratio:.2f}×", "(none)", ""),
        ("1c the same against dd", spread(m["copy"], "s"), "dd " + spread(m["dd"], "s"),
         f"{dd_ratio:.2f}×", "(none)", ""),
        ("1d its CPU time against dd's", spread(m["copy_cpu"], "s", digits=2),
         "dd " + spread(m["dd_cpu"], "s", digits=2), f"{cpu_ratio:.2f}×", "≤ 1.2×",
         verdict(cpu_ratio <= 1.2)),
        ("1e the set read from the disk", spread(m["disk_read"], "s"), "—",
         f"{med(m['disk_read']):.3f} s", "(none)", ""),
        ("1f the same with 1 MiB files", spread(m["copy_small"], "s"), "—",
         f"{med(m['copy_small']):.3f} s", "(none)", ""),
        ("2 peak memory, 1 GiB vs 1 MiB files", spread(m["hwm_large"], "MiB", MIB, 2),
         spread(m["hwm_small"], "MiB", MIB, 2), f"{hwm_diff / MIB:+.2f} MiB", "±1 MiB",
         verdict(abs(hwm_diff) <= MIB)),
        ("2b the same, 1 GiB vs 128 MiB", spread(m["hwm_large"], "MiB", MIB, 2),
         spread(m["hwm_middle"], "MiB", MIB, 2),
         f"{(med(m['hwm_large']) - med(m['hwm_middle'])) / MIB:+.2f} MiB", "(none)", ""),
        ("3 start → title painted", spread(m["start"], "s"),
         "minimal " + spread(m["minimal"], "s"), f"{start_ratio:.2f}×", "≤ 1.2×",
         verdict(start_ratio <= 1.2)),
        ("4 OK → completion box − 11 s", spread(m["done"], "s"), "—", f"{overhead:.3f} s",
         "< 0.1 s", verdict(overhead < 0.1)),
        *size_rows(bench),
    ]
    widths = [max(len(row[i]) for row in rows) for i in range(len(rows[0]))]
    lines = ["  ".join(cell.ljust(w) for cell, w in zip(row, widths)).rstrip() for row in rows]
    lines.insert(1, "  ".join("-" * w for w in widths))
    caches = ("page cache dropped before each copy run (sync; echo 3 > " + DROP_CACHES + ")"
              if bench.can_drop else
              "page cache NOT dropped (needs root): the sources are read into memory "
              "before each copy run, for both")
    return "\n".join([
        f"G6SETUP.EXE benchmark: {runs} runs of each ({START_PAIRS * runs} of the start), "
        "median [min–max]; ratios of the medians",
        *lines,
        "1: cp of both files between the same two folders, sync of the two copies, rm of the "
        "sources: the setup's work without its proof; 1a: the same with cmp of each copy "
        "with its source before the rm; 2: VmHWM at the completion box (2b: 64 MiB + 64 MiB, "
        "files longer than one span of the copy's read-back); 3: the minimal window "
        "is bench/minimal_window.cpp; 4: 1 MiB files",
        "1c: dd bs=64K conv=fsync of each file; 1d: user + system time, OK to the progress "
        "window; 1f: what the interval holds besides copying",
        "1e: dd iflag=direct of both installed files after the setup's run. The read-back "
        "opens each copy unbuffered, but under Wine that read is still served from the page "
        "cache, so row 1 holds no read of the disk; on Windows it reads the disk, and adds "
        "about this much (the disk's read time of the set) to row 1",
        f"CPU time (medians): cp+sync+rm {med(m['move_cpu']):.2f} s, "
        f"cp+sync+cmp+rm {med(m['verified_cpu']):.2f} s, cp+sync {med(m['cp_cpu']):.2f} s",
        caches,
        machine_line(),
    ])


def machine_line():
    """The processors this run may use, not the machine's count (taskset, a
    container's cpuset), and the load it ran under: the 5 and 15 minute
    averages span the run."""
    usable = sorted(os.sched_getaffinity(0))
    spans = []
    for cpu in usable:
        if spans and spans[-1][1] == cpu - 1:
            spans[-1][1] = cpu
        else:
            spans.append([cpu, cpu])
    cpus = ",".join(str(a) if a == b else f"{a}-{b}" for a, b in spans)
    wine = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
    return (f"machine: {len(usable)} of {os.cpu_count()} processors usable ({cpus}), "
            "load average {:.2f} {:.2f} {:.2f} (1, 5, 15 min) at the end, ".format(
                *os.getloadavg()) + f"{platform.release()}, {wine}")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, type=os.path.abspath)
    parser.add_argument("--runs", type=int, default=5, help="runs of each figure (default 5)")
    options = parser.parse_args()
    if options.runs < 1:
        parser.error("--runs must be at least 1")
    bench = Bench(options.build)
    try:
        bench.start()
        measured = bench.measure(options.runs)
    finally:
        bench.stop()
    print(table(measured, bench, options.runs))


if __name__ == "__main__":
    main()
