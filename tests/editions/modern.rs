use quarnel::Quarnel;

#[derive(Quarnel, Debug, PartialEq)]
enum Shape<T> {
    Empty,
    Circle(T),
    Rect { w: u32, h: u32 },
}

// Explicit discriminants on tuple and struct variants (Rust 1.66 on).
#[derive(Quarnel, Debug, PartialEq)]
#[repr(u8)]
enum Tagged {
    Unit = 1,
    Tuple(u8) = 1 << 2,
    Named { x: u8 } = 3 + 4,
}

fn main() {
    assert!(Shape::<u8>::Empty.is_empty());
    assert_eq!(Shape::Circle(2u8).as_circle(), Some(&2));
    assert_eq!(Shape::<u8>::Rect { w: 1, h: 2 }.into_rect(), Ok((1, 2)));
    assert!(Tagged::Unit.is_unit());
    assert_eq!(Tagged::Tuple(3).as_tuple(), Some(&3));
    assert_eq!(Tagged::Named { x: 5 }.into_named(), Ok(5));
    assert_eq!(Tagged::Tuple(9).into_named(), Err(Tagged::Tuple(9)));
}
