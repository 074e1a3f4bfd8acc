// Compiles the C++ core under src/ into a static library that the proc-macro
// crate links.
//
// The core needs no C++ runtime (no exceptions, no RTTI, nothing of the
// standard library but C headers and placement new), so the archive is all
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
// The .cc files of each folder of src/ (src/standalone/ excepted: CMake
// builds it for the tests and tools) are included into one of the `UNITS`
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
/// unit without folders takes the folders no other unit names. The parser is
/// about half of the work.
const UNITS: [(&str, &[&str]); 2] = [("quarnel_parse", &["parse"]), ("quarnel_rest", &[])];
/// Without optimization the core compiles fastest; its hot accessors are
/// inlined all the same, and the derive expands a little faster than it did
/// with half of the core at -O1 (bench/RESULTS.md).
const OPT_LEVEL: &str = "0";
const STANDALONE: &str = "standalone";
const FLAGS_FILE: &str = "core_flags.txt";
const SETTINGS: [&str; 4] = ["CXX", "CXXFLAGS", "CXXSTDLIB", "AR"];
/// What the Rust side calls (bridge/src/lib.rs).
const ENTRY_POINTS: [&str; 2] = ["quarnel_expand", "quarnel_output_free"];

/// A compiler or archiver: the program, its own arguments, and where it
/// came from for messages ("from CXX", "the default").
struct Tool {
    program: OsString,
    args: Vec<String>,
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
    // A setting's value and the name of the variable that holds it.
    let setting = |base: &str| IntoIterator::into_iter(names(base)).find_map(|n| var_os(&n).map(|v| (n, v)));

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
        if path.is_dir() && name != STANDALONE {
            cargo.push_str(&format!("cargo:rerun-if-changed=src/{}\n", name));
            insert_sorted(&mut folders, name);
        }
    }
    let core_flags = fs::read_to_string(src.join(FLAGS_FILE)).expect("src/core_flags.txt is readable");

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
        let mut cxx = tool(setting("CXX"), "CXX", "c++");
        let ar = tool(setting("AR"), "AR", "ar");
        let user_flags = setting("CXXFLAGS");
        let flags_from = user_flags.as_ref().map(|(n, _)| n.clone());
        let mut user_flags = words(&user_flags.map(|(_, v)| v).unwrap_or_default());
        let mut off = Vec::new();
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
        flags.extend(remapped_prefixes());
        flags.extend(user_flags);
        flags.extend(off.iter().map(|f| f.to_string()));
        // The units are compiled as relative names inside OUT_DIR, which debug
        // information gives as "." (the last mapping that matches wins).
        flags.push(format!("-fdebug-prefix-map={}=.", out_dir.display()));
        let flags_shown = flags_from.as_ref().map_or(String::new(), |n| format!(" with the flags of {}", n));
        compile(&out_dir, &units, &cxx, &flags, &flags_shown, parallel);
        let lib = archive(&out_dir, &units, &ar);
        let flags_from = flags_from.or_else(|| cxx.shown.strip_prefix("from ").map(str::to_string));
        let flags_from = flags_from.unwrap_or_else(|| "CXXFLAGS".to_string());
        check_entry_points(&lib, &cxx, &flags_shown, &flags_from);
    }
    cargo.push_str(&format!("cargo:rustc-link-search=native={}\n", out_dir.display()));
    cargo.push_str("cargo:rustc-link-lib=static=quarnel_core\n");
    if let Some((_, lib)) = setting("CXXSTDLIB") {
        if !lib.is_empty() {
            cargo.push_str(&format!("cargo:rustc-link-lib={}\n", lib.to_string_lossy()));
        }
    }
    print!("{}", cargo);
}

fn env(name: &str) -> OsString {
    var_os(name).unwrap_or_else(|| fail(&format!("{} is not set: build.rs runs under cargo", name)))
}

/// The flags of one kind of compiler ("gnu" or "msvc") in src/core_flags.txt:
/// the words of the lines that start with its name.
fn family_flags(file: &str, family: &str) -> Vec<String> {
    let mut out = Vec::new();
    for line in file.lines() {
        let mut w = words(&OsString::from(line));
        if !w.is_empty() && w[0] == family {
            out.extend(w.drain(1..));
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

/// The words of a setting split at ASCII white space.
fn words(setting: &OsString) -> Vec<String> {
    let mut out = Vec::new();
    let mut word = String::new();
    for c in setting.to_string_lossy().chars() {
        if !c.is_ascii_whitespace() {
            word.push(c);
        } else if !word.is_empty() {
            out.push(std::mem::take(&mut word));
        }
    }
    if !word.is_empty() {
        out.push(word);
    }
    out
}

/// A tool from a setting: a file of that name if one exists, else the first
/// word as the program and the rest as its arguments (`CXX="ccache g++"`),
/// else `default`. A relative path is taken from here, as the compiler runs
/// in OUT_DIR.
fn tool(setting: Option<(String, OsString)>, base: &str, default: &str) -> Tool {
    let (program, args, shown) = match setting {
        Some((name, value)) => {
            let shown = format!("from {}", name);
            if Path::new(&value).is_file() {
                (value, Vec::new(), shown)
            } else {
                let mut w = words(&value);
                if w.is_empty() {
                    (OsString::from(default), w, format!("the default, as {} is empty", name))
                } else {
                    let program = OsString::from(w.remove(0));
                    (program, w, shown)
                }
            }
        }
        None => (OsString::from(default), Vec::new(), format!("the default, as no {} is set", base)),
    };
    let path = Path::new(&program);
    let program = if path.is_relative() && path.components().nth(1).is_some() {
        std::env::current_dir().map_or(program.clone(), |d| d.join(path).into_os_string())
    } else {
        program
    };
    Tool { program, args, shown }
}

/// Turns off, after the flags `words` of the compiler setting and CXXFLAGS,
/// what would keep rustc from loading the core: LTO (objects of compiler IR
/// only, which the Rust linker cannot read), sanitizers, coverage and
/// profiling (calls into runtimes that rustc does not have). `--coverage`
/// has no negation that gcc and clang honour, so it is dropped; every other
/// flag is kept.
fn neutralise(words: &mut Vec<String>, off: &mut Vec<&'static str>) {
    const OFF: [(&str, &[&str]); 7] = [
        ("-flto", &["-fno-lto"]),
        ("-fsanitize=", &["-fno-sanitize=all"]),
        ("-fprofile-arcs", &["-fno-profile-arcs"]),
        ("-ftest-coverage", &["-fno-test-coverage"]),
        ("-fprofile-generate", &["-fno-profile-generate"]),
        ("-fprofile-instr-generate", &["-fno-profile-instr-generate"]),
        ("-fcoverage-mapping", &["-fno-coverage-mapping"]),
    ];
    words.retain(|w| w != "--coverage" && w != "-coverage");
    for word in words.iter() {
        for (flag, negations) in OFF {
            // `-flto` and `-flto=auto`, not `-flto-partition=…`
            let rest = word.strip_prefix(flag);
            if rest.map_or(false, |r| flag.ends_with('=') || r.is_empty() || r.starts_with('=')) {
                for n in negations.iter() {
                    if !off.contains(n) {
                        off.push(n);
                    }
                }
            }
        }
    }
}

/// The `--remap-path-prefix=FROM=TO` mappings of the Rust flags as the C++
/// compiler's -ffile-prefix-map. rustc splits at the last `=`, the C++
/// compilers at the first, so a FROM with `=` in it is left out.
fn remapped_prefixes() -> Vec<String> {
    let rustflags: Vec<String> = match var_os("CARGO_ENCODED_RUSTFLAGS") {
        Some(f) => f.to_string_lossy().split('\x1f').map(str::to_string).collect(),
        None => words(&var_os("RUSTFLAGS").unwrap_or_default()),
    };
    let mut out = Vec::new();
    let mut next_is_map = false;
    for flag in &rustflags {
        let map = if next_is_map { Some(flag.as_str()) } else { flag.strip_prefix("--remap-path-prefix=") };
        next_is_map = flag == "--remap-path-prefix";
        if let Some((from, to)) = map.and_then(|m| m.rsplit_once('=')) {
            if !from.contains('=') {
                out.push(format!("-ffile-prefix-map={}={}", from, to));
            }
        }
    }
    out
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
            Err(e) => {
                let hint = match cxx.shown.strip_prefix("from ") {
                    Some(name) => format!("install one (for example `apt install g++`) and point {} at it, or unset {}", name, name),
                    None => "install one (for example `apt install g++`) or choose one with the CXX environment \
                             variable"
                        .to_string(),
                };
                fail(&format!(
                    "quarnel needs a C++17 compiler to build, but `{}` ({}) could not be run ({}); {}",
                    cxx.program.to_string_lossy(),
                    cxx.shown,
                    e,
                    hint
                ))
            }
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
            "compiling quarnel's C++ core with `{}` ({}){} failed (its messages are above); quarnel needs a \
             C++17 compiler, chosen with the CXX environment variable",
            cxx.program.to_string_lossy(),
            cxx.shown,
            flags_shown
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
    let ar_shown = format!("`{}` ({})", ar.program.to_string_lossy(), ar.shown);
    match cmd.status() {
        Ok(s) if s.success() => lib,
        Ok(s) => fail(&format!("{} crs failed ({}) making quarnel's C++ core into a library", ar_shown, s)),
        Err(e) => fail(&format!(
            "quarnel needs an archiver to build, but {} could not be run ({}); install binutils{}",
            ar_shown,
            e,
            ar.shown.strip_prefix("from ").map_or(" or choose one with the AR environment variable".to_string(), |n| {
                format!(" and point {} at its ar, or unset {}", n, n)
            })
        )),
    }
}

/// Stops the build unless every object of the archive that is ELF, Mach-O
/// or COFF is readable and one of them defines each entry point in machine
/// code. (A symbol table of the archive would not do: ar lists the symbols
/// of LTO-only objects through its plugin.) Objects of other formats are
/// not judged.
fn check_entry_points(lib: &Path, cxx: &Tool, flags_shown: &str, flags_from: &str) {
    let data = fs::read(lib).unwrap_or_default();
    let mut found = [false; ENTRY_POINTS.len()];
    let mut judged = true;
    let mut at = 8;
    while data.starts_with(b"!<arch>\n") && at + 60 <= data.len() {
        let header = &data[at..at + 60];
        let size: usize = String::from_utf8_lossy(&header[48..58]).trim().parse().unwrap_or(usize::MAX);
        let start = at + 60;
        let end = start.saturating_add(size).min(data.len());
        // BSD archives put a long name in front of the member's data.
        let name_len: usize =
            header.strip_prefix(b"#1/").map_or(0, |n| String::from_utf8_lossy(&n[..13]).trim().parse().unwrap_or(0));
        let member_start = (start + name_len).min(end);
        let name = if name_len > 0 { &data[start..member_start] } else { &header[..16] };
        let member = &data[member_start..end];
        if !name.starts_with(b"/") && !name.starts_with(b"__.SYMDEF") {
            judged &= object_symbols(member, &mut found).is_some();
        }
        at = end + (end & 1);
    }
    for (i, name) in ENTRY_POINTS.iter().enumerate() {
        if judged && !found[i] {
            fail(&format!(
                "quarnel's C++ core, compiled by `{}` ({}){}, has no machine code for `{}` in {}: \
                 a flag makes objects that the Rust linker cannot use (such as objects of LTO \
                 data only); remove it from {}",
                cxx.program.to_string_lossy(),
                cxx.shown,
                flags_shown,
                name,
                lib.display(),
                flags_from
            ));
        }
    }
}

/// Marks the entry points that `object` defines; None for a format other
/// than ELF, Mach-O and COFF, or one that does not read.
fn object_symbols(d: &[u8], found: &mut [bool]) -> Option<()> {
    let mut mark = |name: &[u8]| {
        let name = name.strip_prefix(b"_").filter(|n| n.starts_with(b"quarnel_")).unwrap_or(name);
        for (i, entry) in ENTRY_POINTS.iter().enumerate() {
            found[i] |= name == entry.as_bytes();
        }
    };
    let le = |at: usize, n: usize| read(d, at, n, false);
    if d.starts_with(b"\x7fELF") {
        let (wide, be) = (*d.get(4)? == 2, *d.get(5)? == 2);
        let r = |at: usize, n: usize| read(d, at, n, be);
        let w = if wide { 8 } else { 4 };
        let shoff = r(if wide { 0x28 } else { 0x20 }, w)?;
        let shentsize = r(if wide { 0x3a } else { 0x2e }, 2)?;
        for i in 0..r(if wide { 0x3c } else { 0x30 }, 2)? {
            let sh = shoff + i * shentsize;
            if r(sh + 4, 4)? != 2 {
                continue; // not SHT_SYMTAB
            }
            let (off, size, link, ent) = if wide {
                (r(sh + 0x18, 8)?, r(sh + 0x20, 8)?, r(sh + 0x28, 4)?, r(sh + 0x38, 8)?)
            } else {
                (r(sh + 0x10, 4)?, r(sh + 0x14, 4)?, r(sh + 0x18, 4)?, r(sh + 0x24, 4)?)
            };
            let strings = r(shoff + link * shentsize + if wide { 0x18 } else { 0x10 }, w)?;
            for s in 1..size / ent.max(1) {
                let sym = off + s * ent;
                let (info, shndx) = if wide { (*d.get(sym + 4)?, r(sym + 6, 2)?) } else { (*d.get(sym + 12)?, r(sym + 14, 2)?) };
                // global or weak, in a section (not undefined, absolute or common)
                if (info >> 4 == 1 || info >> 4 == 2) && shndx != 0 && shndx < 0xff00 {
                    mark(c_string(d, strings + r(sym, 4)?)?);
                }
            }
        }
        Some(())
    } else if d.starts_with(b"\xcf\xfa\xed\xfe") || d.starts_with(b"\xce\xfa\xed\xfe") {
        let wide = d[0] == 0xcf;
        let mut cmd = if wide { 32 } else { 28 };
        for _ in 0..le(16, 4)? {
            if le(cmd, 4)? == 2 {
                // LC_SYMTAB: nlist entries, external and defined in a section
                let (symoff, nsyms, stroff) = (le(cmd + 8, 4)?, le(cmd + 12, 4)?, le(cmd + 16, 4)?);
                for s in 0..nsyms {
                    let e = symoff + s * if wide { 16 } else { 12 };
                    let kind = *d.get(e + 4)?;
                    if kind & 0xe0 == 0 && kind & 0x0e == 0x0e && kind & 1 == 1 {
                        mark(c_string(d, stroff + le(e, 4)?)?);
                    }
                }
            }
            cmd += le(cmd + 4, 4)?.max(8);
        }
        Some(())
    } else if [0x8664, 0x14c, 0xaa64, 0x1c4].contains(&le(0, 2)?) {
        let (symbols, count) = (le(8, 4)?, le(12, 4)?);
        let strings = symbols + count * 18;
        let mut i = 0;
        while i < count {
            let e = symbols + i * 18;
            let name = if le(e, 4)? == 0 {
                c_string(d, strings + le(e + 4, 4)?)?
            } else {
                let short = d.get(e..e + 8)?;
                &short[..short.iter().position(|&b| b == 0).unwrap_or(8)]
            };
            // IMAGE_SYM_CLASS_EXTERNAL, in a section
            if le(e + 12, 2)? as i16 > 0 && *d.get(e + 16)? == 2 {
                mark(name);
            }
            i += 1 + *d.get(e + 17)? as usize;
        }
        Some(())
    } else {
        None
    }
}

/// The `n`-byte unsigned number at `at`, if the data is long enough.
fn read(d: &[u8], at: usize, n: usize, big_endian: bool) -> Option<usize> {
    let bytes = d.get(at..at.checked_add(n)?)?;
    let mut v: u64 = 0;
    for i in 0..n {
        v = v << 8 | bytes[if big_endian { i } else { n - 1 - i }] as u64;
    }
    usize::try_from(v).ok()
}

fn c_string(d: &[u8], at: usize) -> Option<&[u8]> {
    let rest = d.get(at..)?;
    Some(&rest[..rest.iter().position(|&b| b == 0)?])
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
