#!/usr/bin/env bash
# The PDF path end to end through the built tool: an A4 page at 150 dpi, its time split
# between Ghostscript and the rest (the tool times each Ghostscript process through a
# wrapper), and a 10-page job with one process at a time against all cores.
# Usage: bench/pdf_bench.sh TAV_PROOF [RUNS]   (the median of RUNS runs, default 3)
set -euo pipefail
tool=$1
runs=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
here=$(dirname "$0")
gs=$(command -v gs)

python3 "$here/pdf_job.py" "$work/page.pdf" 1
python3 "$here/pdf_job.py" "$work/job.pdf" 10
# Ghostscript runs with a clean environment, so the wrapper names its log itself.
cat >"$work/timed-gs" <<EOF
#!/bin/sh
start=\$(date +%s%N)
"$gs" "\$@"
status=\$?
echo \$(( \$(date +%s%N) - start )) >> "$work/gs.ns"
exit \$status
EOF
chmod +x "$work/timed-gs"

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.2f", ns / 1e9 }'; }

totals=() gss=()
for _ in $(seq "$runs"); do
  rm -f "$work/gs.ns"
  start=$(now)
  "$tool" --quiet --pdf "$work/page.pdf" --resolution 150 --ghostscript "$work/timed-gs" --out "$work/page.png"
  totals+=($(( $(now) - start )))
  gss+=($(cat "$work/gs.ns"))
done
total=$(printf '%s\n' "${totals[@]}" | median)
ghostscript=$(printf '%s\n' "${gss[@]}" | median)
size=$(python3 -c "import struct,sys; d=open(sys.argv[1],'rb').read(24); print('%d x %d' % struct.unpack('>II', d[16:24]))" "$work/page.png")

job() {
  local threads=$1 times=()
  for _ in $(seq "$runs"); do
    start=$(now)
    "$tool" --quiet --pdf "$work/job.pdf" --pages all --threads "$threads" --out "$work/job-%d.png"
    times+=($(( $(now) - start )))
  done
  printf '%s\n' "${times[@]}" | median
}
one=$(job 1)
all=$(job "$(nproc)")

echo
echo "PDF path (Ghostscript $("$gs" --version); median of $runs runs)"
echo "  A4 page, 150 dpi ($size pixels, image + 2,000 overprinting shapes + text, 2 spot inks):"
echo "    end to end $(seconds "$total") s = Ghostscript $(seconds "$ghostscript") s + the rest $(seconds $((total - ghostscript))) s"
echo "  10 A4 pages, 150 dpi: --threads 1 $(seconds "$one") s, --threads $(nproc) $(seconds "$all") s" \
     "(x$(awk -v a="$one" -v b="$all" 'BEGIN { printf "%.1f", a / b }'))"
