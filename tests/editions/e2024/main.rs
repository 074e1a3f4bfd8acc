// Edition 2024 needs Rust 1.85, so its crate also holds what Rust 1.63
// refuses, besides the program of every edition since 2018.
#[path = "../modern.rs"]
mod modern;

use quarnel::Quarnel;

// Explicit discriminants on tuple and struct variants (Rust 1.66 on).
#[derive(Quarnel, Debug, PartialEq)]
#[repr(u8)]
enum Tagged {
    Unit = 1,
    Tuple(u8) = 1 << 2,
    Named { x: u8 } = 3 + 4,
}

fn main() {
    modern::main();
    assert!(Tagged::Unit.is_unit());
    assert_eq!(Tagged::Tuple(3).as_tuple(), Some(&3));
    assert_eq!(Tagged::Named { x: 5 }.into_named(), Ok(5));
    assert_eq!(Tagged::Tuple(9).into_named(), Err(Tagged::Tuple(9)));
}
