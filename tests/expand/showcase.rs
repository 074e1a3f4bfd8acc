//! Items of every kind around the enums that derive Quarnel.
#![allow(dead_code)]

use quarnel::Quarnel;
use std::{fmt, marker::PhantomData};

/// A shape.
#[derive(Debug, Quarnel)]
enum Shape {
    Empty,
    Circle(f64),
    Rect { w: u32, h: u32 },
    Pair(u8, i8),
}

#[derive(Debug)]
struct NotDerived {
    shape: Shape,
}

const ORIGIN: NotDerived = NotDerived { shape: Shape::Empty };
type Grid<const N: usize> = [[u8; N]; { 2 + 1 }];

impl fmt::Display for NotDerived where Self: Sized {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "{:?}", self.shape)
    }
}

macro_rules! noop {
    () => {};
}

mod outer {
    use super::*;

    #[cfg_attr(test, allow(unused))]
    #[derive(quarnel::Quarnel)]
    #[allow(non_camel_case_types)]
    pub enum Borrowed<'a, T: Clone + 'a, const N: usize>
    where
        T: fmt::Debug,
    {
        Slice(&'a [T]),
        Array(&'a mut [T; N], Option<&'a &'a str>),
        Callback { f: fn(&T) -> bool, g: Box<dyn Fn() -> u8 + 'a> },
        r#type { r#ref: ::std::vec::Vec<Vec<T>> },
        Nothing(),
        Nada {},
    }

    pub mod inner {
        #[derive(Clone)]
        #[derive(::quarnel::Quarnel)]
        pub(crate) enum Über<T: ?Sized> {
            日本(*const T, std::marker::PhantomData<T>),
            TCPServer,
        }
    }
}

fn main() {
    noop!();
}
