#!/usr/bin/env python3
"""Fails when a module reaches a module above it.

Every library exports the whole of src/ as its include path, so the compiler
lets any file include any header; this check is what holds the direction of
use. It reads every #include and every CMakeLists.txt under src/<Module>/ and
tests/<Module>/ and reports each reference to a module that <Module> may not
use. A module that is not in MAY_USE fails too, so a new one gets its place in
the order before it gets code.

usage: check_layering.py <source root>
"""

import re
import sys
from pathlib import Path

# Bottom up. Every module may use OrvanePlatform. The two desktop glue modules
# share a row of the layout; the permissions sit below the application glue,
# which links them.
_RECORDING = {"OrvanePlatform", "OrvaneClient", "OrvaneAudioCore"}
_DESKTOP_BELOW_GLUE = _RECORDING | {"OrvaneDesktopAudioCore", "OrvaneRecordingCore"}
MAY_USE = {
    "OrvanePlatform": set(),
    "OrvaneClient": {"OrvanePlatform"},
    "OrvaneAudioCore": {"OrvanePlatform"},
    "OrvaneDesktopAudioCore": {"OrvanePlatform", "OrvaneAudioCore"},
    "OrvaneRecordingCore": _RECORDING,
    "OrvaneDesktopPermissions": _DESKTOP_BELOW_GLUE,
    "OrvaneDesktopAppCore": _DESKTOP_BELOW_GLUE | {"OrvaneDesktopPermissions"},
    "OrvaneAppCore": _DESKTOP_BELOW_GLUE | {"OrvaneDesktopPermissions", "OrvaneDesktopAppCore"},
    "OrvaneDesign": {"OrvanePlatform"},
    "Orvane": None,  # the application uses everything
}

# The platform-neutral libraries reach the desktop only through interfaces of
# their own, never through the sound server, the bus or widgets.
PLATFORM_NEUTRAL = {"OrvanePlatform", "OrvaneClient", "OrvaneAudioCore", "OrvaneRecordingCore"}
DESKTOP_HEADER = re.compile(
    r"^(pulse/|webrtc/|QtDBus|QDBus|QtWidgets|QWidget|QApplication|QSystemTrayIcon|QMenu|QMessageBox|QDialog)")

# The generated information header belongs to the platform library.
GENERATED_HEADERS = {"OrvaneInfo.h": "OrvanePlatform"}

# tests/support serves every test, so it may use no more than the lowest module.
TEST_TREES = {"support": {"OrvanePlatform"}}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c"}
CMAKE_WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")


def module_of_include(target, including_file, root):
    """The module a header belongs to, or None for a header outside our modules."""
    if target in GENERATED_HEADERS:
        return GENERATED_HEADERS[target]
    first = target.split("/", 1)[0]
    if first in MAY_USE and "/" in target:
        return first
    # A quoted relative include: where does the file really live?
    resolved = (including_file.parent / target).resolve()
    if resolved.is_file():
        try:
            parts = resolved.relative_to(root.resolve()).parts
        except ValueError:
            return None
        if len(parts) > 2 and parts[0] in ("src", "tests") and parts[1] in MAY_USE:
            return parts[1]
    return None


def allowed_for(owner):
    may_use = MAY_USE.get(owner, TEST_TREES.get(owner))
    if may_use is None:
        return None
    return may_use | {owner}


def check_file(path, owner, root, problems):
    allowed = allowed_for(owner)
    relative = path.relative_to(root)
    text = path.read_text(encoding="utf-8", errors="replace")
    if path.name == "CMakeLists.txt":
        for number, line in enumerate(text.splitlines(), 1):
            code = line.split("#", 1)[0]
            for word in CMAKE_WORD.findall(code):
                if word in MAY_USE and allowed is not None and word not in allowed:
                    problems.append(f"{relative}:{number}: {owner} links {word}, a module above it")
        return
    for number, line in enumerate(text.splitlines(), 1):
        match = INCLUDE.match(line)
        if not match:
            continue
        target = match.group(2)
        if owner in PLATFORM_NEUTRAL and relative.parts[0] == "src" and DESKTOP_HEADER.match(target):
            problems.append(f"{relative}:{number}: {owner} is platform-neutral but includes <{target}>")
        used = module_of_include(target, path, root)
        if used is not None and allowed is not None and used not in allowed:
            problems.append(f"{relative}:{number}: {owner} includes {target} of {used}, a module above it")


def check(root):
    problems = []
    for tree in ("src", "tests"):
        for folder in sorted(p for p in (root / tree).iterdir() if p.is_dir()):
            owner = folder.name
            if owner not in MAY_USE and not (tree == "tests" and owner in TEST_TREES):
                if tree == "src":
                    problems.append(f"src/{owner}: a module with no place in the layering")
                continue
            for path in sorted(folder.rglob("*")):
                if path.is_file() and (path.suffix in SOURCE_SUFFIXES or path.name == "CMakeLists.txt"):
                    check_file(path, owner, root, problems)
    return problems


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = Path(sys.argv[1])
    problems = check(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"layering: {len(problems)} reference(s) against the direction of use")
        return 1
    print("layering: every module uses only what lies below it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
