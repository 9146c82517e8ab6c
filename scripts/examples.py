#!/usr/bin/env python3
"""Runs the bundled examples and reads their headline results.

    examples.py ZENDREL RESULTS_DIRECTORY (--all | NAME ...)

Every folder examples/NAME/ with a README.md is an example. Each is copied
to RESULTS_DIRECTORY/NAME (an earlier copy there is removed first), run
with ZENDREL, its post files turned into post_N.vtu and post.pvd by
korva_to_vtu.py, and its headline result read. One line is printed per
example: the name, the exit status, the headline value against the README's
and the wall time. The exit status is 0 when every example ended with status
0 and gave its README's headline within the stated tolerance, else 1.

The README names its headline result in exactly one line

    Headline: `PATH` = VALUE (within TOLERANCE %)

PATH is either a path into "output.json" (keys separated by '/'; an
integer indexes an array, -1 is its last element), or `vtu:ARRAY/max` or
`vtu:ARRAY/min`: the largest or smallest value of a point or cell array of
one component over the last .vtu file of the run (for runs whose result is
a field, such as the temperatures of a heat run). Python 3 standard library
only; tests/examples/ uses the same functions.
"""

import json
import math
import os
import re
import shutil
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
EXAMPLES = os.path.join(ROOT, "examples")
CONVERTER = os.path.join(HERE, "korva_to_vtu.py")
HEADLINE = re.compile(r"^Headline: `([^`]+)` = (\S+) \(within (\S+) %\)\s*$")


class ExampleError(Exception):
    pass


def example_names(examples=EXAMPLES):
    """The folders of examples/ that hold a README.md, sorted."""
    return sorted(name for name in os.listdir(examples)
                  if os.path.isfile(os.path.join(examples, name, "README.md")))


def read_headline(readme):
    """(path, value, tolerance in %) of the README's one Headline line."""
    with open(readme) as f:
        lines = [line for line in f.read().splitlines() if line.startswith("Headline:")]
    if len(lines) != 1:
        raise ExampleError("%s: %d Headline lines, not one" % (readme, len(lines)))
    match = HEADLINE.match(lines[0])
    if not match:
        raise ExampleError("%s: the Headline line is not `PATH` = VALUE (within TOL %%): %s"
                           % (readme, lines[0]))
    return match.group(1), float(match.group(2)), float(match.group(3))


def json_value(document, path):
    node = document
    for key in path.split("/"):
        if isinstance(node, list):
            try:
                node = node[int(key)]
            except (ValueError, IndexError):
                raise ExampleError("output.json: no element %s at %s" % (key, path))
        elif isinstance(node, dict) and key in node:
            node = node[key]
        else:
            raise ExampleError("output.json: no key %s in %s" % (key, path))
    if isinstance(node, bool) or not isinstance(node, (int, float)):
        raise ExampleError("output.json: %s is no number" % path)
    return float(node)


def last_vtu(run_directory):
    numbered = []
    for name in os.listdir(run_directory):
        match = re.match(r"^post_(\d+)\.vtu$", name)
        if match:
            numbered.append((int(match.group(1)), name))
    if not numbered:
        raise ExampleError("%s: no post_N.vtu" % run_directory)
    return os.path.join(run_directory, max(numbered)[1])


def vtu_extreme(run_directory, path):
    array, _, which = path.partition("/")
    if which not in ("max", "min"):
        raise ExampleError("vtu:%s: end the path with /max or /min" % path)
    root = ElementTree.parse(last_vtu(run_directory)).getroot()
    for section in ("PointData", "CellData"):
        for data in root.iter(section):
            for item in data.iter("DataArray"):
                if item.get("Name") == array and item.get("NumberOfComponents", "1") == "1":
                    values = [float(v) for v in item.text.split()]
                    values = [v for v in values if not math.isnan(v)]
                    if values:
                        return max(values) if which == "max" else min(values)
    raise ExampleError("%s: no one-component array %s with values" % (last_vtu(run_directory), array))


def headline_value(run_directory, path):
    if path.startswith("vtu:"):
        return vtu_extreme(run_directory, path[4:])
    with open(os.path.join(run_directory, "output.json")) as f:
        return json_value(json.load(f), path)


def deviation(value, expected):
    """The relative deviation in %; a zero expectation takes an absolute one."""
    return 100.0 * (value - expected) / (abs(expected) if expected != 0 else 1.0)


def convert_post_files(run_directory):
    """Runs korva_to_vtu.py when the run wrote "post_geom"; '' or its complaint."""
    if not os.path.isfile(os.path.join(run_directory, "post_geom")):
        return "no post_geom"
    done = subprocess.run([sys.executable, CONVERTER, run_directory],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
    return "" if done.returncode == 0 else done.stdout.strip()


def run_example(zendrel, name, run_directory, examples=EXAMPLES, log=subprocess.DEVNULL):
    """Copies the example to run_directory and runs it: (exit status, seconds)."""
    if os.path.exists(run_directory):
        shutil.rmtree(run_directory)
    shutil.copytree(os.path.join(examples, name), run_directory)
    os.remove(os.path.join(run_directory, "README.md"))
    start = time.monotonic()
    status = subprocess.run([zendrel, "-d", run_directory + "/"], stdout=log, stderr=log,
                            stdin=subprocess.DEVNULL).returncode
    return status, time.monotonic() - start


def judge(run_directory, readme, status):
    """(passed, text) of a run's status and headline against the README."""
    path, expected, tolerance = read_headline(readme)
    if status != 0:
        return False, "%s not read (see %s/check)" % (path, run_directory)
    complaint = convert_post_files(run_directory)
    if complaint and path.startswith("vtu:"):
        return False, "post files not converted: %s" % complaint
    value = headline_value(run_directory, path)
    off = deviation(value, expected)
    passed = abs(off) <= tolerance and not complaint
    text = "%s = %.6g (README %.6g, %+.3f %%, within %g %%)" % (path, value, expected, off, tolerance)
    if complaint:
        text += "; post files not converted: " + complaint
    return passed, text


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    zendrel, results, names = os.path.abspath(argv[0]), os.path.abspath(argv[1]), argv[2:]
    if names == ["--all"]:
        names = example_names()
    unknown = [n for n in names if n not in example_names()]
    if unknown:
        sys.stderr.write("no example named %s in examples/ (there are: %s)\n"
                         % (", ".join(unknown), " ".join(example_names())))
        return 2
    os.makedirs(results, exist_ok=True)
    failed = 0
    for name in names:
        run_directory = os.path.join(results, name)
        status, seconds = run_example(zendrel, name, run_directory,
                                      log=None if len(names) == 1 else subprocess.DEVNULL)
        try:
            passed, text = judge(run_directory, os.path.join(EXAMPLES, name, "README.md"), status)
        except (ExampleError, OSError, ValueError) as e:
            passed, text = False, str(e)
        failed += 0 if passed and status == 0 else 1
        print("%-14s exit %d  %s  %s  %.1f s" % (name, status, "ok  " if passed else "FAIL", text, seconds),
              flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
