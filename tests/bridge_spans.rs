// The bridge under the compiler, with a core of the test's own that hands
// back chosen tokens: the spans it gives created tokens, and what it refuses.
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;

// A derive whose core answers every input `enum E { A }` (trees: `enum` 0,
// `E` 1, the brace group 2, `A` 3) with `compile_error!{"…"}`, every token of
// it at the span of the brace group's closing delimiter, its group with the
// delimiter code DELIM. The output is made of the bridge's own structs.
const FAKE_DERIVE: &str = r#"
extern crate proc_macro;
use proc_macro::TokenStream;
use quarnel_bridge::{IdentFn, Input, Output, OutputToken, COMPILE_ERRORS, KIND_GROUP, KIND_IDENT,
                     KIND_LITERAL, KIND_PUNCT, LITERAL_STRING, SPACING_ALONE, SPAN_CLOSE};
use std::ffi::c_void;

const TEXT: &str = "compile_errorat the closing brace";
const GROUP: u32 = 2;
const AT: u32 = SPAN_CLOSE | (GROUP + 1);
const fn created(kind: u8, flags: u8, punct: u8, text_off: u32, text_len: u32, extent: u32) -> OutputToken {
    OutputToken { kind, flags, copied: 0, punct, reference: AT, text_off, text_len, extent }
}
static TOKENS: [OutputToken; 4] = [
    created(KIND_IDENT, 0, 0, 0, 13, 0),
    created(KIND_PUNCT, SPACING_ALONE, b'!', 0, 0, 0),
    created(KIND_GROUP, DELIM, 0, 0, 0, 1),
    created(KIND_LITERAL, LITERAL_STRING, 0, 13, 20, 0),
];

unsafe extern "C" fn expand(_: *const Input, _: *mut c_void, _: IdentFn, out: *mut Output) {
    *out = Output { status: COMPILE_ERRORS, tokens: TOKENS.as_ptr(), count: 4, text: TEXT.as_ptr(),
                    text_len: TEXT.len(), message: std::ptr::null(), message_len: 0,
                    owner: std::ptr::null_mut() };
}

unsafe extern "C" fn free(_: *mut Output) {}

#[proc_macro_derive(Fake)]
pub fn fake(input: TokenStream) -> TokenStream {
    unsafe { quarnel_bridge::expand(input, quarnel_bridge::Core { expand, free }) }
}
"#;

const USER: &str = "#[derive(fake::Fake)]\nenum E {\n    A\n}\n\nfn main() {}\n";

/// Builds a user of the fake derive with delimiter code `delim`; the build's
/// standard error.
fn build(name: &str, delim: u8) -> String {
    let root = Path::new(env!("CARGO_MANIFEST_DIR"));
    let dir: PathBuf = Path::new(env!("CARGO_TARGET_TMPDIR")).join(name);
    fs::create_dir_all(dir.join("fake/src")).expect("create the derive");
    fs::create_dir_all(dir.join("src")).expect("create the user");
    fs::write(
        dir.join("fake/Cargo.toml"),
        format!(
            "[package]\nname = \"fake\"\nversion = \"0.0.0\"\nedition = \"2021\"\n\n[lib]\nproc-macro = true\n\n\
             [dependencies]\nquarnel-bridge = {{ path = {:?} }}\n",
            root.join("bridge")
        ),
    )
    .expect("write the derive's Cargo.toml");
    fs::write(
        dir.join("fake/src/lib.rs"),
        FAKE_DERIVE.replace("KIND_GROUP, DELIM,", &format!("KIND_GROUP, {},", delim)),
    )
    .expect("write the derive");
    fs::write(
        dir.join("Cargo.toml"),
        "[package]\nname = \"user\"\nversion = \"0.0.0\"\nedition = \"2021\"\n\n\
         [dependencies]\nfake = { path = \"fake\" }\n\n[workspace]\nmembers = [\"fake\"]\n",
    )
    .expect("write the user's Cargo.toml");
    fs::write(dir.join("src/main.rs"), USER).expect("write the user");
    let out = Command::new(env!("CARGO"))
        .args(["build", "--quiet"])
        .current_dir(&dir)
        .output()
        .expect("cargo runs");
    assert!(!out.status.success(), "the build must fail");
    String::from_utf8_lossy(&out.stderr).into_owned()
}

#[test]
fn created_tokens_take_the_closing_delimiters_span() {
    let stderr = build("bridge_close_span", 1);
    // The error is at the `}` of line 4, column 1, not at the group's `{`
    // (line 2) or over the whole group.
    assert!(stderr.contains("error: at the closing brace"), "{}", stderr);
    assert!(stderr.contains("src/main.rs:4:1"), "{}", stderr);
    assert!(!stderr.contains("src/main.rs:2:"), "{}", stderr);
}

#[test]
fn an_unknown_delimiter_is_an_internal_error() {
    let stderr = build("bridge_unknown_delimiter", 7);
    assert!(
        stderr.contains("quarnel: internal error: unknown delimiter"),
        "{}",
        stderr
    );
}
