"""The demo behind scripts/demo: two editions, G3SETUP.EXE and then
G6SETUP.EXE, installed into one game in a Wine sandbox under build/demo/,
either for a person to click through or, without a display, driven through
their windows with a screenshot of each of G6SETUP.EXE's screens; then one
unattended installation (/S /LOG) with its log."""

import argparse
import os
import subprocess
import sys

sys.dont_write_bytecode = True
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from wine import harness  # noqa: E402

EXIT_CODES = {
    0: "installation completed", 1: "cancelled at the confirmation",
    2: "the game is not registered", 3: "started from a drive's root folder",
    4: "JIMORU.EXE is not in the registered folder", 5: "unexpected error",
    6: "G6Q.DAT is missing", 7: "G6PIC.DAT is missing", 8: "G6Q.DAT not copied",
    9: "G6PIC.DAT not copied", 10: "settings not saved", 12: "internal fault",
    13: "the log could not be written", 14: "unknown switch",
    # 1618 as the wine command's status carries it: its low byte.
    1618: "another setup was running", 1618 & 0xFF: "another setup was running (1618)",
}


class Demo:
    def __init__(self, options):
        self.repo = options.repo
        self.out = os.path.join(options.repo, "build", "demo")
        build = options.build
        self.build = build
        self.setup_exe = os.path.join(build, "G6SETUP.EXE")
        self.driver_exe = os.path.join(build, "tests", "uidriver", "uidriver.exe")
        self.standin_exe = os.path.join(build, "tests", "e2e", "JIMORU.exe")
        self.sandboxes = []

    def sandbox(self, name):
        sandbox = harness.Sandbox(os.path.join(self.out, name))
        self.sandboxes.append(sandbox)
        return sandbox.start()

    def stop(self):
        for sandbox in self.sandboxes:
            sandbox.stop()

    def run(self, sandbox, set_code="G6", **layout):
        exe = os.path.join(self.build, set_code + "SETUP.EXE")
        return harness.SetupRun(sandbox, exe, self.standin_exe, set_code).lay_out(**layout)

    def driver(self, sandbox, *steps):
        return harness.Driver(sandbox, self.driver_exe, list(steps), timeout=60, echo=False)

    def shot(self, sandbox, name, ready=lambda image: True):
        """Saves build/demo/NAME.png once the screen has settled and `ready` holds."""
        path = os.path.join(self.out, name + ".png")
        image = sandbox.settled_screenshot(path, ready, deadline=30)
        print(f"   screenshot: {os.path.relpath(path, self.repo)}"
              + ("" if image else " (not what was waited for)"))

    # -- what is printed

    @staticmethod
    def show_box(event):
        print(f"   box 「{event['title']}」 icon={event['icon']} buttons={event['buttons']}")
        for line in event["text"].split("\n"):
            print(f"   │ {line}")

    @staticmethod
    def show_exit(code):
        print(f"   exit code {code}: {EXIT_CODES.get(code, '?')}")

    def show_result(self, sandbox, run):
        print("\n== what the setup left behind")
        for label, windows_dir in (("game folder", harness.GAME_DIR), ("setup folder", run.setup_dir)):
            top = sandbox.host_path(windows_dir)
            print(f"   {label} {windows_dir}")
            for folder, dirs, files in sorted(os.walk(top)):
                dirs.sort()
                rel = os.path.relpath(folder, top)
                for name in sorted(files):
                    size = os.path.getsize(os.path.join(folder, name))
                    path = name if rel == "." else rel.replace(os.sep, "\\") + "\\" + name
                    print(f"     {path:<24} {size:>8} bytes")
        print(f"   wine reg query \"{harness.SETTINGS_KEY}\" /s")
        result = sandbox.wine(["reg", "query", harness.SETTINGS_KEY, "/s"], check=False)
        for line in harness.decode_console(result.stdout).splitlines():
            if line.strip():
                print("     " + line)

    # -- headless: the setup driven through its windows

    def quick_installation(self, sandbox, set_code):
        print(f"== {set_code}SETUP.EXE: confirm, wait for the progress, acknowledge")
        run = self.run(sandbox, set_code).start()
        title = set_code + "SETUP_Form1"
        driver = self.driver(sandbox, f"window={title}", "box", "press=OK",
                             f"window={set_code}SETUP_Form2", "box", "press=OK", f"gone={title}")
        driver.expect("window")
        self.show_box(driver.expect("box"))
        driver.expect("pressed")
        print(f"   pressed OK; progress window 「{driver.expect('window')['title']}」")
        self.show_box(driver.expect("box"))
        driver.finish()
        print("   pressed OK")
        self.show_exit(run.wait())

    def installation(self):
        sandbox = self.sandbox("install")
        # Another grade's set first, so the end shows two sets in one game.
        self.quick_installation(sandbox, "G3")
        print("\n== G6SETUP.EXE: confirm, watch the progress, acknowledge")
        run = self.run(sandbox).start()
        driver = self.driver(sandbox, "window=G6SETUP_Form1", "box")
        driver.expect("window")
        self.show_box(driver.expect("box"))
        driver.finish()
        self.shot(sandbox, "1-title-confirmation", lambda i: harness.white_pixels(i, 80))

        driver = self.driver(sandbox, "press=OK", "window=G6SETUP_Form2",
                             "child=G6SETUP_Picture", "box")
        driver.expect("pressed")
        print("   pressed OK")
        progress = driver.expect("window")
        picture = driver.expect("child")
        print(f"   progress window 「{progress['title']}」 at {progress['rect']}")
        pointer = harness.XPointer(sandbox.env["DISPLAY"])
        ox, oy = (int(n) for n in progress["origin"].split(","))
        harness.pointer_shape_at(pointer, ox + 60, (progress.rect()[1] + oy) // 2, "arrow", 2)
        shape = harness.pointer_shape_at(pointer, ox + 10, oy + 10, "wait", 2)
        pointer.close()
        print(f"   mouse pointer over it: {shape}")
        where = harness.screen_rect(progress, picture)
        self.shot(sandbox, "2-progress", lambda i: len(harness.blue_runs(i, *where)) >= 5)
        self.show_box(driver.expect("box"))
        driver.finish()
        self.shot(sandbox, "3-completion")
        self.driver(sandbox, "press=OK", "gone=G6SETUP_Form1").finish()
        print("   pressed OK")
        self.show_exit(run.wait())
        return sandbox, run

    def refused(self, name, title, **layout):
        print(f"\n== {title}")
        sandbox = self.sandbox(name)
        if layout.get("setup_dir") == "R:\\":
            root = os.path.join(sandbox.dir, "drive-r")
            os.makedirs(root, exist_ok=True)
            sandbox.map_drive("r", root)
            print(f"   R:\\ is {root}")
        run = self.run(sandbox, **layout).start()
        if name == "cancel":
            driver = self.driver(sandbox, "window=G6SETUP_Form1", "box", "press=Cancel",
                                 "gone=G6SETUP_Form1")
            driver.expect("window")
            self.show_box(driver.expect("box"))
            driver.finish()
            print("   pressed Cancel")
            self.shot(sandbox, "4-cancelled")
        else:
            driver = self.driver(sandbox, "window=G6SETUP_Form1", "box", "press=OK", "box")
            driver.expect("window")
            driver.expect("box")
            driver.expect("pressed")
            self.show_box(driver.expect("box"))
            driver.finish()
            self.shot(sandbox, f"5-{name}")
            self.driver(sandbox, "press=OK", "gone=G6SETUP_Form1").finish()
        self.show_exit(run.wait())

    # -- from a script: /S /LOG, watched for any window

    def unattended(self):
        print("\n== G6SETUP.EXE /S /LOG: as a school's install script runs it")
        sandbox = self.sandbox("unattended")
        run = self.run(sandbox)
        log = "C:\\ログ\\setup.log"
        os.makedirs(sandbox.host_path("C:\\ログ\\"), exist_ok=True)
        command = f'"{run.setup_dir}{run.exe_name}" /S /LOG="{log}"'
        print(f"   {command}")
        driver = self.driver(sandbox, "start=" + command, "watch")
        driver.expect("started")
        events, _ = driver.finish()
        seen = [e["class"] for e in events if e.kind == "seen"]
        print(f"   windows of it seen while it ran: {', '.join(seen) or 'none'}")
        self.show_exit(int(events[-1]["code"]))
        print(f"   {log}:")
        text = harness.read(sandbox.host_path(log)).decode("utf-8-sig")
        for line in text.splitlines():
            print(f"   │ {line}")

    def headless(self):
        for old in os.listdir(self.out):
            if old.endswith(".png"):
                os.remove(os.path.join(self.out, old))
        sandbox, run = self.installation()
        self.refused("cancel", "cancelled at the confirmation")
        self.refused("not-registered", "the game not registered (no ExePath)", register=False)
        self.refused("root-folder", "started from a drive's root folder (R:\\)", setup_dir="R:\\")
        self.refused("game-missing", "JIMORU.EXE missing from the registered folder", game=False)
        self.unattended()
        self.show_result(sandbox, run)
        print(f"\nscreenshots are in {os.path.relpath(self.out, self.repo)}/")

    # -- with a display: yours to click through

    def interactive(self, display):
        sandbox = self.sandbox("interactive")
        sandbox.env["DISPLAY"] = display
        runs = [self.run(sandbox, code) for code in ("G3", "G6")]
        print(f"game folder {harness.GAME_DIR} (stand-in JIMORU.EXE), registered as ExePath")
        print(f"setup folder {runs[0].setup_dir}: G3SETUP.EXE, G3Q.DAT, G3PIC.DAT, "
              "G6SETUP.EXE, G6Q.DAT, G6PIC.DAT")
        for run in runs:
            print(f"starting {run.exe_name} in a Wine desktop window on", display)
            self.show_exit(run.start().wait(deadline=None))
        self.unattended()
        self.show_result(sandbox, runs[-1])


def display_usable(display):
    if not display:
        return False
    return subprocess.run(["xdpyinfo", "-display", display], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--repo", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--headless", action="store_true",
                        help="drive it on a private display even where there is one")
    options = parser.parse_args()
    demo = Demo(options)
    for exe in (demo.setup_exe, os.path.join(demo.build, "G3SETUP.EXE"), demo.driver_exe,
                demo.standin_exe):
        if not os.path.exists(exe):
            sys.exit(f"demo: {exe} is not built")
    os.makedirs(demo.out, exist_ok=True)
    display = os.environ.get("DISPLAY", "")
    try:
        if not options.headless and display_usable(display):
            demo.interactive(display)
        else:
            demo.headless()
    finally:
        demo.stop()


if __name__ == "__main__":
    main()
