#!/usr/bin/env python3
"""Runs clang-tidy on our program, service and benchmark sources in batches.

Most of clang-tidy's time goes into parsing and matching the Qt headers, once per file. Files
that compile with the same flags are therefore checked together, several to one translation
unit that includes them, so the headers are read once per batch. A batch that does not pass
(a finding, or two files that do not compile side by side) is halved until its parts pass;
a single file is checked alone, and those runs decide what is reported.

Usage: clang-tidy-batches.py BUILD_DIR [JOBS]
Exit status 0 when every file passes.
"""
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

BATCH_SIZE = 12
# Findings in the included sources count like findings in headers.
BATCH_HEADER_FILTER = r"/(src|bench|service)/.*\.(h|cpp)$"
# The batch file includes .cpp files on purpose.
BATCH_CHECKS = "-bugprone-suspicious-include"
NOISE = re.compile(r"^[0-9]+ warnings?( and [0-9]+ errors?)? generated\.$")


def our_sources(build, root):
    """Program, service and benchmark sources in the compile database, each once. Generated
    sources (moc, resources, QML type registration) live in the build folder and are left out,
    as are the tests."""
    seen = set()
    for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if path.startswith(build + os.sep) or not path.startswith(root + os.sep):
            continue
        top = os.path.relpath(path, root).split(os.sep)[0]
        if top in ("src", "service", "bench") and path.endswith(".cpp") and path not in seen:
            seen.add(path)
            yield path, entry


def flags_key(entry):
    """The compile command without its input and output, as a list of arguments."""
    args = shlex.split(entry["command"])
    kept, skip = [], False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg == "-o":
            skip = True
            continue
        if arg == "-c" or arg == entry["file"]:
            continue
        kept.append(arg)
    return tuple(kept)


def run(args):
    done = subprocess.run(args, capture_output=True, text=True)
    err = "\n".join(line for line in done.stderr.splitlines() if not NOISE.match(line))
    return done.returncode, done.stdout, err


def main():
    build = os.path.realpath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count()
    root = os.getcwd()

    groups = {}
    for path, entry in our_sources(build, root):
        groups.setdefault((entry["directory"], flags_key(entry)), []).append(path)

    with tempfile.TemporaryDirectory(prefix="tidy-batches-") as work:
        return check(build, root, jobs, groups, work)


def check(build, root, jobs, groups, work):
    config = os.path.join(root, ".clang-tidy")
    flags_of = {path: key for key, paths in groups.items() for path in paths}
    database = []

    def write_batch(members):
        unit = os.path.join(work, f"batch{len(database)}.cpp")
        with open(unit, "w") as out:
            out.writelines(f'#include "{path}"\n' for path in members)
        directory, flags = flags_of[members[0]]
        database.append({"directory": directory, "file": unit,
                         "command": shlex.join(list(flags) + ["-c", unit])})
        return unit

    def batch_passes(unit):
        # The batch files live outside the tree, where clang-tidy would not find its settings.
        return run(["clang-tidy", "-p", work, "--quiet", f"--config-file={config}",
                    f"--checks={BATCH_CHECKS}",
                    f"--header-filter={BATCH_HEADER_FILTER}", unit])[0] == 0

    def check_alone(path):
        return path, run(["clang-tidy", "-p", build, "--quiet", path])

    batches = []
    for paths in groups.values():
        paths.sort()
        batches += [paths[i:i + BATCH_SIZE] for i in range(0, len(paths), BATCH_SIZE)]

    # A batch that does not pass is halved until the halves pass or are single files: a clash
    # between the file-local names of two files costs a few more runs, not a run per file.
    alone = []
    with ThreadPoolExecutor(jobs) as pool:
        while batches:
            alone += [members[0] for members in batches if len(members) == 1]
            batches = [members for members in batches if len(members) > 1]
            units = [write_batch(members) for members in batches]
            with open(os.path.join(work, "compile_commands.json"), "w") as out:
                json.dump(database, out)
            passed = list(pool.map(batch_passes, units))
            batches = [half for members, ok in zip(batches, passed) if not ok
                       for half in (members[:(len(members) + 1) // 2],
                                    members[(len(members) + 1) // 2:])]
        results = list(pool.map(check_alone, alone))

    failed = 0
    for path, (code, out, err) in results:
        if out:
            sys.stdout.write(out)
        if err:
            sys.stderr.write(err + "\n")
        if code != 0:
            failed += 1
    print(f"clang-tidy: {len(flags_of)} files in {len(database)} batches, "
          f"{len(alone)} checked alone; {failed} with findings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
