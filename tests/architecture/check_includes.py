#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Fails when an #include "..." of the tree points against the allowed direction.

Each folder may include its own headers and those of the folders listed for it
below; a folder with sources that is not in the table fails too, so that a new
folder states its place before it compiles into anything. The core folders also
include no Qt header (the window and the settings dialog are the Qt front end).

Usage: check_includes.py SOURCE_ROOT
"""
import os
import pathlib
import re
import sys

# folder -> folders it may include. Arrows point one way: front ends -> job ->
# photo -> the conversion -> its stages (output -> picture, input; the plan below the
# output, the one stage that reads it: the conversion hands the others their thread
# counts; the shared ground below all) -> unwarp; the interfaces and the configuration
# file sit below them.
LOW = {"services", "settings"}
ALLOWED = {
    "unwarp": set(),
    "services": set(),
    "settings": set(),
    "metadata": set(),
    "common": {"unwarp", "services"},
    "plan": {"common", "services"},
    "input": {"common", "services"},
    "picture": {"common", "unwarp"} | LOW,
    "output": {"common", "plan", "input", "picture", "services"},
    "conversion": {"common", "plan", "input", "picture", "output", "unwarp"} | LOW,
    "photo": {"conversion", "common", "plan", "input", "picture", "unwarp"} | LOW,
    "job": {"conversion", "common", "plan", "input", "photo", "metadata"} | LOW,
    "resources": set(),
    "app": {"job", "conversion", "common", "plan", "input", "resources"} | LOW,
    "cli": {"job", "photo", "conversion", "common", "plan", "input", "output"} | LOW,
    "tools": {"common", "unwarp"},
    "bench": {"job", "conversion", "common", "plan", "input", "picture", "output", "unwarp",
              "tools", "tests/support"} | LOW,
    "tests/support": {"job", "photo", "conversion", "common", "plan", "input", "picture",
                      "output", "metadata", "unwarp", "tools"} | LOW,
    "tests/architecture": set(),
}
PIPELINE = {"common", "plan", "input", "picture", "output", "conversion"}
# Every tests/<area> may use what <area> may, <area> itself, the shared test support
# and the sample-clip generator.
for area in ["unwarp", "photo", "metadata", "settings", "job", "cli", "app", "tools"]:
    ALLOWED["tests/" + area] = ALLOWED[area] | {area, "tests/support", "tools"}
# The pipeline's tests (tests/transcode) take its stages one by one and together.
ALLOWED["tests/transcode"] = PIPELINE | LOW | {"unwarp", "tests/support", "tools"}
# The engine's tests state the canvas ratios as the settings name them.
ALLOWED["tests/unwarp"].add("settings")
# The command-line tests make the canvas they expect with the pipeline's unwarp step.
ALLOWED["tests/cli"].add("picture")
# The photo tests convert through the job, as the program does.
ALLOWED["tests/photo"].add("job")
# The viewer test runs the programs as the command-line tests do and reads what they
# wrote with the pipeline's own PNG writer.
ALLOWED["tests/viewer"] = PIPELINE | {"tests/support", "tests/cli"}
# The fuzz targets drive the configuration file and the engine directly.
ALLOWED["tests/fuzz"] = {"settings", "unwarp"}

# Files of a core folder that are the settings dialog, not the configuration file.
QT_ALLOWED_FILES = {"settings/Setting.h", "settings/Setting.cpp",
                    "settings/FileChooser.h", "settings/FileChooser.cpp",
                    "tools/Screenshots.cpp"}
# Single files with arrows beyond their folder's: the screenshot program is the one
# tool that shows the window and its dialogs.
FILE_ALLOWED = {"tools/Screenshots.cpp": {"app", "settings", "resources", "services"}}
QT_FREE_FOLDERS = PIPELINE | {"unwarp", "services", "settings", "metadata", "photo", "job", "cli",
                   "tools"}

SOURCE_SUFFIXES = {".cpp", ".h", ".hpp", ".cc"}
SKIPPED_TOP = {"build", "cmake", "scripts", "resources/translations"}
QUOTED = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
ANGLED_QT = re.compile(r'^\s*#\s*include\s+<(Q[A-Za-z]*|Qt[A-Za-z]*/[^>]*)>', re.MULTILINE)


def folder_of(relative: pathlib.PurePosixPath) -> str:
    parts = relative.parts
    if parts[0] == "tests" and len(parts) > 2:
        return "tests/" + parts[1]
    return parts[0]


def target_folder(include: str) -> str | None:
    parts = include.split("/")
    if len(parts) == 1:
        return None  # the same folder, or a generated file (.moc)
    if parts[0] == "tests" and len(parts) > 2:
        return "tests/" + parts[1]
    return parts[0]


def sources(root: pathlib.Path):
    """The tree's source files, without hidden folders and build folders.

    npm's packages (node_modules, the viewer test's) are not ours either.
    A build folder is told by its CMakeCache.txt, whatever its name and wherever it
    is (a packager's obj-x86_64-linux-gnu, a fuzz build inside another build): its
    generated sources are not ours to check.
    """
    for folder, subfolders, files in os.walk(root):
        here = pathlib.Path(folder)
        if here != root and "CMakeCache.txt" in files:
            subfolders.clear()
            continue
        subfolders[:] = sorted(name for name in subfolders
                               if not name.startswith(".") and name != "node_modules")
        for name in sorted(files):
            path = here / name
            if path.suffix in SOURCE_SUFFIXES and path.is_file():
                yield path


def main() -> int:
    root = pathlib.Path(sys.argv[1]).resolve()
    problems = []
    checked = 0
    for path in sources(root):
        relative = pathlib.PurePosixPath(path.relative_to(root).as_posix())
        if len(relative.parts) < 2:
            problems.append(f"{relative}: a source outside every folder")
            continue
        folder = folder_of(relative)
        if folder not in ALLOWED:
            problems.append(f"{relative}: folder '{folder}' is not in the table of allowed arrows")
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        checked += 1
        for include in QUOTED.findall(text):
            target = target_folder(include)
            if target is None or target == folder:
                continue
            if target not in ALLOWED[folder] | FILE_ALLOWED.get(str(relative), set()):
                problems.append(f"{relative}: includes \"{include}\" ({folder} -> {target})")
        if folder in QT_FREE_FOLDERS and str(relative) not in QT_ALLOWED_FILES:
            for header in ANGLED_QT.findall(text):
                problems.append(f"{relative}: includes Qt's <{header}> in a folder without Qt")
    for problem in problems:
        print(problem)
    print(f"{checked} sources checked, {len(problems)} arrows against the table")
    return 1 if problems or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
