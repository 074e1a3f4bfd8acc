// A 2015 crate. It declares `extern crate quarnel;` (in 2015 a bare
// `use quarnel::Quarnel;` does not resolve) and no `extern crate core;`: the
// generated `::core::result::Result` is resolved by the edition of the
// derive's own crate, so not even a `core` module at this crate's root, which
// a 2015 `::core` would name, captures it. The names below are lowercase
// keywords of later editions.
#![allow(non_camel_case_types)]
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

// `async`, `await`, `dyn` and `try` are identifiers in this edition: as
// names of variants, fields, modules and parameters, and as path segments,
// while `dyn Trait` is still a trait object.
mod dyn {
    #[derive(Debug, PartialEq)]
    pub struct X;
}

mod async {
    pub trait Tr {
        fn get(&self) -> u8;
    }
    impl Tr for u8 {
        fn get(&self) -> u8 {
            *self
        }
    }
    impl Tr for ::dyn::X {
        fn get(&self) -> u8 {
            7
        }
    }
}

#[derive(Quarnel)]
#[allow(dead_code)]
enum Op<'a, try: async::Tr, T: async::Tr + ?Sized = dyn async::Tr>
where
    try: async::Tr,
{
    async,
    await(dyn::X),
    try { async: try, dyn: &'a T },
    dyn(Box<dyn async::Tr>, &'a dyn async::Tr),
}

fn main() {
    use async::Tr;

    assert!(Shape::Empty.is_empty());
    assert_eq!(Shape::Circle(2).as_circle(), Some(&2));
    assert_eq!(Shape::Rect { w: 1, h: 2 }.into_rect(), Ok((1, 2)));

    let x = dyn::X;
    let op: Op<u8> = Op::async;
    assert!(op.is_async());
    let op: Op<u8, dyn::X> = Op::await(dyn::X);
    assert_eq!(op.as_await(), Some(&dyn::X));
    let op: Op<u8, dyn::X> = Op::try { async: 3, dyn: &x };
    assert_eq!(op.into_try().ok().map(|(a, d)| (a, d.get())), Some((3, 7)));
    let op: Op<u8> = Op::dyn(Box::new(dyn::X), &x);
    assert_eq!(op.as_dyn().map(|(b, r)| b.get() + r.get()), Some(14));
}
