#!/usr/bin/env bash
# quarnel-expand's peak memory (GNU time's maximum resident set size) on two
# files, paired and alternating with a baseline binary:
#   a: 100,000 small derives in one file of about 4.5 MB;
#   b: one doc comment of 100 MB before a small derive, also run under an
#      address-space limit (ulimit -v) of 3.5 times the file;
#   c: a derive inside inline modules nested 10,000, 30,000 and 100,000
#      deep, one run each under an address-space limit of 4 GiB.
#   bench/expand_memory.sh BASELINE_BINARY NEW_BINARY [RUNS] [CPUS]
set -euo pipefail
base=$1 new=$2 runs=${3:-5} cpus=${4:-6,7}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
python3 - "$dir" <<'PY'
import sys
d = sys.argv[1]
with open(d + "/a.rs", "w") as f:
    for i in range(100000):
        f.write("#[derive(Quarnel)]\nenum E%d { A, B(u8) }\n" % i)
with open(d + "/b.rs", "w") as f:
    f.write("/// " + "x" * (100 * 1000 * 1000) + "\n#[derive(Quarnel)]\nenum E { A }\n")
for depth in (10000, 30000, 100000):
    with open("%s/c%d.rs" % (d, depth), "w") as f:
        f.write("mod m {" * depth + "\n#[derive(Quarnel)]\nenum E { A }\n" + "}" * depth + "\n")
PY
peak() {  # BINARY FILE: the peak RSS in kB
  /usr/bin/time -v taskset -c "$cpus" "$1" --no-rustfmt "$2" 2>&1 >/dev/null |
    sed -n 's/.*Maximum resident set size (kbytes): //p'
}
median() { sort -n | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
for f in a b; do
  size=$(stat -c %s "$dir/$f.rs")
  : >"$dir/base" && : >"$dir/new"
  for _ in $(seq "$runs"); do
    peak "$base" "$dir/$f.rs" >>"$dir/base"
    peak "$new" "$dir/$f.rs" >>"$dir/new"
  done
  b=$(median <"$dir/base") n=$(median <"$dir/new")
  echo "$f: file $((size / 1000)) kB; peak RSS median of $runs: baseline $((b / 1000)) MB ($(python3 -c "print(f'{$b*1000/$size:.2f}')")× the file), new $((n / 1000)) MB ($(python3 -c "print(f'{$n*1000/$size:.2f}')")×)"
done
limit=$(( $(stat -c %s "$dir/b.rs") * 35 / 10 / 1024 ))
for bin in "$base" "$new"; do
  if (ulimit -v "$limit" && exec "$bin" --no-rustfmt "$dir/b.rs" >/dev/null 2>"$dir/err") 2>/dev/null; then
    echo "b under ulimit -v $limit (3.5× the file): $bin expands it"
  else
    echo "b under ulimit -v $limit (3.5× the file): $bin fails: $(head -c 200 "$dir/err")"
  fi
done
for depth in 10000 30000 100000; do
  for bin in "$base" "$new"; do
    if (ulimit -v $((4 << 20)) && exec /usr/bin/time -f %M -o "$dir/rss" "$bin" --no-rustfmt \
      "$dir/c$depth.rs" >/dev/null 2>"$dir/err"); then
      how="expands it"
    else
      how="fails ($?): $(head -c 100 "$dir/err")"
    fi
    echo "c: nesting $depth: $bin: peak RSS $(($(tail -1 "$dir/rss") / 1000)) MB, $how"
  done
done
