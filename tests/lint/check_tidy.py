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

SKIP = 77
TIDY = "clang-tidy-19"
# path:line:column: warning|error: message [check,other-check]
FINDING = re.compile(r"^(?P<path>/[^:]+):(?P<line>\d+):\d+: (?:warning|error): (?P<message>.*?)"
                     r"(?: \[(?P<checks>[^\]]+)\])?$")


def sources(top, build):
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    src = os.path.join(top, "src") + os.sep
    files = set()
    for entry in entries:
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        if path.startswith(src) and path.endswith(".cpp"):
            files.add(path)
    return sorted(files)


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
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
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
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for path, proc in pool.map(lambda p: run_one(tidy, top, build, p), files):
            found = False
            for line in proc.stdout.splitlines():
                match = FINDING.match(line)
                if not match or not match["path"].startswith(src):
                    continue
                found = True
                check = match["checks"] or "clang-diagnostic"
                findings.add((os.path.relpath(match["path"], top), int(match["line"]), check,
                              match["message"]))
            if proc.returncode != 0 and not found:
                failures.append((os.path.relpath(path, top), proc.returncode,
                                 (proc.stderr + proc.stdout).strip()))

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
