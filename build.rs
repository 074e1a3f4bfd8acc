// Compiles the C++ core under src/ into a static library that the proc-macro
// crate links.
//
// The core needs no C++ runtime (no exceptions, no RTTI, nothing of the
// standard library but C headers), so the archive is all
// that is linked. The compiler is found the way Rust's C/C++ build tools
// find it: CXX_<target>, CXX_<target_with_underscores>, HOST_CXX, CXX, then
// `c++`; flags come from CXXFLAGS and the archiver from AR, in the same forms,
// and CXXSTDLIB names a C++ library to link all the same. A compiler or
// archiver setting that names an existing file is that file, spaces and all;
// otherwise it is a program and its arguments (`ccache g++`). On Windows
// hosts the `cc` crate finds MSVC. The core's own flags, for both kinds of
// compiler, are in src/core_flags.txt, which the CMake build reads too.
//
// The derive runs inside rustc, so flags that instrument or defer code
// generation have no use for it and only keep rustc from loading it: link-time
// optimization, sanitizers, coverage and profiling are turned off for the core
// whatever CXXFLAGS ask (`neutralise`). Whatever else a flag does, the build
// stops here unless the archive holds machine code for the core's C entry
// points (`check_entry_points`).
//
// The .cc files of each folder of src/ are included into one of the `UNITS`
// translation units written to OUT_DIR, which compile at once when cargo
// gives more than one job. They compile inside OUT_DIR under names relative
// to it, with OUT_DIR mapped away in debug information, so that a compiler
// cache hits across target directories; the mappings of --remap-path-prefix
// in the Rust flags are passed on to the C++ compiler. QUARNEL_CXX_OPT_LEVEL
// sets the optimization level of every unit. bench/RESULTS.md has the
// measurements behind these choices.
//
// Every user of the derive compiles this script in a clean build, so it
// keeps to code that compiles quickly: few generic instantiations (no
// formatting macros: text is put together with `add`; no closures, option
// combinators or iterator adaptors: plain loops over indices), no sorting or
// pattern searching from the standard library.
use std::env::var_os;
use std::ffi::{OsStr, OsString};
use std::fs;
use std::io::Write;
use std::path::{Path, PathBuf};
use std::process::{exit, Command};

/// Each unit's name and the folders of src/ whose files it includes; the
/// unit without folders takes the folders no other unit names. The two take
/// about as long to compile at -O0 (0.29 s and 0.30 s, g++ 12), so that with
/// two jobs neither waits for the other.
const UNITS: [(&str, &[&str]); 2] = [
    ("quarnel_parse", &["generics", "parse", "support"]),
    ("quarnel_rest", &[]),
];
/// Without optimization the core compiles fastest; its hot accessors are
/// inlined all the same, and the derive expands a little faster than it did
/// with half of the core at -O1 (bench/RESULTS.md).
const OPT_LEVEL: &str = "0";
const FLAGS_FILE: &str = "core_flags.txt";
/// The settings read from the environment, each under four names (`names`);
/// the constants after it are their places.
const SETTINGS: [&str; 4] = ["CXX", "CXXFLAGS", "CXXSTDLIB", "AR"];
const CXX: usize = 0;
const CXXFLAGS: usize = 1;
const CXXSTDLIB: usize = 2;
const AR: usize = 3;
/// What the Rust side calls (bridge/src/lib.rs).
const ENTRY_POINTS: [&str; 2] = ["quarnel_expand", "quarnel_output_free"];

/// A compiler or archiver: the program, its own arguments, the variable
/// that named it (empty for the default) and how messages show it.
struct Tool {
    program: OsString,
    args: Vec<String>,
    var: String,
    shown: String,
}

fn main() {
    let manifest = PathBuf::from(env("CARGO_MANIFEST_DIR"));
    let src = manifest.join("src");
    let out_dir = PathBuf::from(env("OUT_DIR"));
    let target = lossy(&env("TARGET"));
    let host_kind = if var("HOST") == var("TARGET") {
        "HOST_"
    } else {
        "TARGET_"
    };
    // the target with `_` for each `-`
    let mut under = String::new();
    let mut start = 0;
    for i in 0..target.len() {
        if target.as_bytes()[i] == b'-' {
            add(&mut under, &[&target[start..i], "_"]);
            start = i + 1;
        }
    }
    under.push_str(&target[start..]);
    // The names of each setting, most specific first: four to a setting, in
    // the order of SETTINGS.
    let mut names = Vec::new();
    for i in 0..SETTINGS.len() {
        let base = SETTINGS[i];
        names.push(cat(&[base, "_", &target]));
        names.push(cat(&[base, "_", &under]));
        names.push(cat(&[host_kind, base]));
        names.push(cat(&[base]));
    }

    // Cargo's instructions, printed once the core is built: a failed run
    // shows only what went wrong.
    let mut cargo = String::from("cargo:rerun-if-env-changed=QUARNEL_CXX_OPT_LEVEL\n");
    for i in 0..names.len() {
        add(&mut cargo, &["cargo:rerun-if-env-changed=", &names[i], "\n"]);
    }
    add(&mut cargo, &["cargo:rerun-if-changed=src/", FLAGS_FILE, "\n"]);
    let mut folders = Vec::new();
    let entries = match fs::read_dir(src.as_path()) {
        Ok(entries) => entries,
        Err(e) => unreadable(&src, e),
    };
    for entry in entries {
        let entry = match entry {
            Ok(entry) => entry,
            Err(e) => unreadable(&src, e),
        };
        let name = lossy(&entry.file_name());
        if entry.path().is_dir() {
            add(&mut cargo, &["cargo:rerun-if-changed=src/", &name, "\n"]);
            insert_sorted(&mut folders, name);
        }
    }
    let flags_path = src.join(FLAGS_FILE);
    let core_flags = match fs::read_to_string(flags_path.as_path()) {
        Ok(text) => text,
        Err(e) => unreadable(&flags_path, e),
    };

    for u in 0..UNITS.len() {
        let (name, dirs) = UNITS[u];
        let mut text = String::from("// Written by build.rs: part of the core as one translation unit.\n");
        for f in 0..folders.len() {
            let folder = folders[f].as_str();
            let mut named = false;
            for v in 0..UNITS.len() {
                named |= listed(UNITS[v].1, folder);
            }
            if listed(dirs, folder) || (dirs.is_empty() && !named) {
                include_folder(&src, folder, &mut text);
            }
        }
        let path = out_dir.join(cat(&[name, ".cc"]).as_str());
        if let Err(e) = fs::write(path.as_path(), text.as_bytes()) {
            fail(&cat(&[
                "quarnel's build cannot write ",
                &lossy(path.as_os_str()),
                " (",
                &e.to_string(),
                ")",
            ]));
        }
    }

    if var("CARGO_CFG_TARGET_ENV") == "msvc" {
        let mut flags = Vec::new();
        family_flags(&core_flags, "msvc", &mut flags);
        compile_msvc(&src, &out_dir, &flags);
    } else {
        compile_gnu(&src, &out_dir, &names, &core_flags);
    }
    add(
        &mut cargo,
        &["cargo:rustc-link-search=native=", &lossy(out_dir.as_os_str()), "\n"],
    );
    cargo.push_str("cargo:rustc-link-lib=static=quarnel_core\n");
    // Where the core's sources are, for the build script of quarnel-expand,
    // which compiles them with its own flags (the `links` key of Cargo.toml
    // makes this its DEP_QUARNEL_CORE_0_1_SRC).
    add(&mut cargo, &["cargo:src=", &lossy(src.as_os_str()), "\n"]);
    if let Some((_, lib)) = setting(&names, CXXSTDLIB) {
        if !lib.is_empty() {
            add(&mut cargo, &["cargo:rustc-link-lib=", &lossy(&lib), "\n"]);
        }
    }
    if std::io::stdout().write_all(cargo.as_bytes()).is_err() {
        fail("quarnel's build cannot write cargo's instructions to its standard output");
    }
}

/// Builds the core with a compiler of the GNU kind (gcc, clang), as the
/// settings `names` choose, into OUT_DIR/libquarnel_core.a, and checks it.
fn compile_gnu(src: &Path, out_dir: &Path, names: &[String], core_flags: &str) {
    let windows = var("CARGO_CFG_TARGET_OS") == "windows";
    let parallel = match var_os("NUM_JOBS") {
        Some(jobs) => jobs != "1",
        None => false,
    };
    let mut cxx = tool(setting(names, CXX), "CXX", "c++");
    let ar = tool(setting(names, AR), "AR", "ar");
    let mut off = [false; OFF.len()];
    neutralise(&mut cxx.args, 0, &mut off);
    let mut flags = Vec::new();
    family_flags(core_flags, "gnu", &mut flags);
    flags.push(cat(&["-pipe"]));
    if !windows {
        flags.push(cat(&["-fPIC"]));
    }
    let opt = match var_os("QUARNEL_CXX_OPT_LEVEL") {
        Some(opt) => lossy(&opt),
        None => cat(&[OPT_LEVEL]),
    };
    flags.push(cat(&["-O", &opt]));
    flags.push(cat(&["-I"]));
    flags.push(lossy(src.as_os_str()));
    remapped_prefixes(&mut flags);
    let flags_var;
    let mut flags_shown = String::new();
    if let Some((name, value)) = setting(names, CXXFLAGS) {
        let from = flags.len();
        split(&lossy(&value), b' ', &mut flags);
        neutralise(&mut flags, from, &mut off);
        flags_shown = cat(&[" with the flags of ", &name]);
        flags_var = name;
    } else if cxx.var.is_empty() {
        flags_var = cat(&["CXXFLAGS"]);
    } else {
        flags_var = cxx.var.clone();
    }
    for i in 0..OFF.len() {
        if off[i] {
            flags.push(cat(&[OFF[i].1]));
        }
    }
    // The units are compiled as relative names inside OUT_DIR, which debug
    // information gives as "." (the last mapping that matches wins).
    flags.push(cat(&["-fdebug-prefix-map=", &lossy(out_dir.as_os_str()), "=."]));
    compile(&out_dir, &cxx, &flags, &flags_shown, parallel);
    let lib = archive(&out_dir, &ar);
    check_entry_points(&lib, &cat(&[&cxx.shown, &flags_shown]), &flags_var);
}

/// Appends `parts` to `out`.
fn add(out: &mut String, parts: &[&str]) {
    for i in 0..parts.len() {
        out.push_str(parts[i]);
    }
}

/// `parts` as one string.
fn cat(parts: &[&str]) -> String {
    let mut out = String::new();
    add(&mut out, parts);
    out
}

fn lossy(text: &OsStr) -> String {
    text.to_string_lossy().into_owned()
}

/// A variable of the environment, empty when unset.
fn var(name: &str) -> OsString {
    match var_os(name) {
        Some(value) => value,
        None => OsString::new(),
    }
}

/// A variable that cargo sets.
fn env(name: &str) -> OsString {
    match var_os(name) {
        Some(value) => value,
        None => fail(&cat(&[name, " is not set: build.rs runs under cargo"])),
    }
}

fn unreadable(path: &Path, e: std::io::Error) -> ! {
    fail(&cat(&[
        "quarnel's build cannot read ",
        &lossy(path.as_os_str()),
        " (",
        &e.to_string(),
        ")",
    ]))
}

/// The first of the names of setting `which` that is set, and its value.
fn setting(names: &[String], which: usize) -> Option<(String, OsString)> {
    for i in 4 * which..4 * which + 4 {
        if let Some(value) = var_os(names[i].as_str()) {
            return Some((names[i].clone(), value));
        }
    }
    None
}

/// Whether `list` holds `name`.
fn listed(list: &[&str], name: &str) -> bool {
    for i in 0..list.len() {
        if list[i] == name {
            return true;
        }
    }
    false
}

/// Appends the flags of one kind of compiler ("gnu" or "msvc") in
/// src/core_flags.txt to `out`: the words of the lines that start with its
/// name.
fn family_flags(file: &str, family: &str, out: &mut Vec<String>) {
    let mut lines = Vec::new();
    split(file, b'\n', &mut lines);
    for i in 0..lines.len() {
        let from = out.len();
        split(&lines[i], b' ', out);
        if out.len() > from && out[from] == family {
            out.remove(from);
        } else {
            out.truncate(from);
        }
    }
}

/// Appends an #include of every .cc file of src/`folder`, in name order.
/// Paths are relative to src/, which is on the include path.
fn include_folder(src: &Path, folder: &str, text: &mut String) {
    let dir = src.join(folder);
    let entries = match fs::read_dir(dir.as_path()) {
        Ok(entries) => entries,
        Err(e) => unreadable(&dir, e),
    };
    let mut files = Vec::new();
    for entry in entries {
        let name = match entry {
            Ok(entry) => lossy(&entry.file_name()),
            Err(e) => unreadable(&dir, e),
        };
        if name.len() > 3 && starts(name.as_bytes(), name.len() - 3, b".cc") {
            insert_sorted(&mut files, name);
        }
    }
    for i in 0..files.len() {
        add(text, &["#include \"", folder, "/", &files[i], "\"\n"]);
    }
}

/// Sorting by insertion: a handful of names, and less code to compile than
/// the standard library's sort. Names compare byte by byte, as Rust orders
/// strings.
fn insert_sorted(names: &mut Vec<String>, name: String) {
    let mut at = 0;
    while at < names.len() && !before(name.as_bytes(), names[at].as_bytes()) {
        at += 1;
    }
    names.insert(at, name);
}

/// Whether `a` sorts before `b`.
fn before(a: &[u8], b: &[u8]) -> bool {
    let mut i = 0;
    while i < a.len() && i < b.len() {
        if a[i] != b[i] {
            return a[i] < b[i];
        }
        i += 1;
    }
    a.len() < b.len()
}

/// Appends to `out` the pieces of `text` between `at`s, without empty ones;
/// `at` b' ' stands for any ASCII white space (the words of a setting).
fn split(text: &str, at: u8, out: &mut Vec<String>) {
    let b = text.as_bytes();
    let (mut start, mut i) = (0, 0);
    while i <= b.len() {
        if i == b.len() || b[i] == at || (at == b' ' && b[i].is_ascii_whitespace()) {
            if i > start {
                // `at` is ASCII, so the piece is whole characters
                out.push(cat(&[&text[start..i]]));
            }
            start = i + 1;
        }
        i += 1;
    }
}

/// A tool from a setting: a file of that name if one exists, else the first
/// word as the program and the rest as its arguments (`CXX="ccache g++"`),
/// else `default`. A relative path is taken from here, as the compiler runs
/// in OUT_DIR.
fn tool(setting: Option<(String, OsString)>, base: &str, default: &str) -> Tool {
    let mut args = Vec::new();
    let mut program = OsString::from(default);
    let mut var = String::new();
    let how = match setting {
        Some((name, value)) => {
            let is_file = Path::new(&value).is_file();
            if !is_file {
                split(&lossy(&value), b' ', &mut args);
            }
            if !is_file && args.is_empty() {
                cat(&["the default, as ", &name, " is empty"])
            } else {
                program = if is_file { value } else { OsString::from(args.remove(0)) };
                let how = cat(&["from ", &name]);
                var = name;
                how
            }
        }
        None => cat(&["the default, as no ", base, " is set"]),
    };
    let path = Path::new(&program);
    let in_folder = match path.parent() {
        Some(parent) => !parent.as_os_str().is_empty(),
        None => false,
    };
    if path.is_relative() && in_folder {
        if let Ok(here) = std::env::current_dir() {
            program = here.join(path).into_os_string();
        }
    }
    let shown = cat(&["`", &lossy(&program), "` (", &how, ")"]);
    Tool {
        program,
        args,
        var,
        shown,
    }
}

/// Flags that would keep rustc from loading the core, and what turns each
/// off: LTO (objects of compiler IR only, which the Rust linker cannot
/// read), sanitizers, coverage and profiling (calls into runtimes that rustc
/// does not have). A name ending in `=` takes any value; another matches
/// alone or with `=…` (`-flto`, `-flto=auto`, not `-flto-partition=…`).
const OFF: [(&str, &str); 7] = [
    ("-flto", "-fno-lto"),
    ("-fsanitize=", "-fno-sanitize=all"),
    ("-fprofile-arcs", "-fno-profile-arcs"),
    ("-ftest-coverage", "-fno-test-coverage"),
    ("-fprofile-generate", "-fno-profile-generate"),
    ("-fprofile-instr-generate", "-fno-profile-instr-generate"),
    ("-fcoverage-mapping", "-fno-coverage-mapping"),
];

/// Marks in `off` the entries of `OFF` that `words[from..]` ask for, and
/// drops `--coverage` there, which has no negation that gcc and clang both
/// honour; every other flag is kept.
fn neutralise(words: &mut Vec<String>, from: usize, off: &mut [bool; OFF.len()]) {
    let mut i = from;
    while i < words.len() {
        if words[i] == "--coverage" || words[i] == "-coverage" {
            words.remove(i);
            continue;
        }
        let word = words[i].as_bytes();
        for k in 0..OFF.len() {
            let flag = OFF[k].0.as_bytes();
            if starts(word, 0, flag) {
                let next = byte(word, flag.len());
                off[k] |= flag[flag.len() - 1] == b'=' || next == 0 || next == b'=';
            }
        }
        i += 1;
    }
}

/// Appends the `--remap-path-prefix` mappings of the Rust flags as the C++
/// compiler's -ffile-prefix-map. rustc splits a mapping at its last `=`, the
/// C++ compilers at the first, so a mapping with more than one is left out.
fn remapped_prefixes(out: &mut Vec<String>) {
    let mut rustflags = Vec::new();
    match var_os("CARGO_ENCODED_RUSTFLAGS") {
        Some(encoded) => split(&lossy(&encoded), b'\x1f', &mut rustflags),
        None => split(&lossy(&var("RUSTFLAGS")), b' ', &mut rustflags),
    }
    const OPTION: &str = "--remap-path-prefix=";
    let mut next_is_map = false;
    for i in 0..rustflags.len() {
        let flag = rustflags[i].as_str();
        // empty when this flag is no mapping
        let map = if starts(flag.as_bytes(), 0, OPTION.as_bytes()) {
            &flag[OPTION.len()..]
        } else if next_is_map {
            flag
        } else {
            ""
        };
        next_is_map = flag == "--remap-path-prefix";
        let mut signs = 0;
        for k in 0..map.len() {
            signs += (map.as_bytes()[k] == b'=') as usize;
        }
        if signs == 1 {
            out.push(cat(&["-ffile-prefix-map=", map]));
        }
    }
}

fn fail(message: &str) -> ! {
    let _ = std::io::stderr().write_all(cat(&["error: ", message, "\n"]).as_bytes());
    exit(1)
}

/// The end of the message for `tool`, which could not be run: how to choose
/// another, by the variable `base` or, when a variable named it, by that one
/// (pointed at `what`).
fn choose(tool: &Tool, base: &str, what: &str) -> String {
    if tool.var.is_empty() {
        cat(&["or choose one with the ", base, " environment variable"])
    } else {
        cat(&["and point ", &tool.var, " at ", what, ", or unset ", &tool.var])
    }
}

fn compile(out_dir: &Path, cxx: &Tool, flags: &[String], flags_shown: &str, parallel: bool) {
    if !compile_from(0, out_dir, cxx, flags, parallel) {
        fail(&cat(&[
            "compiling quarnel's C++ core with ",
            &cxx.shown,
            flags_shown,
            " failed (its messages are above); quarnel needs a C++17 compiler, chosen with the CXX \
             environment variable",
        ]));
    }
}

/// Compiles the units from `UNITS[u]` on, each after the one before or, when
/// `parallel`, all at once; whether all compiled. Every compiler started is
/// waited for.
fn compile_from(u: usize, out_dir: &Path, cxx: &Tool, flags: &[String], parallel: bool) -> bool {
    if u == UNITS.len() {
        return true;
    }
    let unit = UNITS[u].0;
    let mut cmd = Command::new(&cxx.program);
    cmd.current_dir(out_dir);
    for i in 0..cxx.args.len() {
        cmd.arg(cxx.args[i].as_str());
    }
    for i in 0..flags.len() {
        cmd.arg(flags[i].as_str());
    }
    cmd.arg("-c")
        .arg(cat(&[unit, ".cc"]).as_str())
        .arg("-o")
        .arg(cat(&[unit, ".o"]).as_str());
    let mut child = match cmd.spawn() {
        Ok(child) => child,
        Err(e) => fail(&cat(&[
            "quarnel needs a C++17 compiler to build, but ",
            &cxx.shown,
            " could not be run (",
            &e.to_string(),
            "); install one (for example `apt install g++`) ",
            &choose(cxx, "CXX", "it"),
        ])),
    };
    let rest = parallel && compile_from(u + 1, out_dir, cxx, flags, parallel);
    let ok = match child.wait() {
        Ok(status) => status.success(),
        Err(_) => false,
    };
    if parallel {
        ok && rest
    } else {
        ok && compile_from(u + 1, out_dir, cxx, flags, parallel)
    }
}

fn archive(out_dir: &Path, ar: &Tool) -> PathBuf {
    let lib = out_dir.join("libquarnel_core.a");
    let _ = fs::remove_file(lib.as_path());
    let mut cmd = Command::new(&ar.program);
    cmd.current_dir(out_dir);
    for i in 0..ar.args.len() {
        cmd.arg(ar.args[i].as_str());
    }
    cmd.arg("crs").arg("libquarnel_core.a");
    for u in 0..UNITS.len() {
        cmd.arg(cat(&[UNITS[u].0, ".o"]).as_str());
    }
    match cmd.status() {
        Ok(status) if status.success() => lib,
        Ok(status) => fail(&cat(&[
            &ar.shown,
            " crs failed (",
            &status.to_string(),
            ") making quarnel's C++ core into a library",
        ])),
        Err(e) => fail(&cat(&[
            "quarnel needs an archiver to build, but ",
            &ar.shown,
            " could not be run (",
            &e.to_string(),
            "); install binutils ",
            &choose(ar, "AR", "its ar"),
        ])),
    }
}

/// Stops the build unless the objects of the archive define each entry
/// point in machine code, when all are ELF, Mach-O or COFF (others are not
/// judged). The archive's own symbol table would not do: ar lists the
/// symbols of LTO-only objects through its plugin.
fn check_entry_points(lib: &Path, built_by: &str, flags_var: &str) {
    let data = match fs::read(lib) {
        Ok(data) => data,
        Err(_) => Vec::new(),
    };
    let mut found = [false; ENTRY_POINTS.len()];
    let mut judged = starts(&data, 0, b"!<arch>\n");
    let mut at = 8;
    while judged && at + 60 <= data.len() {
        let start = at + 60;
        let end = data.len().min(start.saturating_add(decimal(&data, at + 48)));
        // BSD archives put a long name in front of the member's data.
        let bsd = starts(&data, at, b"#1/");
        let name_at = if bsd { start } else { at };
        let member = if bsd {
            end.min(start.saturating_add(decimal(&data, at + 3)))
        } else {
            start
        };
        if !starts(&data, name_at, b"/") && !starts(&data, name_at, b"__.SYMDEF") {
            judged = object_symbols(&data[member..end], &mut found);
        }
        at = end + (end & 1);
    }
    for i in 0..ENTRY_POINTS.len() {
        if judged && !found[i] {
            fail(&cat(&[
                "quarnel's C++ core, compiled by ",
                built_by,
                ", has no machine code for `",
                ENTRY_POINTS[i],
                "` in ",
                &lossy(lib.as_os_str()),
                ": a flag makes objects that the Rust linker cannot use (such as objects of LTO data \
                 only); remove it from ",
                flags_var,
            ]));
        }
    }
}

/// Whether `d` holds `bytes` at `at`.
fn starts(d: &[u8], at: usize, bytes: &[u8]) -> bool {
    let mut i = 0;
    while i < bytes.len() && byte(d, at.saturating_add(i)) == bytes[i] {
        i += 1;
    }
    i == bytes.len()
}

/// The decimal number at `at`.
fn decimal(d: &[u8], at: usize) -> usize {
    let mut n: usize = 0;
    let mut i = at;
    while byte(d, i).is_ascii_digit() {
        n = n.saturating_mul(10).saturating_add((byte(d, i) - b'0') as usize);
        i += 1;
    }
    n
}

fn byte(d: &[u8], at: usize) -> u8 {
    if at < d.len() {
        d[at]
    } else {
        0
    }
}

/// The `n`-byte unsigned number at `at`; past the end of `d`, bytes read
/// as 0.
fn read(d: &[u8], at: usize, n: usize, big_endian: bool) -> usize {
    let mut v: usize = 0;
    for i in 0..n {
        v = v << 8 | byte(d, at.saturating_add(if big_endian { i } else { n - 1 - i })) as usize;
    }
    v
}

/// `read` in little-endian order, that of Mach-O and COFF.
fn le(d: &[u8], at: usize, n: usize) -> usize {
    read(d, at, n, false)
}

/// Marks the entry point whose name is at `at` in `d`, if one is: by name as
/// C gives it or with the `_` in front of Mach-O and 32-bit Windows symbols.
fn mark(d: &[u8], at: usize, found: &mut [bool; ENTRY_POINTS.len()]) {
    let at = at.min(d.len());
    let at = at + (byte(d, at) == b'_') as usize;
    for i in 0..ENTRY_POINTS.len() {
        let entry = ENTRY_POINTS[i].as_bytes();
        found[i] |= starts(d, at, entry) && byte(d, at + entry.len()) == 0;
    }
}

/// Marks the entry points that `object` defines. False for a format other
/// than ELF, Mach-O and COFF. Reading past the end gives zeros, and a count
/// past the end stops there.
fn object_symbols(d: &[u8], found: &mut [bool; ENTRY_POINTS.len()]) -> bool {
    if starts(d, 0, b"\x7fELF") {
        let (wide, be) = (byte(d, 4) == 2, byte(d, 5) == 2);
        let w = if wide { 8 } else { 4 };
        let shoff = read(d, if wide { 0x28 } else { 0x20 }, w, be).min(d.len());
        let shentsize = read(d, if wide { 0x3a } else { 0x2e }, 2, be);
        for i in 0..read(d, if wide { 0x3c } else { 0x30 }, 2, be) {
            let sh = shoff.saturating_add(i * shentsize).min(d.len());
            if read(d, sh + 4, 4, be) != 2 {
                continue; // not SHT_SYMTAB
            }
            let (off, size, link, ent) = if wide {
                (
                    read(d, sh + 0x18, 8, be),
                    read(d, sh + 0x20, 8, be),
                    read(d, sh + 0x28, 4, be),
                    read(d, sh + 0x38, 8, be),
                )
            } else {
                (
                    read(d, sh + 0x10, 4, be),
                    read(d, sh + 0x14, 4, be),
                    read(d, sh + 0x18, 4, be),
                    read(d, sh + 0x24, 4, be),
                )
            };
            let link_sh = shoff.saturating_add(link.saturating_mul(shentsize)).min(d.len());
            let strings = read(d, link_sh + if wide { 0x18 } else { 0x10 }, w, be);
            for s in 1..size.min(d.len()) / ent.max(1) {
                let sym = off.saturating_add(s * ent).min(d.len());
                let (info, shndx) = if wide {
                    (byte(d, sym + 4), read(d, sym + 6, 2, be))
                } else {
                    (byte(d, sym + 12), read(d, sym + 14, 2, be))
                };
                // global or weak, in a section (not undefined, absolute or common)
                if (info >> 4 == 1 || info >> 4 == 2) && shndx != 0 && shndx < 0xff00 {
                    mark(d, strings.saturating_add(read(d, sym, 4, be)), found);
                }
            }
        }
        true
    } else if starts(d, 0, b"\xcf\xfa\xed\xfe") || starts(d, 0, b"\xce\xfa\xed\xfe") {
        let wide = byte(d, 0) == 0xcf;
        let mut cmd = if wide { 32 } else { 28 };
        for _ in 0..le(d, 16, 4).min(d.len()) {
            if le(d, cmd, 4) == 2 {
                // LC_SYMTAB: nlist entries, external and defined in a section
                let (symoff, nsyms, stroff) = (le(d, cmd + 8, 4), le(d, cmd + 12, 4), le(d, cmd + 16, 4));
                for s in 0..nsyms.min(d.len()) {
                    let e = symoff.saturating_add(s * if wide { 16 } else { 12 }).min(d.len());
                    let kind = byte(d, e + 4);
                    if kind & 0xe0 == 0 && kind & 0x0e == 0x0e && kind & 1 == 1 {
                        mark(d, stroff.saturating_add(le(d, e, 4)), found);
                    }
                }
            }
            cmd = cmd.saturating_add(le(d, cmd + 4, 4).max(8)).min(d.len());
        }
        true
    } else if matches!(le(d, 0, 2), 0x8664 | 0x14c | 0xaa64 | 0x1c4) {
        let (symbols, count) = (le(d, 8, 4), le(d, 12, 4).min(d.len()));
        let mut i = 0;
        while i < count {
            let e = symbols.saturating_add(i * 18).min(d.len());
            // IMAGE_SYM_CLASS_EXTERNAL, in a section; a long name is in the
            // string table after the symbols
            if le(d, e + 12, 2) as i16 > 0 && byte(d, e + 16) == 2 {
                mark(
                    d,
                    if le(d, e, 4) == 0 {
                        symbols.saturating_add(count * 18).saturating_add(le(d, e + 4, 4))
                    } else {
                        e
                    },
                    found,
                );
            }
            i += 1 + byte(d, e + 17) as usize;
        }
        true
    } else {
        false
    }
}

#[cfg(windows)]
fn compile_msvc(src: &Path, out_dir: &Path, flags: &[String]) {
    let mut build = cc::Build::new();
    build.cpp(true).cpp_link_stdlib(None).include(src).warnings(false);
    for i in 0..flags.len() {
        build.flag(flags[i].as_str());
    }
    for u in 0..UNITS.len() {
        build.file(out_dir.join(cat(&[UNITS[u].0, ".cc"])));
    }
    if let Err(e) = build.try_compile("quarnel_core") {
        fail(&cat(&[
            "compiling quarnel's C++ core with MSVC failed: ",
            &e.to_string(),
        ]));
    }
}

#[cfg(not(windows))]
fn compile_msvc(_: &Path, _: &Path, _: &[String]) {
    fail("building quarnel for an MSVC target needs a Windows host, where the cc crate finds MSVC")
}
