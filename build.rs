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
// keeps to code that compiles quickly: few generic instantiations, no
// sorting or pattern searching from the standard library.
use std::env::var_os;
use std::ffi::OsString;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{exit, Child, Command};

/// Each unit's name and the folders of src/ whose files it includes; the
/// unit without folders takes the folders no other unit names. The two take
/// about as long to compile at -O0 (0.29 s and 0.30 s, g++ 12), so that with
/// two jobs neither waits for the other.
const UNITS: [(&str, &[&str]); 2] =
    [("quarnel_parse", &["generics", "parse", "support"]), ("quarnel_rest", &[])];
/// Without optimization the core compiles fastest; its hot accessors are
/// inlined all the same, and the derive expands a little faster than it did
/// with half of the core at -O1 (bench/RESULTS.md).
const OPT_LEVEL: &str = "0";
const FLAGS_FILE: &str = "core_flags.txt";
const SETTINGS: [&str; 4] = ["CXX", "CXXFLAGS", "CXXSTDLIB", "AR"];
/// What the Rust side calls (bridge/src/lib.rs).
const ENTRY_POINTS: [&str; 2] = ["quarnel_expand", "quarnel_output_free"];

/// A compiler or archiver: the program, its own arguments, the variable
/// that named it (None for the default) and how messages show it.
struct Tool {
    program: OsString,
    args: Vec<String>,
    var: Option<String>,
    shown: String,
}

fn main() {
    let manifest = PathBuf::from(env("CARGO_MANIFEST_DIR"));
    let src = manifest.join("src");
    let out_dir = PathBuf::from(env("OUT_DIR"));
    let target = env("TARGET").into_string().unwrap_or_default();
    let host_kind = if var_os("HOST") == var_os("TARGET") { "HOST_" } else { "TARGET_" };
    let mut under = String::new();
    for c in target.chars() {
        under.push(if c == '-' { '_' } else { c });
    }
    // The names of a setting, most specific first.
    let names = |base: &str| {
        [format!("{}_{}", base, target), format!("{}_{}", base, under), format!("{}{}", host_kind, base), base.to_string()]
    };

    // Cargo's instructions, printed once the core is built: a failed run
    // shows only what went wrong.
    let mut cargo = String::from("cargo:rerun-if-env-changed=QUARNEL_CXX_OPT_LEVEL\n");
    for base in SETTINGS {
        for name in names(base) {
            cargo.push_str(&format!("cargo:rerun-if-env-changed={}\n", name));
        }
    }
    cargo.push_str(&format!("cargo:rerun-if-changed=src/{}\n", FLAGS_FILE));
    let mut folders = Vec::new();
    for entry in fs::read_dir(&src).expect("src/ is readable") {
        let path = entry.expect("src/ is readable").path();
        let name = path.file_name().unwrap_or_default().to_string_lossy().into_owned();
        if path.is_dir() {
            cargo.push_str(&format!("cargo:rerun-if-changed=src/{}\n", name));
            insert_sorted(&mut folders, name);
        }
    }
    let core_flags = fs::read_to_string(src.join(FLAGS_FILE)).expect("src/core_flags.txt is readable") + "\n";

    let opt = var_os("QUARNEL_CXX_OPT_LEVEL").map_or(OPT_LEVEL.to_string(), |o| o.to_string_lossy().into_owned());
    let mut units = Vec::new();
    for (name, dirs) in UNITS {
        let mut text = String::from("// Written by build.rs: part of the core as one translation unit.\n");
        for folder in &folders {
            let named = UNITS.iter().any(|u| u.1.contains(&folder.as_str()));
            if dirs.contains(&folder.as_str()) || (dirs.is_empty() && !named) {
                include_folder(&src, folder, &mut text);
            }
        }
        fs::write(out_dir.join(format!("{}.cc", name)), &text).expect("OUT_DIR is writable");
        units.push(name);
    }

    if var_os("CARGO_CFG_TARGET_ENV").map_or(false, |e| e == "msvc") {
        compile_msvc(&src, &out_dir, &units, &family_flags(&core_flags, "msvc"));
    } else {
        let windows = var_os("CARGO_CFG_TARGET_OS").map_or(false, |os| os == "windows");
        let parallel = var_os("NUM_JOBS").map_or(false, |j| j != "1");
        let mut cxx = tool(setting(&names("CXX")), "CXX", "c++");
        let ar = tool(setting(&names("AR")), "AR", "ar");
        let (flags_var, mut user_flags) = match setting(&names("CXXFLAGS")) {
            Some((name, value)) => (Some(name), split(&value.to_string_lossy(), ' ')),
            None => (None, Vec::new()),
        };
        let mut off = [false; OFF.len()];
        neutralise(&mut cxx.args, &mut off);
        neutralise(&mut user_flags, &mut off);
        let mut flags = family_flags(&core_flags, "gnu");
        flags.push("-pipe".to_string());
        if !windows {
            flags.push("-fPIC".to_string());
        }
        flags.push(format!("-O{}", opt));
        flags.push("-I".to_string());
        flags.push(src.to_string_lossy().into_owned());
        remapped_prefixes(&mut flags);
        flags.append(&mut user_flags);
        for i in 0..OFF.len() {
            if off[i] {
                flags.push(OFF[i].1.to_string());
            }
        }
        // The units are compiled as relative names inside OUT_DIR, which debug
        // information gives as "." (the last mapping that matches wins).
        flags.push(format!("-fdebug-prefix-map={}=.", out_dir.display()));
        let (flags_shown, flags_var) = match flags_var {
            Some(name) => (format!(" with the flags of {}", name), name),
            None => (String::new(), cxx.var.clone().unwrap_or_else(|| "CXXFLAGS".to_string())),
        };
        compile(&out_dir, &units, &cxx, &flags, &flags_shown, parallel);
        let lib = archive(&out_dir, &units, &ar);
        check_entry_points(&lib, &format!("{}{}", cxx.shown, flags_shown), &flags_var);
    }
    cargo.push_str(&format!("cargo:rustc-link-search=native={}\n", out_dir.display()));
    cargo.push_str("cargo:rustc-link-lib=static=quarnel_core\n");
    if let Some((_, lib)) = setting(&names("CXXSTDLIB")) {
        if !lib.is_empty() {
            cargo.push_str(&format!("cargo:rustc-link-lib={}\n", lib.to_string_lossy()));
        }
    }
    print!("{}", cargo);
}

fn env(name: &str) -> OsString {
    var_os(name).unwrap_or_else(|| fail(&format!("{} is not set: build.rs runs under cargo", name)))
}

/// The first of the variables `names` that is set, and its value.
fn setting(names: &[String]) -> Option<(String, OsString)> {
    for name in names {
        if let Some(value) = var_os(name) {
            return Some((name.clone(), value));
        }
    }
    None
}

/// The flags of one kind of compiler ("gnu" or "msvc") in src/core_flags.txt:
/// the words of the lines that start with its name.
fn family_flags(file: &str, family: &str) -> Vec<String> {
    let mut out = Vec::new();
    for line in split(file, '\n') {
        let mut w = split(&line, ' ');
        if !w.is_empty() && w[0] == family {
            w.remove(0);
            out.append(&mut w);
        }
    }
    out
}

/// Appends an #include of every .cc file of src/`folder`, in name order.
/// Paths are relative to src/, which is on the include path.
fn include_folder(src: &Path, folder: &str, text: &mut String) {
    let mut files = Vec::new();
    for entry in fs::read_dir(src.join(folder)).expect("src/ is readable") {
        let name = entry.expect("src/ is readable").file_name().to_string_lossy().into_owned();
        if name.ends_with(".cc") {
            insert_sorted(&mut files, name);
        }
    }
    for file in files {
        text.push_str(&format!("#include \"{}/{}\"\n", folder, file));
    }
}

/// Sorting by insertion: a handful of names, and less code to compile than
/// the standard library's sort.
fn insert_sorted(names: &mut Vec<String>, name: String) {
    let at = names.iter().position(|n| *n > name).unwrap_or(names.len());
    names.insert(at, name);
}

/// The pieces of `text` between `at`s, without empty ones; `at` ' ' stands
/// for any ASCII white space (the words of a setting).
fn split(text: &str, at: char) -> Vec<String> {
    let mut out = Vec::new();
    let mut piece = String::new();
    for c in text.chars() {
        if c != at && !(at == ' ' && c.is_ascii_whitespace()) {
            piece.push(c);
        } else if !piece.is_empty() {
            out.push(std::mem::take(&mut piece));
        }
    }
    if !piece.is_empty() {
        out.push(piece);
    }
    out
}

/// A tool from a setting: a file of that name if one exists, else the first
/// word as the program and the rest as its arguments (`CXX="ccache g++"`),
/// else `default`. A relative path is taken from here, as the compiler runs
/// in OUT_DIR.
fn tool(setting: Option<(String, OsString)>, base: &str, default: &str) -> Tool {
    let mut args = Vec::new();
    let (mut program, var, how) = match setting {
        Some((name, value)) => {
            let is_file = Path::new(&value).is_file();
            if !is_file {
                args = split(&value.to_string_lossy(), ' ');
            }
            if is_file {
                let how = format!("from {}", name);
                (value, Some(name), how)
            } else if args.is_empty() {
                (OsString::from(default), None, format!("the default, as {} is empty", name))
            } else {
                let how = format!("from {}", name);
                (OsString::from(args.remove(0)), Some(name), how)
            }
        }
        None => (OsString::from(default), None, format!("the default, as no {} is set", base)),
    };
    let path = Path::new(&program);
    if path.is_relative() && path.parent().map_or(false, |p| !p.as_os_str().is_empty()) {
        if let Ok(here) = std::env::current_dir() {
            program = here.join(path).into_os_string();
        }
    }
    let shown = format!("`{}` ({})", program.to_string_lossy(), how);
    Tool { program, args, var, shown }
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

/// Marks in `off` the entries of `OFF` that `words` ask for, and drops
/// `--coverage`, which has no negation that gcc and clang both honour;
/// every other flag is kept.
fn neutralise(words: &mut Vec<String>, off: &mut [bool; OFF.len()]) {
    let mut kept = Vec::new();
    for word in std::mem::take(words) {
        if word == "--coverage" || word == "-coverage" {
            continue;
        }
        for i in 0..OFF.len() {
            let flag = OFF[i].0.as_bytes();
            if starts(word.as_bytes(), 0, flag) {
                let next = byte(word.as_bytes(), flag.len());
                off[i] |= flag[flag.len() - 1] == b'=' || next == 0 || next == b'=';
            }
        }
        kept.push(word);
    }
    *words = kept;
}

/// Appends the `--remap-path-prefix` mappings of the Rust flags as the C++
/// compiler's -ffile-prefix-map. rustc splits a mapping at its last `=`, the
/// C++ compilers at the first, so a mapping with more than one is left out.
fn remapped_prefixes(out: &mut Vec<String>) {
    let rustflags = match var_os("CARGO_ENCODED_RUSTFLAGS") {
        Some(encoded) => split(&encoded.to_string_lossy(), '\x1f'),
        None => split(&var_os("RUSTFLAGS").unwrap_or_default().to_string_lossy(), ' '),
    };
    let mut next_is_map = false;
    for flag in &rustflags {
        const OPTION: &[u8] = b"--remap-path-prefix=";
        let map = if next_is_map { Some(flag.as_bytes()) } else { None };
        let map = if starts(flag.as_bytes(), 0, OPTION) { Some(&flag.as_bytes()[OPTION.len()..]) } else { map };
        next_is_map = flag == "--remap-path-prefix";
        if let Some(map) = map {
            let mut signs = 0;
            for &b in map {
                signs += (b == b'=') as usize;
            }
            if signs == 1 {
                out.push(format!("-ffile-prefix-map={}", String::from_utf8_lossy(map)));
            }
        }
    }
}

fn fail(message: &str) -> ! {
    eprintln!("error: {}", message);
    exit(1)
}

fn compile(out_dir: &Path, units: &[&str], cxx: &Tool, flags: &[String], flags_shown: &str, parallel: bool) {
    let mut running = Vec::new();
    for unit in units {
        let mut cmd = Command::new(&cxx.program);
        cmd.current_dir(out_dir).args(&cxx.args).args(flags);
        cmd.arg("-c").arg(format!("{}.cc", unit)).arg("-o").arg(format!("{}.o", unit));
        match cmd.spawn() {
            Ok(child) => running.push(child),
            Err(e) => fail(&format!(
                "quarnel needs a C++17 compiler to build, but {} could not be run ({}); {}",
                cxx.shown,
                e,
                match &cxx.var {
                    Some(name) => format!("install one (for example `apt install g++`) and point {} at it, or unset {}", name, name),
                    None => "install one (for example `apt install g++`) or choose one with the CXX environment variable"
                        .to_string(),
                }
            )),
        }
        if !parallel {
            wait(&mut running, cxx, flags_shown);
        }
    }
    wait(&mut running, cxx, flags_shown);
}

fn wait(running: &mut Vec<Child>, cxx: &Tool, flags_shown: &str) {
    let mut ok = true;
    for mut child in std::mem::take(running) {
        ok &= child.wait().map_or(false, |s| s.success());
    }
    if !ok {
        fail(&format!(
            "compiling quarnel's C++ core with {}{} failed (its messages are above); quarnel needs a \
             C++17 compiler, chosen with the CXX environment variable",
            cxx.shown, flags_shown
        ));
    }
}

fn archive(out_dir: &Path, units: &[&str], ar: &Tool) -> PathBuf {
    let lib = out_dir.join("libquarnel_core.a");
    let _ = fs::remove_file(&lib);
    let mut cmd = Command::new(&ar.program);
    cmd.current_dir(out_dir).args(&ar.args).arg("crs").arg("libquarnel_core.a");
    for unit in units {
        cmd.arg(format!("{}.o", unit));
    }
    match cmd.status() {
        Ok(s) if s.success() => lib,
        Ok(s) => fail(&format!("{} crs failed ({}) making quarnel's C++ core into a library", ar.shown, s)),
        Err(e) => fail(&format!(
            "quarnel needs an archiver to build, but {} could not be run ({}); install binutils {}",
            ar.shown,
            e,
            match &ar.var {
                Some(name) => format!("and point {} at its ar, or unset {}", name, name),
                None => "or choose one with the AR environment variable".to_string(),
            }
        )),
    }
}

/// Stops the build unless the objects of the archive define each entry
/// point in machine code, when all are ELF, Mach-O or COFF (others are not
/// judged). The archive's own symbol table would not do: ar lists the
/// symbols of LTO-only objects through its plugin.
fn check_entry_points(lib: &Path, built_by: &str, flags_var: &str) {
    let data = fs::read(lib).unwrap_or_default();
    let mut found = [false; ENTRY_POINTS.len()];
    let mut judged = starts(&data, 0, b"!<arch>\n");
    let mut at = 8;
    while judged && at + 60 <= data.len() {
        let start = at + 60;
        let end = data.len().min(start.saturating_add(decimal(&data, at + 48)));
        // BSD archives put a long name in front of the member's data.
        let name_at = if starts(&data, at, b"#1/") { start } else { at };
        let member = if starts(&data, at, b"#1/") { end.min(start.saturating_add(decimal(&data, at + 3))) } else { start };
        if !starts(&data, name_at, b"/") && !starts(&data, name_at, b"__.SYMDEF") {
            judged = object_symbols(&data[member..end], &mut found);
        }
        at = end + (end & 1);
    }
    for i in 0..ENTRY_POINTS.len() {
        if judged && !found[i] {
            fail(&format!(
                "quarnel's C++ core, compiled by {}, has no machine code for `{}` in {}: a flag makes \
                 objects that the Rust linker cannot use (such as objects of LTO data only); remove it \
                 from {}",
                built_by,
                ENTRY_POINTS[i],
                lib.display(),
                flags_var
            ));
        }
    }
}

/// Whether `d` holds `bytes` at `at`.
fn starts(d: &[u8], at: usize, bytes: &[u8]) -> bool {
    let mut i = 0;
    while i < bytes.len() && byte(d, at + i) == bytes[i] {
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

/// Marks the entry points that `object` defines, by name as C gives it or
/// with the `_` in front of Mach-O and 32-bit Windows symbols. False for a
/// format other than ELF, Mach-O and COFF. Reading past the end gives
/// zeros, and a count past the end stops there.
fn object_symbols(d: &[u8], found: &mut [bool; ENTRY_POINTS.len()]) -> bool {
    let mut mark = |at: usize| {
        let at = at.min(d.len());
        let at = at + (byte(d, at) == b'_') as usize;
        for i in 0..ENTRY_POINTS.len() {
            let entry = ENTRY_POINTS[i].as_bytes();
            found[i] |= starts(d, at, entry) && byte(d, at + entry.len()) == 0;
        }
    };
    let le = |at: usize, n: usize| read(d, at, n, false);
    if starts(d, 0, b"\x7fELF") {
        let (wide, be) = (byte(d, 4) == 2, byte(d, 5) == 2);
        let r = |at: usize, n: usize| read(d, at, n, be);
        let w = if wide { 8 } else { 4 };
        let shoff = r(if wide { 0x28 } else { 0x20 }, w).min(d.len());
        let shentsize = r(if wide { 0x3a } else { 0x2e }, 2);
        for i in 0..r(if wide { 0x3c } else { 0x30 }, 2) {
            let sh = shoff.saturating_add(i * shentsize).min(d.len());
            if r(sh + 4, 4) != 2 {
                continue; // not SHT_SYMTAB
            }
            let (off, size, link, ent) = if wide {
                (r(sh + 0x18, 8), r(sh + 0x20, 8), r(sh + 0x28, 4), r(sh + 0x38, 8))
            } else {
                (r(sh + 0x10, 4), r(sh + 0x14, 4), r(sh + 0x18, 4), r(sh + 0x24, 4))
            };
            let strings = r(shoff.saturating_add(link.saturating_mul(shentsize)).min(d.len()) + if wide { 0x18 } else { 0x10 }, w);
            for s in 1..size.min(d.len()) / ent.max(1) {
                let sym = off.saturating_add(s * ent).min(d.len());
                let (info, shndx) = if wide { (byte(d, sym + 4), r(sym + 6, 2)) } else { (byte(d, sym + 12), r(sym + 14, 2)) };
                // global or weak, in a section (not undefined, absolute or common)
                if (info >> 4 == 1 || info >> 4 == 2) && shndx != 0 && shndx < 0xff00 {
                    mark(strings.saturating_add(r(sym, 4)));
                }
            }
        }
        true
    } else if starts(d, 0, b"\xcf\xfa\xed\xfe") || starts(d, 0, b"\xce\xfa\xed\xfe") {
        let wide = byte(d, 0) == 0xcf;
        let mut cmd = if wide { 32 } else { 28 };
        for _ in 0..le(16, 4).min(d.len()) {
            if le(cmd, 4) == 2 {
                // LC_SYMTAB: nlist entries, external and defined in a section
                let (symoff, nsyms, stroff) = (le(cmd + 8, 4), le(cmd + 12, 4), le(cmd + 16, 4));
                for s in 0..nsyms.min(d.len()) {
                    let e = symoff.saturating_add(s * if wide { 16 } else { 12 }).min(d.len());
                    let kind = byte(d, e + 4);
                    if kind & 0xe0 == 0 && kind & 0x0e == 0x0e && kind & 1 == 1 {
                        mark(stroff.saturating_add(le(e, 4)));
                    }
                }
            }
            cmd = cmd.saturating_add(le(cmd + 4, 4).max(8)).min(d.len());
        }
        true
    } else if matches!(le(0, 2), 0x8664 | 0x14c | 0xaa64 | 0x1c4) {
        let (symbols, count) = (le(8, 4), le(12, 4).min(d.len()));
        let mut i = 0;
        while i < count {
            let e = symbols.saturating_add(i * 18).min(d.len());
            // IMAGE_SYM_CLASS_EXTERNAL, in a section; a long name is in the
            // string table after the symbols
            if le(e + 12, 2) as i16 > 0 && byte(d, e + 16) == 2 {
                mark(if le(e, 4) == 0 { symbols.saturating_add(count * 18).saturating_add(le(e + 4, 4)) } else { e });
            }
            i += 1 + byte(d, e + 17) as usize;
        }
        true
    } else {
        false
    }
}

#[cfg(windows)]
fn compile_msvc(src: &Path, out_dir: &Path, units: &[&str], flags: &[String]) {
    let mut build = cc::Build::new();
    build.cpp(true).cpp_link_stdlib(None).include(src).warnings(false);
    for flag in flags {
        build.flag(flag);
    }
    for unit in units {
        build.file(out_dir.join(format!("{}.cc", unit)));
    }
    if let Err(e) = build.try_compile("quarnel_core") {
        fail(&format!("compiling quarnel's C++ core with MSVC failed: {}", e));
    }
}

#[cfg(not(windows))]
fn compile_msvc(_: &Path, _: &Path, _: &[&str], _: &[String]) {
    fail("building quarnel for an MSVC target needs a Windows host, where the cc crate finds MSVC")
}
