#!/usr/bin/env python3
"""Runs clang-tidy with the project's .clang-tidy over every src/ source file of a build's compile
database, a bounded number of files at a time, and fails on any finding. Findings are printed once
each as `file:line: check: message`; findings in headers count only for headers under src/.

Exits 77 (the skip code the lint label registers) when clang-tidy-19 is not installed."""

import argparse
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
TIDY = "clang-tidy-19"
# path:line:column: warning|error: message [check,other-check]
FINDING = re.compile(r"^(?P<path>/[^:]+):(?P<line>\d+):\d+: (?:warning|error): (?P<message>.*?)"
                     r"(?: \[(?P<checks>[^\]]+)\])?$")


# The files one clang-tidy run reads as one unit. The checks' matchers walk every declaration of the
# unit, the standard library's and the JSON library's included, so a bigger batch spreads that walk
# over more files (32 files cost 40 % less processor time than batches of 8); a smaller one spreads
# the work over more processors. Batches are as big as still gives each processor about two.
SMALLEST_BATCH = 8
LARGEST_BATCH = 32


def batch_size(count, jobs):
    """How many of `count` files go into one batch when `jobs` run at once."""
    return max(SMALLEST_BATCH, min(LARGEST_BATCH, -(-count // (2 * max(1, jobs)))))


def sources(top, build):
    """The src/ files of the build's compile database, each with its database entry."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    src = os.path.join(top, "src") + os.sep
    files = {}
    for entry in entries:
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        if path.startswith(src) and path.endswith(".cpp"):
            files[path] = entry
    return dict(sorted(files.items()))


OUTPUT = re.compile(r"\s-o\s+\S+")


def batched(files, scratch, size):
    """Groups `files` (path -> entry) by their compile flags into batches of up to `size` files and
    writes each batch of two or more as a file in `scratch` that includes them. Returns the list of
    (path to read, [files it covers], database entry for it)."""
    groups = {}
    for path, entry in files.items():
        flags = OUTPUT.sub(" ", entry["command"]).replace(entry["file"], " ")
        groups.setdefault((entry["directory"], flags), []).append((path, entry))
    units = []
    for members in groups.values():
        for first in range(0, len(members), size):
            chunk = members[first:first + size]
            if len(chunk) == 1:
                path = chunk[0][0]
                units.append((path, [path], None))
                continue
            unit = os.path.join(scratch, f"batch_{len(units)}.cpp")
            with open(unit, "w", encoding="utf-8") as f:
                f.writelines(f'#include "{path}"\n' for path, _ in chunk)
            entry = dict(chunk[0][1])
            entry["file"] = unit
            entry["command"] = entry["command"].replace(chunk[0][1]["file"], unit)
            units.append((unit, [path for path, _ in chunk], entry))
    return units


# The flags that make gcc start from a precompiled header (cmake_pch.hxx and its .gch): clang
# would find the .gch beside the header and refuse it, so clang-tidy reads the header itself.
# And -Werror (CMAKE_COMPILE_WARNING_AS_ERROR): the compiler's warnings are gcc's to judge in the
# build; clang's own would otherwise turn into errors that fail the check without being its
# findings.
BUILD_ONLY_FLAG = re.compile(
    r"\s-Winvalid-pch(?=\s)|\s-include\s+\S*cmake_pch\.hxx(?=\s)|\s-Werror(?=\s)")


def for_clang_tidy(build, scratch, extra):
    """Writes the build's compile database, with the `extra` entries and without the
    precompiled-header flags and -Werror, into `scratch` and returns that folder, for clang-tidy's
    -p. (CMake's Ninja generator writes `command`.)"""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f) + extra
    for entry in entries:
        if "command" in entry:
            entry["command"] = BUILD_ONLY_FLAG.sub("", entry["command"] + " ").rstrip()
    with open(os.path.join(scratch, "compile_commands.json"), "w", encoding="utf-8") as f:
        json.dump(entries, f)
    return scratch


def run_one(tidy, top, build, path):
    src = re.escape(os.path.join(top, "src") + os.sep)
    proc = subprocess.run(
        [tidy, "-p", build, "--quiet", f"--config-file={os.path.join(top, '.clang-tidy')}",
         f"--header-filter=^{src}", path],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, check=False)
    return path, proc


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("top")
    parser.add_argument("build")
    # As many at once as the processors this process may run on (taskset, CI's limit), not the
    # machine's count.
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)))
    args = parser.parse_args()
    top = os.path.realpath(args.top)
    build = os.path.realpath(args.build)

    tidy = shutil.which(TIDY)
    if tidy is None:
        print(f"clang-tidy: {TIDY} is not installed (scripts/bootstrap installs it); skipped")
        return SKIP

    files = sources(top, build)
    if not files:
        print(f"clang-tidy: no src/ file in {build}/compile_commands.json")
        return 1

    src = os.path.join(top, "src") + os.sep
    findings = set()
    failures = []

    def read(proc):
        """The findings in src/ of one clang-tidy run."""
        found = set()
        for line in proc.stdout.splitlines():
            match = FINDING.match(line)
            if not match or not match["path"].startswith(src):
                continue
            check = match["checks"] or "clang-diagnostic"
            found.add((os.path.relpath(match["path"], top), int(match["line"]), check,
                       match["message"]))
        return found

    def record(name, proc):
        """Keeps one run's findings, and the run itself when it failed without any."""
        found = read(proc)
        findings.update(found)
        if proc.returncode != 0 and not found:
            failures.append((os.path.relpath(name, top), proc.returncode,
                             (proc.stderr + proc.stdout).strip()))

    with tempfile.TemporaryDirectory() as scratch, \
            concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        units = batched(files, scratch, batch_size(len(files), args.jobs))
        database = for_clang_tidy(
            build, scratch, [entry for _, _, entry in units if entry is not None])
        alone = []
        for (unit, covered, entry), (_, proc) in zip(
                units, pool.map(lambda u: run_one(tidy, top, database, u[0]), units)):
            if entry is not None and proc.returncode != 0:
                alone.extend(covered)  # the batch does not compile as one unit
                continue
            record(unit, proc)
        for path, proc in pool.map(lambda p: run_one(tidy, top, database, p), alone):
            record(path, proc)

    for path, line, check, message in sorted(findings):
        print(f"{path}:{line}: {check}: {message}")
    for path, code, output in failures:
        print(f"{path}: {TIDY} exited with {code}:\n{output}")
    if findings or failures:
        print(f"clang-tidy: {len(findings)} findings in {len(files)} src/ files")
        return 1
    print(f"clang-tidy: no finding in {len(files)} src/ files")
    return 0


if __name__ == "__main__":
    sys.exit(main())
