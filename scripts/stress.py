"""The stress run behind scripts/stress: G6SETUP.EXE moves a G6PIC.DAT larger
than 4 GiB, which must arrive byte for byte, while its peak memory stays what
it is for small files."""

import argparse
import hashlib
import os
import shutil
import sys
import time

sys.dont_write_bytecode = True
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from wine import harness  # noqa: E402

MiB = 1024 * 1024
GiB = 1024 * MiB
DEADLINE = 3600  # a slow disk takes its time over gigabytes
MEMORY_SLACK = 1 * MiB


def write_sparse(path, size):
    """A file of `size` bytes, mostly a hole, with random patches where a
    32-bit program would go wrong: the start, both sides of 2 GiB and of
    4 GiB, and the end."""
    with open(path, "wb") as f:
        f.truncate(size)
        for offset in (0, 2 * GiB - MiB // 2, 4 * GiB - MiB // 2, size - MiB):
            if 0 <= offset <= size - MiB:
                f.seek(offset)
                f.write(os.urandom(MiB))


def digest(path):
    with open(path, "rb") as f:
        return hashlib.file_digest(f, "sha256").hexdigest()


def run_case(options, name, picture_size):
    sandbox = harness.Sandbox(os.path.join(options.repo, "build", "stress", name))
    sandbox.start()
    try:
        build = options.build
        run = harness.SetupRun(sandbox, os.path.join(build, "G6SETUP.EXE"),
                               os.path.join(build, "tests", "e2e", "JIMORU.exe")).lay_out()
        harness.write(run.host_path("G6Q.DAT"), os.urandom(MiB))
        write_sparse(run.host_path("G6PIC.DAT"), picture_size)
        wanted = {n: digest(run.host_path(n)) for n in ("G6Q.DAT", "G6PIC.DAT")}

        run.start()
        driver = harness.Driver(sandbox, os.path.join(build, "tests", "uidriver", "uidriver.exe"),
                                ["window=G6SETUP_Form1", "box", "press=OK",
                                 "window=G6SETUP_Form2", "box"], timeout=DEADLINE, echo=False)
        driver.expect("window", DEADLINE)
        driver.expect("box", DEADLINE)
        pressed = driver.expect("pressed", DEADLINE)
        progress = driver.expect("window", DEADLINE)
        completion = driver.expect("box", DEADLINE)
        driver.finish(DEADLINE)
        peak = harness.peak_memory(run.process.pid)  # while the completion box is up
        harness.Driver(sandbox, os.path.join(build, "tests", "uidriver", "uidriver.exe"),
                       ["press=OK", "gone=G6SETUP_Form1"], echo=False).finish()
        code = run.wait()

        got = {n: digest(run.set_path(n)) if os.path.isfile(run.set_path(n)) else None
               for n in wanted}
        return {
            "name": name, "size": picture_size, "code": code,
            "completed": completion["title"] == "セットアップ完了",
            "bytes": got == wanted, "sources gone": sorted(os.listdir(run.host_path())) == ["G6SETUP.EXE"],
            "seconds": (progress.ms - pressed.ms) / 1000, "peak": peak,
        }
    finally:
        sandbox.stop()
        shutil.rmtree(sandbox.dir, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repo", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--gib", type=float, default=4.01)
    options = parser.parse_args()
    big = int(options.gib * GiB)
    os.makedirs(os.path.join(options.repo, "build", "stress"), exist_ok=True)
    free = shutil.disk_usage(os.path.join(options.repo, "build")).free
    if free < big + 1 * GiB:
        print(f"stress: needs {(big + GiB) / GiB:.1f} GiB free under build/, "
              f"has {free / GiB:.1f} GiB", file=sys.stderr)
        return 1

    started = time.monotonic()
    results = [run_case(options, "small", MiB), run_case(options, "big", big)]
    print(f"\n{'case':6} {'G6PIC.DAT':>14} {'copy s':>8} {'peak memory':>12}  bytes  sources  exit")
    for r in results:
        print(f"{r['name']:6} {r['size']:>14,} {r['seconds']:>8.1f} {r['peak'] / MiB:>9.1f} MiB"
              f"  {'same' if r['bytes'] else 'DIFFER':5}  {'gone' if r['sources gone'] else 'LEFT':7}"
              f"  {r['code']}")
    growth = results[1]["peak"] - results[0]["peak"]
    print(f"peak memory grew by {growth / MiB:.2f} MiB with the big file "
          f"(allowed {MEMORY_SLACK / MiB:.0f} MiB); {time.monotonic() - started:.0f} s in all")

    ok = all(r["code"] == 0 and r["completed"] and r["bytes"] and r["sources gone"]
             for r in results) and growth <= MEMORY_SLACK
    print("stress passed" if ok else "stress FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
