// Compiles the C++ core under src/ into a static library that the proc-macro
// crate links.
//
// The core needs no C++ runtime (no exceptions, no RTTI, no standard library
// beyond C headers and placement new), so nothing but the archive is linked.
// The compiler is found the way C/C++ build tools for Rust usually find it:
// CXX_<target>, CXX_<target_with_underscores>, HOST_CXX, CXX, then `c++`
// (flags from CXXFLAGS in the same forms, the archiver from AR, else `ar`).
// On Windows hosts the `cc` crate finds MSVC instead.
//
// Every .cc file outside src/standalone/ is included into one of
// `UNITS` translation units written to OUT_DIR, compiled at once when cargo
// gives more than one job. QUARNEL_CXX_OPT_LEVEL sets the optimization level
// of all units; bench/RESULTS.md has the measurements behind the defaults.
use std::env;
use std::ffi::OsString;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{exit, Command};

/// A unit: the folders of src/ whose files it includes, and its default
/// optimization level. Folders not named here go to the last unit.
const UNITS: &[(&str, &[&str], &str)] = &[
    ("quarnel_in", &["parse", "bridge", "generics"], "0"),
    ("quarnel_out", &[], "1"),
];
/// Sources compiled only by CMake, for tests and tools.
const STANDALONE_DIR: &str = "standalone";
const ENV_LISTS: &[&str] = &["CXX", "CXXFLAGS", "CXXSTDLIB", "AR"];

fn main() {
    let manifest = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("cargo sets CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("cargo sets OUT_DIR"));
    let target = env::var("TARGET").unwrap_or_default();
    let host = env::var("HOST").unwrap_or_default();
    let src = manifest.join("src");

    println!("cargo:rerun-if-env-changed=QUARNEL_CXX_OPT_LEVEL");
    for base in ENV_LISTS {
        for name in env_names(base, &target, &host) {
            println!("cargo:rerun-if-env-changed={}", name);
        }
    }
    let folders = cxx_folders(&src);
    for folder in &folders {
        println!("cargo:rerun-if-changed=src/{}", folder);
    }

    let forced = env::var("QUARNEL_CXX_OPT_LEVEL").ok();
    let mut units = Vec::new();
    for (i, (name, dirs, opt)) in UNITS.iter().enumerate() {
        let last = i + 1 == UNITS.len();
        let mine: Vec<&String> = folders
            .iter()
            .filter(|f| dirs.contains(&f.as_str()) || (last && !UNITS.iter().any(|u| u.1.contains(&f.as_str()))))
            .collect();
        let path = out_dir.join(format!("{}.cc", name));
        write_unit(&path, &src, &mine);
        units.push((path, forced.clone().unwrap_or_else(|| opt.to_string())));
    }

    if target.contains("msvc") {
        compile_msvc(&src, &units);
    } else {
        compile(&src, &out_dir, &units, &target, &host);
    }
    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static=quarnel_core");
    if let Some(lib) = env_value("CXXSTDLIB", &target, &host) {
        if !lib.is_empty() {
            println!("cargo:rustc-link-lib={}", lib.to_string_lossy());
        }
    }
}

/// The subfolders of src/ holding the core's .cc files, sorted.
fn cxx_folders(src: &Path) -> Vec<String> {
    let mut folders = Vec::new();
    for entry in fs::read_dir(src).expect("src/ is readable") {
        let path = entry.expect("src/ is readable").path();
        let name = path.file_name().and_then(|n| n.to_str()).unwrap_or("").to_string();
        if path.is_dir() && name != STANDALONE_DIR {
            folders.push(name);
        }
    }
    folders.sort();
    folders
}

/// Writes the unit that includes every .cc file of `folders`, unless it
/// already says so. Paths are relative to src/, which is on the include path.
fn write_unit(path: &Path, src: &Path, folders: &[&String]) {
    let mut text = String::from("// Written by build.rs: part of the core as one translation unit.\n");
    for folder in folders {
        let mut files: Vec<String> = fs::read_dir(src.join(folder.as_str()))
            .expect("src/ is readable")
            .filter_map(|e| e.ok()?.file_name().into_string().ok())
            .filter(|n| n.ends_with(".cc"))
            .collect();
        files.sort();
        for file in files {
            text.push_str(&format!("#include \"{}/{}\"\n", folder, file));
        }
    }
    if fs::read_to_string(path).ok().as_deref() != Some(text.as_str()) {
        fs::write(path, &text).expect("OUT_DIR is writable");
    }
}

/// The names under which a setting may be given, most specific first.
fn env_names(base: &str, target: &str, host: &str) -> Vec<String> {
    let kind = if target == host { "HOST" } else { "TARGET" };
    vec![
        format!("{}_{}", base, target),
        format!("{}_{}", base, target.replace('-', "_")),
        format!("{}_{}", kind, base),
        base.to_string(),
    ]
}

fn env_value(base: &str, target: &str, host: &str) -> Option<OsString> {
    env_names(base, target, host).into_iter().find_map(env::var_os)
}

/// A command from a setting such as `CXX="ccache g++"`: the program, then
/// its own arguments.
fn command_from(setting: Option<OsString>, default: &str) -> (String, Vec<String>) {
    let text = setting.map(|s| s.to_string_lossy().into_owned()).unwrap_or_default();
    let mut words = text.split_whitespace().map(str::to_string);
    match words.next() {
        Some(program) => (program, words.collect()),
        None => (default.to_string(), Vec::new()),
    }
}

fn fail(message: &str) -> ! {
    eprintln!("error: {}", message);
    exit(1)
}

fn compile(src: &Path, out_dir: &Path, units: &[(PathBuf, String)], target: &str, host: &str) {
    let (cxx, cxx_args) = command_from(env_value("CXX", target, host), "c++");
    let user_flags: Vec<String> = env_value("CXXFLAGS", target, host)
        .map(|f| f.to_string_lossy().split_whitespace().map(str::to_string).collect())
        .unwrap_or_default();
    let parallel = env::var("NUM_JOBS").ok().and_then(|j| j.parse::<usize>().ok()).unwrap_or(1) > 1;

    let mut objects = Vec::new();
    let mut running = Vec::new();
    for (unit, opt) in units {
        let object = unit.with_extension("o");
        let mut cmd = Command::new(&cxx);
        cmd.args(&cxx_args)
            .args(["-std=c++17", "-fno-exceptions", "-fno-rtti", "-fno-threadsafe-statics"])
            .args(["-fvisibility=hidden", "-ffunction-sections", "-fdata-sections"])
            .arg(format!("-O{}", opt))
            .arg("-I")
            .arg(src);
        if !target.contains("windows") {
            cmd.arg("-fPIC");
        }
        cmd.args(&user_flags).arg("-c").arg(unit).arg("-o").arg(&object);
        let child = cmd.spawn().unwrap_or_else(|e| {
            fail(&format!(
                "quarnel needs a C++17 compiler to build, but `{}` could not be run ({}); install one \
                 (for example `apt install g++`) or choose one with the CXX environment variable",
                cxx, e
            ))
        });
        running.push(child);
        if !parallel {
            wait_all(&mut running, &cxx);
        }
        objects.push(object);
    }
    wait_all(&mut running, &cxx);

    let archive = out_dir.join("libquarnel_core.a");
    let _ = fs::remove_file(&archive);
    let (ar, ar_args) = command_from(env_value("AR", target, host), "ar");
    let status = Command::new(&ar).args(&ar_args).arg("crs").arg(&archive).args(&objects).status();
    match status {
        Ok(s) if s.success() => {}
        Ok(s) => fail(&format!("`{} crs` failed ({}) making quarnel's C++ core into a library", ar, s)),
        Err(e) => fail(&format!(
            "quarnel needs an archiver to build, but `{}` could not be run ({}); install binutils \
             or choose one with the AR environment variable",
            ar, e
        )),
    }
}

fn wait_all(running: &mut Vec<std::process::Child>, cxx: &str) {
    let mut failed = false;
    for mut child in running.drain(..) {
        failed |= !child.wait().map(|s| s.success()).unwrap_or(false);
    }
    if failed {
        fail(&format!(
            "compiling quarnel's C++ core with `{}` failed (its messages are above); quarnel needs a \
             compiler with C++17 support, chosen with the CXX environment variable",
            cxx
        ));
    }
}

#[cfg(windows)]
fn compile_msvc(src: &Path, units: &[(PathBuf, String)]) {
    let mut build = cc::Build::new();
    build.cpp(true).cpp_link_stdlib(None).include(src).warnings(false);
    build.flag("/std:c++17").flag("/GR-").flag("/EHs-c-").define("_HAS_EXCEPTIONS", "0");
    for (unit, _) in units {
        build.file(unit);
    }
    if let Err(e) = build.try_compile("quarnel_core") {
        fail(&format!("compiling quarnel's C++ core with MSVC failed: {}", e));
    }
}

#[cfg(not(windows))]
fn compile_msvc(_: &Path, _: &[(PathBuf, String)]) {
    fail("building quarnel for an MSVC target needs a Windows host, where MSVC is found by the cc crate")
}
