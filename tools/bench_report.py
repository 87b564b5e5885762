#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints each benchmark's median from Google Benchmark's JSON report, beside
its ratio to the floor it names in its label ("floor BM_X/N"), measured in
the same run, and its counters.

    bench_report.py REPORT.json
"""
import json
import sys

# The fields every run has; the others are the benchmark's own counters.
STANDARD = {
    "name", "family_index", "per_family_instance_index", "run_name", "run_type",
    "repetitions", "threads", "aggregate_name", "aggregate_unit", "iterations",
    "real_time", "cpu_time", "time_unit", "label", "error_occurred",
    "error_message", "repetition_index",
}


def main(path):
    with open(path, encoding="utf-8") as report:
        runs = json.load(report)["benchmarks"]
    medians = {}
    for run in runs:
        if run.get("run_type") != "aggregate" or run.get("aggregate_name") != "median":
            continue
        name = run["run_name"]
        # CPU time, but the time a benchmark measures itself (in a forked
        # child) where it does, and the time on the clock where what it
        # measures is a wait (for another thread, for the disk).
        wall = name.endswith(("/manual_time", "/real_time"))
        if wall:
            name = name.rsplit("/", 1)[0]
        medians[name] = run | {"time": run["real_time"] if wall else run["cpu_time"], "wall": wall}
    for name, run in medians.items():
        line = f"{name:<34} {run['time']:12.3f} {run['time_unit']}"
        label = run.get("label", "")
        if label.startswith("floor "):
            floor = medians.get(label[len("floor "):])
            if floor:
                # A wait against its floor's time on the clock too.
                against = floor["real_time"] if run["wall"] else floor["time"]
                line += f"   {run['time'] / against:.2f} x {label[len('floor '):]}"
        for counter, value in run.items():
            if counter not in STANDARD and counter not in ("time", "wall"):
                line += f"  {counter}={value:.3g}"
        print(line)


if __name__ == "__main__":
    main(sys.argv[1])
