// Syntax of nightly Rust inside fields and bounds: the derive passes it on
// as written. Needs a nightly toolchain, so it is ignored by default and shown
// so; `make test` runs it (`-- --ignored`) where rustup has one, and says that
// it skipped it otherwise. Run without nightly, it fails.
use std::path::Path;
use std::process::{Command, Output};

mod support;

const RTN: &str = r#"#![feature(return_type_notation)]
use quarnel::Quarnel;

pub trait Tr {
    fn m() -> impl Sized;
}
pub struct X;
impl Tr for X {
    fn m() -> impl Sized {}
}

#[derive(Quarnel)]
enum E<T: Tr<m(..): Send> + Sized>
where
    T::m(..): Send,
{
    A(T),
    B { x: u8 },
    C,
}

fn main() {
    let b: E<X> = E::B { x: 3 };
    assert_eq!(b.as_b(), Some(&3));
    assert!(E::<X>::C.is_c());
    assert!(E::A(X).into_a().is_ok());
}
"#;

// The derive reads the field; the accessors it generates then read an
// unsafe field in safe code, which the compiler refuses (E0133).
const UNSAFE_FIELD: &str = r#"#![feature(unsafe_fields)]
#![allow(incomplete_features)]
use quarnel::Quarnel;

#[derive(Quarnel)]
enum E {
    A { unsafe x: u8, y: u8 },
    B(u8),
}

fn main() {}
"#;

fn has_nightly() -> bool {
    Command::new("rustup")
        .args(["toolchain", "list"])
        .output()
        .map(|o| {
            String::from_utf8_lossy(&o.stdout)
                .lines()
                .any(|l| l.starts_with("nightly"))
        })
        .unwrap_or(false)
}

fn nightly_cargo(dir: &Path, args: &[&str]) -> Output {
    Command::new("rustup")
        .args(["run", "nightly", "cargo"])
        .args(args)
        .arg("--target-dir")
        .arg(dir.join("target"))
        .current_dir(dir)
        .env_remove("RUSTC")
        .env_remove("RUSTDOC")
        .env_remove("CARGO")
        .env_remove("RUSTUP_TOOLCHAIN")
        .output()
        .expect("rustup runs")
}

#[test]
#[ignore = "needs a nightly toolchain: make test runs it where rustup has one"]
fn nightly_fields_and_bounds_expand() {
    assert!(
        has_nightly(),
        "no nightly toolchain (rustup toolchain list): rustup toolchain install nightly"
    );
    let dir = support::user_crate(
        "nightly",
        "quarnel-nightly",
        &[("rtn", RTN), ("unsafe_field", UNSAFE_FIELD)],
    );

    let rtn = nightly_cargo(&dir, &["run", "--quiet", "-j2", "--bin", "rtn"]);
    assert!(rtn.status.success(), "{}", String::from_utf8_lossy(&rtn.stderr));

    let unsafe_field = nightly_cargo(&dir, &["build", "--quiet", "-j2", "--bin", "unsafe_field"]);
    let err = String::from_utf8_lossy(&unsafe_field.stderr);
    assert!(!unsafe_field.status.success());
    // Refused by the compiler's safety check at the field, not by the derive.
    assert!(err.contains("error[E0133]: use of unsafe field"), "{}", err);
    assert!(!err.contains("expected identifier"), "{}", err);
    assert!(err.contains("unsafe x: u8"), "{}", err);
}
