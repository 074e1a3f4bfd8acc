// Builds quarnel-expand's C++: every .cc under src/ of the repository (the
// derive's core), those of cpp/standalone/ (the lexer, the driver without a
// compiler, the token printer and the item dump), the .cc files of cpp/
// (expand_support.cc, and quarnel_expand.cc, whose `main` is compiled as
// `quarnel_expand_cpp_main` for src/entry.cc to call) and src/entry.cc.
//
// The core's C++ sits in one of two places:
// - in a clone of the repository, the repository's src/ (../../src);
// - in the package that `cargo install quarnel-expand` downloads, cpp/src/
//   inside the package, where scripts/package.sh copies it (cargo packages
//   nothing from outside a package's directory).
//
// Each file is compiled by its own compiler process, up to NUM_JOBS at once
// (the cc crate this builds with runs them one after another), with the
// compiler, flags and optimization level that cc picks for the profile
// (CXX and CXXFLAGS included). All objects go into one static library, so that
// the linker resolves the references between them whatever their order, and
// cc links it with the C++ standard library.
use std::path::{Path, PathBuf};
use std::process::Command;
use std::sync::atomic::{AtomicUsize, Ordering};

/// The standard that CMakeLists.txt sets (CMAKE_CXX_STANDARD).
const CXX_STANDARD: &str = "-std=c++17";

/// The .cc files under `dir`, sorted; with `recursive`, those of its
/// subdirectories too.
fn collect(dir: &Path, recursive: bool, out: &mut Vec<PathBuf>) {
    let mut entries: Vec<PathBuf> = std::fs::read_dir(dir)
        .unwrap_or_else(|e| panic!("cannot read {}: {}", dir.display(), e))
        .map(|e| e.expect("directory entry").path())
        .collect();
    entries.sort();
    for path in entries {
        if path.is_dir() {
            if recursive {
                collect(&path, recursive, out);
            }
        } else if path.extension().map_or(false, |e| e == "cc") {
            out.push(path);
        }
    }
}

/// The directory that holds the core's C++ (src/ of the repository).
fn core_root(manifest: &Path) -> PathBuf {
    let packaged = manifest.join("cpp/src");
    let root = if packaged.is_dir() {
        packaged
    } else {
        manifest.join("../../src")
    };
    if !root.join("lib").is_dir() || !manifest.join("cpp/quarnel_expand.cc").is_file() {
        panic!(
            "the C++ sources of quarnel-expand are not in {}: build it from its package \
             (`cargo install quarnel-expand`) or from a clone of the repository \
             (`cargo install --path tools/quarnel-expand`)",
            manifest.display()
        );
    }
    root
}

fn main() {
    if std::env::var_os("CARGO_CFG_UNIX").is_none() {
        panic!(
            "quarnel-expand builds for POSIX systems only (it reads files and runs rustfmt through POSIX interfaces)"
        );
    }
    let manifest = PathBuf::from(std::env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(std::env::var_os("OUT_DIR").expect("OUT_DIR"));
    let src = core_root(&manifest);
    let tools = manifest.join("cpp");

    let mut sources = Vec::new();
    collect(&src, true, &mut sources);
    collect(&tools.join("standalone"), false, &mut sources);
    collect(&tools, false, &mut sources);
    let tool_main = tools.join("quarnel_expand.cc");
    sources.push(manifest.join("src/entry.cc"));

    // Cargo reruns this script when a watched directory's files change (a
    // directory counts as changed when any file below it does).
    println!("cargo:rerun-if-changed={}", src.display());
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
        .include(&src)
        .include(&tools)
        .warnings(false)
        .flag(CXX_STANDARD);
    let compiler = build.get_compiler();

    // Object names: the path below the core's or the package's directory with
    // '/' as '-', so that files of the same name in different directories stay
    // apart.
    let objects: Vec<PathBuf> = sources
        .iter()
        .map(|source| {
            let rel = source
                .strip_prefix(&src)
                .map(|r| Path::new("core").join(r))
                .or_else(|_| source.strip_prefix(&manifest).map(Path::to_path_buf))
                .unwrap_or_else(|_| source.clone());
            let name: Vec<String> = rel.iter().map(|c| c.to_string_lossy().into_owned()).collect();
            out_dir.join(format!("{}.o", name.join("-")))
        })
        .collect();

    let jobs = std::env::var("NUM_JOBS")
        .ok()
        .and_then(|j| j.parse::<usize>().ok())
        .unwrap_or(1);
    let next = AtomicUsize::new(0);
    let compile_next = || {
        let mut failed = Vec::new();
        loop {
            let i = next.fetch_add(1, Ordering::Relaxed);
            let (source, object) = match (sources.get(i), objects.get(i)) {
                (Some(s), Some(o)) => (s, o),
                _ => break failed,
            };
            let mut cmd: Command = compiler.to_command();
            if *source == tool_main {
                cmd.arg("-Dmain=quarnel_expand_cpp_main");
            }
            cmd.arg("-c").arg(source).arg("-o").arg(object);
            match cmd.status() {
                Ok(s) if s.success() => {}
                Ok(s) => failed.push(format!("{} ({})", source.display(), s)),
                Err(e) => failed.push(format!("{} (cannot run {:?}: {})", source.display(), cmd, e)),
            }
        }
    };
    let failed: Vec<String> = std::thread::scope(|s| {
        let workers: Vec<_> = (0..jobs.clamp(1, sources.len()))
            .map(|_| s.spawn(compile_next))
            .collect();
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
    for object in &objects {
        lib.object(object);
    }
    lib.compile("quarnel_expand_tool");
}
