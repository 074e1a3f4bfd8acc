// The generated methods under rustc: what they return and how they resolve.
#![allow(dead_code, non_camel_case_types, clippy::disallowed_names)]

use quarnel::Quarnel;

#[derive(Quarnel, Debug, PartialEq)]
enum UnitVariants {
    Zero,
    One,
    Two = 2,
}

#[test]
fn unit_variants_get_predicates() {
    assert!(UnitVariants::Zero.is_zero());
    assert!(!UnitVariants::Zero.is_one());
    assert!(UnitVariants::Two.is_two());
    assert!(!UnitVariants::One.is_two() && !UnitVariants::Zero.is_two());
}

#[derive(Quarnel, Debug, PartialEq)]
enum OneEnum {
    One(u32),
}

#[derive(Quarnel, Debug, PartialEq)]
enum ManyVariants {
    Unit,
    One(u32),
    Two(u32, i32),
    Three(bool, u32, i64),
    Pair((u8, u8)),
    Empty(),
    Named { one: u32 },
    NamedThree { one: bool, two: u32, three: i64 },
    NamedEmpty {},
    NamedPair { pair: (u32, i32) },
}

#[test]
fn tuple_variants() {
    let mut v = OneEnum::One(1);
    assert_eq!(v.as_one(), Some(&1));
    *v.as_one_mut().unwrap() = 7;
    assert_eq!(v.into_one(), Ok(7));

    let mut three = ManyVariants::Three(true, 1, 2);
    assert_eq!(three.as_three(), Some((&true, &1, &2)));
    if let Some((a, b, c)) = three.as_three_mut() {
        *a = false;
        *b += 10;
        *c -= 1;
    }
    assert_eq!(three.into_three(), Ok((false, 11, 1)));

    let two = ManyVariants::Two(3, -4);
    let r: Option<(&u32, &i32)> = two.as_two();
    assert_eq!(r, Some((&3, &-4)));

    // A single tuple-typed field is one field, not flattened.
    let pair = ManyVariants::Pair((1, 2));
    let p: Option<&(u8, u8)> = pair.as_pair();
    assert_eq!(p, Some(&(1, 2)));

    let mut empty = ManyVariants::Empty();
    assert_eq!(empty.as_empty(), Some(()));
    assert_eq!(empty.as_empty_mut(), Some(()));
    assert_eq!(empty.into_empty(), Ok(()));
}

#[test]
fn struct_variants() {
    let mut named = ManyVariants::Named { one: 5 };
    let r: Option<&u32> = named.as_named();
    assert_eq!(r, Some(&5));
    *named.as_named_mut().unwrap() += 1;
    assert_eq!(named.into_named(), Ok(6));

    let mut three = ManyVariants::NamedThree {
        one: true,
        two: 1,
        three: 2,
    };
    assert_eq!(three.as_named_three(), Some((&true, &1, &2)));
    if let Some((_, two, three)) = three.as_named_three_mut() {
        *two = 9;
        *three = -9;
    }
    assert_eq!(three.into_named_three(), Ok((true, 9, -9)));

    let mut pair = ManyVariants::NamedPair { pair: (1, -1) };
    let p: Option<&mut (u32, i32)> = pair.as_named_pair_mut();
    p.unwrap().0 = 4;
    assert_eq!(pair.as_named_pair(), Some(&(4, -1)));

    let empty = ManyVariants::NamedEmpty {};
    assert_eq!(empty.as_named_empty(), Some(()));
    assert_eq!(empty.into_named_empty(), Ok(()));
}

#[test]
fn other_variants_give_none_and_the_value_back() {
    let mut v = ManyVariants::Unit;
    assert!(v.as_one().is_none() && v.as_one_mut().is_none());
    assert!(v.as_named_three().is_none() && v.as_named_empty_mut().is_none());
    assert!(v.as_empty().is_none());
    assert!(v.is_unit());
    assert_eq!(ManyVariants::One(3).into_three(), Err(ManyVariants::One(3)));
    assert_eq!(ManyVariants::One(3).into_named(), Err(ManyVariants::One(3)));
    assert_eq!(ManyVariants::Unit.into_empty(), Err(ManyVariants::Unit));
    // The wildcard arm exists even when there is no other variant.
    assert_eq!(OneEnum::One(1).into_one(), Ok(1));
}

#[derive(Quarnel, Debug, PartialEq)]
enum Raw {
    r#type(u8),
    r#Type,
    r#match { r#type: u8, r#fn: u16 },
    // Its `as_…` would be `as`, a keyword, but a unit variant has only `is`.
    __,
}

#[test]
fn raw_and_keyword_names() {
    assert_eq!(Raw::r#type(1).as_r_type(), Some(&1));
    assert!(Raw::r#Type.is_r_type());
    let m = Raw::r#match { r#type: 1, r#fn: 2 };
    assert_eq!(m.into_r_match(), Ok((1, 2)));
    assert!(Raw::__.is() && !Raw::r#Type.is());
}

/// The enum.
#[derive(Quarnel, Debug, Clone, Copy, PartialEq)]
pub(crate) enum Attributed {
    /// A unit variant with a doc comment.
    #[allow(unused)]
    First,
    #[doc = "explicit doc"]
    Second(#[allow(unused)] u8),
    Third {
        /// A documented field.
        #[allow(unused)]
        x: u8,
    },
}

// Discriminant expressions are skipped, however they are written. (Explicit
// discriminants on tuple and struct variants need Rust 1.66: the 2024 crate of
// tests/editions has them.)
#[derive(Quarnel)]
#[repr(u8)]
enum Discriminants {
    A = 1 << 2,
    B = (3 + 1) * 2,
    C = u8::MAX - 250,
}

mod private {
    use quarnel::Quarnel;

    #[derive(Quarnel)]
    enum Hidden {
        A(u8),
    }

    pub fn use_hidden() -> Option<u8> {
        Hidden::A(4).as_a().copied()
    }
}

#[test]
fn attributes_discriminants_and_visibility() {
    assert!(Attributed::First.is_first());
    assert_eq!(Attributed::Second(4).as_second(), Some(&4));
    assert_eq!(Attributed::Third { x: 1 }.into_third(), Ok(1));
    assert_eq!(private::use_hidden(), Some(4));
    assert!(Discriminants::C.is_c() && !Discriminants::B.is_c());
    assert_eq!(
        [Discriminants::A as u8, Discriminants::B as u8, Discriminants::C as u8],
        [4, 8, 5]
    );
}

// An enum with `Drop` takes the derive when its fields are `Copy`: `into_…`
// copies them out, and the value is dropped.
#[derive(Quarnel)]
enum Guarded<'a> {
    Counted(&'a std::cell::Cell<u32>, u8),
    Idle,
}

impl Drop for Guarded<'_> {
    fn drop(&mut self) {
        if let Guarded::Counted(drops, _) = self {
            drops.set(drops.get() + 1);
        }
    }
}

#[test]
fn drop_with_copy_fields() {
    let drops = std::cell::Cell::new(0);
    let (back, n) = Guarded::Counted(&drops, 5).into_counted().ok().unwrap();
    assert_eq!((back.get(), n), (1, 5));
    assert!(Guarded::Idle.is_idle() && Guarded::Idle.into_counted().is_err());
    assert_eq!(drops.get(), 1);
}

#[derive(Quarnel, Debug, PartialEq)]
enum Unicode {
    Über(u8),
    ΟΔΟΣ,
    日本,
    アイ,
    TCPServer { port: u16 },
    IPv4(u32),
}

#[test]
fn non_ascii_and_acronym_names() {
    assert_eq!(Unicode::Über(1).as_über(), Some(&1));
    assert!(Unicode::ΟΔΟΣ.is_οδος());
    assert!(Unicode::日本.is_日_本());
    assert!(Unicode::アイ.is_アイ());
    let mut s = Unicode::TCPServer { port: 80 };
    *s.as_tcp_server_mut().unwrap() = 8080;
    assert_eq!(s.into_tcp_server(), Ok(8080));
    assert_eq!(Unicode::IPv4(1).as_i_pv4(), Some(&1));
}

mod shadowed {
    // The methods use the `Option`/`Some`/`None` visible where the derive is
    // used; `::core::result::Result` is unaffected by a local `Result`.
    #[derive(Debug, PartialEq)]
    pub enum Option<T> {
        Some(T),
        None,
    }
    use self::Option::{None, Some};
    #[allow(dead_code)]
    type Result = ();

    #[derive(quarnel::Quarnel, Debug, PartialEq)]
    pub enum Value {
        Int(i64),
    }

    #[test]
    fn local_option_is_used() {
        let v = Value::Int(3);
        assert_eq!(v.as_int(), Some(&3));
        let r: ::core::result::Result<i64, Value> = v.into_int();
        assert_eq!(r, Ok(3));
    }
}

#[derive(Quarnel, Debug, PartialEq)]
enum Kind<'a, T> {
    Empty,
    Full(&'a T, T),
}

#[derive(Quarnel, Debug)]
enum E<'a, T: Clone = u8>
where
    T: Copy,
{
    A(&'a T),
}

#[derive(Quarnel, Debug, PartialEq)]
enum Buf<const N: usize = 3> {
    Data([u8; N]),
    None_,
}

#[derive(Quarnel)]
enum Attr<#[allow(unused)] T> {
    V(T),
}

#[derive(Quarnel)]
enum Unsized<'a, T: ?Sized> {
    R(&'a T),
}

#[derive(Quarnel)]
enum Hr<F>
where
    for<'x> F: Fn(&'x u8) -> u8,
{
    Call(F),
}

#[derive(Quarnel)]
enum Iter<I: Iterator<Item = u8>>
where
    I: Clone,
{
    It(I),
}

#[test]
fn generic_enums() {
    let x = 5u32;
    let k = Kind::Full(&x, 6);
    assert_eq!(k.as_full(), Some((&&x, &6)));
    assert!(Kind::<u8>::Empty.is_empty());
    let e: E<'_, u16> = E::A(&7);
    assert_eq!(e.into_a().ok(), Some(&7));
    let b: Buf = Buf::Data([1, 2, 3]);
    assert_eq!(b.as_data(), Some(&[1, 2, 3]));
    assert!(Buf::<2>::None_.is_none());
    assert_eq!(Attr::V(1).into_v().ok(), Some(1));
    let s: &str = "hi";
    assert_eq!(Unsized::R(s).as_r(), Some(&"hi"));
    let h = Hr::Call(|b: &u8| *b + 1);
    assert_eq!(h.as_call().map(|f| f(&1)), Some(2));
    let it = Iter::It([1u8, 2].into_iter());
    assert_eq!(it.into_it().ok().map(|i| i.sum::<u8>()), Some(3));
}

macro_rules! make_enum {
    ($name:ident, $v:ident, $t:ty, $vis:vis) => {
        #[derive(Quarnel, Debug, PartialEq)]
        $vis enum $name {
            $v($t),
            Other { f: $t },
        }
    };
}
make_enum!(FromMacro, Made, Vec<u8>, pub(crate));

#[test]
fn enums_made_by_macros() {
    let m = FromMacro::Made(vec![1]);
    assert_eq!(m.as_made(), Some(&vec![1]));
    assert_eq!(FromMacro::Other { f: vec![] }.into_other(), Ok(vec![]));
}

// An enum without variants gets an empty impl block, and the crate builds.
#[derive(Quarnel)]
enum Never {}

#[test]
fn empty_enum_builds() {
    fn takes(_: Option<Never>) {}
    takes(None);
}
