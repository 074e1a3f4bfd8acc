// What the tests that build a crate of their own share.
use std::fs;
use std::path::{Path, PathBuf};

/// A crate `package` in the directory `dir` below the tests' temporary
/// directory, a workspace of its own that depends on this checkout's quarnel,
/// with one binary `src/bin/NAME.rs` for each (NAME, source) of `bins`.
/// Returns the directory.
pub fn user_crate(dir: &str, package: &str, bins: &[(&str, &str)]) -> PathBuf {
    let root = Path::new(env!("CARGO_MANIFEST_DIR"));
    let dir = Path::new(env!("CARGO_TARGET_TMPDIR")).join(dir);
    let bin_dir = dir.join("src/bin");
    fs::create_dir_all(&bin_dir).expect("create the crate");
    fs::write(
        dir.join("Cargo.toml"),
        format!(
            "[package]\nname = \"{}\"\nversion = \"0.0.0\"\nedition = \"2021\"\npublish = false\n\n\
             [dependencies]\nquarnel = {{ path = {:?} }}\n\n[workspace]\n",
            package, root
        ),
    )
    .expect("write Cargo.toml");
    for (name, source) in bins {
        fs::write(bin_dir.join(format!("{}.rs", name)), source).expect("write a binary");
    }
    dir
}
