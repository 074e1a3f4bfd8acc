// Compiles the C++ core into the proc-macro crate.
//
// The core is compiled as one translation unit: a file written to OUT_DIR
// that includes every .cc file under src/ that the compiler path needs. The
// standard headers then are read once instead of once per file, which is most
// of the build time (and cc recompiles every file whenever anything under src/
// changes, so nothing incremental is lost). Names in anonymous namespaces must
// therefore differ between these files. The standalone-only files (the lexer,
// the driver without a compiler, the item dump) are left out; CMake builds
// every file on its own for the tests and tools.
//
// Optimization: QUARNEL_CXX_OPT_LEVEL (0-3, s) when set, else level 1, which
// measured best for a clean build plus expansion (bench/RESULTS.md).
use std::path::{Path, PathBuf};

const STANDALONE_ONLY: &[&str] = &["lexer.cc", "standalone.cc", "dump.cc"];
const DEFAULT_OPT_LEVEL: &str = "1";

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
            let name = path.file_name().and_then(|n| n.to_str()).unwrap_or("");
            if !STANDALONE_ONLY.contains(&name) {
                out.push(path);
            }
        }
    }
}

/// `path` as the text of a C string literal.
fn c_string(path: &Path) -> String {
    let mut s = String::from("\"");
    for ch in path.to_string_lossy().chars() {
        if ch == '\\' || ch == '"' {
            s.push('\\');
        }
        s.push(ch);
    }
    s.push('"');
    s
}

fn main() {
    let manifest = PathBuf::from(std::env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(std::env::var_os("OUT_DIR").expect("OUT_DIR"));
    let src = manifest.join("src");
    let mut sources = Vec::new();
    collect(&src, &mut sources);
    println!("cargo:rerun-if-changed=src");
    println!("cargo:rerun-if-env-changed=QUARNEL_CXX_OPT_LEVEL");

    let mut unity = String::from("// Written by build.rs: the core as one translation unit.\n");
    for s in &sources {
        unity.push_str("#include ");
        unity.push_str(&c_string(s));
        unity.push('\n');
    }
    let unity_path = out_dir.join("quarnel_core.cc");
    if std::fs::read_to_string(&unity_path).ok().as_deref() != Some(unity.as_str()) {
        std::fs::write(&unity_path, &unity).expect("OUT_DIR is writable");
    }

    let opt = std::env::var("QUARNEL_CXX_OPT_LEVEL").unwrap_or_else(|_| DEFAULT_OPT_LEVEL.to_string());
    let mut build = cc::Build::new();
    build
        .cpp(true)
        .include(&src)
        .opt_level_str(&opt)
        .flag_if_supported("-std=c++20")
        .flag_if_supported("-fvisibility=hidden")
        .warnings(false)
        .file(&unity_path);
    build.compile("quarnel_core");
}
