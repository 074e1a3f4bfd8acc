#![deny(deprecated)]
use quarnel::Quarnel;

// A field type is copied with its own span: the use of a deprecated type in
// the generated methods is reported at the field, where the enum itself
// uses it, and not at the derive.
#[deprecated]
pub struct Old;

#[derive(Quarnel)]
pub enum E {
    A(Old),
    B { old: Old },
}

fn main() {}
