"""Throwaway Wine sandboxes and what runs in them, for the tests and the
scripts alike: `sandbox` makes and ends one, `run-in-wine` runs one Windows
program in one (CTest's emulator), `harness` drives them from Python."""
