#!/usr/bin/env bash
# check_exports.sh LIB: the library's dynamic symbol table defines exactly the three entry
# points, and it has no GNU unique symbols (which would keep dlclose from unloading it).
set -euo pipefail
lib=$1
exports=$(nm -D --defined-only "$lib" | awk '{print $NF}' | grep -vE '^(_init|_fini|_edata|_end|__bss_start)$' | sort | tr '\n' ' ')
expected="TAVGetVersion TAVInitialize TAVTerminate "
if [ "$exports" != "$expected" ]; then
  echo "exports: '$exports', expected '$expected'" >&2
  exit 1
fi
if readelf -Ws "$lib" | grep -q 'UNIQUE'; then
  echo "GNU unique symbols found:" >&2
  readelf -Ws "$lib" | grep UNIQUE >&2
  exit 1
fi
echo "ok: $exports"
