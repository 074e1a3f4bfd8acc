// The derive in user crates of every edition, and in a `#![no_std]` crate.
use std::path::Path;
use std::process::Command;

fn check(dir: &str, run: bool) {
    let root = Path::new(env!("CARGO_MANIFEST_DIR"));
    let crate_dir = root.join("tests/editions").join(dir);
    let target = root.join("target/editions");
    let status = Command::new(env!("CARGO"))
        .arg(if run { "run" } else { "build" })
        .arg("--quiet")
        .arg("--target-dir")
        .arg(&target)
        .current_dir(&crate_dir)
        .status()
        .expect("cargo runs");
    assert!(status.success(), "{} failed", dir);
}

#[test]
fn editions() {
    for e in ["e2015", "e2018", "e2021", "e2024"] {
        check(e, true);
    }
    check("no_std", false);
}
