// Builds quarnel-expand from the repository's C++ sources, the same files that
// CMake links into build/tools/quarnel-expand (tools/CMakeLists.txt): every
// .cc under src/ (the derive's core, the lexer, the driver without a compiler
// and the item dump), tools/expand_support.cc and tools/quarnel_expand.cc,
// whose `main` is compiled as `quarnel_expand_cpp_main` for src/entry.cc to
// call.
//
// Each file is compiled by its own compiler process, up to NUM_JOBS at once
// (the cc crate alone would run them one after another), with the compiler,
// flags and optimization level that cc picks for the profile. All objects go
// into one static library, so that the linker resolves the references
// between them whatever their order, and cc links it with the C++ standard
// library.
use std::path::{Path, PathBuf};
use std::process::Command;
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Arc;

/// The standard CMakeLists.txt sets (CMAKE_CXX_STANDARD).
const CXX_STANDARD: &str = "-std=c++17";

fn collect(dir: &Path, out: &mut Vec<PathBuf>) {
    let mut entries: Vec<PathBuf> = std::fs::read_dir(dir)
        .unwrap_or_else(|e| panic!("cannot read {}: {}", dir.display(), e))
        .map(|e| e.expect("directory entry").path())
        .collect();
    entries.sort();
    for path in entries {
        if path.is_dir() {
            collect(&path, out);
        } else if path.extension().map_or(false, |e| e == "cc") {
            out.push(path);
        }
    }
}

struct Unit {
    source: PathBuf,
    object: PathBuf,
    extra: Vec<&'static str>,
}

fn main() {
    if std::env::var_os("CARGO_CFG_UNIX").is_none() {
        panic!("quarnel-expand builds for POSIX systems only (it reads files and runs rustfmt through POSIX interfaces)");
    }
    let manifest = PathBuf::from(std::env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(std::env::var_os("OUT_DIR").expect("OUT_DIR"));
    let tools = manifest.parent().expect("the package lives in tools/").to_path_buf();
    let repo = tools.parent().expect("tools/ lives in the repository").to_path_buf();
    let src = repo.join("src");
    if !src.join("lib").is_dir() || !tools.join("quarnel_expand.cc").is_file() {
        panic!(
            "{} is not in a quarnel repository: the tool builds from the repository's C++ sources \
             (install it with `cargo install --path tools/quarnel-expand` from a clone)",
            manifest.display()
        );
    }

    let mut sources = Vec::new();
    collect(&src, &mut sources);
    sources.push(tools.join("expand_support.cc"));
    let tool_main = tools.join("quarnel_expand.cc");
    sources.push(tool_main.clone());
    sources.push(manifest.join("src/entry.cc"));

    println!("cargo:rerun-if-changed={}", src.display());
    for f in ["expand_support.cc", "expand_support.h", "quarnel_expand.cc"] {
        println!("cargo:rerun-if-changed={}", tools.join(f).display());
    }
    println!("cargo:rerun-if-changed=src/entry.cc");

    let mut build = cc::Build::new();
    build.cpp(true).include(&src).include(&tools).warnings(false).flag(CXX_STANDARD);
    let compiler = build.get_compiler();

    // Object names: the path below the repository with '/' as '-', so that
    // files of the same name in different directories stay apart.
    let units: Vec<Unit> = sources
        .into_iter()
        .map(|source| {
            let rel = source.strip_prefix(&repo).unwrap_or(&source);
            let name: Vec<String> = rel.iter().map(|c| c.to_string_lossy().into_owned()).collect();
            let object = out_dir.join(format!("{}.o", name.join("-")));
            let extra = if source == tool_main { vec!["-Dmain=quarnel_expand_cpp_main"] } else { Vec::new() };
            Unit { source, object, extra }
        })
        .collect();

    let jobs = std::env::var("NUM_JOBS").ok().and_then(|j| j.parse::<usize>().ok()).unwrap_or(1).max(1);
    let units = Arc::new(units);
    let next = Arc::new(AtomicUsize::new(0));
    let mut workers = Vec::new();
    for _ in 0..jobs.min(units.len()) {
        let units = Arc::clone(&units);
        let next = Arc::clone(&next);
        let compiler = compiler.clone();
        workers.push(std::thread::spawn(move || {
            let mut failed = Vec::new();
            loop {
                let i = next.fetch_add(1, Ordering::SeqCst);
                let unit = match units.get(i) {
                    Some(u) => u,
                    None => break,
                };
                let mut cmd: Command = compiler.to_command();
                cmd.args(&unit.extra).arg("-c").arg(&unit.source).arg("-o").arg(&unit.object);
                match cmd.status() {
                    Ok(s) if s.success() => {}
                    Ok(s) => failed.push(format!("{} ({})", unit.source.display(), s)),
                    Err(e) => failed.push(format!("{} (cannot run {:?}: {})", unit.source.display(), cmd, e)),
                }
            }
            failed
        }));
    }
    let mut failed = Vec::new();
    for w in workers {
        failed.extend(w.join().expect("a compile thread panicked"));
    }
    if !failed.is_empty() {
        panic!("compiling quarnel-expand failed: {}", failed.join(", "));
    }

    let mut lib = cc::Build::new();
    lib.cpp(true);
    for u in units.iter() {
        lib.object(&u.object);
    }
    lib.compile("quarnel_expand_tool");
}
