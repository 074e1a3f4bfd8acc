// Compiles the C++ core into the proc-macro crate.
//
// The core is compiled as two translation units that run at once when cargo
// gives the build more than one job: files written to OUT_DIR, each including
// a share of the .cc files under src/ that the compiler path needs. The
// standard headers are then read once per unit instead of once per file,
// which was most of the build time, and cc recompiles every file whenever
// anything under src/ changes anyway, so nothing incremental is lost. Names in
// anonymous namespaces must therefore differ between the files.
//
// The input side (the parser, the C boundary, the generics of the header)
// runs once per input token and is compiled without optimization; the output
// side (naming, emitters, token building, Unicode tables), which makes ten
// times as many tokens, at level 1. That split measured best for a clean
// build plus expansion (bench/RESULTS.md). QUARNEL_CXX_OPT_LEVEL (0-3, s)
// sets one level for both. The standalone-only files (the lexer, the driver
// without a compiler, the item dump) are left out; CMake builds every file on
// its own for the tests and tools.
use std::path::{Path, PathBuf};

const STANDALONE_ONLY: &[&str] = &["lexer.cc", "standalone.cc", "dump.cc"];
const INPUT_SIDE: &[&str] = &["parse", "bridge", "generics"];
const INPUT_OPT_LEVEL: &str = "0";
const OUTPUT_OPT_LEVEL: &str = "1";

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

/// Writes the file that includes `group`, unless it already says so.
fn write_unit(path: &Path, group: &[PathBuf]) {
    let mut text = String::from("// Written by build.rs: part of the core as one translation unit.\n");
    let mut sorted = group.to_vec();
    sorted.sort();
    for s in &sorted {
        text.push_str("#include ");
        text.push_str(&c_string(s));
        text.push('\n');
    }
    if std::fs::read_to_string(path).ok().as_deref() != Some(text.as_str()) {
        std::fs::write(path, &text).expect("OUT_DIR is writable");
    }
}

fn main() {
    let manifest = PathBuf::from(std::env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(std::env::var_os("OUT_DIR").expect("OUT_DIR"));
    let src = manifest.join("src");
    let mut sources = Vec::new();
    collect(&src, &mut sources);
    println!("cargo:rerun-if-changed=src");
    println!("cargo:rerun-if-env-changed=QUARNEL_CXX_OPT_LEVEL");

    let input_side = |p: &PathBuf| {
        let dir = p.parent().and_then(|d| d.file_name()).and_then(|d| d.to_str()).unwrap_or("");
        INPUT_SIDE.contains(&dir)
    };
    let (input, output): (Vec<PathBuf>, Vec<PathBuf>) = sources.into_iter().partition(input_side);
    let forced = std::env::var("QUARNEL_CXX_OPT_LEVEL").ok();
    let level = |default: &str| forced.clone().unwrap_or_else(|| default.to_string());
    let units = [("quarnel_core_in", input, level(INPUT_OPT_LEVEL)), ("quarnel_core_out", output, level(OUTPUT_OPT_LEVEL))];

    let mut base = cc::Build::new();
    base.cpp(true).include(&src).warnings(false);
    // Flags by compiler family rather than by probing: every probe is one
    // more compiler run before the real ones.
    if base.get_compiler().is_like_msvc() {
        base.flag("/std:c++20").flag("/EHsc");
    } else {
        base.flag("-std=c++20").flag("-fvisibility=hidden");
    }

    let parallel = std::env::var("NUM_JOBS").ok().and_then(|j| j.parse::<usize>().ok()).unwrap_or(1) > 1;
    let mut workers = Vec::new();
    for (name, group, opt) in units.iter() {
        let unit = out_dir.join(format!("{}.cc", name));
        write_unit(&unit, group);
        let mut build = base.clone();
        build.file(&unit).opt_level_str(opt);
        let name = name.to_string();
        let compile = move || build.try_compile(&name).map_err(|e| format!("{:?}", e));
        if parallel {
            workers.push(std::thread::spawn(compile));
        } else if let Err(e) = compile() {
            panic!("compiling the C++ core failed: {}", e);
        }
    }
    for w in workers {
        if let Err(e) = w.join().expect("a compile thread panicked") {
            panic!("compiling the C++ core failed: {}", e);
        }
    }
}
