// Enums made by macro_rules!, expanded by the compiler; macro_cases.expanded.rs
// writes out the same enums for the standalone backend.
#![allow(dead_code)]
use quarnel::Quarnel;

macro_rules! fragments {
    ($vis:vis $name:ident<$l:lifetime, $p:ident: $b:path> { $u:ident = $e:expr, $t:ident($ty:ty, &$l2:lifetime $p2:ident), $s:ident { $f:ident: $fty:ty } }) => {
        #[derive(Quarnel)]
        #[repr(u8)]
        $vis enum $name<$l, $p: $b> {
            $u,
            $t($ty, &$l2 $p2),
            $s { $f: $fty },
        }
    };
}
fragments!(pub Frag<'a, T: Clone> { Nothing = 1, Pair(Vec<Option<u8>>, &'a T), Named { field: [(u8, i16); 2] } });

macro_rules! body {
    ($name:ident $($body:tt)*) => {
        #[derive(Quarnel)]
        enum $name $($body)*
    };
}
body!(Body<T> where T: Copy { First(T), Second { a: u8, b: (u8,) }, Third });

macro_rules! whole {
    ($item:item) => { $item };
}
whole!(#[derive(Quarnel)] enum Whole { One(u8), Two });
