//! Derive `is_…`, `as_…_mut`, `as_…` and `into_…` accessors for the variants
//! of an enum.
//!
//! `#[derive(Quarnel)]` on an enum generates one inherent impl block: a
//! predicate `is_…` for every unit variant, and `as_…_mut`, `as_…` and
//! `into_…` for every tuple-like or struct-like variant. The derive's page,
//! [`Quarnel`](derive@Quarnel), has the full description: the methods, the
//! naming rule, the errors and what the derive leaves to the compiler.
//!
//! ```
//! use quarnel::Quarnel;
//!
//! #[derive(Quarnel, Debug, PartialEq)]
//! enum Shape<T> {
//!     Empty,
//!     Circle(T),
//!     Rect { w: u32, h: u32 },
//! }
//!
//! let mut s = Shape::<f64>::Rect { w: 2, h: 3 };
//! assert!(!s.is_empty() && Shape::<f64>::Empty.is_empty());
//! assert_eq!(s.as_rect(), Some((&2, &3)));
//! if let Some((w, _)) = s.as_rect_mut() {
//!     *w = 5;
//! }
//! assert_eq!(s.into_rect(), Ok((5, 3)));
//! assert_eq!(Shape::Circle(1.5).as_circle(), Some(&1.5));
//! assert_eq!(Shape::Circle(1.5).into_rect(), Err(Shape::Circle(1.5)));
//! ```
//!
//! # Editions, Rust versions and the C++ compiler
//!
//! Editions 2018, 2021 and 2024 need nothing. A 2015 crate brings the derive
//! in with `#[macro_use] extern crate quarnel;` and needs nothing else: the
//! generated `::core::result::Result` resolves by the edition of this crate.
//! `#![no_std]` crates work.
//!
//! The minimum Rust version is 1.63, the oldest toolchain it is built and
//! tested with (the bridge itself uses only `proc_macro` interfaces stable
//! since 1.55). The derive's logic is C++, compiled by
//! the build script: building needs a C++17 compiler (`CXX`, else `c++`;
//! MSVC on Windows), and the built derive needs no C++ runtime.
//!
//! # Seeing the generated code
//!
//! `quarnel-expand FILE.rs` prints the impl blocks the derive generates for
//! the enums of a file. It is installed with `cargo install quarnel-expand`.
extern crate proc_macro;

use proc_macro::TokenStream;

/// Generates accessor methods for every variant of an enum.
///
/// On an enum, the derive generates one inherent impl block holding, for each
/// variant in source order:
///
/// | variant | methods |
/// |---|---|
/// | unit: `Empty` | `pub fn is_empty(&self) -> bool` |
/// | tuple-like: `Circle(T)` | `pub fn as_circle_mut(&mut self) -> Option<&mut T>`<br>`pub fn as_circle(&self) -> Option<&T>`<br>`pub fn into_circle(self) -> Result<T, Self>` |
/// | struct-like: `Rect { w: u32, h: u32 }` | `pub fn as_rect_mut(&mut self) -> Option<(&mut u32, &mut u32)>`<br>`pub fn as_rect(&self) -> Option<(&u32, &u32)>`<br>`pub fn into_rect(self) -> Result<(u32, u32), Self>` |
/// | no fields: `Pair()`, `Nothing {}` | `as_pair_mut`, `as_pair` → `Option<()>`, `into_pair` → `Result<(), Self>` |
///
/// A variant with one field yields that field; with several, a tuple of them
/// in declaration order; with none, `()`. `as_…_mut` and `as_…` return `None`
/// and `into_…` hands the unchanged value back in `Err` when the value is
/// another variant. Tuple-like and struct-like variants get no `is_…`
/// predicate, even when their field list is empty. Every method is `pub`,
/// whatever the enum's visibility, and documented ("Returns true if this is
/// a `Shape::Empty`, otherwise false", …). The enum's generic parameters,
/// bounds and where clause carry over to the impl block (defaults dropped).
///
/// # Example
///
/// ```
/// use quarnel::Quarnel;
///
/// #[derive(Quarnel, Debug, PartialEq)]
/// enum Event<'a, T: Clone> {
///     Quit,
///     Key(char),
///     Move { x: i32, y: i32 },
///     Payload(&'a [T], usize),
/// }
///
/// let mut e: Event<u8> = Event::Move { x: 1, y: 2 };
/// assert!(!e.is_quit());
/// assert_eq!(e.as_key(), None);
/// if let Some((x, _)) = e.as_move_mut() {
///     *x += 10;
/// }
/// assert_eq!(e.as_move(), Some((&11, &2)));
/// assert_eq!(e.into_move(), Ok((11, 2)));
///
/// let data = [1u8, 2, 3];
/// let p = Event::Payload(&data[1..], 2);
/// assert_eq!(p.as_payload(), Some((&&data[1..], &2)));
/// assert_eq!(p.into_key(), Err(Event::Payload(&data[1..], 2)));
/// let q: Event<u8> = Event::Quit;
/// assert!(q.is_quit() && q.as_key().is_none());
/// ```
///
/// The impl block begins thus (as `quarnel-expand` prints it, through
/// rustfmt; the `// …` lines stand for methods left out here):
///
/// ```text
/// impl<'a, T: Clone> Event<'a, T> {
///     #[doc = "Returns true if this is a `Event::Quit`, otherwise false"]
///     pub fn is_quit(&self) -> bool {
///         matches!(self, Event::Quit)
///     }
///     #[doc = "Optionally returns mutable references to the inner fields if this is a `Event::Key`, otherwise `None`"]
///     pub fn as_key_mut(&mut self) -> Option<&mut char> {
///         match self {
///             Event::Key(inner) => Some((inner)),
///             _ => None,
///         }
///     }
///     // … as_key, into_key, as_move_mut, as_move
///     #[doc = "Returns the inner fields if this is a `Event::Move`, otherwise returns back the enum in the `Err` case of the result"]
///     pub fn into_move(self) -> ::core::result::Result<(i32, i32), Self> {
///         match self {
///             Event::Move { x, y } => Ok((x, y)),
///             _ => Err(self),
///         }
///     }
///     // … as_payload_mut -> Option<(&mut &'a [T], &mut usize)>, as_payload, into_payload
/// }
/// ```
///
/// `Option`, `Some`, `None`, `Ok`, `Err` and `matches!` are written bare and
/// resolve where the derive is used, as in code written by hand beside the
/// enum; the result type is written `::core::result::Result`, so `#![no_std]`
/// crates work. What follows from that:
///
/// - in a `#![no_implicit_prelude]` module the code does not compile until
///   the module imports the names (`use ::core::matches;`,
///   `use ::core::option::Option::{self, None, Some};`,
///   `use ::core::result::Result::{Err, Ok};`);
/// - an import of the enum's variants into its module (`use self::Maybe::*`,
///   or by name) where one is named `None`, `Some`, `Ok` or `Err` makes the
///   code name that variant: type errors at the derive (E0308 and others);
///   write `Maybe::None` there, or import them inside function bodies;
/// - a local type `Option` is the type the methods return (E0308 at the
///   derive unless it is the standard one), and a `macro_rules! matches` in
///   scope at the enum (defined before it) is the macro that `is_…` calls:
///   the build succeeds and `is_…` answers whatever that macro gives.
///
/// # Names
///
/// A method name is its template (`is_{}`, `as_{}`, `as_{}_mut`, `into_{}`)
/// filled with the variant's name (a raw name keeps its `r#`) and converted
/// to snake case as a whole:
///
/// 1. the text is split at Unicode word boundaries (Unicode 16.0.0), and
///    segments without a letter or digit (such as the `#` of a raw name) are
///    dropped;
/// 2. each segment is split into words at underscores, where a lowercase
///    letter meets an uppercase one, and before the last capital of a run of
///    capitals that a lowercase letter follows;
/// 3. the words are lowercased (Unicode 17.0.0; a final `Σ` becomes `ς`) and
///    joined by single underscores.
///
/// | variant | method |
/// |---|---|
/// | `FooBar` | `is_foo_bar` |
/// | `TCPServer` | `as_tcp_server_mut` |
/// | `IPv4` | `as_i_pv4` |
/// | `Point3D` | `as_point3_d` |
/// | `_Private` | `is_private` |
/// | `r#Type` | `into_r_type` |
/// | `ΟΔΟΣ` | `is_οδος` |
/// | `日本` | `is_日_本` |
///
/// Only `as_…` can come out as a keyword: `__` and `_·` give `as`, which the
/// derive refuses (below). A unit variant gets only `is_…` and is not
/// affected (`__` gives `is`).
///
/// # Errors
///
/// - On a struct or a union the derive fails with the message "Point is not
///   an enum" (the compiler reports it as "proc-macro derive panicked" at the
///   derive).
/// - A method name that is a keyword, or that the compiler refuses as an
///   identifier, fails with `` `"as"` is not a valid identifier `` (the name
///   written as a Rust string literal; `"as"` is `as_…` of a variant `__`).
/// - Input whose item structure the derive cannot parse becomes
///   `compile_error!` with the parser's message at the offending token.
/// - An impl block whose text would pass 4 GiB fails with "the expansion is
///   too large: its text would pass 4 GiB".
///
/// Left to the compiler, which reports them at the derive:
///
/// - two variants whose names convert to the same method name (`FooBar` and
///   `Foo_Bar` both give `is_foo_bar`), or a method that the enum already has:
///   duplicate definitions (E0592; E0201 on older compilers, 1.63 among them);
/// - `into_…` on an enum that implements `Drop`: moving a field that is not
///   `Copy` out of it is an error (E0509), so such an enum does not compile
///   with the derive at all, whether `into_…` is called or not. With `Copy`
///   fields only, everything compiles and `into_…` copies the fields out;
/// - the use of a `#[deprecated]` variant: the generated methods name it, so
///   every build warns "use of deprecated … variant". `#[allow(deprecated)]`
///   on the enum does not reach the impl block, which is an item of its own;
///   on the enclosing module it does.
#[proc_macro_derive(Quarnel)]
pub fn quarnel(input: TokenStream) -> TokenStream {
    // SAFETY: the core's own entry points, linked from the archive build.rs
    // makes; the bridge crate (bridge/) does everything else at the
    // compiler's side.
    unsafe { quarnel_bridge::expand(input, quarnel_bridge::linked_core!()) }
}

// The README's example is a doctest too, so that it cannot go stale.
#[cfg(doctest)]
#[doc = include_str!("../README.md")]
struct ReadmeDoctests;
