#!/usr/bin/env python3
"""Cases of tools/benchmark-table.py: which time a row is judged by, the median of its repetitions, and when a
target is met, missed or cannot be told."""
import importlib.util
import json
import tempfile
import unittest
from pathlib import Path

module_spec = importlib.util.spec_from_file_location("benchmark_table", Path(__file__).with_name("benchmark-table.py"))
table = importlib.util.module_from_spec(module_spec)
module_spec.loader.exec_module(table)


def run(name, real, cpu, unit="us", repetition=0, error=None):
    entry = {"name": name, "run_name": name, "run_type": "iteration", "repetition_index": repetition,
             "real_time": real, "cpu_time": cpu, "time_unit": unit}
    if error:
        entry.update({"error_occurred": True, "error_message": error})
    return entry


def results(runs):
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / "out.json"
        aggregate = {"name": "A_median", "run_name": "A", "run_type": "aggregate", "aggregate_name": "median",
                     "real_time": 1e9, "cpu_time": 1e9, "time_unit": "ns"}
        path.write_text(json.dumps({"benchmarks": runs + [aggregate]}))
        return table.results_of(path)


class ResultsTest(unittest.TestCase):
    def test_time_and_median(self):
        cases = [
            # (runs, row, nanoseconds or error)
            ([run("A", 10, 2)], "A", 2000.0),  # the CPU time by default
            ([run("A/iterations:30/real_time", 10, 2)], "A/iterations:30/real_time", 10000.0),
            ([run("F/1600/process_time", 10, 7, "ms")], "F/1600/process_time", 7e6),  # the process's CPU time
            ([run("F/process_time_real_time", 10, 7, "ms")], "F/process_time_real_time", 1e7),
            ([run("A", 0, 5, repetition=i) for i in range(3)] + [run("A", 0, 50, repetition=3),
                                                                run("A", 0, 1, repetition=4)], "A", 5000.0),
            ([run("A", 1, 1), run("A", 1, 1, repetition=1, error="no Vulkan renderer")], "A",
             "no Vulkan renderer"),
        ]
        for runs, name, expected in cases:
            with self.subTest(name=name, expected=expected):
                got = results(runs)
                self.assertEqual(set(got), {name})  # aggregates are not rows
                self.assertEqual(got[name], expected)


class TableLineTest(unittest.TestCase):
    def test_met(self):
        row = {"benchmark": "b", "row": "R", "floor": "F", "floor_is": "floor"}
        cases = [
            # (target, ours ns, floor ns, ratio cell, met cell)
            ({"ratio": 3}, 2.9e6, 1e6, "2.90x", "yes"),
            ({"ratio": 3}, 3e6, 1e6, "3.00x", "yes"),  # at most the ratio
            ({"ratio": 3}, 3.1e6, 1e6, "3.10x", "no"),
            ({"ratio": 3, "below_ms": 1}, 0.9e6, 0.4e6, "2.25x", "yes"),
            ({"ratio": 3, "below_ms": 1}, 1e6, 0.4e6, "2.50x", "no"),  # below the time
            ({"ratio": 3, "below_ms": 1}, 0.9e6, 0.2e6, "4.50x", "no"),
            ({}, 5e6, 1e6, "5.00x", "-"),
            ({"ratio": 3}, "no Vulkan renderer", 1e6, "-", "-"),
            ({"ratio": 3}, 1e6, "no Vulkan renderer", "-", "-"),
            ({"ratio": 3, "below_ms": 1}, 0.5e6, "no Vulkan renderer", "-", "-"),
        ]
        for target, ours, floor, ratio, met in cases:
            with self.subTest(target=target, ours=ours, floor=floor):
                cells = table.table_line(dict(row, target=target), {"b": {"R": ours, "F": floor}})
                self.assertEqual(cells[3:6:2], [ratio, met])

    def test_row_without_floor(self):
        row = {"benchmark": "b", "row": "R", "floor": None, "target": {"ratio": 30}, "floor_is": "none yet"}
        self.assertEqual(table.table_line(row, {"b": {"R": 2e3}}), ["b R", "2 us", "no floor", "-", "<= 30x", "-"])


class LoadRowsTest(unittest.TestCase):
    def test_refused_tables(self):
        good = {"benchmark": "b", "row": "R", "floor": "F", "target": {"ratio": 2}, "floor_is": "floor"}
        cases = [
            ({"rows": [good]}, None),
            ({"rows": []}, "no \"rows\" list"),
            ({"rows": [dict(good, target={"ratio": "3x"})]}, "\"target\" takes only"),
            ({"rows": [dict(good, target={"at_most": 3})]}, "\"target\" takes only"),
            ({"rows": [dict(good, floor=None)]}, None),  # a target the benchmark has no floor for yet
            ({"rows": [dict(good, floor="")]}, "\"floor\" must be a row name"),
            ({"rows": [dict(good, floor_is="")]}, "\"floor_is\" must be"),
            ({"rows": [dict(good, speed=1)]}, "unknown keys"),
            ({"rows": [good, good]}, "listed twice"),
            ({"rows": [dict(good, target={})]}, "no target"),
            ({"rows": [{k: v for k, v in good.items() if k != "target"}]}, "no target"),
            ({"rows": [good, dict(good, floor="G", target={})]}, "row 2 (b R): no target"),
        ]
        for document, problem in cases:
            with self.subTest(problem=problem), tempfile.TemporaryDirectory() as folder:
                path = Path(folder) / "targets.json"
                path.write_text(json.dumps(document))
                _, problems = table.load_rows(path)
                if problem is None:
                    self.assertEqual(problems, [])
                else:
                    self.assertTrue(any(problem in p for p in problems), problems)

    def test_checked_in_table(self):
        # Every row of bench/targets.json has a target; its names are checked against the executables by the
        # BenchmarkTargets test.
        rows, problems = table.load_rows(table.DEFAULT_TARGETS)
        self.assertEqual(problems, [])
        self.assertTrue(all(row["target"] for row in rows))


class VerdictsTest(unittest.TestCase):
    def test_every_miss_listed(self):
        row = {"benchmark": "b", "floor": "F", "floor_is": "floor"}
        rows = [dict(row, row="Met", target={"ratio": 2}), dict(row, row="Slow", target={"ratio": 2}),
                dict(row, row="Late", target={"ratio": 9, "below_ms": 1}),
                dict(row, row="Gone", target={"ratio": 2})]
        results = {"b": {"Met": 1.5e6, "Slow": 2.5e6, "Late": 3e6, "Gone": "no Vulkan renderer", "F": 1e6}}
        self.assertEqual(table.verdicts([table.table_line(r, results) for r in rows]), [
            "missed: b Slow: 2.50x of its floor, 2.5 ms (target <= 2x)",
            "missed: b Late: 3.00x of its floor, 3 ms (target <= 9x, < 1 ms)",
            "not judged: b Gone: skipped: no Vulkan renderer; floor 1 ms (F)",
        ])


if __name__ == "__main__":
    unittest.main()
