#!/usr/bin/env python3
"""The table of benchmark rows beside their floors (bench/targets.json).

  benchmark-table.py check BIN_DIR          every row and floor the table names is listed by its executable
  benchmark-table.py benchmarks [NAME ...]   the executables the table names (of those given)
  benchmark-table.py run BIN_DIR [NAME ...]  runs their rows and floors, prints row | ours | floor | ratio | target | met
                                             and then every row that missed its target or could not be judged

Every row has a target. tools/run-benchmarks.sh builds the release benchmarks and calls `run`; the
`BenchmarkTargets` test calls `check` on the build it is in, which also refuses a row without a target.
"""
import argparse
import concurrent.futures
import json
import os
import re
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DEFAULT_TARGETS = ROOT / "bench" / "targets.json"
NANOSECONDS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
# Keys of a row; a target holds at most the ratio (ours / floor, at most) and a time (ours below, in ms).
ROW_KEYS = {"benchmark", "row", "floor", "target", "floor_is"}
TARGET_KEYS = {"ratio", "below_ms"}


def load_rows(path):
    """The table's rows, or a list of what is wrong with it."""
    try:
        table = json.loads(Path(path).read_text())
    except (OSError, ValueError) as error:
        return None, [f"{path}: {error}"]
    rows = table.get("rows") if isinstance(table, dict) else None
    if not isinstance(rows, list) or not rows:
        return None, [f"{path}: no \"rows\" list"]
    problems = []
    seen = set()
    for index, row in enumerate(rows):
        where = f"{path}: row {index + 1}"
        if not isinstance(row, dict):
            problems.append(f"{where}: not an object")
            continue
        where += f" ({row.get('benchmark')} {row.get('row')})"
        unknown = set(row) - ROW_KEYS
        if unknown:
            problems.append(f"{where}: unknown keys {sorted(unknown)}")
        for key in ("benchmark", "row", "floor_is"):
            if not isinstance(row.get(key), str) or not row[key]:
                problems.append(f"{where}: \"{key}\" must be a non-empty string")
        if row.get("floor") is not None and (not isinstance(row["floor"], str) or not row["floor"]):
            problems.append(f"{where}: \"floor\" must be a row name, or null where the benchmark has none")
        target = row.get("target")
        if target is None or target == {}:
            # A row nobody judges can slip back unseen.
            problems.append(f"{where}: no target (a \"ratio\", a \"below_ms\" or both)")
        elif not isinstance(target, dict) or set(target) - TARGET_KEYS or not all(
                isinstance(v, (int, float)) and v > 0 for v in target.values()):
            problems.append(f"{where}: \"target\" takes only positive \"ratio\" and \"below_ms\"")
        key = (row.get("benchmark"), row.get("row"), row.get("floor"))
        if key in seen:
            problems.append(f"{where}: listed twice")
        seen.add(key)
    return rows, problems


def listed_names(executable):
    """The names the executable registers, as --benchmark_filter matches them."""
    result = subprocess.run([str(executable), "--benchmark_list_tests=true"], capture_output=True, text=True,
                            timeout=120)
    if result.returncode != 0:
        raise RuntimeError(f"{executable} --benchmark_list_tests exited with {result.returncode}: "
                           f"{result.stderr.strip()[-500:]}")
    return {line.strip() for line in result.stdout.splitlines() if line.strip()}


def check_names(rows, bin_dir, benchmarks):
    """What the table names that its benchmark does not list."""

    def listing(benchmark):
        executable = Path(bin_dir) / benchmark
        if not executable.is_file():
            return f"no executable {executable} (bench/{benchmark}.cpp?)"
        try:
            return listed_names(executable)
        except (RuntimeError, OSError, subprocess.TimeoutExpired) as error:
            return str(error)

    # Side by side: a few executables build a large world before they read their arguments.
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        listings = dict(zip(benchmarks, pool.map(listing, benchmarks)))
    problems = []
    for benchmark in benchmarks:
        names = listings[benchmark]
        if isinstance(names, str):
            problems.append(f"{benchmark}: {names}")
            continue
        for row in rows:
            if row["benchmark"] != benchmark:
                continue
            for key in ("row", "floor"):
                name = row.get(key)
                if name is not None and name not in names:
                    near = sorted(n for n in names if n.split("/")[0] == name.split("/")[0])
                    hint = f" (it lists {', '.join(near)})" if near else ""
                    problems.append(f"{benchmark}: {key} \"{name}\" is not a benchmark of it{hint}")
    return problems


def benchmarks_of(rows):
    return list(dict.fromkeys(row["benchmark"] for row in rows))


def primary_time(run):
    """Nanoseconds per iteration of the time the row reports first: the wall time for rows that ask for it, the
    CPU time otherwise (the process's for rows that measure it)."""
    name = run.get("run_name", run["name"])
    wall = any(part.endswith(("real_time", "manual_time")) for part in name.split("/")[1:])
    return run["real_time" if wall else "cpu_time"] * NANOSECONDS[run.get("time_unit", "ns")]


def results_of(path):
    """Per row name: the median over its repetitions in ns, or the error it was skipped with."""
    runs = {}
    for run in json.loads(Path(path).read_text()).get("benchmarks", []):
        if run.get("run_type", "iteration") != "iteration":
            continue
        runs.setdefault(run.get("run_name", run["name"]), []).append(run)
    results = {}
    for name, repetitions in runs.items():
        errors = [r.get("error_message", "error") for r in repetitions if r.get("error_occurred")]
        if errors:
            results[name] = errors[0]
        else:
            results[name] = statistics.median(primary_time(r) for r in repetitions)
    return results


def show_time(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def show_target(target):
    parts = []
    if "ratio" in target:
        parts.append(f"<= {target['ratio']:g}x")
    if "below_ms" in target:
        parts.append(f"< {target['below_ms']:g} ms")
    return ", ".join(parts) or "-"


def table_line(row, results):
    """The printed cells of one row."""
    benchmark_results = results.get(row["benchmark"], {})
    ours = benchmark_results.get(row["row"], "not run")
    floor = benchmark_results.get(row["floor"], "not run") if row.get("floor") else None
    target = row.get("target") or {}
    cells = [f"{row['benchmark']} {row['row']}"]
    cells.append(show_time(ours) if isinstance(ours, float) else f"skipped: {ours}")
    if floor is None:
        cells.append("no floor")
    elif isinstance(floor, float):
        cells.append(f"{show_time(floor)} ({row['floor']})")
    else:
        cells.append(f"skipped: {floor} ({row['floor']})")
    ratio = ours / floor if isinstance(ours, float) and isinstance(floor, float) and floor > 0 else None
    cells.append(f"{ratio:.2f}x" if ratio is not None else "-")
    cells.append(show_target(target))
    # None where a figure is missing: then the row can be neither met nor missed.
    checks = []
    if "ratio" in target:
        checks.append(None if ratio is None else ratio <= target["ratio"])
    if "below_ms" in target:
        checks.append(None if not isinstance(ours, float) else ours * 1e-6 < target["below_ms"])
    if not checks or None in checks:
        cells.append("-")
    else:
        cells.append("yes" if all(checks) else "no")
    return cells


def print_table(lines):
    header = ["row", "ours", "floor", "ratio", "target", "met"]
    widths = [max(len(cells[i]) for cells in [header] + lines) for i in range(len(header))]

    def out(cells):
        print("| " + " | ".join(cell.ljust(width) for cell, width in zip(cells, widths)) + " |")

    out(header)
    print("|" + "|".join("-" * (width + 2) for width in widths) + "|")
    for cells in lines:
        out(cells)


def verdicts(lines):
    """The rows that missed their targets, then those that could not be judged, a line each."""
    out = [f"missed: {cells[0]}: {cells[3]} of its floor, {cells[1]} (target {cells[4]})" for cells in lines
           if cells[5] == "no"]
    out += [f"not judged: {cells[0]}: {cells[1]}; floor {cells[2]}" for cells in lines if cells[5] == "-"]
    return out


def load_and_cores():
    return os.getloadavg()[0], os.cpu_count() or 1


def run(args, rows, chosen):
    problems = check_names(rows, args.bin_dir, chosen)
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    out_dir = Path(args.out or Path(args.bin_dir).parent / "benchmark-results" / time.strftime("%Y%m%d-%H%M%S"))
    out_dir.mkdir(parents=True, exist_ok=True)
    out_dir = out_dir.resolve()  # the benchmarks run from the bin folder
    load, cores = load_and_cores()
    if load > cores / 3:
        print(f"warning: the load average is {load:.2f}, above a third of the {cores} cores: the figures will be "
              "noisy", file=sys.stderr)
    prefix = ["taskset", "-c", args.cpus] if args.cpus else []
    results = {}
    failed = []
    for benchmark in chosen:
        names = [n for row in rows if row["benchmark"] == benchmark for n in (row["row"], row.get("floor")) if n]
        names = list(dict.fromkeys(names))
        pattern = "^(" + "|".join(re.escape(n) for n in names) + ")$"
        json_path = out_dir / f"{benchmark}.json"
        log_path = out_dir / f"{benchmark}.log"
        command = prefix + [f"./{benchmark}", f"--benchmark_filter={pattern}",
                            f"--benchmark_repetitions={args.repetitions}",
                            "--benchmark_enable_random_interleaving=true", f"--benchmark_out={json_path}",
                            "--benchmark_out_format=json"]
        print(f"{benchmark}: {len(names)} rows and floors, {args.repetitions} repetitions ...", file=sys.stderr,
              flush=True)
        started = time.monotonic()
        with open(log_path, "w") as log:
            # From bin/, where the shaders are.
            status = subprocess.run(command, cwd=args.bin_dir, stdout=log, stderr=subprocess.STDOUT).returncode
        print(f"{benchmark}: done in {time.monotonic() - started:.0f} s" +
              (f", exit code {status} (see {log_path})" if status != 0 else ""), file=sys.stderr, flush=True)
        if status != 0:
            failed.append(benchmark)
        try:
            results[benchmark] = results_of(json_path)
        except (OSError, ValueError, KeyError) as error:
            print(f"{benchmark}: no results ({error})", file=sys.stderr)
            results[benchmark] = {}
    lines = [table_line(row, results) for row in rows]
    print_table(lines)
    print(f"\n{sum(cells[5] == 'yes' for cells in lines)} of {len(lines)} rows at their targets")
    for line in verdicts(lines):
        print(f"- {line}")
    end_load, _ = load_and_cores()
    pinned = f", pinned to CPUs {args.cpus}" if args.cpus else ""
    print(f"\n{args.repetitions} interleaved repetitions, medians; load average {load:.2f} at the start and "
          f"{end_load:.2f} at the end on {cores} cores{pinned}. Raw results: {out_dir}")
    if failed:
        print(f"benchmark-table: {', '.join(failed)} did not finish cleanly", file=sys.stderr)
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--targets", default=str(DEFAULT_TARGETS), help="the table (default bench/targets.json)")
    parser.add_argument("command", choices=["check", "benchmarks", "run"],
                        help="check BIN_DIR | benchmarks [NAME ...] (the executables to build) | run BIN_DIR ...")
    parser.add_argument("bin_dir", nargs="?", help="the build's bin folder")
    parser.add_argument("benchmarks", nargs="*", help="only these benchmark executables (default: every one)")
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--cpus", help="CPU list to pin the benchmarks to, as taskset -c takes it")
    parser.add_argument("--out", help="folder for the raw results (default: beside bin/, by date)")
    args = parser.parse_intermixed_args()
    if args.command == "benchmarks" and args.bin_dir is not None:
        args.benchmarks.insert(0, args.bin_dir)  # it takes no folder
    elif args.command != "benchmarks" and args.bin_dir is None:
        parser.error(f"{args.command} takes the build's bin folder")

    rows, problems = load_rows(args.targets)
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    named = benchmarks_of(rows)
    unknown = [name for name in args.benchmarks if name not in named]
    if unknown:
        print(f"benchmark-table: the table has no rows of {', '.join(unknown)} (it has {', '.join(named)})",
              file=sys.stderr)
        return 2
    chosen = [name for name in named if not args.benchmarks or name in args.benchmarks]
    rows = [row for row in rows if row["benchmark"] in chosen]
    if args.command == "benchmarks":
        print("\n".join(chosen))
        return 0
    if args.command == "check":
        problems = check_names(rows, args.bin_dir, chosen)
        if problems:
            print("\n".join(problems), file=sys.stderr)
            print(f"benchmark targets: {len(problems)} problems in {args.targets}", file=sys.stderr)
            return 1
        print(f"benchmark targets: {len(rows)} rows of {len(chosen)} benchmarks, every row and floor found")
        return 0
    if args.repetitions < 1:
        print("benchmark-table: --repetitions takes a count of at least 1", file=sys.stderr)
        return 2
    return run(args, rows, chosen)


if __name__ == "__main__":
    sys.exit(main())
