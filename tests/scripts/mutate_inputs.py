#!/usr/bin/env python3
"""Runs the program on mutated inputs and counts how each mutant ends.

    mutate_inputs.py ZENDREL TESTS_DIRECTORY [--mutants N] [--seed S]
                     [--jobs J] [--keep DIRECTORY] [--only NAME] [--sweep]

Not part of ctest: a run takes minutes and its mutants are random. Give it
the program of the sanitized tree (build-test/src/zendrel).

Each target is a sound run directory built from the end-to-end cases, one
file of which is mutated N times (300 by default): the foreign mesh file of
every converter, the work files "potentials" and "solutions" of a transient
and of an AC run (read back by a job that solves or post-processes only),
and the B-H curve and block-mesh cards of a control input; and the whole
run directories of the newer features' cases (magnets, networks, rotor
meshes, mechanics, deformation, electrostatic, conduction and heat runs,
gaps, laminated, Jiles-Atherton and play-model iron, temperature files, iron
loss, sheets, impedance, the time-periodic correction, non-conformal
surfaces, regular meshes, wave guides, extrusion, plasma filaments), whose
control input and every other text file of theirs ("shape",
"temperature.dat") are mutated. A text mutant changes one line (a number
made extreme, a line cut short, emptied, doubled or dropped, a character
changed) or cuts the file; a binary mutant flips a bit, overwrites a word
with an extreme value or cuts the file.

With --sweep the mutants of the text targets are not random but every
single change: every number of every value line set in turn to each of
-2147483648, -1, 0, 2147483647, itself + 1, nan, inf and 1e308 (the fields
of the output-switch and print cards also to 1, 2 and 3), and every value
line deleted, doubled, emptied and cut in half. --mutants then caps the
changes per target (0: all of them).

A mutant ends well when the program exits with 0 or with 1 and no
sanitizer report. Anything else is a fault: another exit status, a signal,
a sanitizer report, no end within the time limit (a hang), or a request
for more memory than any input of the seeds' size could justify (the
sanitizer refuses requests above MAX_ALLOCATION_MB, and the program's
"Calloc error" or "Realloc error" stop then counts as a fault). The counts
per target are printed; the directory of every fault is kept under --keep.
Exit status 0 when no mutant is a fault.
"""

import argparse
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

TIME_LIMIT = 120   # seconds; a sound run of any target takes a few
MAX_ALLOCATION_MB = 2048   # far beyond what the seeds (a few kB of cards) need
SANITIZERS = {   # as ctest runs the program: a report never ends with status 1
    "ASAN_OPTIONS": "allocator_may_return_null=1:detect_leaks=1:allow_user_segv_handler=0:"
                    "exitcode=86:max_allocation_size_mb=%d" % MAX_ALLOCATION_MB,
    "OMP_WAIT_POLICY": "passive",
}
REPORT = re.compile(r"ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:")
HUGE_REQUEST = re.compile(r"\*\*\* (Calloc|Realloc) error name:")
SWEEP_VALUES = ["-2147483648", "-1", "0", "2147483647", None, "nan", "inf", "1e308"]   # None: n + 1
SWITCH_VALUES = ["1", "2", "3"]
SWITCH_CARDS = ("* MESH * CURRENT", "*   MESH   *   A", "*  Q_AVERAGE", "* FORCE_J_B * FORCE_NODAL")
# The cases of the newer features whose whole run directories seed mutants.
FEATURE_SEEDS = [
    "magnet_demagnetization_c_core", "network_rlc_transient", "network_switch_diode_transient",
    "induction_rotor_sliding_gap", "mechanical_plunger_closing", "deforming_plunger_generated",
    "deforming_plunger_saturating", "electrostatic_plate_capacitor", "current_conduction_bar",
    "static_heat_slab", "adiabatic_heating_block", "gap_column_static", "gap_column_transient",
    "laminated_ball_static", "jiles_atherton_ball_transient", "play_model_ball_transient",
    "temperature_input_per_element", "temperature_bh_set", "electrostatic_temperature_plate",
    "iron_loss_time_domain", "transient_sheet_on_surface", "ac_saturating_impedance_surface",
    "transient_correction_conducting_block", "nonconformal_surface_split_block",
    "steady_moving_sheet", "ac_wave_guide_ports", "layered_section_extrusion",
    "iter_plasma_filaments", "cyclic_block_mesh_run", "coil_block_every_kind", "ac_dielectric_block",
]
FEATURE_TEXT_FILES = ("input", "shape", "temperature.dat")
EXTREMES = ["0", "-1", "1", "2147483647", "-2147483648", "2147483648", "1000000000",
            "2000000000", "1e308", "-1e308", "1e-308", "nan", "inf", "-0", "99999999999"]
NUMBER = re.compile(r"[-+]?(\d+\.?\d*|\.\d+)([eEdD][-+]?\d+)?")


# ---- run directories -------------------------------------------------------------

def read(path):
    with open(path) as f:
        return f.read()


def write(path, text):
    mode = "wb" if isinstance(text, bytes) else "w"
    with open(path, mode) as f:
        f.write(text)


def card_value(lines, header_start, value):
    """The data line after the first comment line that starts so, replaced."""
    for k, line in enumerate(lines):
        if line.startswith(header_start):
            lines[k + 1] = value
            return
    raise SystemExit("no card %r in the seed input" % header_start)


def edited_input(text, jobs=None, mesh_code=None, post_format=None, extra=None):
    lines = text.split("\n")
    if jobs is not None:
        card_value(lines, "* PRE_PROCESSING", "%d %d" % jobs[:2])
        card_value(lines, "* SOLVE_EQUATION", "%d %d" % jobs[2:])
    if mesh_code is not None:
        card_value(lines, "* INPUT_MESH_FILE", "%d 0 0 0" % mesh_code)
    if post_format is not None:
        for k, line in enumerate(lines):
            if line.startswith("* POST_DATA_FILE"):
                fields = lines[k + 1].split()
                fields[0] = str(post_format)
                lines[k + 1] = " ".join(fields)
                break
    for header, value in (extra or {}).items():
        card_value(lines, header, value)
    return "\n".join(lines)


def run_program(zendrel, directory):
    env = dict(os.environ, **SANITIZERS)
    try:
        done = subprocess.run([zendrel, "-d", "run/"], cwd=directory, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=TIME_LIMIT)
    except subprocess.TimeoutExpired:
        return "hang", ""
    err = done.stderr.decode("utf-8", "replace")
    if REPORT.search(err):
        return "sanitizer report", err
    if HUGE_REQUEST.search(err):
        return "huge allocation", err
    if done.returncode == 0:
        return "accepted", err
    if done.returncode == 1:
        return "refused", err
    return "exit status %d" % done.returncode, err


class Target:
    """A sound run directory and the one file of it that is mutated."""

    def __init__(self, name, directory, file_name, binary, lines=None):
        self.name, self.directory, self.file_name = name, directory, file_name
        self.binary = binary
        self.lines = lines   # text targets: the line numbers a mutant may change
        self.changes = None  # --sweep: the list of single changes


def case_run(tests, case):
    return os.path.join(tests, "cases", case, "work", "run")


def new_run(base, name):
    directory = os.path.join(base, name)
    os.makedirs(os.path.join(directory, "run"))
    return directory


# The foreign mesh files: each format's geometry post file of the same
# model, read back through its converter in a pre-processing job.
CONVERTED = [("I-DEAS", "post_geom_ideas", 1, ".unv"),
             ("NASTRAN small", "post_geom_nastran_small", 3, ".nas"),
             ("NASTRAN large", "post_geom_nastran_large", 3, ".nas"),
             ("FEMAP", "post_geom_femap", 5, ".neu"),
             ("MERIX", "post_geom_merix", 6, ".mrx"),
             ("PLOVE", "post_geom_plove", 4, ".plv")]
TETMESH = "2\n0 1 2 3\n1 2 3 4\n5\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 1 1\n1\n2\n0\n1\n"


def converter_targets(tests, base):
    targets = []
    model_input = read(os.path.join(case_run(tests, "post_geom_ideas"), "input"))
    for name, case, code, suffix in CONVERTED:
        directory = new_run(base, "convert " + name)
        write(os.path.join(directory, "run", "input"),
              edited_input(model_input, (1, 0, 0, 0), code, post_format=0))
        shutil.copy(os.path.join(tests, "cases", case, "expect", "run", "post_geom"),
                    os.path.join(directory, "run", "pre_geom" + suffix))
        targets.append(Target("converter " + name, directory, "pre_geom" + suffix, False))
    directory = new_run(base, "convert TetMesh")
    write(os.path.join(directory, "run", "input"),
          edited_input(model_input, (1, 0, 0, 0), 12, post_format=0))
    write(os.path.join(directory, "run", "pre_geom.msh"), TETMESH)
    targets.append(Target("converter TetMesh", directory, "pre_geom.msh", False))
    return targets


def lines_after(text, first_header, last_header=None):
    """The numbers of the lines from the card first_header up to the card
    last_header (to the end when None)."""
    lines = text.split("\n")
    start = next(k for k, l in enumerate(lines) if l.startswith(first_header))
    end = len(lines)
    if last_header is not None:
        end = next(k for k, l in enumerate(lines) if k > start and l.startswith(last_header))
    return list(range(start, end))


def card_targets(tests, base):
    block = read(os.path.join(case_run(tests, "block_mesh_pre_processing"), "input"))
    directory = new_run(base, "block-mesh cards")
    write(os.path.join(directory, "run", "input"), block)
    targets = [Target("block-mesh cards", directory, "input", False,
                      lines_after(block, "* ELEMENT_TYPE", "* NO_MAT_IDS"))]
    # The iron block of a coil run, made non-linear with a four-point curve.
    iron = read(os.path.join(case_run(tests, "coil_loop_iron_block"), "input"))
    iron = edited_input(iron, extra={"* STATIC": "1 0 0 0 0 1 0 0"})
    iron = iron.replace("1 0 0 0 1000 0 0 0 0 0\n", "1 0 1 0 1000 0 0 0 0 0\n", 1)
    iron = iron.rstrip("\n").rsplit("\n", 1)[0] + "\n1 0 0 0 0\n* BH_CURVE_ID * NO_DATA *\n" \
        "1 4\n* H * B *\n0 0\n100 0.5\n1000 1.5\n10000 1.9\n"
    directory = new_run(base, "B-H cards")
    write(os.path.join(directory, "run", "input"), iron)
    targets.append(Target("B-H cards", directory, "input", False,
                          lines_after(iron, "* NO_CURVES")))
    return targets


def feature_targets(tests, base):
    """The whole run directories of the feature cases, one target per text
    file of each."""
    targets = []
    for case in FEATURE_SEEDS:
        seed = case_run(tests, case)
        if not os.path.isdir(seed):
            continue
        directory = os.path.join(base, "feature " + case)
        shutil.copytree(os.path.join(tests, "cases", case, "work"), directory)
        for file_name in FEATURE_TEXT_FILES:
            if os.path.isfile(os.path.join(seed, file_name)):
                targets.append(Target("%s %s" % (case, file_name), directory, file_name, False))
    return targets


def work_file_targets(zendrel, tests, base):
    """The work files of a whole run, read back by a job that solves and
    post-processes ("potentials") or only post-processes ("solutions")."""
    targets = []
    for kind, case in (("transient", "transient_slab_replay"), ("AC", "ac_unif_conducting_block")):
        whole = new_run(base, kind + " whole run")
        seed = read(os.path.join(case_run(tests, case), "input"))
        write(os.path.join(whole, "run", "input"), seed)
        outcome, err = run_program(zendrel, whole)
        if outcome != "accepted":
            raise SystemExit("the %s seed run ended %s:\n%s" % (kind, outcome, err))
        for file_name, jobs in (("potentials", (0, 0, 1, 1)), ("solutions", (0, 0, 0, 1))):
            directory = os.path.join(base, "%s %s" % (kind, file_name))
            shutil.copytree(whole, directory)
            write(os.path.join(directory, "run", "input"), edited_input(seed, jobs))
            targets.append(Target("%s %s" % (kind, file_name), directory, file_name, True))
    return targets


# ---- mutants ---------------------------------------------------------------------

def mutate_line(rng, line):
    numbers = list(NUMBER.finditer(line))
    choice = rng.randrange(6)
    if choice == 0 and numbers:
        m = rng.choice(numbers)
        return line[:m.start()] + rng.choice(EXTREMES) + line[m.end():]
    if choice == 1:
        return line[:rng.randrange(len(line) + 1)]
    if choice == 2:
        return ""
    if choice == 3:
        return line + "\n" + line
    if choice == 4:
        return None   # dropped
    if not line:
        return rng.choice(EXTREMES)
    k = rng.randrange(len(line))
    return line[:k] + rng.choice("0 9-.,*+eE\tx") + line[k + 1:]


def text_mutant(rng, text, lines):
    all_lines = text.split("\n")
    if rng.random() < 0.1:
        return text[:rng.randrange(len(text))]
    k = rng.choice(lines if lines else range(len(all_lines)))
    return apply_change(text, (k, mutate_line(rng, all_lines[k])))


def binary_mutant(rng, data):
    data = bytearray(data)
    choice = rng.randrange(3)
    if choice == 0:
        k = rng.randrange(len(data) * 8)
        data[k // 8] ^= 1 << (k % 8)
    elif choice == 1 and len(data) >= 4:
        at = rng.randrange(len(data) // 4) * 4
        value = rng.choice([0, -1, 1, 2 ** 31 - 1, -2 ** 31, 1 << 24, rng.randrange(-2 ** 31, 2 ** 31)])
        data[at:at + 4] = struct.pack("<i", value)
    else:
        data = data[:rng.randrange(len(data))]
    return bytes(data)


def is_value_line(line):
    stripped = line.strip()
    return bool(stripped) and not stripped.startswith("*")


def single_changes(text):
    """Every single change of the sweep, as (line number, new text or None
    for a deleted line)."""
    lines = text.split("\n")
    changes = []
    title = ""
    for k, line in enumerate(lines):
        if not is_value_line(line):
            title = line
            continue
        values = list(SWEEP_VALUES)
        if title.startswith(SWITCH_CARDS):
            values += SWITCH_VALUES
        for m in NUMBER.finditer(line):
            for value in values:
                if value is None:
                    try:
                        value = repr(float(m.group(0).replace("d", "e").replace("D", "e")) + 1)
                        if re.fullmatch(r"[-+]?\d+", m.group(0)):
                            value = str(int(m.group(0)) + 1)
                    except ValueError:
                        continue
                changes.append((k, line[:m.start()] + value + line[m.end():]))
        changes += [(k, None), (k, line + "\n" + line), (k, ""), (k, line[:len(line) // 2])]
    return changes


def apply_change(text, change):
    lines = text.split("\n")
    k, new = change
    if new is None:
        del lines[k]
    else:
        lines[k] = new
    return "\n".join(lines)


def run_mutant(zendrel, target, number, rng_seed, work, keep):
    rng = random.Random(rng_seed)
    directory = os.path.join(work, "%s %d" % (target.name, number))
    shutil.copytree(target.directory, directory)
    path = os.path.join(directory, "run", target.file_name)
    if target.changes is not None:
        write(path, apply_change(read(path), target.changes[number]))
    elif target.binary:
        write(path, binary_mutant(rng, open(path, "rb").read()))
    else:
        write(path, text_mutant(rng, read(path), target.lines))
    outcome, err = run_program(zendrel, directory)
    if outcome not in ("accepted", "refused"):
        kept = os.path.join(keep, os.path.basename(directory))
        shutil.copytree(directory, kept, dirs_exist_ok=True)
        write(os.path.join(kept, "stderr"), err)
    shutil.rmtree(directory, ignore_errors=True)
    return outcome


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("zendrel")
    parser.add_argument("tests")
    parser.add_argument("--mutants", type=int, default=300)
    parser.add_argument("--seed", type=int, default=51)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--keep", default="mutant-faults")
    parser.add_argument("--only", default=None, help="the targets whose name holds this")
    parser.add_argument("--sweep", action="store_true",
                        help="every single change of the text targets instead of random mutants")
    args = parser.parse_args(argv)
    zendrel, tests = os.path.abspath(args.zendrel), os.path.abspath(args.tests)
    keep = os.path.abspath(args.keep)
    os.makedirs(keep, exist_ok=True)
    # The sound runs and the mutants, removed however the search ends.
    with tempfile.TemporaryDirectory(prefix="zendrel_mutants_") as base:
        targets = [t for t in converter_targets(tests, base) + card_targets(tests, base) +
                   feature_targets(tests, base) + work_file_targets(zendrel, tests, base)
                   if args.only is None or args.only in t.name]
        for t in targets:
            outcome, err = run_program(zendrel, t.directory)
            if outcome != "accepted":
                raise SystemExit("the sound run of %s ended %s:\n%s" % (t.name, outcome, err))
            if args.sweep and not t.binary:
                t.changes = single_changes(read(os.path.join(t.directory, "run", t.file_name)))
                if args.mutants > 0:
                    t.changes = t.changes[:args.mutants]
        work = os.path.join(base, "mutants")
        os.makedirs(work)
        faults = 0
        print("%-26s %8s %8s %8s %8s" % ("target", "mutants", "accepted", "refused", "faults"))
        for t in targets:
            with ThreadPoolExecutor(max_workers=args.jobs) as pool:
                outcomes = list(pool.map(
                    lambda n: run_mutant(zendrel, t, n, "%d/%s/%d" % (args.seed, t.name, n), work,
                                         keep),
                    range(len(t.changes) if t.changes is not None else args.mutants)))
            bad = [o for o in outcomes if o not in ("accepted", "refused")]
            faults += len(bad)
            print("%-26s %8d %8d %8d %8d %s" % (t.name, len(outcomes), outcomes.count("accepted"),
                                                outcomes.count("refused"), len(bad),
                                                " ".join(sorted(set(bad)))))
            sys.stdout.flush()
    print("faults kept under %s" % keep if faults else "no fault")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
