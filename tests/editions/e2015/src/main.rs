// A 2015 crate: `::core` names an item of the crate root there, so the crate
// declares `extern crate core;` for the generated `::core::result::Result`.
extern crate core;
#[macro_use]
extern crate quarnel;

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
