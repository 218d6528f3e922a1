#!/usr/bin/env python3
"""Runs benchmarks of one program beside their floors and prints each pair's figures.

    tools/bench-pairs.py PROGRAM [--rounds N] [--cores 0,1] [--value COUNTER]
                         [--also COUNTER] --pair TOOL FLOOR [--pair ...]

TOOL and FLOOR are benchmark names as the program prints them without "/iterations:N" and
"/manual_time" (for example BM_WheelNotch_Tool/1000). Every named benchmark runs N times (at
least 5) in one run of the program, pinned to two cores with taskset, the repetitions of all of
them interleaved in a random order (Google Benchmark's random interleaving), so that a change of
the machine's load falls on both sides of a pair alike. Prints one Markdown table row a pair:
min, median and max of each side, the ratio of the medians and the medians of the runs'
counters, and the load average before and after the run. With --value the figure is that counter of each run instead of its time.
With --also a second table gives min, median and max of that counter of the same runs (the wall
time beside a CPU figure, say).
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile


STANDARD_FIELDS = {"family_index", "per_family_instance_index", "repetitions", "repetition_index",
                   "threads", "iterations", "real_time", "cpu_time"}


def ratio_of_medians(measured, floor):
    """The measured side's median over the floor's, or "-" where either is missing or 0."""
    if not measured or not floor or statistics.median(floor) == 0:
        return "-"
    return "%.2fx" % (statistics.median(measured) / statistics.median(floor))


def key_of(name):
    return re.sub(r"/(iterations:\d+|manual_time|real_time)", "", name)


def run(program, names, rounds, cores, counter):
    pattern = "^(" + "|".join(re.escape(n) for n in sorted(set(names))) + ")(/|$)"
    program = os.path.abspath(program)
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        command = ["taskset", "-c", cores, program, "--benchmark_filter=" + pattern,
                   "--benchmark_repetitions=%d" % rounds,
                   "--benchmark_enable_random_interleaving=true",
                   "--benchmark_report_aggregates_only=false",
                   "--benchmark_out_format=json", "--benchmark_out=" + out.name]
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL,
                       cwd=os.path.dirname(os.path.abspath(program)))
        with open(out.name) as f:
            report = json.load(f)
    times = {}
    counters = {}
    errors = {}
    unit = counter or "ns"
    for bench in report["benchmarks"]:
        if bench.get("run_type") != "iteration":
            continue
        key = key_of(bench["run_name"])
        if bench.get("error_occurred"):
            errors[key] = bench.get("error_message", "error")
            continue
        times.setdefault(key, []).append(float(bench[counter] if counter else bench["real_time"]))
        for name, value in bench.items():
            if name not in STANDARD_FIELDS and name != counter and isinstance(value, (int, float)):
                counters.setdefault(key, {}).setdefault(name, []).append(float(value))
        unit = counter or bench.get("time_unit", "ns")
    return times, counters, errors, report.get("context", {}), unit


def counter_medians(named):
    return ", ".join("%s %.3g" % (name, statistics.median(values))
                     for name, values in sorted(named.items()))


def figures(values):
    if not values:
        return "failed"
    return "%.3g / %.3g / %.3g" % (min(values), statistics.median(values), max(values))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cores", default="0,1")
    parser.add_argument("--value", help="a counter to compare instead of the time")
    parser.add_argument("--also", help="a counter whose min / median / max are shown as well")
    parser.add_argument("--pair", nargs=2, action="append", metavar=("TOOL", "FLOOR"),
                        required=True)
    args = parser.parse_args()
    if args.rounds < 5:
        sys.exit("at least 5 rounds")
    names = [n for pair in args.pair for n in pair]
    before = os.getloadavg()
    times, counters, errors, context, unit = run(args.program, names, args.rounds, args.cores, args.value)
    after = os.getloadavg()
    print("%s, %d interleaved rounds on cores %s, load average %.1f before, %.1f after (%s)"
          % (os.path.basename(args.program), args.rounds, args.cores, before[0], after[0],
             context.get("date", "")))
    print()
    print("| measured | floor | measured min / median / max (%s) | floor min / median / max (%s) "
          "| ratio of medians | counters (medians) |" % (unit, unit))
    print("|---|---|---|---|---|---|")
    for tool, floor in args.pair:
        t, f = times.get(tool, []), times.get(floor, [])
        ratio = ratio_of_medians(t, f)
        shown = "; ".join(
            "%s: %s" % (side, counter_medians(counters[side]))
            for side in (tool, floor) if counters.get(side))
        print("| `%s` | `%s` | %s | %s | %s | %s |" % (tool, floor, figures(t), figures(f), ratio,
                                                     shown))
    if args.also:
        print()
        print("| measured | floor | measured %s min / median / max | floor %s min / median / max "
              "| ratio of medians |" % (args.also, args.also))
        print("|---|---|---|---|---|")
        for tool, floor in args.pair:
            t = counters.get(tool, {}).get(args.also, [])
            f = counters.get(floor, {}).get(args.also, [])
            print("| `%s` | `%s` | %s | %s | %s |" % (tool, floor, figures(t), figures(f),
                                                   ratio_of_medians(t, f)))
    for name, message in sorted(errors.items()):
        print("\n%s: %s" % (name, message))


if __name__ == "__main__":
    main()
