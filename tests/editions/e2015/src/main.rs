// A 2015 crate. It declares `extern crate quarnel;` (in 2015 a bare
// `use quarnel::Quarnel;` does not resolve) and no `extern crate core;`: the
// generated `::core::result::Result` is resolved by the edition of the
// derive's own crate, so not even a `core` module at this crate's root, which
// a 2015 `::core` would name, captures it.
#[macro_use]
extern crate quarnel;

#[allow(dead_code)]
mod core {
    pub mod result {
        pub struct Result;
    }
}

#[derive(Quarnel, Debug, PartialEq)]
enum Shape {
    Empty,
    Circle(u32),
    Rect { w: u32, h: u32 },
}

fn main() {
    assert!(Shape::Empty.is_empty());
    assert_eq!(Shape::Circle(2).as_circle(), Some(&2));
    assert_eq!(Shape::Rect { w: 1, h: 2 }.into_rect(), Ok((1, 2)));
}
