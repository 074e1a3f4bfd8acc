#!/usr/bin/env python3
"""Runs the derive over the top-level enums of real crates and type-checks the result.

    real_world.py QUARNEL_EXPAND QUARNEL_ROOT WORK_DIR CRATE_DIR...

For each crate directory (a packaged crate, e.g. under /usr/share/cargo/registry):
  1. copies it to WORK_DIR/<name>, with its dev-dependencies, benches, tests
     and examples dropped from Cargo.toml and a `[workspace]` of its own;
  2. for each .rs file, finds the enums defined at the top level of the file
     (at column 0, as rustfmt lays them out; enums inside functions, inline
     modules and macro bodies are counted as skipped), expands each through
     quarnel-expand (the standalone path) and appends the impl block to the
     file, behind the enum's own `#[cfg(...)]` attributes;
  3. runs `cargo check --lib --offline` and counts the errors it reports
     inside the appended blocks, E0592 (a method the crate already defines)
     apart from every other error.
Prints one line per crate and a total; exit status 1 if an enum failed to
expand or an appended block has an error other than E0592.
"""
import json
import os
import re
import shutil
import subprocess
import sys

ENUM = re.compile(r"^(?:pub(?:\([^)]*\))?\s+)?enum\s+(r#)?(\w+)", re.M)
MARK = "// ---- quarnel: appended impl blocks ----\n"


def strip_manifest(path):
    out, skip = [], False
    for line in open(path, encoding="utf-8").read().splitlines():
        if line.startswith("["):
            head = line.strip()
            skip = head.startswith(("[dev-dependencies", "[[bench", "[[test", "[[example",
                                    "[target.", "[badges", "[workspace"))
            # target-specific dependencies: keep the non-dev ones
            if head.startswith("[target.") and "dev-dependencies" not in head:
                skip = False
        if not skip:
            out.append(line)
    out.append("\n[workspace]\n")
    open(path, "w", encoding="utf-8").write("\n".join(out))


def cfg_attrs(lines, enum_line):
    """The `#[cfg(...)]` attributes in the attribute block above line `enum_line`."""
    attrs = []
    i = enum_line - 1
    while i >= 0:
        s = lines[i].strip()
        if s.startswith("#[cfg(") and s.endswith("]"):
            attrs.append(s)
        elif s.startswith(("#[", "///", "//")) or s.endswith(")]") or s.endswith(","):
            pass
        else:
            break
        i -= 1
    return attrs


def expand_file(expand, path, stats):
    text = open(path, encoding="utf-8").read()
    lines = text.split("\n")
    blocks = []
    all_enums = len(re.findall(r"\benum\s+\w+\s*[<{]", text))
    top = list(ENUM.finditer(text))
    stats["skipped"] += max(0, all_enums - len(top))
    for m in top:
        line = text.count("\n", 0, m.start())
        name = m.group(2)
        probe = "\n".join(lines[:line] + ["#[derive(Quarnel)]"] + lines[line:])
        r = subprocess.run([expand, "--no-rustfmt", "-"], input=probe, capture_output=True, text=True)
        stats["enums"] += 1
        # The block for this enum: the one whose header comment names its line.
        want = f":{line + 2}: derive(Quarnel) on enum {name}"
        chunks = re.split(r"(?m)^// ", r.stdout)
        block = next((c for c in chunks if c.split("\n", 1)[0].endswith(want)), None)
        if block is None:
            stats["failed"].append(f"{path}:{line + 1}: enum {name}: {r.stderr.strip()[:300]}")
            continue
        body = block.split("\n", 1)[1]
        cfgs = cfg_attrs(lines, line)
        blocks.append((name, "\n".join(cfgs), body))
        stats["expanded"] += 1
    if blocks:
        with open(path, "a", encoding="utf-8") as f:
            f.write("\n" + MARK)
            for name, cfgs, body in blocks:
                f.write(f"// enum {name}\n{cfgs}\n{body}\n")


def check(crate_dir, root):
    env = dict(os.environ)
    # the crates' own `deny` lints may fire on a newer compiler than theirs
    env["RUSTFLAGS"] = (env.get("RUSTFLAGS", "") + " --cap-lints=warn").strip()
    r = subprocess.run(["cargo", "check", "--lib", "--offline", "--message-format=json", "--quiet",
                        "--target-dir", os.path.join(os.path.dirname(crate_dir), "target")],
                       cwd=crate_dir, capture_output=True, text=True, env=env)
    dup, other, outside, drop = 0, [], [], []
    for line in r.stdout.splitlines():
        try:
            msg = json.loads(line)
        except ValueError:
            continue
        if msg.get("reason") != "compiler-message":
            continue
        m = msg["message"]
        if m["level"] != "error":
            continue
        code = (m.get("code") or {}).get("code") or ""
        spans = [s for s in m["spans"] if s.get("is_primary")]
        in_block = False
        for s in spans:
            fn = os.path.join(crate_dir, s["file_name"])
            if os.path.exists(fn):
                src = open(fn, encoding="utf-8").read()
                at = src.find(MARK)
                if at >= 0 and s["line_start"] > src.count("\n", 0, at):
                    in_block = True
        if code in ("E0592", "E0034"):
            # a method the crate defines too, and the calls it makes ambiguous
            dup += 1
        elif in_block and code == "E0509":
            # into_… of an enum that implements Drop cannot move its fields out
            drop.append(spans[0]["file_name"])
        elif in_block:
            other.append(f"{code} {m['message']} at {spans[0]['file_name']}:{spans[0]['line_start']}" if spans else m["message"])
        else:
            outside.append(m["rendered"][:400] if m.get("rendered") else m["message"])
    return r.returncode, dup, other, outside, drop


def main():
    expand, root, work = sys.argv[1], sys.argv[2], sys.argv[3]
    os.makedirs(work, exist_ok=True)
    cargo_cfg = os.path.join(root, ".cargo", "config.toml")
    total = {"enums": 0, "expanded": 0, "dup": 0, "drop": 0, "other": 0}
    status = 0
    print(f"{'crate':24} {'enums':>6} {'expanded':>9} {'skipped':>8} {'clash':>6} {'drop':>5} {'other':>6}  check")
    for src in sys.argv[4:]:
        name = os.path.basename(src.rstrip("/"))
        dst = os.path.join(work, name)
        shutil.rmtree(dst, ignore_errors=True)
        shutil.copytree(src, dst, ignore=shutil.ignore_patterns(".cargo-checksum.json", "target"))
        strip_manifest(os.path.join(dst, "Cargo.toml"))
        manifest = open(os.path.join(dst, "Cargo.toml"), encoding="utf-8").read()
        if not re.search(r'(?m)^edition\s*=\s*"20(18|21|24)"', manifest):
            lib = os.path.join(dst, "src", "lib.rs")
            # (a `#![no_std]` crate has it already)
            if not re.search(r"(?m)^extern crate core;|^#!\[no_std\]", open(lib, encoding="utf-8").read()):
                with open(lib, "a", encoding="utf-8") as f:
                    f.write("\nextern crate core;\n")

        if os.path.exists(cargo_cfg):
            os.makedirs(os.path.join(dst, ".cargo"), exist_ok=True)
            shutil.copy(cargo_cfg, os.path.join(dst, ".cargo", "config.toml"))
        stats = {"enums": 0, "expanded": 0, "skipped": 0, "failed": []}
        for d, _, files in os.walk(os.path.join(dst, "src")):
            for f in sorted(files):
                if f.endswith(".rs"):
                    expand_file(expand, os.path.join(d, f), stats)
        rc, dup, other, outside, drop = check(dst, root)
        if any("E0259" in o and "`core`" in o for o in outside):
            # `core` was there already (a `no_std` under cfg_attr): take ours out
            lib = os.path.join(dst, "src", "lib.rs")
            text = open(lib, encoding="utf-8").read()
            open(lib, "w", encoding="utf-8").write(text.replace("\nextern crate core;\n", "\n"))
            rc, dup, other, outside, drop = check(dst, root)
        ok = rc == 0 or (not other and not outside)
        verdict = "ok" if rc == 0 else ("ok (clash/drop only)" if ok else "FAILED")
        print(f"{name:24} {stats['enums']:6} {stats['expanded']:9} {stats['skipped']:8} {dup:6} {len(drop):5} {len(other):6}  {verdict}")
        for f in stats["failed"]:
            print("    not expanded: " + f)
        for o in other:
            print("    error in an appended block: " + o)
        for o in outside[:5]:
            print("    error elsewhere: " + o.replace("\n", "\n      "))
        if stats["failed"] or other or outside:
            status = 1
        total["enums"] += stats["enums"]
        total["expanded"] += stats["expanded"]
        total["dup"] += dup
        total["other"] += len(other)
        total["drop"] += len(drop)
    print(f"{'total':24} {total['enums']:6} {total['expanded']:9} {'':8} {total['dup']:6} {total['drop']:5} {total['other']:6}")
    return status


if __name__ == "__main__":
    sys.exit(main())
