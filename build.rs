//! Compiles the C++20 core (every `.cc` file under `src/`) with the `cc` crate.
use std::path::{Path, PathBuf};

fn sources(dir: &Path, out: &mut Vec<PathBuf>) {
    let mut entries: Vec<_> = std::fs::read_dir(dir)
        .unwrap_or_else(|e| panic!("reading {}: {}", dir.display(), e))
        .map(|e| e.expect("directory entry").path())
        .collect();
    entries.sort();
    for p in entries {
        if p.is_dir() {
            sources(&p, out);
        } else if p.extension().map_or(false, |x| x == "cc") {
            out.push(p);
        }
    }
}

fn main() {
    let src = Path::new("src");
    let mut files = Vec::new();
    sources(src, &mut files);
    println!("cargo:rerun-if-changed=src");
    let mut build = cc::Build::new();
    build.cpp(true).flag("-std=c++20").include(src).warnings(false);
    if std::env::var("PROFILE").map_or(false, |p| p == "debug") {
        // The derive runs inside the compiler: keep it fast even in debug builds.
        build.opt_level(2);
    }
    for f in &files {
        println!("cargo:rerun-if-changed={}", f.display());
        build.file(f);
    }
    build.compile("quarnel_core");
}
