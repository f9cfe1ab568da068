"""Each shipped exe as Windows' rules for a program that may run elevated ask
it to be, read with tools made for it: pev's pesec and readpe, and objdump
for what they do not show (docs/release.md)."""

import json
import os
import re
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from release_case import O, editions, harness  # noqa: E402

EXECUTE, WRITE = 0x20000000, 0x80000000  # IMAGE_SCN_MEM_*


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def exes():
    return [(name, os.path.join(O["editions"], name)) for name in editions()]


def header(exe):
    """objdump -p's fields of the optional header, and the DllCharacteristics names."""
    text = run("i686-w64-mingw32-objdump", "-p", exe)
    fields = dict(re.findall(r"^(\w+)\s+(\S+)", text, re.M))
    names = re.search(r"^DllCharacteristics\s+\S+\n((?:\t+\S+\n)*)", text, re.M).group(1).split()
    return fields, names


def sections(exe):
    """Each section's name and characteristics, as readpe lists them."""
    text = run("readpe", "-S", exe)
    return [(name, int(flags, 16)) for name, flags in
            re.findall(r"Name:\s+(\S+).*?Characteristics:\s+0x([0-9a-f]+)", text, re.S)]


def code(exe):
    return run("i686-w64-mingw32-objdump", "-d", "-M", "intel", "--no-show-raw-insn",
               exe).splitlines()


def imports(exe):
    """Each imported function's name by the address of its slot in the import
    address table, where the code calls it from: objdump -p lists each DLL's
    table (its first thunk last) and then its names, in the slots' order."""
    text = run("i686-w64-mingw32-objdump", "-p", exe)
    base = int(re.search(r"^ImageBase\s+([0-9a-f]+)", text, re.M).group(1), 16)
    tables = [int(thunk, 16) for thunk in
              re.findall(r"^ [0-9a-f]{8}\t(?:[0-9a-f]{8} ){4}([0-9a-f]{8})$", text, re.M)]
    blocks = re.findall(r"DLL Name: \S+\n\tvma:.*\n((?:\t[0-9a-f]+\t\s*\d+\s+\S+\n)*)", text)
    slots = {}
    for thunk, block in zip(tables, blocks):
        for i, name in enumerate(re.findall(r"\d+\s+(\S+)$", block, re.M)):
            slots[base + thunk + 4 * i] = name
    return slots


def calls_from(lines, address, count=12):
    """The targets of the calls among the first `count` instructions at `address`."""
    start = next(i for i, line in enumerate(lines) if line.startswith(f"  {address[2:]}:"))
    return [m.group(1) for m in map(re.compile(r"\tcall\s+(?:DWORD PTR ds:)?(0x[0-9a-f]+)$").search,
                                    lines[start:start + count]) if m]


def cookie_checks(lines):
    """(guard word, function called on a mismatch) of each epilogue that
    compares a saved copy with a word in memory and calls out when they differ:
    GCC's stack cookie check."""
    checks = []
    for i, line in enumerate(lines):
        guard = re.search(r"\tsub\s+e\w\w,DWORD PTR ds:(0x[0-9a-f]+)$", line)
        if not guard:
            continue
        after = lines[i + 1:i + 3]
        if after and re.search(r"\tj(e|ne)\s", after[0]):
            called = [m.group(1) for m in map(re.compile(r"\tcall\s+(0x[0-9a-f]+)$").search,
                                              after) if m]
            if called:
                checks.append((guard.group(1), called[0]))
    return checks


class ImageTest(unittest.TestCase):
    def test_aslr_dep_and_no_frame_handlers_as_pesec_reads_them(self):
        for name, exe in exes():
            with self.subTest(name):
                found = json.loads(run("pesec", "-f", "json", exe))
                self.assertEqual("yes", found["ASLR"])
                self.assertEqual("yes", found["DEP/NX"])
                # "no": the image says it has no handlers (NO_SEH); GNU ld
                # writes no SafeSEH table, the other way to say "no".
                self.assertEqual("no", found["SEH"])

    def test_header_flags_and_versions(self):
        for name, exe in exes():
            with self.subTest(name):
                fields, names = header(exe)
                for flag in ("DYNAMIC_BASE", "NX_COMPAT", "NO_SEH", "TERMINAL_SERVICE_AWARE"):
                    self.assertIn(flag, names)
                self.assertEqual("00000002", fields["Subsystem"])  # Windows GUI
                for field in ("MajorSubsystemVersion", "MajorOSystemVersion"):
                    self.assertGreaterEqual(int(fields[field]), 6, field)

    def test_no_section_both_writable_and_executable(self):
        for name, exe in exes():
            with self.subTest(name):
                found = sections(exe)
                self.assertIn(".text", [section for section, _ in found])
                for section, flags in found:
                    self.assertFalse(flags & EXECUTE and flags & WRITE,
                                     f"{section} is writable and executable: 0x{flags:08x}")

    def test_stack_cookies_and_no_frame_handler_registered(self):
        """pesec's own look for cookies finds MSVC's pattern, bytes in an order
        almost any exe holds, so the code itself is read: many functions check
        one guard word before they return, and call one function if it was
        overwritten (a build without the flag has no such check). NO_SEH is
        only true if nothing in the image links a handler into the chain at
        fs:[0]."""
        for name, exe in exes():
            with self.subTest(name):
                lines = code(exe)
                checks = cookie_checks(lines)
                self.assertGreaterEqual(len(checks), 20, "stack cookie checks")
                self.assertEqual(1, len(set(checks)), set(checks))
                # The program's own failure (app/stack_cookie.cpp): the process
                # ends there, before any other function is called.
                slots = imports(exe)
                called = [slots.get(int(target, 16), target)
                          for target in calls_from(lines, checks[0][1])]
                self.assertEqual(["GetCurrentProcess", "TerminateProcess"], called[:2], called)
                # and the guard is the system's random generator's
                self.assertIn("SystemFunction036", slots.values())
                writes = [line for line in lines
                          if re.search(r"\tmov\s+(DWORD PTR )?fs:0x0,", line)]
                self.assertEqual([], writes)

    def test_imports_from_system_dlls_only(self):
        for name, exe in exes():
            with self.subTest(name):
                check = subprocess.run(
                    [os.path.join(O["repo"], "tests", "win32", "check-imports"), exe],
                    capture_output=True, text=True)
                self.assertEqual(0, check.returncode, check.stdout + check.stderr)


if __name__ == "__main__":
    harness.main()
