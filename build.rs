// Compiles the C++ core under src/ into the static library that the
// proc-macro crate links.
//
// - Sources: the translation units are the files of src/units/ (`UNITS`),
//   each including its sources in order, and they compile at once unless cargo
//   gives one job. They compile inside OUT_DIR, the sources named by their
//   own paths and the objects by names relative to OUT_DIR, with OUT_DIR
//   mapped away in debug information, so that a compiler cache hits from any
//   target directory; the `--remap-path-prefix` mappings of the Rust flags
//   are passed on to the C++ compiler.
// - Tools: the compiler comes from CXX_<target>, CXX_<target_with_underscores>,
//   HOST_CXX or CXX, else `c++`; its flags from CXXFLAGS and the archiver from
//   AR, under the same four names. A setting that names an existing file is
//   that file, spaces and all; otherwise it is a program and its arguments
//   (`ccache g++`). On Windows hosts the `cc` crate finds MSVC.
// - Flags: the user's first, then the core's own (src/core_flags.txt), so that
//   where they disagree the core's win: no exceptions, no RTTI, position
//   independent code. The user's `-O` applies. The derive runs inside rustc, so
//   the user's flags that instrument or defer code generation (`DROPPED`) are
//   left out; QUARNEL_CXX_OPT_LEVEL sets the level of optimization.
// - Guard: the objects must link, as a shared library with the C runtime and
//   nothing else, by the linker rustc uses and for the host, defining the
//   entry points. Whatever a flag did, a core that fails this stops the build
//   here with one sentence naming the variable that carried the flag, instead
//   of failing later in the user's crate.
use std::env::{current_dir, var_os};
use std::ffi::OsString;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{exit, Child, Command};

/// The translation units: the files src/units/NAME.cc, each including its
/// sources in order.
const UNITS: [&str; 2] = ["quarnel_parse", "quarnel_rest"];
/// What the Rust side calls (bridge/src/lib.rs).
const ENTRY_POINTS: [&str; 2] = ["quarnel_expand", "quarnel_output_free"];
/// Prefixes of the user's flags that are left out: link-time optimization
/// (objects of compiler IR that rustc's linker cannot read), sanitizers,
/// coverage, profiling and function instrumentation (calls into runtimes that
/// rustc does not have).
const DROPPED: [&str; 10] = [
    "-flto",
    "-fsanitize",
    "--coverage",
    "-coverage",
    "-fprofile-arcs",
    "-ftest-coverage",
    "-fprofile-generate",
    "-fprofile-instr-generate",
    "-fcoverage-mapping",
    "-finstrument-functions",
];

/// A compiler or archiver: the program, its own arguments, and the variable
/// that chose it (None: the default).
struct Tool {
    program: OsString,
    args: Vec<String>,
    var: Option<String>,
}

impl Tool {
    /// The tool of setting `base`, else `default`.
    fn from_setting(base: &str, default: &str) -> Tool {
        let mut tool = Tool {
            program: default.into(),
            args: Vec::new(),
            var: None,
        };
        if let Some((name, value)) = setting(base) {
            if Path::new(&value).is_file() {
                tool.program = value;
            } else {
                tool.args = words(&value);
                if tool.args.is_empty() {
                    return tool;
                }
                tool.program = tool.args.remove(0).into();
            }
            tool.var = Some(name);
        }
        // The tools run in OUT_DIR: a relative path in a folder is taken from here.
        let path = Path::new(&tool.program);
        if path.is_relative() && path.components().count() > 1 {
            if let Ok(here) = current_dir() {
                tool.program = here.join(path).into();
            }
        }
        tool
    }

    /// How messages show it: "`g++` (from CXX)".
    fn shown(&self) -> String {
        let program = self.program.to_string_lossy();
        match &self.var {
            Some(var) => format!("`{program}` (from {var})"),
            None => format!("`{program}` (the default)"),
        }
    }

    /// After "install one": how to choose it, by the variable `base` or the
    /// one that chose this tool.
    fn advice(&self, base: &str) -> String {
        match &self.var {
            Some(var) => format!("and point {var} at it, or unset {var}"),
            None => format!("or choose one with the {base} environment variable"),
        }
    }

    fn spawn(&self, dir: &Path, args: &[String], base: &str, needs: &str, install: &str) -> Child {
        let mut cmd = Command::new(&self.program);
        cmd.current_dir(dir).args(&self.args).args(args);
        match cmd.spawn() {
            Ok(child) => child,
            Err(e) => fail(&format!(
                "quarnel needs {needs} to build, but {} could not be run ({e}); install {install} {}",
                self.shown(),
                self.advice(base)
            )),
        }
    }
}

fn main() {
    let src = PathBuf::from(cargo_var("CARGO_MANIFEST_DIR")).join("src");
    let out_dir = PathBuf::from(cargo_var("OUT_DIR"));
    let mut cargo =
        String::from("cargo:rerun-if-changed=src/core_flags.txt\ncargo:rerun-if-env-changed=QUARNEL_CXX_OPT_LEVEL\n");
    for base in ["CXX", "CXXFLAGS", "AR"] {
        for name in &setting_names(base) {
            cargo += &format!("cargo:rerun-if-env-changed={name}\n");
        }
    }

    // The units include their sources from the folders of src/.
    if let Ok(entries) = fs::read_dir(&src) {
        for entry in entries.flatten() {
            if entry.path().is_dir() {
                cargo += &format!("cargo:rerun-if-changed=src/{}\n", entry.file_name().to_string_lossy());
            }
        }
    }

    // src/core_flags.txt: a line is a kind of compiler, then its flags.
    let msvc = var_os("CARGO_CFG_TARGET_ENV") == Some("msvc".into());
    let mut core_flags = Vec::new();
    for line in read(&src.join("core_flags.txt")).lines() {
        let flags = words(line.as_ref());
        if !flags.is_empty() && flags[0] == if msvc { "msvc" } else { "gnu" } {
            core_flags.extend_from_slice(&flags[1..]);
        }
    }

    if msvc {
        compile_msvc(&src, &out_dir, &core_flags);
    } else {
        compile_gnu(&src, &out_dir, &core_flags);
    }
    cargo += &format!("cargo:rustc-link-search=native={}\n", out_dir.display());
    // Where the core's sources are, and the standalone backend's, for the
    // build script of quarnel-expand, which compiles them with its own flags
    // (the `links` key of Cargo.toml makes these its DEP_QUARNEL_CORE_0_1_SRC
    // and DEP_QUARNEL_CORE_0_1_STANDALONE). build.rs compiles no file of
    // standalone/.
    cargo += &format!("cargo:src={}\n", src.display());
    let standalone = PathBuf::from(cargo_var("CARGO_MANIFEST_DIR")).join("standalone");
    cargo += &format!("cargo:standalone={}\n", standalone.display());
    println!("{cargo}cargo:rustc-link-lib=static=quarnel_core");
}

/// Compiles, archives and checks the core with a compiler of the GNU kind
/// (gcc, clang).
fn compile_gnu(src: &Path, out_dir: &Path, core_flags: &[String]) {
    let mut cxx = Tool::from_setting("CXX", "c++");
    cxx.args.retain(|arg| !dropped(arg));
    let ar = Tool::from_setting("AR", "ar");
    let (flags_name, user_flags) = match setting("CXXFLAGS") {
        Some((name, value)) => (name, words(&value)),
        None => (String::new(), Vec::new()),
    };
    // The variable to blame for a flag: CXXFLAGS, or CXX when it carries
    // flags itself; none when no variable holds a flag.
    let blamed = match &cxx.var {
        _ if !user_flags.is_empty() => flags_name.clone(),
        Some(var) if !cxx.args.is_empty() => var.clone(),
        _ => String::new(),
    };
    let opt = match var_os("QUARNEL_CXX_OPT_LEVEL") {
        Some(level) => level.to_string_lossy().into_owned(),
        None => "0".to_string(),
    };
    // The flags before the user's, which a compile without them keeps.
    let lead = [format!("-O{opt}"), "-pipe".to_string()];
    let mut flags = lead.to_vec();
    for flag in &user_flags {
        if !dropped(flag) {
            flags.push(flag.clone());
        }
    }
    let user_end = flags.len();
    flags.extend_from_slice(core_flags);
    if var_os("CARGO_CFG_TARGET_OS") != Some("windows".into()) {
        flags.push("-fPIC".to_string());
    }
    flags.push(format!("-I{}", src.display()));
    remapped_prefixes(&mut flags);
    // The units compile as relative names inside OUT_DIR, which debug
    // information gives as "." (the last mapping that matches wins).
    flags.push(format!("-fdebug-prefix-map={}=.", out_dir.display()));

    let parallel = var_os("NUM_JOBS").map_or(false, |jobs| jobs != "1");
    let mut children = Vec::new();
    let mut compiled = true;
    for unit in UNITS {
        let mut args = flags.clone();
        args.extend_from_slice(&[
            format!("{}/units/{unit}.cc", src.display()),
            "-c".to_string(),
            "-o".to_string(),
            format!("{unit}.o"),
        ]);
        children.push(cxx.spawn(
            out_dir,
            &args,
            "CXX",
            "a C++17 compiler",
            "one (for example `apt install g++`)",
        ));
        if !parallel {
            compiled &= wait_all(&mut children);
        }
    }
    if !(wait_all(&mut children) && compiled) {
        let with = if user_flags.is_empty() {
            String::new()
        } else {
            format!(" with the flags of {flags_name}")
        };
        // Whether the compiler takes the core without the user's flags tells
        // which of the two is at fault.
        let mut plain = lead.to_vec();
        plain.extend_from_slice(&flags[user_end..]);
        plain.push("-fsyntax-only".to_string());
        for unit in UNITS {
            let mut args = plain.clone();
            args.push(format!("{}/units/{unit}.cc", src.display()));
            children.push(cxx.spawn(out_dir, &args, "CXX", "a C++17 compiler", "one"));
        }
        if wait_all(&mut children) && user_end > lead.len() {
            fail(&format!(
                "compiling quarnel's C++ core with {}{with} failed, and it compiles without those flags (the \
                 compiler's messages are above): a flag in {blamed} is at fault; remove it from {blamed}",
                cxx.shown()
            ));
        }
        fail(&format!(
            "compiling quarnel's C++ core with {}{with} failed (its messages are above); quarnel needs a C++17 \
             compiler: install one {}",
            cxx.shown(),
            cxx.advice("CXX")
        ));
    }

    let mut objects = Vec::new();
    for unit in UNITS {
        objects.push(format!("{unit}.o"));
    }
    let lib = out_dir.join("libquarnel_core.a");
    let _ = fs::remove_file(&lib);
    let mut args = vec!["crs".to_string(), "libquarnel_core.a".to_string()];
    args.extend_from_slice(&objects);
    let archiving = ar.spawn(out_dir, &args, "AR", "an archiver", "binutils");
    let linked = link_check(out_dir, &objects);
    if !wait_all(&mut vec![archiving]) {
        fail(&format!(
            "{} crs failed making quarnel's C++ core into a library (its messages are above)",
            ar.shown()
        ));
    }
    let remedy = match &cxx.var {
        _ if !blamed.is_empty() => format!("remove it from {blamed}"),
        Some(var) => format!("point {var} at another compiler, or unset {var}"),
        None => "choose another compiler with the CXX environment variable".to_string(),
    };
    match linked {
        Ok(true) => {}
        Ok(false) => fail(&format!(
            "quarnel's C++ core, compiled by {}, does not link on its own for this host (the linker's messages \
             are above): a flag makes objects that need more than the C runtime, that are for another \
             architecture, that hold LTO data only or that lack the core's entry points; {remedy}",
            cxx.shown()
        )),
        Err(e) => fail(&format!(
            "quarnel's build checks its C++ core by linking it as rustc will, but {e}; install a C compiler, or \
             name rustc's linker to cargo (`target.<triple>.linker`)"
        )),
    }
}

/// Links `objects` into a shared library, with the C runtime alone and by
/// the linker that rustc uses (the C compiler of the host unless cargo names
/// another), refusing undefined symbols and requiring the entry points.
/// Whether it linked; an error when the linker could not be run.
fn link_check(out_dir: &Path, objects: &[String]) -> Result<bool, String> {
    let os = var_os("CARGO_CFG_TARGET_OS").unwrap_or_default();
    let linker = match var_os("RUSTC_LINKER") {
        Some(linker) => linker,
        None if os == "windows" => "gcc".into(),
        None => "cc".into(),
    };
    let mut cmd = Command::new(&linker);
    cmd.current_dir(out_dir)
        .args(["-shared", "-fno-lto", "-o", "link_check.so"])
        .args(objects);
    if os == "macos" || os == "ios" {
        // ld64 refuses undefined symbols in a dylib
        for entry in ENTRY_POINTS {
            cmd.arg(format!("-Wl,-u,_{entry}"));
        }
    } else if os != "windows" {
        // (a DLL has no undefined symbols)
        cmd.arg("-Wl,--no-undefined");
        for entry in ENTRY_POINTS {
            cmd.arg(format!("-Wl,--require-defined={entry}"));
        }
    }
    match cmd.status() {
        Ok(status) => Ok(status.success()),
        Err(e) => Err(format!("`{}` could not be run ({e})", linker.to_string_lossy())),
    }
}

fn dropped(flag: &str) -> bool {
    DROPPED.iter().any(|prefix| flag.starts_with(prefix))
}

/// Waits for every child; whether all succeeded.
fn wait_all(children: &mut Vec<Child>) -> bool {
    let mut ok = true;
    for child in children.iter_mut() {
        ok &= matches!(child.wait(), Ok(status) if status.success());
    }
    children.clear();
    ok
}

/// The words of a setting or a line, split at ASCII white space.
fn words(text: &std::ffi::OsStr) -> Vec<String> {
    let mut words = Vec::new();
    for word in text.to_string_lossy().split_ascii_whitespace() {
        words.push(word.to_string());
    }
    words
}

/// The names of a setting, most specific first.
fn setting_names(base: &str) -> [String; 4] {
    let target = cargo_var("TARGET").to_string_lossy().into_owned();
    let kind = if var_os("HOST") == var_os("TARGET") {
        "HOST"
    } else {
        "TARGET"
    };
    [
        format!("{base}_{target}"),
        format!("{base}_{}", target.replace('-', "_")),
        format!("{kind}_{base}"),
        base.to_string(),
    ]
}

/// The first of the names of a setting that is set, and its value.
fn setting(base: &str) -> Option<(String, OsString)> {
    for name in &setting_names(base) {
        if let Some(value) = var_os(name) {
            return Some((name.clone(), value));
        }
    }
    None
}

/// Appends the `--remap-path-prefix` mappings of the Rust flags as the C++
/// compiler's -ffile-prefix-map. rustc splits a mapping at its last `=`, the
/// C++ compilers at the first, so a mapping with more than one is left out.
fn remapped_prefixes(out: &mut Vec<String>) {
    let mut rustflags = Vec::new();
    match var_os("CARGO_ENCODED_RUSTFLAGS") {
        Some(encoded) => {
            for flag in encoded.to_string_lossy().split('\x1f') {
                rustflags.push(flag.to_string());
            }
        }
        None => rustflags = words(&var_os("RUSTFLAGS").unwrap_or_default()),
    }
    let mut after_option = false;
    for flag in &rustflags {
        let map = match flag.strip_prefix("--remap-path-prefix=") {
            Some(map) => map,
            None if after_option => flag,
            None => "",
        };
        after_option = flag == "--remap-path-prefix";
        if map.matches('=').count() == 1 {
            out.push(format!("-ffile-prefix-map={map}"));
        }
    }
}

/// A variable that cargo sets.
fn cargo_var(name: &str) -> OsString {
    match var_os(name) {
        Some(value) => value,
        None => fail(&format!("{name} is not set: build.rs runs under cargo")),
    }
}

fn read(path: &Path) -> String {
    match fs::read_to_string(path) {
        Ok(text) => text,
        Err(e) => fail(&format!("quarnel's build cannot read {} ({e})", path.display())),
    }
}

fn fail(message: &str) -> ! {
    eprintln!("error: {message}");
    exit(1)
}

#[cfg(windows)]
fn compile_msvc(src: &Path, out_dir: &Path, flags: &[String]) {
    let mut build = cc::Build::new();
    build.cpp(true).cpp_link_stdlib(None).include(src).warnings(false);
    for flag in flags {
        build.flag(flag);
    }
    for unit in UNITS {
        build.file(src.join("units").join(format!("{unit}.cc")));
    }
    build.out_dir(out_dir);
    if let Err(e) = build.try_compile("quarnel_core") {
        fail(&format!("compiling quarnel's C++ core with MSVC failed: {e}"));
    }
}

#[cfg(not(windows))]
fn compile_msvc(_: &Path, _: &Path, _: &[String]) {
    fail("building quarnel for an MSVC target needs a Windows host, where the cc crate finds MSVC")
}
