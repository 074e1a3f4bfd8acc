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
//! run with (the bridge itself uses only `proc_macro` interfaces stable since
//! 1.55). The derive's logic is C++, compiled by
//! the build script: building needs a C++17 compiler (`CXX`, else `c++`;
//! MSVC on Windows), and the built derive needs no C++ runtime.
//!
//! # Seeing the generated code
//!
//! `quarnel-expand FILE.rs` prints the impl blocks the derive generates for
//! the enums of a file. It is installed from a clone of the repository with
//! `cargo install --path tools/quarnel-expand`.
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
/// rustfmt):
///
/// ```ignore
/// impl<'a, T: Clone> Event<'a, T> {
///     ///Returns true if this is a `Event::Quit`, otherwise false
///     pub fn is_quit(&self) -> bool {
///         matches!(self, Event::Quit)
///     }
///
///     ///Optionally returns mutable references to the inner fields if this is a `Event::Key`, otherwise `None`
///     pub fn as_key_mut(&mut self) -> Option<&mut char> {
///         match self {
///             Event::Key(inner) => Some((inner)),
///             _ => None,
///         }
///     }
///
///     // … as_key, into_key, as_move_mut, as_move
///
///     ///Returns the inner fields if this is a `Event::Move`, otherwise returns back the enum in the `Err` case of the result
///     pub fn into_move(self) -> ::core::result::Result<(i32, i32), Self> {
///         match self {
///             Event::Move { x, y } => Ok((x, y)),
///             _ => Err(self),
///         }
///     }
///
///     // … as_payload_mut -> Option<(&mut &'a [T], &mut usize)>, as_payload, into_payload
/// }
/// ```
///
/// `Option`, `Some`, `None`, `Ok`, `Err` and `matches!` are written bare and
/// resolve where the derive is used (a local `Option` is the one used); the
/// result type is written `::core::result::Result`, so `#![no_std]` crates
/// work.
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
/// # Errors
///
/// - On a struct or a union the derive fails with the message "Point is not
///   an enum" (the compiler reports it as "proc-macro derive panicked" at the
///   derive).
/// - A method name that the compiler refuses as an identifier fails with
///   "`\"…\"` is not a valid identifier".
/// - Input the derive cannot parse becomes `compile_error!` with the parser's
///   message at the offending token.
/// - Types, generics or bounds nested deeper than 128 levels are refused with
///   "nesting too deep: more than 128 levels".
/// - An impl block whose text would pass 4 GiB fails with "the expansion is
///   too large: its text would pass 4 GiB".
///
/// Left to the compiler, which reports them at the derive:
///
/// - two variants whose names convert to the same method name (`FooBar` and
///   `Foo_Bar` both give `is_foo_bar`), or a method that the enum already has:
///   duplicate definitions (E0592);
/// - a name that converts to a keyword (a variant `__` gives `as`);
/// - `into_…` on an enum that implements `Drop`, which cannot move its fields
///   out (E0509); the other methods work.
#[proc_macro_derive(Quarnel)]
pub fn quarnel(input: TokenStream) -> TokenStream {
    bridge::expand(input)
}

// The README's example is a doctest too, so that it cannot go stale.
#[cfg(doctest)]
#[doc = include_str!("../README.md")]
struct ReadmeDoctests;

/// The thin layer between the compiler and the C++ core: flattens the input
/// trees into a buffer, keeps the trees themselves so that copied tokens come
/// back as the compiler's own, and rebuilds the output from the core's tokens.
mod bridge {
    use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
    use std::ffi::c_void;
    use std::panic::{catch_unwind, AssertUnwindSafe};

    const IDENT: u8 = 0;
    const PUNCT: u8 = 1;
    const LITERAL: u8 = 2;
    const GROUP: u8 = 3;
    const CLOSE_BIT: u32 = 0x8000_0000;
    /// Handles are 31-bit: the input's trees and the identifiers made for the
    /// core together stay below this.
    const MAX_TREES: usize = 0x7FFF_0000;

    // quarnel_output::status (src/bridge/ffi.h).
    const IMPL_BLOCK: i32 = 0;
    const COMPILE_ERRORS: i32 = 1;
    const ABORT: i32 = 2;

    #[repr(C)]
    struct InputToken {
        kind: u8,
        flags: u8,
        reserved0: u8,
        reserved1: u8,
        text_off: u32,
        text_len: u32,
        extent: u32,
    }

    #[repr(C)]
    #[derive(Clone, Copy)]
    struct OutputToken {
        kind: u8,
        flags: u8,
        copied: u8,
        punct: u8,
        reference: u32,
        text_off: u32,
        text_len: u32,
        extent: u32,
    }

    #[repr(C)]
    struct Input {
        tokens: *const InputToken,
        count: usize,
        text: *const u8,
        text_len: usize,
    }

    #[repr(C)]
    struct Output {
        status: i32,
        tokens: *const OutputToken,
        count: usize,
        text: *const u8,
        text_len: usize,
        message: *const u8,
        message_len: usize,
        owner: *mut c_void,
    }

    type IdentFn = extern "C" fn(*mut c_void, *const u8, usize, *mut u32) -> i32;

    extern "C" {
        fn quarnel_expand(input: *const Input, ctx: *mut c_void, ident_new: IdentFn, out: *mut Output);
        fn quarnel_output_free(out: *mut Output);
    }

    /// Every input tree by handle (pre-order index), then the identifiers the
    /// compiler made for the core during the call.
    struct Trees {
        trees: Vec<TokenTree>,
    }

    fn delimiter_code(d: Delimiter) -> u8 {
        match d {
            Delimiter::Parenthesis => 0,
            Delimiter::Brace => 1,
            Delimiter::Bracket => 2,
            Delimiter::None => 3,
        }
    }

    fn delimiter_of(code: u8) -> Delimiter {
        match code {
            0 => Delimiter::Parenthesis,
            1 => Delimiter::Brace,
            2 => Delimiter::Bracket,
            _ => Delimiter::None,
        }
    }

    fn push_text(text: &mut String, s: &str) -> (u32, u32) {
        let off = text.len();
        text.push_str(s);
        (off as u32, s.len() as u32)
    }

    /// Flattens `input` in pre-order without recursion (input may nest deeply).
    fn flatten(input: TokenStream) -> (Vec<InputToken>, String, Trees) {
        let mut tokens = Vec::new();
        let mut text = String::new();
        let mut trees = Vec::new();
        let mut stack: Vec<(proc_macro::token_stream::IntoIter, usize)> =
            vec![(input.into_iter(), usize::MAX)];
        while let Some((iter, _)) = stack.last_mut() {
            let tree = match iter.next() {
                Some(tree) => tree,
                None => {
                    let (_, group_at) = stack.pop().expect("stack is not empty");
                    if group_at != usize::MAX {
                        let extent = tokens.len() - group_at - 1;
                        let t: &mut InputToken = &mut tokens[group_at];
                        t.extent = extent as u32;
                    }
                    continue;
                }
            };
            let (kind, flags, (text_off, text_len)) = match &tree {
                TokenTree::Ident(i) => {
                    let s = i.to_string();
                    match s.strip_prefix("r#") {
                        Some(name) => (IDENT, 1, push_text(&mut text, name)),
                        None => (IDENT, 0, push_text(&mut text, &s)),
                    }
                }
                TokenTree::Punct(p) => {
                    let spacing = if p.spacing() == Spacing::Joint { 1 } else { 0 };
                    let mut buf = [0u8; 4];
                    (PUNCT, spacing, push_text(&mut text, p.as_char().encode_utf8(&mut buf)))
                }
                TokenTree::Literal(l) => (LITERAL, 0, push_text(&mut text, &l.to_string())),
                TokenTree::Group(g) => (GROUP, delimiter_code(g.delimiter()), (text.len() as u32, 0)),
            };
            tokens.push(InputToken { kind, flags, reserved0: 0, reserved1: 0, text_off, text_len, extent: 0 });
            if let TokenTree::Group(g) = &tree {
                stack.push((g.stream().into_iter(), tokens.len() - 1));
            }
            trees.push(tree);
        }
        (tokens, text, Trees { trees })
    }

    /// The compiler's identifier constructor, offered to the core. Never
    /// unwinds: a refusal (a panic of `Ident::new`) becomes 0.
    extern "C" fn ident_new(ctx: *mut c_void, text: *const u8, len: usize, handle: *mut u32) -> i32 {
        let made = catch_unwind(AssertUnwindSafe(|| {
            // SAFETY: the core passes its own live `Trees` and a valid buffer.
            let trees = unsafe { &mut *(ctx as *mut Trees) };
            let bytes = unsafe { std::slice::from_raw_parts(text, len) };
            let s = std::str::from_utf8(bytes).ok()?;
            if trees.trees.len() >= MAX_TREES {
                return None;
            }
            let ident = Ident::new(s, Span::call_site());
            trees.trees.push(TokenTree::Ident(ident));
            Some((trees.trees.len() - 1) as u32)
        }));
        match made {
            Ok(Some(h)) => {
                // SAFETY: `handle` points at the core's local.
                unsafe { *handle = h };
                1
            }
            _ => 0,
        }
    }

    fn span_of(trees: &[TokenTree], bits: u32) -> Span {
        if bits == 0 {
            return Span::call_site();
        }
        let index = ((bits & !CLOSE_BIT) - 1) as usize;
        match trees.get(index) {
            Some(TokenTree::Group(g)) if bits & CLOSE_BIT != 0 => g.span_close(),
            Some(tree) => tree.span(),
            None => internal_error("span out of range"),
        }
    }

    fn internal_error(what: &str) -> ! {
        panic!("quarnel: internal error: {}", what)
    }

    /// The core's output, released when dropped, on every path.
    struct OutputGuard(Output);

    impl Drop for OutputGuard {
        fn drop(&mut self) {
            // SAFETY: releases what quarnel_expand made; nothing points into it
            // once the guard goes.
            unsafe { quarnel_output_free(&mut self.0) };
        }
    }

    impl OutputGuard {
        /// `len` bytes at `p` as UTF-8 text, borrowed from the output.
        fn text(&self, p: *const u8, len: usize) -> &str {
            if len == 0 {
                return "";
            }
            // SAFETY: the core's buffers live until quarnel_output_free.
            let bytes = unsafe { std::slice::from_raw_parts(p, len) };
            std::str::from_utf8(bytes).unwrap_or_else(|_| internal_error("output text is not UTF-8"))
        }

        fn tokens(&self) -> &[OutputToken] {
            if self.0.count == 0 {
                return &[];
            }
            // SAFETY: as above.
            unsafe { std::slice::from_raw_parts(self.0.tokens, self.0.count) }
        }
    }

    /// Rebuilds a TokenStream from the core's pre-order tokens, without
    /// recursion.
    fn rebuild(out: &[OutputToken], text: &str, trees: &[TokenTree]) -> TokenStream {
        struct Frame {
            delimiter: Delimiter,
            span: Span,
            end: usize,
            trees: Vec<TokenTree>,
        }
        let mut stack = vec![Frame { delimiter: Delimiter::None, span: Span::call_site(), end: out.len(), trees: Vec::new() }];
        let mut i = 0;
        loop {
            while stack.len() > 1 && stack[stack.len() - 1].end == i {
                let f = stack.pop().expect("frame");
                let mut g = Group::new(f.delimiter, f.trees.into_iter().collect());
                g.set_span(f.span);
                stack.last_mut().expect("parent frame").trees.push(TokenTree::Group(g));
            }
            if i == out.len() {
                break;
            }
            let t = out[i];
            i += 1;
            let tree = if t.copied != 0 {
                match trees.get(t.reference as usize) {
                    Some(tree) => tree.clone(),
                    None => internal_error("copied token out of range"),
                }
            } else {
                let span = span_of(trees, t.reference);
                let start = t.text_off as usize;
                let s = match text.get(start..start.saturating_add(t.text_len as usize)) {
                    Some(s) => s,
                    None => internal_error("token text out of range"),
                };
                match t.kind {
                    IDENT => TokenTree::Ident(if t.flags == 1 { Ident::new_raw(s, span) } else { Ident::new(s, span) }),
                    PUNCT => {
                        let spacing = if t.flags == 1 { Spacing::Joint } else { Spacing::Alone };
                        let mut p = Punct::new(t.punct as char, spacing);
                        p.set_span(span);
                        TokenTree::Punct(p)
                    }
                    LITERAL => {
                        let mut l = if t.flags == 1 {
                            Literal::string(s)
                        } else {
                            s.parse::<Literal>().unwrap_or_else(|_| internal_error("bad literal"))
                        };
                        l.set_span(span);
                        TokenTree::Literal(l)
                    }
                    GROUP => {
                        let end = i + t.extent as usize;
                        if end > stack[stack.len() - 1].end {
                            internal_error("group extent out of range");
                        }
                        stack.push(Frame { delimiter: delimiter_of(t.flags), span, end, trees: Vec::new() });
                        continue;
                    }
                    _ => internal_error("unknown token kind"),
                }
            };
            stack.last_mut().expect("frame").trees.push(tree);
        }
        stack.pop().expect("root frame").trees.into_iter().collect()
    }

    pub fn expand(input: TokenStream) -> TokenStream {
        let (tokens, text, mut trees) = flatten(input);
        // Handles and spans are 31-bit indices, text offsets 32-bit.
        if trees.trees.len() >= MAX_TREES || text.len() >= 0xFFFF_0000 {
            panic!("quarnel: the item is too large to expand ({} token trees)", trees.trees.len());
        }
        let input = Input { tokens: tokens.as_ptr(), count: tokens.len(), text: text.as_ptr(), text_len: text.len() };
        let mut out = OutputGuard(Output {
            status: -1,
            tokens: std::ptr::null(),
            count: 0,
            text: std::ptr::null(),
            text_len: 0,
            message: std::ptr::null(),
            message_len: 0,
            owner: std::ptr::null_mut(),
        });
        // SAFETY: every pointer stays valid for the call; the core fills `out`.
        unsafe { quarnel_expand(&input, &mut trees as *mut Trees as *mut c_void, ident_new, &mut out.0) };
        match out.0.status {
            IMPL_BLOCK | COMPILE_ERRORS => rebuild(out.tokens(), out.text(out.0.text, out.0.text_len), &trees.trees),
            ABORT => panic!("{}", out.text(out.0.message, out.0.message_len)),
            _ => internal_error("unknown status"),
        }
    }
}
