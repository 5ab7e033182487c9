#!/usr/bin/env python3
"""Reads the JSON of one tav_bench run and prints every figure with its target, as one
Markdown table. A figure taken in several rounds counts with its fastest round. Exits 1 when
a benchmark reported an error or a figure is missing."""

import json
import statistics
import sys


def load(path):
    with open(path) as f:
        data = json.load(f)
    times = {}  # name -> list of real times in the run's own unit, converted to seconds
    items = {}  # name -> list of items per second
    counters = {}  # name -> list of the runs' user counters
    errors = []
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    for run in data["benchmarks"]:
        if run.get("run_type", "iteration") != "iteration":
            continue
        # Drop the suffixes Google Benchmark adds for its options.
        parts = [p for p in run["name"].split("/")
                 if p != "real_time" and not p.startswith(("iterations:", "min_time:", "repeats:"))]
        name = "/".join(parts)
        if run.get("error_occurred"):
            errors.append(f"{name}: {run.get('error_message', 'error')}")
            continue
        times.setdefault(name, []).append(run["real_time"] * scale[run.get("time_unit", "ns")])
        if "items_per_second" in run:
            items.setdefault(name, []).append(run["items_per_second"])
        if "worst_codes" in run:
            counters.setdefault(name, []).append({"worst_codes": run["worst_codes"]})
    return data.get("context", {}), times, items, counters, errors


class Table:
    def __init__(self, times, items, counters):
        self.times, self.items, self.counters, self.rows, self.missing = times, items, counters, [], []

    def seconds(self, name):
        if name not in self.times:
            self.missing.append(name)
            return float("nan")
        return min(self.times[name])

    def counter(self, name, key):
        if name not in self.counters:
            self.missing.append(name)
            return float("nan")
        return max(c[key] for c in self.counters[name])

    def mpix(self, name):
        if name not in self.items:
            self.missing.append(name)
            return float("nan")
        return max(self.items[name]) / 1e6

    def row(self, figure, value, target="", verdict=""):
        self.rows.append((figure, value, target, verdict))

    def print(self):
        header = ("figure", "measured", "target", "verdict")
        widths = [max(len(r[i]) for r in self.rows + [header]) for i in range(4)]
        line = lambda r: "| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |"
        print(line(header))
        print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
        for r in self.rows:
            print(line(r))


def verdict(ok):
    return "met" if ok else "MISSED"


def main(path):
    context, times, items, counters, errors = load(path)
    t = Table(times, items, counters)

    # Targets of the speed ratios against lcms2's cmsDoTransform, one thread.
    targets = {("random", "2spot"): 3.0, ("random", "0spot"): 4.0, ("smooth", "2spot"): 1.5, ("smooth", "0spot"): 1.5}
    for picture in ("random", "smooth"):
        two = t.mpix(f"preview/plugin_2spot/{picture}")
        none = t.mpix(f"preview/plugin_0spot/{picture}")
        lcms = t.mpix(f"preview/lcms2/{picture}")
        t.row(f"preview {picture}: plug-in, CMYK + 2 spots -> sRGB", f"{two:.1f} Mpix/s")
        t.row(f"preview {picture}: plug-in, CMYK -> sRGB", f"{none:.1f} Mpix/s")
        t.row(f"preview {picture}: lcms2 cmsDoTransform CMYK -> sRGB", f"{lcms:.1f} Mpix/s")
        for label, value, key in (("2-spot", two, "2spot"), ("0-spot", none, "0spot")):
            target = targets[(picture, key)]
            t.row(f"preview {picture}: {label} / lcms2", f"{value / lcms:.2f} x", f">= {target} x",
                  verdict(value / lcms >= target))
    two = t.mpix("preview/plugin_2spot/palette")
    none = t.mpix("preview/plugin_0spot/palette")
    lcms = t.mpix("preview/lcms2/palette")
    t.row("preview palette (256 colours scattered): 2-spot / 0-spot / lcms2",
          f"{two:.1f} / {none:.1f} / {lcms:.1f} Mpix/s = {two / lcms:.2f} x / {none / lcms:.2f} x", "(none)")
    plugin16 = t.mpix("preview/plugin_0spot_16bit/random")
    lcms16 = t.mpix("preview/lcms2_16bit/random")
    t.row("preview random 16-bit: plug-in, CMYK -> sRGB / lcms2 CMYK_16 -> RGB_16",
          f"{plugin16:.1f} / {lcms16:.1f} Mpix/s")
    t.row("preview random 16-bit: 0-spot / lcms2", f"{plugin16 / lcms16:.2f} x", ">= 2 x",
          verdict(plugin16 / lcms16 >= 2.0))

    plugin1 = t.seconds("threads/plugin_2spot/threads:1")
    lcms1 = t.seconds("threads/lcms2_nocache/threads:1")
    for n in (1, 2, 4, 8):
        plugin = t.seconds(f"threads/plugin_2spot/threads:{n}")
        lcms = t.seconds(f"threads/lcms2_nocache/threads:{n}")
        plugin_speedup, lcms_speedup = plugin1 / plugin, lcms1 / lcms
        pixels = 4096 * 4096 / 1e6
        t.row(f"{n} thread(s): plug-in 2-spot / lcms2 shared NOCACHE",
              f"{pixels / plugin:.1f} / {pixels / lcms:.1f} Mpix/s")
        if n > 1:
            relative = plugin_speedup / lcms_speedup
            t.row(f"{n} threads: speed-up plug-in / lcms2", f"{plugin_speedup:.2f} / {lcms_speedup:.2f} = {relative:.2f}",
                  ">= 1 (ours at least lcms2's)", verdict(relative >= 1.0))

    for size in ("1px", "64x64"):
        plugin = t.seconds(f"overhead/plugin_apply/{size}")
        engine = t.seconds(f"overhead/engine_apply_general/{size}")
        extra_ns = (plugin - engine) * 1e9
        t.row(f"Apply {size}: plug-in / engine ApplyGeneral", f"{plugin * 1e9:.0f} / {engine * 1e9:.0f} ns")
        if size == "1px":
            t.row("Apply 1px: plug-in overhead per call", f"{extra_ns:.0f} ns", "<= 50 ns", verdict(extra_ns <= 50))
            pair = t.seconds("overhead/engine_reference_pair") * 1e9
            t.row("  of which engine Reference + UnReferenceTransform", f"{pair:.0f} ns")
        else:
            percent = 100 * (plugin - engine) / engine
            t.row("Apply 64x64: plug-in overhead", f"{extra_ns:.0f} ns = {percent:.1f} %", "<= 5 %",
                  verdict(percent <= 5))

    # Accuracy against the chain evaluated exactly: (benchmark, figure, bound in codes or None
    # where the bound is only stated).
    accuracy = (
        ("grid_9^4/no_spot", "9^4 CMYK grid, no spot channel", 1),
        ("grid_9^4/empty_spot", "9^4 CMYK grid, a spot channel at tint 0", 1),
        ("random_20000/no_spot", "20,000 random CMYK, no spot channel", 1),
        ("random_20000/empty_spot", "20,000 random CMYK, a spot channel at tint 0", 1),
        ("tints_16x81/transparent", "transparent spot, 16 tints over 81 backgrounds", 1),
        ("tints_16x81/part_opaque", "part-opaque spot, 16 tints over 81 backgrounds", 1),
        ("intent_0", "perceptual intent, grid + random", 1),
        ("intent_2", "saturation intent, grid + random", 1),
        ("intent_3", "absolute intent, grid + random", 1),
        ("gray_output", "gray output (default_gray.icc), grid + random", 1),
        ("lut_rgb_output", "tabulated RGB output, relative, grid + random", 2),
        ("lut_rgb_output_perceptual", "tabulated RGB output, perceptual, grid + random", 2),
        ("16bit/no_spot", "16 bits in and out, grid + random (codes of 65535)", 24),
    )
    for name, figure, bound in accuracy:
        worst = t.counter(f"accuracy/{name}", "worst_codes")
        t.row(f"accuracy, sRGB relative unless named: {figure}", f"worst {worst:.0f} code(s) off",
              f"<= {bound}", verdict(worst <= bound))

    counts = (0, 1, 4, 16)
    make = [t.seconds(f"make/spots:{n}") * 1e6 for n in counts]
    for n, us in zip(counts, make):
        t.row(f"TransformMake, {n} spots", f"{us:.0f} us")
    # Least-squares line through the four builds; linear when every build lies within 10 % of it.
    mean_n, mean_t = statistics.mean(counts), statistics.mean(make)
    slope = sum((n - mean_n) * (us - mean_t) for n, us in zip(counts, make)) / sum((n - mean_n) ** 2 for n in counts)
    intercept = mean_t - slope * mean_n
    worst = max(abs(us - (intercept + slope * n)) / us for n, us in zip(counts, make))
    t.row("TransformMake: fit a + b x spots", f"a = {intercept:.0f} us, b = {slope:.0f} us/spot, worst {100 * worst:.1f} %",
          "linear (all within 10 %)", verdict(worst <= 0.10))

    t.print()
    for name in sorted(set(t.missing)):
        print(f"missing figure: {name}", file=sys.stderr)
    for error in errors:
        print(f"benchmark error: {error}", file=sys.stderr)
    return 1 if errors or t.missing else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print("usage: report.py BENCH.json", file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
