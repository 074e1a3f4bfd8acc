// Enums expanded by both backends (tests/backends/backends_agree.sh): the compiler's
// and the standalone one must give the same tokens for each.
#![allow(dead_code, non_camel_case_types, unused_doc_comments)]
use quarnel::Quarnel;

#[derive(Quarnel)]
pub enum Shapes {
    Empty,
    Circle(f64),
    Pair(u8, i16),
    Nothing(),
    Rect { w: u32, h: u32 },
    Point { x: i64 },
    Blank {},
}

#[derive(Quarnel)]
pub enum Generic<'a, 'b: 'a, T: Clone + 'a, U = u8, const N: usize = 3>
where
    T: Iterator<Item = u8>,
    U: Copy,
{
    Borrowed(&'a T, &'b [U; N]),
    Owned { t: T, u: Option<U> },
    Fn(fn(&'a u8) -> &'a u8),
    Boxed(Box<dyn Fn(T) -> U + 'b>),
    None_,
}

#[derive(Quarnel)]
enum Raw {
    r#type,
    r#Match(u8),
    r#loop { r#in: u8, r#fn: u16 },
    HTTPServer,
    IPv4(u8),
    Foo_Bar,
}

#[derive(Quarnel)]
pub(crate) enum Unicode {
    ΟΔΟΣ,
    日本(u8),
    Straße { ß: u8 },
    Ǆemal,
    Café(char),
}

#[derive(Quarnel)]
enum Attributed {
    /// documented
    #[allow(unused)]
    A = 1,
    #[cfg(all())]
    B = 2 + 3,
}

// Doc comments on generic parameters are copied into the impl header: their
// literals must be escaped the way the compiler writes them (combining marks,
// format and separator characters, quotes).
#[derive(Quarnel)]
enum Documented<
    /// áb ​ it's "q" \ ­ 󠀁	
    'a,
    /** ̀x  it's
     * second line */
    T,
> {
    Ref(&'a T),
}

// What the comparison must read as the token model does: a raw identifier
// that is a keyword (`r#impl` is no impl block), a type path with `::<`
// (which the compiler's printer writes `Vec<u8>`, where an expression path
// keeps it), and a name with a combining mark (`İstanbul` gives
// `is_i̇stanbul`, U+0307 inside the identifier).
#[derive(Quarnel)]
enum Lexing<T>
where
    [(); core::mem::size_of::<u32>()]: Sized,
{
    r#impl,
    r#Match,
    Bytes(Vec::<u8>, Option::<T>),
    İstanbul,
}
