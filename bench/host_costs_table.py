#!/usr/bin/env python3
"""Reads the JSON of vqtcli-bench-host-costs, fails when any benchmark reported an error, and
prints each figure's median over the repetitions (or its one run) as a table.

Usage: host_costs_table.py RESULTS.json
"""
import json
import statistics
import sys


def fmt(seconds):
    if seconds >= 1e-3:
        return "%.4g ms" % (seconds * 1e3)
    return "%.3g µs" % (seconds * 1e6)


def main():
    with open(sys.argv[1]) as f:
        data = json.load(f)
    runs = {}
    failed = []
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        name = "/".join(p for p in b["run_name"].split("/")
                        if p != "real_time" and not p.startswith("iterations:"))
        if b.get("error_occurred"):
            failed.append("%s: %s" % (name, b.get("error_message")))
            continue
        run = runs.setdefault(name, {"time": [], "per_recipient": []})
        run["time"].append(b["real_time"] * scale[b["time_unit"]])
        if "per_recipient" in b:
            run["per_recipient"].append(b["per_recipient"])
    if failed:
        raise SystemExit("benchmarks failed:\n  " + "\n  ".join(failed))
    width = max(len(name) for name in runs)
    print("%-*s  %12s  %14s  %s" % (width, "figure", "median", "per recipient", "runs"))
    for name, run in runs.items():
        per = fmt(statistics.median(run["per_recipient"])) if run["per_recipient"] else ""
        print("%-*s  %12s  %14s  %d" % (width, name, fmt(statistics.median(run["time"])), per,
                                        len(run["time"])))


if __name__ == "__main__":
    main()
