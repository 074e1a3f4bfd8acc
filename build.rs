// Compiles the C++ core (every .cc file under src/) into the proc-macro crate.
use std::path::{Path, PathBuf};

fn collect(dir: &Path, out: &mut Vec<PathBuf>) {
    let mut entries: Vec<_> = std::fs::read_dir(dir)
        .expect("src/ is readable")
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

fn main() {
    let mut sources = Vec::new();
    collect(Path::new("src"), &mut sources);
    println!("cargo:rerun-if-changed=src");
    let mut build = cc::Build::new();
    build
        .cpp(true)
        .include("src")
        .flag_if_supported("-std=c++20")
        .flag_if_supported("-fvisibility=hidden")
        .warnings(false);
    if std::env::var("PROFILE").map_or(false, |p| p == "debug") {
        // The derive runs inside the compiler: keep it fast even in debug builds.
        build.opt_level(2);
    }
    for s in &sources {
        build.file(s);
    }
    build.compile("quarnel_core");
}
