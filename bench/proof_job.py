#!/usr/bin/env python3
"""End-to-end figures of a large proof: tav-proof on a CMYK + 2 spot TIFF (six inks, 8 bits,
uncompressed; random samples, and smooth ramps and blocks), on one thread and on every core. Wall time and the peak
resident memory of the tool (ru_maxrss of the child, from wait4), each the best of RUNS runs;
then the encoding share from tav_bench_proof_job, which runs the same pipeline in-process
with and without the PNG encoder.
  proof_job.py BUILD_DIR [SIDE] [RUNS]    (SIDE 10000: a 10,000 x 10,000 job)"""

import os
import subprocess
import sys
import tempfile
import time


def run(argv):
    """Wall seconds, CPU seconds and peak resident MiB of one child run."""
    start = time.monotonic()
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    err = child.stderr.read().decode()
    child.stderr.close()
    if status != 0:
        sys.exit(f"{argv[0]} failed: {err.strip()}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024


def main():
    build = sys.argv[1]
    side = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 2
    cores = os.cpu_count() or 1
    for content in ("random", "smooth"):
        job = os.path.join(build, f"job-{side}-{content}.tif")
        if not os.path.exists(job):
            subprocess.run([os.path.join(build, "bin", "tav_bench_make_job"), job, str(side), str(side), content],
                           check=True)
        measure(build, job, side, content, cores, runs)


def measure(build, job, side, content, cores, runs):
    with tempfile.TemporaryDirectory(dir=build) as work:
        inks = os.path.join(work, "inks.txt")
        with open(inks, "w") as f:
            f.write("Warm Red=lab:48,68,48\nDeep Blue=lab:25,20,-60@0.3\n")
        out = os.path.join(work, "proof.png")
        rows = []
        for threads in (1, cores):
            best, peak = None, 0.0
            for _ in range(runs):
                figures = run([os.path.join(build, "bin", "tav-proof"), "--inks", inks, "--image", job,
                               "--out", out, "--quiet", "--threads", str(threads)])
                best = figures if best is None or figures[0] < best[0] else best
                peak = max(peak, figures[2])
            shares = subprocess.run([os.path.join(build, "bin", "tav_bench_proof_job"), job, str(threads), str(runs)],
                                    check=True, capture_output=True, text=True).stdout
            values = dict(line.rsplit(" ", 1) for line in shares.splitlines())
            bare, encoded = float(values["read+transform"]), float(values["read+transform+encode"])
            rows.append((threads, best[0], best[1], peak, bare, encoded, os.path.getsize(out)))
        # The output preview beside the proof: the statistics and a second PNG, the TAC map.
        preview, preview_peak = None, 0.0
        for _ in range(runs):
            figures = run([os.path.join(build, "bin", "tav-proof"), "--inks", inks, "--image", job, "--out", out,
                           "--quiet", "--threads", str(cores), "--report", "--tac-map",
                           os.path.join(work, "tac.png")])
            preview = figures if preview is None or figures[0] < preview[0] else preview
            preview_peak = max(preview_peak, figures[2])

    print(f"\nLarge proof: {side} x {side} pixels, CMYK + 2 spot inks, 8 bits, {content} samples "
          f"({os.path.getsize(job) / 1e6:.0f} MB TIFF), to an sRGB PNG; best of {runs} runs")
    print("| threads | wall | CPU | peak resident | read + transform | encoding share | PNG |")
    print("|---|---|---|---|---|---|---|")
    for threads, wall, cpu, peak, bare, encoded, size in rows:
        share = max(0.0, 1 - bare / encoded)
        print(f"| {threads} | {wall:.2f} s | {cpu:.1f} s | {peak:.0f} MiB | {bare:.2f} s | {share * 100:.0f} % "
              f"| {size / 1e6:.0f} MB |")
    print(f"with --report --tac-map on {cores} threads: {preview[0]:.2f} s wall, {preview[1]:.1f} s CPU, "
          f"{preview_peak:.0f} MiB peak resident")
    one, many = rows[0][1], rows[-1][1]
    print(f"speed-up on {cores} threads: {one / many:.2f} x; peak resident memory target: < 100 MB "
          f"({'met' if max(r[3] for r in rows) * 1.048576 < 100 else 'MISSED'})")


if __name__ == "__main__":
    main()
