// Compiles the C++ core under src/ into the static library that the
// proc-macro crate links.
//
// - Sources: the translation units are the files of src/units/ (`UNITS`),
//   each including its sources in order, and they compile at once unless
//   cargo gives one job. They compile inside OUT_DIR, the sources named by
//   their own paths and the objects by names relative to OUT_DIR, so that a
//   compiler cache hits from any target directory: OUT_DIR is on the command
//   line only when debug information is asked for (`-g…`), to map it away
//   there; the `--remap-path-prefix` mappings of the Rust flags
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
// - Faults: each stops the build here with one sentence naming what it is,
//   instead of failing later in the user's crate. A compile that fails is
//   run again without the user's flags, writing its objects as the build
//   does: a flag is blamed only when that compiles. A compiler killed by a
//   signal, a directory that cannot be written (a full disk) and a compiler
//   that writes no object are named as such; each object is removed before
//   its compile and must exist after it.
// - Guard: the objects must link, as a shared library with the C runtime and
//   nothing else, by the linker rustc uses and for the host, defining the
//   entry points; whatever a flag did, a core that fails this is named by
//   the variable that carried the flag. The archive must hold the objects
//   and define the entry points in its index, else AR is named.
use std::env::{current_dir, var_os};
use std::ffi::OsString;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{exit, Child, Command, Stdio};

/// The translation units: the files src/units/NAME.cc, each including its
/// sources in order.
const UNITS: [&str; 2] = ["quarnel_parse", "quarnel_rest"];
/// What the Rust side calls (bridge/src/lib.rs).
const ENTRY_POINTS: [&str; 2] = ["quarnel_expand", "quarnel_output_free"];
/// The library that the proc-macro crate links, in OUT_DIR.
const LIB: &str = "libquarnel_core.a";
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
        let in_folder = match path.parent() {
            Some(parent) => !parent.as_os_str().is_empty(),
            None => false,
        };
        if path.is_relative() && in_folder {
            if let Ok(here) = current_dir() {
                tool.program = here.join(path).into();
            }
        }
        tool
    }

    /// The remedy that points the variable that chose this tool at `at`
    /// (after `lead`), else `otherwise`.
    fn point(&self, lead: &str, at: &str, otherwise: &str) -> String {
        match &self.var {
            Some(var) => format!("{lead}point {var} at {at}, or unset {var}"),
            None => otherwise.to_string(),
        }
    }

    /// Starts the tool in `dir`; a tool that cannot be run stops the build
    /// with "quarnel needs `needs`…; install `install`", and how to choose
    /// it (`otherwise`: when no variable chose it).
    fn spawn(&self, dir: &Path, args: &[String], needs: &str, install: &str, otherwise: &str) -> Child {
        let mut all = self.args.clone();
        all.extend_from_slice(args);
        let mut cmd = Command::new(&self.program);
        cmd.current_dir(dir).args(&all).stderr(Stdio::piped());
        match cmd.spawn() {
            Ok(child) => child,
            Err(e) => fail(format_args!(
                "quarnel needs {needs} to build, but {} could not be run ({e}); install {install} {}",
                *self,
                self.point("and ", "it", otherwise)
            )),
        }
    }
}

/// How messages show a tool: "`g++` (from CXX)".
impl std::fmt::Display for Tool {
    fn fmt(&self, f: &mut std::fmt::Formatter) -> std::fmt::Result {
        let program = self.program.to_string_lossy();
        match &self.var {
            Some(var) => write!(f, "`{program}` (from {var})"),
            None => write!(f, "`{program}` (the default)"),
        }
    }
}

fn main() {
    let src = PathBuf::from(cargo_var("CARGO_MANIFEST_DIR")).join("src");
    let out_dir = PathBuf::from(cargo_var("OUT_DIR"));
    println!("cargo:rerun-if-changed=src/core_flags.txt\ncargo:rerun-if-env-changed=QUARNEL_CXX_OPT_LEVEL");
    for base in &["CXX", "CXXFLAGS", "AR"] {
        for name in &setting_names(base) {
            println!("cargo:rerun-if-env-changed={name}");
        }
    }

    // The units include their sources from the folders of src/.
    if let Ok(entries) = fs::read_dir(&src) {
        for entry in entries {
            match entry {
                Ok(entry) if entry.path().is_dir() => {
                    println!("cargo:rerun-if-changed=src/{}", entry.file_name().to_string_lossy())
                }
                _ => {}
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
    println!("cargo:rustc-link-search=native={}", out_dir.display());
    // Where the core's sources are, and the standalone backend's, for the
    // build script of quarnel-expand, which compiles them with its own flags
    // (the `links` key of Cargo.toml makes these its DEP_QUARNEL_CORE_0_1_SRC
    // and DEP_QUARNEL_CORE_0_1_STANDALONE). build.rs compiles no file of
    // standalone/.
    let standalone = PathBuf::from(cargo_var("CARGO_MANIFEST_DIR")).join("standalone");
    println!(
        "cargo:src={}\ncargo:standalone={}\ncargo:rustc-link-lib=static=quarnel_core",
        src.display(),
        standalone.display()
    );
}

/// Compiles, archives and checks the core with a compiler of the GNU kind
/// (gcc, clang).
fn compile_gnu(src: &Path, out_dir: &Path, core_flags: &[String]) {
    let mut cxx = Tool::from_setting("CXX", "c++");
    let mut cxx_args = Vec::new();
    let mut debug_info = kept(&cxx.args, &mut cxx_args);
    cxx.args = cxx_args;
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
    let mut flags = vec![format!("-O{opt}"), "-pipe".to_string()];
    let lead = flags.len();
    debug_info |= kept(&user_flags, &mut flags);
    let user_end = flags.len();
    flags.extend_from_slice(core_flags);
    if var_os("CARGO_CFG_TARGET_OS") != Some("windows".into()) {
        flags.push("-fPIC".to_string());
    }
    flags.push(format!("-I{}", src.display()));
    let linker = rust_options(&mut flags);
    // The units compile inside OUT_DIR, which debug information gives as "."
    // (the last mapping that matches wins). Without debug information the
    // command line names no target directory, so that a compiler cache hits
    // from any.
    if debug_info {
        flags.push(format!("-fdebug-prefix-map={}=.", out_dir.display()));
    }

    let mut objects = Vec::new();
    for unit in &UNITS {
        objects.push(format!("{unit}.o"));
    }
    let _ = fs::remove_file(out_dir.join(LIB));
    let parallel = matches!(var_os("NUM_JOBS"), Some(jobs) if jobs != "1");
    let mut said = false;
    if let Some(mut fault) = compile(&cxx, src, out_dir, &flags, parallel, &mut said) {
        // A compile that fails without the user's flags too is not their
        // fault. It writes objects as the build does, so that it shares the
        // failures of the environment.
        if matches!(fault, Fault::Failed) && user_end > lead {
            let mut plain = flags[..lead].to_vec();
            plain.extend_from_slice(&flags[user_end..]);
            fault = match compile(&cxx, src, out_dir, &plain, parallel, &mut said) {
                Some(fault) => fault,
                None => Fault::Flags,
            };
        }
        for object in &objects {
            let _ = fs::remove_file(out_dir.join(object));
        }
        let (with, name) = if user_flags.is_empty() {
            ("", "")
        } else {
            (" with the flags of ", flags_name.as_str())
        };
        let above = if said { " (its messages are above)" } else { "" };
        let compiling = format!("compiling quarnel's C++ core with {cxx}{with}{name}");
        if let Fault::Failed | Fault::Flags = fault {
            if let Err(e) = writable(out_dir) {
                fail(format_args!(
                    "{compiling} failed, and {} cannot be written: {e}{above}",
                    out_dir.display()
                ));
            }
        }
        match fault {
            Fault::Killed(how) => fail(format_args!("{compiling} stopped: {how}{above}")),
            Fault::NoObject(object) => fail(format_args!(
                "{} exited 0 without writing the object {object} of quarnel's C++ core; {}",
                cxx,
                cxx.point("", "a compiler that writes its output", ANOTHER_CXX)
            )),
            Fault::Flags => fail(format_args!(
                "{compiling} failed, and it compiles without those flags{above}: a flag in {blamed} is at fault; \
                 remove it from {blamed}"
            )),
            Fault::Failed => fail(format_args!(
                "{compiling} failed{above}; quarnel needs a C++17 compiler: install one {}",
                cxx.point("and ", "it", CHOOSE_CXX)
            )),
        }
    }

    let mut args = vec!["crs".to_string(), LIB.to_string()];
    args.extend_from_slice(&objects);
    let choose_ar = "or choose one with the AR environment variable";
    let archiving = ar.spawn(out_dir, &args, "an archiver", "binutils", choose_ar);
    let linked = link_check(out_dir, &objects, linker);
    let archived = finish(archiving);
    if !archived.ok {
        let how = match archived.signal {
            Some(signal) => format!(": it was killed by {signal}"),
            None if !archived.messages.is_empty() => " (its messages are above)".to_string(),
            None => String::new(),
        };
        fail(format_args!(
            "{} crs failed making quarnel's C++ core into a library{how}",
            ar
        ));
    }
    match linked {
        Ok(true) => {}
        Ok(false) => fail(format_args!(
            "quarnel's C++ core, compiled by {}, does not link on its own for this host (the linker's messages \
             are above): a flag makes objects that need more than the C runtime, that are for another \
             architecture, that hold LTO data only or that lack the core's entry points; {}",
            cxx,
            if blamed.is_empty() {
                cxx.point("", "another compiler", ANOTHER_CXX)
            } else {
                format!("remove it from {blamed}")
            }
        )),
        Err(e) => fail(format_args!(
            "quarnel's build checks its C++ core by linking it as rustc will, but {e}; install a C compiler, or \
             name rustc's linker (`-C linker` in RUSTFLAGS, or cargo's `target.<triple>.linker`)"
        )),
    }
    if let Some(fault) = archive_fault(out_dir, &objects) {
        fail(format_args!(
            "{} crs, making quarnel's C++ core into a library, {fault}; {}",
            ar,
            ar.point(
                "",
                "an archiver such as binutils' `ar`",
                "install binutils, or choose an archiver with the AR environment variable"
            )
        ));
    }
}

/// The remedies for a compiler that no variable chose.
const CHOOSE_CXX: &str = "or choose one with the CXX environment variable";
const ANOTHER_CXX: &str = "choose another compiler with the CXX environment variable";

/// Why a compile of the core failed.
enum Fault {
    /// The compiler or a program it ran was killed (how, as a sentence's end).
    Killed(String),
    /// The compiler exited 0 but did not write this object.
    NoObject(String),
    /// The compiler reported a failure.
    Failed,
    /// The compile failed with the user's flags and not without them.
    Flags,
}

/// Compiles each unit to its object in `out_dir`, all at once when
/// `parallel`; the first fault, or the first of a compiler killed. An object
/// is removed before its compile, so that one that exists afterwards is new.
/// `said`: set when the compiler printed something.
fn compile(cxx: &Tool, src: &Path, out_dir: &Path, flags: &[String], parallel: bool, said: &mut bool) -> Option<Fault> {
    let mut children = Vec::new();
    let mut fault = None;
    for unit in &UNITS {
        let object = format!("{unit}.o");
        let path = out_dir.join(&object);
        if let Err(e) = fs::remove_file(&path) {
            if path.exists() {
                fail(format_args!("quarnel's build cannot remove {} ({e})", path.display()));
            }
        }
        let mut args = flags.to_vec();
        args.push(format!("{}/units/{unit}.cc", src.display()));
        args.push("-c".to_string());
        args.push("-o".to_string());
        args.push(object.clone());
        let install = "one (for example `apt install g++`)";
        let child = cxx.spawn(out_dir, &args, "a C++17 compiler", install, CHOOSE_CXX);
        if parallel {
            children.push((object, child));
        } else {
            judge(finish(child), out_dir, object, &mut fault, said);
        }
    }
    for (object, child) in children {
        judge(finish(child), out_dir, object, &mut fault, said);
    }
    fault
}

/// Records in `fault` what went wrong in `run`, the compile of `object`:
/// the first fault, or the first of a compiler killed.
fn judge(run: Run, out_dir: &Path, object: String, fault: &mut Option<Fault>, said: &mut bool) {
    *said |= !run.messages.is_empty();
    let written = match fs::metadata(out_dir.join(&object)) {
        Ok(meta) => meta.is_file() && meta.len() > 0,
        Err(_) => false,
    };
    // (GCC's driver names a program of its own that was killed, as
    // clang does its front end)
    let message = run.messages.as_bytes();
    let this = match run.signal {
        Some(signal) => Fault::Killed(format!("the compiler was killed by {signal}")),
        None if holds(message, b"signal terminated program") || holds(message, b"failed due to signal") => {
            Fault::Killed("a program that the compiler ran was killed by a signal".to_string())
        }
        None if !run.ok => Fault::Failed,
        None if !written => Fault::NoObject(object),
        None => return,
    };
    let killed = matches!(this, Fault::Killed(_));
    match fault {
        Some(Fault::Killed(_)) => {}
        Some(_) if !killed => {}
        _ => *fault = Some(this),
    }
}

/// Links `objects` into a shared library, with the C runtime alone and by
/// the linker that rustc uses (`-C linker` of the Rust flags, else the one
/// cargo names, else the C compiler of the host), refusing undefined symbols
/// and requiring the entry points. Whether it linked; an error when the
/// linker could not be run.
fn link_check(out_dir: &Path, objects: &[String], linker: Option<OsString>) -> Result<bool, String> {
    let os = var_os("CARGO_CFG_TARGET_OS").unwrap_or_default();
    let linker = match linker {
        Some(linker) => linker,
        None if os == "windows" => "gcc".into(),
        None => "cc".into(),
    };
    let mut args = Vec::new();
    for arg in &["-shared", "-fno-lto", "-o", "link_check.so"] {
        args.push(arg.to_string());
    }
    args.extend_from_slice(objects);
    // ld64 refuses undefined symbols in a dylib; an ELF library may leave
    // them undefined, a DLL cannot.
    let apple = os == "macos" || os == "ios";
    let require = if apple { "-Wl,-u,_" } else { "-Wl,--require-defined=" };
    if !apple {
        args.push("-Wl,--no-undefined".to_string());
    }
    for entry in &ENTRY_POINTS {
        args.push(format!("{require}{entry}"));
    }
    match Command::new(&linker).current_dir(out_dir).args(&args).status() {
        Ok(status) => Ok(status.success()),
        Err(e) => Err(format!("`{}` could not be run ({e})", linker.to_string_lossy())),
    }
}

/// Appends to `out` the flags that are not `DROPPED`; whether one of them asks
/// for debug information.
fn kept(flags: &[String], out: &mut Vec<String>) -> bool {
    let mut debug_info = false;
    'flags: for flag in flags {
        for prefix in &DROPPED {
            if flag.starts_with(prefix) {
                continue 'flags;
            }
        }
        debug_info |= flag.starts_with("-g") && flag != "-g0";
        out.push(flag.clone());
    }
    debug_info
}

/// How a run of a tool ended, and what it printed (shown as it ends).
struct Run {
    ok: bool,
    /// The signal that killed it: "signal 9 (SIGKILL)".
    signal: Option<String>,
    messages: String,
}

fn finish(child: Child) -> Run {
    let (status, messages) = match child.wait_with_output() {
        Ok(output) => (
            Some(output.status),
            String::from_utf8_lossy(&output.stderr).into_owned(),
        ),
        Err(e) => (
            None,
            format!("quarnel's build cannot wait for a process it started ({e})\n"),
        ),
    };
    eprint!("{messages}");
    match status {
        Some(status) => Run {
            ok: status.success(),
            signal: signal(&status),
            messages,
        },
        None => Run {
            ok: false,
            signal: None,
            messages,
        },
    }
}

#[cfg(unix)]
fn signal(status: &std::process::ExitStatus) -> Option<String> {
    use std::os::unix::process::ExitStatusExt;
    let number = status.signal()?;
    // (the signals that end a compiler most, numbered alike on every Unix)
    let name = match number {
        2 => " (SIGINT)",
        6 => " (SIGABRT)",
        9 => " (SIGKILL)",
        11 => " (SIGSEGV)",
        15 => " (SIGTERM)",
        _ => "",
    };
    Some(format!("signal {number}{name}"))
}

#[cfg(not(unix))]
fn signal(_: &std::process::ExitStatus) -> Option<String> {
    None
}

/// Writes, syncs and removes a file of 1 MiB in `dir`: an error says, in the
/// system's words, why a compiler could not write there.
fn writable(dir: &Path) -> std::io::Result<()> {
    let path = dir.join("space_check");
    let mut written = fs::write(&path, vec![0; 1 << 20]);
    if written.is_ok() {
        written = match fs::File::open(&path) {
            Ok(file) => file.sync_all(),
            Err(e) => Err(e),
        };
    }
    let _ = fs::remove_file(&path);
    written
}

/// What is wrong with the archive LIB in `out_dir`, as what the archiver
/// did; None if nothing. A member must hold each of `objects` (after its
/// name, in BSD's `#1/` form), and the first member must be the index of the
/// symbols, naming the entry points: GNU's `/` (or `/SYM64/`), or BSD's
/// `__.SYMDEF…`.
fn archive_fault(out_dir: &Path, objects: &[String]) -> Option<String> {
    let lib = out_dir.join(LIB);
    let data = match fs::read(&lib) {
        Ok(data) => data,
        Err(_) if !lib.exists() => return Some(format!("exited 0 without writing {LIB}")),
        Err(e) => return Some(format!("wrote {LIB}, which cannot be read ({e})")),
    };
    if !data.starts_with(b"!<arch>\n") {
        return Some(format!("wrote {LIB}, which is not an archive"));
    }
    let mut first: &[u8] = &[];
    for object in objects {
        let bytes = fs::read(out_dir.join(object)).unwrap_or_default();
        let mut held = false;
        let mut at = 8;
        while let Some(header) = data.get(at..at + 60) {
            let size = decimal(&header[48..58]);
            let name = if header.starts_with(b"#1/") {
                decimal(&header[3..16])
            } else {
                0
            };
            let member = data.get(at + 60 + name..at + 60 + size).unwrap_or_default();
            if at == 8 {
                first = member;
            }
            held |= !bytes.is_empty() && member.starts_with(&bytes);
            at += 60 + size + size % 2;
        }
        if !held {
            return Some(format!("wrote {LIB}, which does not hold {object}"));
        }
    }
    let name = data.get(8..).unwrap_or_default();
    let bsd_name = data.get(68..).unwrap_or_default();
    let index = name.starts_with(b"/ ")
        || name.starts_with(b"/SYM64/ ")
        || name.starts_with(b"__.SYMDEF")
        || name.starts_with(b"#1/") && bsd_name.starts_with(b"__.SYMDEF");
    for entry in ENTRY_POINTS {
        if !index || !holds(first, format!("{entry}\0").as_bytes()) {
            return Some(format!("wrote {LIB} without an index that defines {entry}"));
        }
    }
    None
}

/// Whether `bytes` holds `part`, which is not empty.
fn holds(bytes: &[u8], part: &[u8]) -> bool {
    for start in 0..bytes.len() {
        if bytes[start..].starts_with(part) {
            return true;
        }
    }
    false
}

/// The decimal number that `field` begins with, after spaces; 0 if none, or
/// if it is too large to be a size in memory.
fn decimal(field: &[u8]) -> usize {
    let mut number = 0;
    let mut digits = false;
    for &byte in field {
        if byte.is_ascii_digit() {
            if number > usize::MAX / 40 {
                return 0;
            }
            number = number * 10 + usize::from(byte - b'0');
            digits = true;
        } else if digits || byte != b' ' {
            break;
        }
    }
    number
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
    let mut underscored = String::new();
    for part in target.split('-') {
        underscored += part;
        underscored += "_";
    }
    underscored.truncate(target.len());
    let kind = if var_os("HOST") == var_os("TARGET") {
        "HOST"
    } else {
        "TARGET"
    };
    [
        format!("{base}_{target}"),
        format!("{base}_{}", underscored),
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

/// Reads the flags that cargo gives rustc: appends their
/// `--remap-path-prefix` mappings to `maps` as the C++ compiler's
/// -ffile-prefix-map, and returns the linker that they name (`-C linker=…`,
/// `-Clinker=…`, `--codegen linker=…`: the last one wins), else the one
/// cargo names. rustc splits a mapping at its last `=`, the C++ compilers at
/// the first, so a mapping with more than one is left out.
fn rust_options(maps: &mut Vec<String>) -> Option<OsString> {
    let mut linker = var_os("RUSTC_LINKER");
    let flags = rust_flags();
    // An option that takes its value from the next flag.
    let mut pending = "";
    for flag in &flags {
        let (option, value) = match (pending, flag.strip_prefix("-C")) {
            ("-C" | "--codegen" | "--remap-path-prefix", _) => (pending, flag.as_str()),
            (_, Some(value)) => ("-C", value),
            _ => match flag.split_once('=') {
                Some(split) => split,
                None => (flag.as_str(), ""),
            },
        };
        match option {
            "-C" | "--codegen" => {
                if let Some(path) = value.strip_prefix("linker=") {
                    linker = Some(path.into());
                }
            }
            "--remap-path-prefix" if value.matches('=').count() == 1 => {
                maps.push(format!("-ffile-prefix-map={value}"));
            }
            _ => {}
        }
        pending = if value.is_empty() { option } else { "" };
    }
    linker
}

/// The flags that cargo gives rustc.
fn rust_flags() -> Vec<String> {
    let mut flags = Vec::new();
    match var_os("CARGO_ENCODED_RUSTFLAGS") {
        Some(encoded) => {
            for flag in encoded.to_string_lossy().split('\x1f') {
                flags.push(flag.to_string());
            }
        }
        None => flags = words(&var_os("RUSTFLAGS").unwrap_or_default()),
    }
    flags
}

/// A variable that cargo sets.
fn cargo_var(name: &str) -> OsString {
    match var_os(name) {
        Some(value) => value,
        None => fail(format_args!("{name} is not set: build.rs runs under cargo")),
    }
}

fn read(path: &Path) -> String {
    match fs::read_to_string(path) {
        Ok(text) => text,
        Err(e) => fail(format_args!("quarnel's build cannot read {} ({e})", path.display())),
    }
}

fn fail(message: std::fmt::Arguments) -> ! {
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
        fail(format_args!("compiling quarnel's C++ core with MSVC failed: {e}"));
    }
}

#[cfg(not(windows))]
fn compile_msvc(_: &Path, _: &Path, _: &[String]) {
    fail(format_args!(
        "building quarnel for an MSVC target needs a Windows host, where the cc crate finds MSVC"
    ))
}
