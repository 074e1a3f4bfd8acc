// Builds quarnel-expand's C++ into one static library: the derive's core, the
// standalone backend (the lexer, the token text, the derive on source text),
// the tool's own C++ under cpp/ (expand_support.cc, and quarnel_expand.cc,
// whose `main` is compiled as `quarnel_expand_cpp_main` for src/entry.cc to
// call) and src/entry.cc.
//
// The core and the standalone backend are those of the quarnel package this
// one depends on, in a clone and from a registry alike: its build script
// reports their directories (DEP_QUARNEL_CORE_0_1_SRC and
// DEP_QUARNEL_CORE_0_1_STANDALONE, through quarnel's `links` key). The core's
// translation units are the files of its units/ folder, compiled with the one
// file of its flags (core_flags.txt, whose `gnu` line applies: the tool
// builds for POSIX systems only). The other files are compiled with the
// language standard of that line and nothing else of it: they use the whole
// C++ standard library. The standalone backend's headers are included as
// "standalone/NAME.h", from the folder above it.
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

/// The variables through which quarnel's build script names the directories
/// of the core's sources and of the standalone backend (`links =
/// "quarnel_core_0_1"`, keys `src` and `standalone`).
const CORE_DIR_VAR: &str = "DEP_QUARNEL_CORE_0_1_SRC";
const STANDALONE_DIR_VAR: &str = "DEP_QUARNEL_CORE_0_1_STANDALONE";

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

/// The flags of the `gnu` line of core_flags.txt (a line is a kind of
/// compiler, then its flags; `#` starts a comment).
fn gnu_flags(path: &Path) -> Vec<String> {
    let text = read(path);
    let line = text
        .lines()
        .map(|l| l.split_whitespace().collect::<Vec<_>>())
        .find(|words| words.first() == Some(&"gnu"))
        .unwrap_or_else(|| panic!("{} has no `gnu` line", path.display()));
    line[1..].iter().map(|f| f.to_string()).collect()
}

/// The directory that quarnel's build script names in `var`.
fn dependency_dir(var: &str) -> PathBuf {
    PathBuf::from(std::env::var_os(var).unwrap_or_else(|| {
        panic!(
            "{} is not set: quarnel-expand compiles the core and the standalone backend of its dependency quarnel, \
             whose build script names their directories",
            var
        )
    }))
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
    let core = dependency_dir(CORE_DIR_VAR);
    let standalone = dependency_dir(STANDALONE_DIR_VAR);
    let standalone_root = standalone
        .parent()
        .expect("the standalone backend's directory has a parent");
    let cpp = manifest.join("cpp");

    let core_flags = gnu_flags(&core.join("core_flags.txt"));
    let standard: Vec<String> = core_flags.iter().filter(|f| f.starts_with("-std=")).cloned().collect();
    // The core's units and the standalone backend's files, as objects named
    // `core-NAME.o` and `standalone-NAME.o`.
    let mut units = Vec::new();
    for (dir, prefix, flags) in [
        (core.join("units"), "core", &core_flags),
        (standalone.clone(), "standalone", &standard),
    ] {
        let sources = sources_in(&dir);
        if sources.is_empty() {
            panic!("{} holds no C++ file", dir.display());
        }
        for source in sources {
            let name = source.file_stem().unwrap_or_default().to_string_lossy().into_owned();
            units.push(Unit {
                object: out_dir.join(format!("{}-{}.o", prefix, name)),
                source,
                flags: flags.clone(),
            });
        }
    }
    let mut own = sources_in(&cpp);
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
    println!("cargo:rerun-if-changed={}", standalone.display());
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
    build
        .cpp(true)
        .include(&core)
        .include(standalone_root)
        .include(&cpp)
        .warnings(false);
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
