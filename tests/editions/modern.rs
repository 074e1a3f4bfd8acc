use quarnel::Quarnel;

#[derive(Quarnel, Debug, PartialEq)]
enum Shape<T> {
    Empty,
    Circle(T),
    Rect { w: u32, h: u32 },
}

pub fn main() {
    assert!(Shape::<u8>::Empty.is_empty());
    assert_eq!(Shape::Circle(2u8).as_circle(), Some(&2));
    assert_eq!(Shape::<u8>::Rect { w: 1, h: 2 }.into_rect(), Ok((1, 2)));
}
