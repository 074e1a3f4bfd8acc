// Types, generics and bounds nested thousands deep (the depths below) expand,
// and the crate compiles with the `#![recursion_limit]` that the enum needs
// without the derive. The derive itself sets no depth limit; rustc does: it
// type-checks the generated methods with its own stack, which overflows at
// some depth beyond these on its default stack (as it does for the same
// methods written by hand), and RUST_MIN_STACK raises. The sources are
// generated here: megabytes of parentheses have no place in the repository.
use std::fmt::Write as _;
use std::process::Command;

mod support;

fn nest(open: &str, core: &str, close: &str, depth: usize) -> String {
    let mut s = open.repeat(depth);
    s.push_str(core);
    s.push_str(&close.repeat(depth));
    s
}

// One program: an enum whose tuple-like and struct-like variants both hold
// `ty`, with the given generics, and the raised recursion limit rustc needs
// for most deep types (references need none).
fn program(limit: bool, pre: &str, generics: &str, ty: &str) -> String {
    let mut s = String::new();
    if limit {
        s.push_str("#![recursion_limit = \"8192\"]\n");
    }
    s.push_str("#![allow(dead_code)]\nuse quarnel::Quarnel;\n");
    s.push_str(pre);
    let _ = writeln!(
        s,
        "#[derive(Quarnel)]\nenum Deep{generics} {{ A({ty}), B {{ x: {ty} }}, C }}"
    );
    s.push_str("fn main() {}\n");
    s
}

#[test]
fn deep_types_generics_and_bounds_expand() {
    let bound = format!(
        "Tr<{}> + Fn({})",
        nest("Option<", "u8", ">", 1000),
        nest("(", "u8", ",)", 1000)
    );
    let cases = [
        ("tuples", program(true, "", "", &nest("(", "u8", ",)", 3000))),
        ("references", program(false, "", "<'a>", &nest("&'a ", "u8", "", 2000))),
        (
            "generic_arguments",
            program(true, "", "", &nest("Option<", "u8", ">", 3000)),
        ),
        ("arrays", program(true, "", "", &nest("[", "u8", "; 1]", 3000))),
        (
            "bounds",
            program(
                false,
                "pub trait Tr<X> {}\n",
                &format!("<T: {bound}> where T: {bound}"),
                "T",
            ),
        ),
    ];

    let bins: Vec<(&str, &str)> = cases.iter().map(|(name, source)| (*name, source.as_str())).collect();
    let dir = support::user_crate("deep-nesting", "quarnel-deep", &bins);
    let out = Command::new(env!("CARGO"))
        .args(["build", "--quiet", "--bins", "-j2", "--target-dir"])
        .arg(dir.join("target"))
        .current_dir(&dir)
        .output()
        .expect("cargo runs");
    assert!(out.status.success(), "{}", String::from_utf8_lossy(&out.stderr));
}
