// Compiles the C++ core under src/ into a static library that the proc-macro
// crate links.
//
// The core needs no C++ runtime (no exceptions, no RTTI, nothing of the
// standard library but C headers and placement new), so the archive is all
// that is linked. The compiler is found the way Rust's C/C++ build tools
// find it: CXX_<target>, CXX_<target_with_underscores>, HOST_CXX, CXX, then
// `c++`; flags come from CXXFLAGS and the archiver from AR, in the same forms,
// and CXXSTDLIB names a C++ library to link all the same (for flags that bring
// runtime needs of their own). On Windows hosts the `cc` crate finds MSVC.
//
// The .cc files of each folder of src/ (src/standalone/ excepted: CMake
// builds it for the tests and tools) are included into one of the `UNITS`
// translation units written to OUT_DIR, which compile at once when cargo
// gives more than one job. QUARNEL_CXX_OPT_LEVEL sets the optimization level
// of every unit. bench/RESULTS.md has the measurements behind these choices.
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
const SETTINGS: [&str; 4] = ["CXX", "CXXFLAGS", "CXXSTDLIB", "AR"];

fn main() {
    let src = Path::new(&env("CARGO_MANIFEST_DIR")).join("src");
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
    let setting = |base: &str| names(base).iter().find_map(var_os);

    // Cargo's instructions, printed once the core is built: a failed run
    // shows only what went wrong.
    let mut cargo = String::from("cargo:rerun-if-env-changed=QUARNEL_CXX_OPT_LEVEL\n");
    for base in SETTINGS {
        for name in names(base) {
            cargo.push_str(&format!("cargo:rerun-if-env-changed={}\n", name));
        }
    }
    let mut folders = Vec::new();
    for entry in fs::read_dir(&src).expect("src/ is readable") {
        let path = entry.expect("src/ is readable").path();
        let name = path.file_name().unwrap_or_default().to_string_lossy().into_owned();
        if path.is_dir() && name != STANDALONE {
            cargo.push_str(&format!("cargo:rerun-if-changed=src/{}\n", name));
            insert_sorted(&mut folders, name);
        }
    }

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
        let path = out_dir.join(format!("{}.cc", name));
        fs::write(&path, &text).expect("OUT_DIR is writable");
        units.push(path);
    }

    if var_os("CARGO_CFG_TARGET_ENV").map_or(false, |e| e == "msvc") {
        compile_msvc(&src, &units);
    } else {
        let windows = var_os("CARGO_CFG_TARGET_OS").map_or(false, |os| os == "windows");
        let parallel = var_os("NUM_JOBS").map_or(false, |j| j != "1");
        let (cxx, cxx_args) = command(setting("CXX"), "c++");
        let (ar, ar_args) = command(setting("AR"), "ar");
        let flags = words(&setting("CXXFLAGS").unwrap_or_default());
        compile(&src, &units, &opt, (&cxx, &cxx_args), &flags, windows, parallel);
        archive(&out_dir, &units, (&ar, &ar_args));
    }
    cargo.push_str(&format!("cargo:rustc-link-search=native={}\n", out_dir.display()));
    cargo.push_str("cargo:rustc-link-lib=static=quarnel_core\n");
    if let Some(lib) = setting("CXXSTDLIB") {
        if !lib.is_empty() {
            cargo.push_str(&format!("cargo:rustc-link-lib={}\n", lib.to_string_lossy()));
        }
    }
    print!("{}", cargo);
}

fn env(name: &str) -> OsString {
    var_os(name).unwrap_or_else(|| fail(&format!("{} is not set: build.rs runs under cargo", name)))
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

/// A command from a setting such as `CXX="ccache g++"`: the program, then
/// its own arguments.
fn command(setting: Option<OsString>, default: &str) -> (String, Vec<String>) {
    let mut w = words(&setting.unwrap_or_default());
    if w.is_empty() {
        return (default.to_string(), w);
    }
    let program = w.remove(0);
    (program, w)
}

fn fail(message: &str) -> ! {
    eprintln!("error: {}", message);
    exit(1)
}

fn compile(
    src: &Path,
    units: &[PathBuf],
    opt: &str,
    (cxx, cxx_args): (&str, &[String]),
    flags: &[String],
    windows: bool,
    parallel: bool,
) {
    let mut running = Vec::new();
    for unit in units {
        let mut cmd = Command::new(cxx);
        cmd.args(cxx_args);
        for flag in ["-std=c++17", "-fno-exceptions", "-fno-rtti", "-fno-threadsafe-statics", "-fvisibility=hidden", "-pipe"] {
            cmd.arg(flag);
        }
        if !windows {
            cmd.arg("-fPIC");
        }
        cmd.arg(format!("-O{}", opt)).arg("-I").arg(src).args(flags);
        cmd.arg("-c").arg(unit).arg("-o").arg(unit.with_extension("o"));
        match cmd.spawn() {
            Ok(child) => running.push(child),
            Err(e) => fail(&format!(
                "quarnel needs a C++17 compiler to build, but `{}` could not be run ({}); install one \
                 (for example `apt install g++`) or choose one with the CXX environment variable",
                cxx, e
            )),
        }
        if !parallel {
            wait(&mut running, cxx);
        }
    }
    wait(&mut running, cxx);
}

fn wait(running: &mut Vec<Child>, cxx: &str) {
    let mut ok = true;
    for mut child in std::mem::take(running) {
        ok &= child.wait().map_or(false, |s| s.success());
    }
    if !ok {
        fail(&format!(
            "compiling quarnel's C++ core with `{}` failed (its messages are above); quarnel needs a \
             C++17 compiler, chosen with the CXX environment variable",
            cxx
        ));
    }
}

fn archive(out_dir: &Path, units: &[PathBuf], (ar, ar_args): (&str, &[String])) {
    let lib = out_dir.join("libquarnel_core.a");
    let _ = fs::remove_file(&lib);
    let mut cmd = Command::new(ar);
    cmd.args(ar_args).arg("crs").arg(&lib);
    for unit in units {
        cmd.arg(unit.with_extension("o"));
    }
    match cmd.status() {
        Ok(s) if s.success() => {}
        Ok(s) => fail(&format!("`{} crs` failed ({}) making quarnel's C++ core into a library", ar, s)),
        Err(e) => fail(&format!(
            "quarnel needs an archiver to build, but `{}` could not be run ({}); install binutils \
             or choose one with the AR environment variable",
            ar, e
        )),
    }
}

#[cfg(windows)]
fn compile_msvc(src: &Path, units: &[PathBuf]) {
    let mut build = cc::Build::new();
    build.cpp(true).cpp_link_stdlib(None).include(src).warnings(false);
    build.flag("/std:c++17").flag("/GR-").flag("/EHs-c-").define("_HAS_EXCEPTIONS", "0");
    for unit in units {
        build.file(unit);
    }
    if let Err(e) = build.try_compile("quarnel_core") {
        fail(&format!("compiling quarnel's C++ core with MSVC failed: {}", e));
    }
}

#[cfg(not(windows))]
fn compile_msvc(_: &Path, _: &[PathBuf]) {
    fail("building quarnel for an MSVC target needs a Windows host, where the cc crate finds MSVC")
}
