// Builds quarnel-expand's C++ into one static library: the derive's core, and
// the tool's own C++ under cpp/ (cpp/standalone/: the lexer, the driver
// without a compiler, the token printer and the item dump; cpp/*.cc:
// expand_support.cc, and quarnel_expand.cc, whose `main` is compiled as
// `quarnel_expand_cpp_main` for src/entry.cc to call) and src/entry.cc.
//
// The core's sources are those of the quarnel package this one depends on,
// in a clone and from a registry alike: its build script reports their
// directory (DEP_QUARNEL_CORE_0_1_SRC, through quarnel's `links` key), and
// there they come with the one list of their translation units
// (core_sources.txt) and the one file of their flags (core_flags.txt, whose
// `gnu` line applies: the tool builds for POSIX systems only). Each unit is
// written to OUT_DIR as a file that includes its sources. The tool's own files
// are compiled with the language standard of that line and nothing else of
// it: they use the whole C++ standard library.
//
// Each translation unit is compiled by its own compiler process, up to
// NUM_JOBS at once (the cc crate this builds with runs them one after
// another), with the compiler, flags and optimization level that cc picks
// for the profile (CXX and CXXFLAGS included, so that a sanitizer build
// instruments the core too). All objects go into one static library, so that
// the linker resolves the references between them whatever their order, and
// cc links it with the C++ standard library.
use std::path::{Path, PathBuf};
use std::process::Command;
use std::sync::atomic::{AtomicUsize, Ordering};

/// The variable through which quarnel's build script names the directory of
/// the core's sources (`links = "quarnel_core_0_1"`, key `src`).
const CORE_DIR_VAR: &str = "DEP_QUARNEL_CORE_0_1_SRC";

/// A translation unit to compile: its source, its object, and the flags it
/// takes beyond the compiler's own.
struct Unit {
    source: PathBuf,
    object: PathBuf,
    flags: Vec<String>,
}

/// The .cc files directly in `dir`, sorted.
fn sources_in(dir: &Path) -> Vec<PathBuf> {
    let mut found: Vec<PathBuf> = std::fs::read_dir(dir)
        .unwrap_or_else(|e| panic!("cannot read {}: {}", dir.display(), e))
        .map(|e| e.expect("directory entry").path())
        .filter(|p| p.is_file() && p.extension().map_or(false, |e| e == "cc"))
        .collect();
    found.sort();
    found
}

fn read(path: &Path) -> String {
    std::fs::read_to_string(path).unwrap_or_else(|e| panic!("cannot read {}: {}", path.display(), e))
}

/// The lines of a list file (core_sources.txt, core_flags.txt) as words,
/// without blank lines and `#` comments.
fn list_lines(text: &str) -> Vec<Vec<&str>> {
    text.lines()
        .map(str::trim)
        .filter(|l| !l.is_empty() && !l.starts_with('#'))
        .map(|l| l.split_whitespace().collect())
        .collect()
}

/// The flags of the `gnu` line of core_flags.txt.
fn gnu_flags(path: &Path) -> Vec<String> {
    let text = read(path);
    let line = list_lines(&text)
        .into_iter()
        .find(|words| words[0] == "gnu")
        .unwrap_or_else(|| panic!("{} has no `gnu` line", path.display()));
    line[1..].iter().map(|f| f.to_string()).collect()
}

/// The core's translation units from core_sources.txt: each written to
/// OUT_DIR as a file that includes its sources, in the list's order.
fn core_units(core: &Path, out_dir: &Path, flags: &[String]) -> Vec<Unit> {
    let list = core.join("core_sources.txt");
    let text = read(&list);
    let mut units = Vec::new();
    for words in list_lines(&text) {
        if words.len() < 2 {
            panic!("{}: the unit `{}` lists no file", list.display(), words[0]);
        }
        let mut body =
            String::from("// Written by quarnel-expand's build.rs: part of the core as one translation unit.\n");
        for file in &words[1..] {
            // Included by its name below the core's directory, which is on
            // the include path.
            if file.contains('"') || !core.join(file).is_file() {
                panic!("{}: `{}` is not a file of {}", list.display(), file, core.display());
            }
            body.push_str(&format!("#include \"{}\"\n", file));
        }
        let source = out_dir.join(format!("core-{}.cc", words[0]));
        std::fs::write(&source, body).unwrap_or_else(|e| panic!("cannot write {}: {}", source.display(), e));
        units.push(Unit {
            object: out_dir.join(format!("core-{}.o", words[0])),
            source,
            flags: flags.to_vec(),
        });
    }
    if units.is_empty() {
        panic!("{} lists no translation unit", list.display());
    }
    units
}

fn main() {
    if std::env::var_os("CARGO_CFG_UNIX").is_none() {
        panic!(
            "quarnel-expand builds for POSIX systems only (it reads files and runs rustfmt through POSIX interfaces)"
        );
    }
    let manifest = PathBuf::from(std::env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(std::env::var_os("OUT_DIR").expect("OUT_DIR"));
    let version = std::env::var("CARGO_PKG_VERSION").expect("CARGO_PKG_VERSION");
    let core = PathBuf::from(std::env::var_os(CORE_DIR_VAR).unwrap_or_else(|| {
        panic!(
            "{} is not set: quarnel-expand compiles the core of its dependency quarnel, whose build script names \
             the directory of the core's sources",
            CORE_DIR_VAR
        )
    }));
    let cpp = manifest.join("cpp");

    let core_flags = gnu_flags(&core.join("core_flags.txt"));
    let standard: Vec<String> = core_flags.iter().filter(|f| f.starts_with("-std=")).cloned().collect();
    let mut units = core_units(&core, &out_dir, &core_flags);
    let mut own = sources_in(&cpp.join("standalone"));
    own.extend(sources_in(&cpp));
    own.push(manifest.join("src/entry.cc"));
    let tool_main = cpp.join("quarnel_expand.cc");
    for source in own {
        // Object names: the path below the package with '/' as '-', so that
        // files of the same name in different directories stay apart.
        let rel = source.strip_prefix(&manifest).unwrap_or(&source);
        let name: Vec<String> = rel.iter().map(|c| c.to_string_lossy().into_owned()).collect();
        let mut flags = standard.clone();
        if source == tool_main {
            flags.push("-Dmain=quarnel_expand_cpp_main".to_string());
            flags.push(format!("-DQUARNEL_EXPAND_VERSION=\"{}\"", version));
        }
        units.push(Unit {
            object: out_dir.join(format!("{}.o", name.join("-"))),
            source,
            flags,
        });
    }

    // Cargo reruns this script when a watched directory's files change (a
    // directory counts as changed when any file below it does).
    println!("cargo:rerun-if-changed={}", core.display());
    println!("cargo:rerun-if-changed=cpp");
    println!("cargo:rerun-if-changed=src/entry.cc");
    // cc reads these (also with a target's suffix) but does not say so.
    let target = std::env::var("TARGET").expect("TARGET");
    for var in ["CXX", "CXXFLAGS"] {
        for name in [
            var.to_string(),
            format!("TARGET_{}", var),
            format!("{}_{}", var, target),
            format!("{}_{}", var, target.replace('-', "_")),
        ] {
            println!("cargo:rerun-if-env-changed={}", name);
        }
    }

    let mut build = cc::Build::new();
    build.cpp(true).include(&core).include(&cpp).warnings(false);
    let compiler = build.get_compiler();

    let jobs = std::env::var("NUM_JOBS")
        .ok()
        .and_then(|j| j.parse::<usize>().ok())
        .unwrap_or(1);
    let next = AtomicUsize::new(0);
    let compile_next = || {
        let mut failed = Vec::new();
        while let Some(unit) = units.get(next.fetch_add(1, Ordering::Relaxed)) {
            let mut cmd: Command = compiler.to_command();
            cmd.args(&unit.flags)
                .arg("-c")
                .arg(&unit.source)
                .arg("-o")
                .arg(&unit.object);
            match cmd.status() {
                Ok(s) if s.success() => {}
                Ok(s) => failed.push(format!("{} ({})", unit.source.display(), s)),
                Err(e) => failed.push(format!("{} (cannot run {:?}: {})", unit.source.display(), cmd, e)),
            }
        }
        failed
    };
    let failed: Vec<String> = std::thread::scope(|s| {
        let workers: Vec<_> = (0..jobs.clamp(1, units.len())).map(|_| s.spawn(compile_next)).collect();
        workers
            .into_iter()
            .flat_map(|w| w.join().expect("a compile thread panicked"))
            .collect()
    });
    if !failed.is_empty() {
        panic!("compiling quarnel-expand failed: {}", failed.join(", "));
    }

    let mut lib = cc::Build::new();
    lib.cpp(true);
    for unit in &units {
        lib.object(&unit.object);
    }
    lib.compile("quarnel_expand_tool");
}
