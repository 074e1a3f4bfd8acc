//! The compiler's side of the `quarnel` derive: flattens the compiler's token
//! trees into the buffers of the derive's C++ core, keeps the trees
//! themselves so that copied tokens come back as the compiler's own, and
//! rebuilds the core's output as a `TokenStream`.
//!
//! This crate is a part of `quarnel` and has no use of its own: depend on
//! `quarnel`. It is a crate of its own so that cargo compiles it while the
//! derive's build script compiles the C++ core, rather than after.
#![deny(unsafe_op_in_unsafe_fn)]

extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::ffi::c_void;
use std::fmt::Write;
use std::panic::{catch_unwind, AssertUnwindSafe};

// The codes and structs of the C ABI, as src/abi/quarnel_abi.h of quarnel
// defines them (QUARNEL_KIND_*, QUARNEL_DELIM_*, QUARNEL_SPACING_*, the flags,
// QUARNEL_SPAN_CLOSE, the status codes): the Rust side's one statement of
// them, public (and hidden) for the tests' stand-ins of the core.
#[doc(hidden)]
pub const KIND_IDENT: u8 = 0;
#[doc(hidden)]
pub const KIND_PUNCT: u8 = 1;
#[doc(hidden)]
pub const KIND_LITERAL: u8 = 2;
#[doc(hidden)]
pub const KIND_GROUP: u8 = 3;
#[doc(hidden)]
pub const DELIM_PARENTHESIS: u8 = 0;
#[doc(hidden)]
pub const DELIM_BRACE: u8 = 1;
#[doc(hidden)]
pub const DELIM_BRACKET: u8 = 2;
#[doc(hidden)]
pub const DELIM_NONE: u8 = 3;
#[doc(hidden)]
pub const SPACING_ALONE: u8 = 0;
#[doc(hidden)]
pub const SPACING_JOINT: u8 = 1;
#[doc(hidden)]
pub const IDENT_RAW: u8 = 1;
#[doc(hidden)]
pub const LITERAL_STRING: u8 = 1;
#[doc(hidden)]
pub const SPAN_CLOSE: u32 = 0x8000_0000;
/// Handles are 31-bit: the input's trees and the identifiers made for the
/// core together stay below this.
const MAX_TREES: usize = 0x7FFF_0000;

#[doc(hidden)]
pub const IMPL_BLOCK: i32 = 0;
#[doc(hidden)]
pub const COMPILE_ERRORS: i32 = 1;
#[doc(hidden)]
pub const ABORT: i32 = 2;

// W and align_up serve only the layout assertions, which rustc 1.63 does not
// count as a use.

/// The size of a pointer and of `usize`: the `W` of the header's layout.
#[allow(dead_code)]
const W: usize = std::mem::size_of::<usize>();
const _: () = assert!(std::mem::size_of::<*const u8>() == W && std::mem::align_of::<usize>() == W);

#[allow(dead_code)]
const fn align_up(n: usize, align: usize) -> usize {
    (n + align - 1) / align * align
}

/// Declares a struct of the C ABI with the size and field offsets that the
/// header asserts, and asserts them at compile time. A field's offset is
/// where the C layout rule puts it after the fields before it (`repr(C)`
/// follows that rule), and the struct's size and alignment are the
/// compiler's own: a field added, dropped, moved or changed in type here or
/// a number that no longer matches the header fails to compile.
macro_rules! abi_struct {
    ($(#[$attr:meta])* struct $name:ident, size $size:expr, { $($field:ident: $ty:ty = $offset:expr,)* }) => {
        $(#[$attr])*
        #[doc(hidden)]
        #[repr(C)]
        pub struct $name {
            $(pub $field: $ty,)*
        }
        const _: () = {
            let mut end = 0;
            $(
                let at = align_up(end, std::mem::align_of::<$ty>());
                assert!(
                    at == $offset,
                    concat!(stringify!($name), "::", stringify!($field), " is not at its offset in the C ABI")
                );
                end = at + std::mem::size_of::<$ty>();
            )*
            assert!(
                std::mem::size_of::<$name>() == $size && align_up(end, std::mem::align_of::<$name>()) == $size,
                concat!(stringify!($name), " is not of its size in the C ABI")
            );
        };
    };
}

abi_struct! {
    /// `quarnel_input_token`.
    struct InputToken, size 16, {
        kind: u8 = 0,
        flags: u8 = 1,
        reserved0: u8 = 2,
        reserved1: u8 = 3,
        text_off: u32 = 4,
        text_len: u32 = 8,
        extent: u32 = 12,
    }
}

abi_struct! {
    /// `quarnel_token`.
    #[derive(Clone, Copy)]
    struct OutputToken, size 20, {
        kind: u8 = 0,
        flags: u8 = 1,
        copied: u8 = 2,
        punct: u8 = 3,
        reference: u32 = 4,
        text_off: u32 = 8,
        text_len: u32 = 12,
        extent: u32 = 16,
    }
}

abi_struct! {
    /// `quarnel_input`.
    struct Input, size 4 * W, {
        tokens: *const InputToken = 0,
        count: usize = W,
        text: *const u8 = 2 * W,
        text_len: usize = 3 * W,
    }
}

abi_struct! {
    /// `quarnel_output`.
    struct Output, size 8 * W, {
        status: i32 = 0,
        tokens: *const OutputToken = W,
        count: usize = 2 * W,
        text: *const u8 = 3 * W,
        text_len: usize = 4 * W,
        message: *const u8 = 5 * W,
        message_len: usize = 6 * W,
        owner: *mut c_void = 7 * W,
    }
}

/// `quarnel_ident_fn`.
#[doc(hidden)]
pub type IdentFn = extern "C" fn(*mut c_void, *const u8, usize, *mut u32) -> i32;

/// The core's entry points (`quarnel_expand` and `quarnel_output_free` of
/// src/abi/quarnel_abi.h in quarnel): those the derive crate links
/// (`linked_core!`), or a test's stand-ins.
#[doc(hidden)]
#[derive(Clone, Copy)]
pub struct Core {
    pub expand: unsafe extern "C" fn(input: *const Input, ctx: *mut c_void, ident_new: IdentFn, out: *mut Output),
    pub free: unsafe extern "C" fn(out: *mut Output),
}

/// The `Core` of the C ABI's entry points as the crate that uses this macro
/// links them (quarnel, whose build script links the core's archive): the
/// entry points are declared there, so that its own code refers to them and
/// the linker takes them from the archive.
#[doc(hidden)]
#[macro_export]
macro_rules! linked_core {
    () => {{
        extern "C" {
            fn quarnel_expand(
                input: *const $crate::Input,
                ctx: *mut ::std::ffi::c_void,
                ident_new: $crate::IdentFn,
                out: *mut $crate::Output,
            );
            fn quarnel_output_free(out: *mut $crate::Output);
        }
        $crate::Core {
            expand: quarnel_expand,
            free: quarnel_output_free,
        }
    }};
}

/// Every input tree by handle (pre-order index), then the identifiers the
/// compiler made for the core during the call.
struct Trees {
    trees: Vec<TokenTree>,
}

fn delimiter_code(d: Delimiter) -> u8 {
    match d {
        Delimiter::Parenthesis => DELIM_PARENTHESIS,
        Delimiter::Brace => DELIM_BRACE,
        Delimiter::Bracket => DELIM_BRACKET,
        Delimiter::None => DELIM_NONE,
    }
}

fn delimiter_of(code: u8) -> Delimiter {
    match code {
        DELIM_PARENTHESIS => Delimiter::Parenthesis,
        DELIM_BRACE => Delimiter::Brace,
        DELIM_BRACKET => Delimiter::Bracket,
        DELIM_NONE => Delimiter::None,
        _ => internal_error("unknown delimiter"),
    }
}

/// Flattens `input` in pre-order without recursion (input may nest deeply).
fn flatten(input: TokenStream) -> (Vec<InputToken>, String, Trees) {
    let mut tokens = Vec::new();
    let mut text = String::new();
    let mut trees = Vec::new();
    let mut stack: Vec<(proc_macro::token_stream::IntoIter, usize)> = vec![(input.into_iter(), usize::MAX)];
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
        let text_off = text.len();
        let (kind, flags) = match &tree {
            TokenTree::Ident(i) => {
                // Written in place: `r#` and the name.
                let _ = write!(text, "{}", i);
                if text[text_off..].starts_with("r#") {
                    text.replace_range(text_off..text_off + 2, "");
                    (KIND_IDENT, IDENT_RAW)
                } else {
                    (KIND_IDENT, 0)
                }
            }
            TokenTree::Punct(p) => {
                text.push(p.as_char());
                let spacing = if p.spacing() == Spacing::Joint {
                    SPACING_JOINT
                } else {
                    SPACING_ALONE
                };
                (KIND_PUNCT, spacing)
            }
            TokenTree::Literal(l) => {
                let _ = write!(text, "{}", l);
                (KIND_LITERAL, 0)
            }
            TokenTree::Group(g) => (KIND_GROUP, delimiter_code(g.delimiter())),
        };
        let text_len = (text.len() - text_off) as u32;
        let text_off = text_off as u32;
        tokens.push(InputToken {
            kind,
            flags,
            reserved0: 0,
            reserved1: 0,
            text_off,
            text_len,
            extent: 0,
        });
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

/// The span of a created token whose span bits are not 0 (0 is the call
/// site, which `rebuild` gives without a call): that of input tree
/// `bits - 1`, or of its closing delimiter under SPAN_CLOSE.
fn span_of(trees: &[TokenTree], bits: u32) -> Span {
    let index = (bits & !SPAN_CLOSE).wrapping_sub(1) as usize;
    match trees.get(index) {
        Some(TokenTree::Group(g)) if bits & SPAN_CLOSE != 0 => g.span_close(),
        Some(tree) => tree.span(),
        None => internal_error("span out of range"),
    }
}

fn internal_error(what: &str) -> ! {
    panic!("quarnel: internal error: {}", what)
}

/// The core's output, released when dropped, on every path.
struct OutputGuard(Output, Core);

impl Drop for OutputGuard {
    fn drop(&mut self) {
        // SAFETY: releases what quarnel_expand made; nothing points into it
        // once the guard goes.
        unsafe { (self.1.free)(&mut self.0) };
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
/// recursion. The trees of every open group stand at the end of one vector,
/// from the group's `start` on, until the group closes: each token is one
/// push, and no group allocates a vector of its own (the derive runs
/// unoptimized in most builds, where every call and iterator step counts;
/// bench/RESULTS.md).
fn rebuild(out: &[OutputToken], text: &str, trees: &[TokenTree]) -> TokenStream {
    struct Open {
        delimiter: Delimiter,
        span: Span,
        end: usize,
        start: usize,
    }
    let call_site = Span::call_site();
    let mut open: Vec<Open> = Vec::new();
    let mut made: Vec<TokenTree> = Vec::new();
    // The end of the innermost open group, or of the output.
    let mut end = out.len();
    let mut i = 0;
    loop {
        while i == end {
            let f = match open.pop() {
                Some(f) => f,
                None => return made.into_iter().collect(),
            };
            let mut g = Group::new(f.delimiter, made.drain(f.start..).collect());
            g.set_span(f.span);
            made.push(TokenTree::Group(g));
            end = match open.last() {
                Some(parent) => parent.end,
                None => out.len(),
            };
        }
        let t = out[i];
        i += 1;
        if t.copied != 0 {
            match trees.get(t.reference as usize) {
                Some(tree) => made.push(tree.clone()),
                None => internal_error("copied token out of range"),
            }
            continue;
        }
        let span = if t.reference == 0 {
            call_site
        } else {
            span_of(trees, t.reference)
        };
        if t.kind == KIND_GROUP {
            let group_end = i.saturating_add(t.extent as usize);
            if group_end > end {
                internal_error("group extent out of range");
            }
            open.push(Open {
                delimiter: delimiter_of(t.flags),
                span,
                end: group_end,
                start: made.len(),
            });
            end = group_end;
            continue;
        }
        if t.kind == KIND_PUNCT {
            let spacing = match t.flags {
                SPACING_ALONE => Spacing::Alone,
                SPACING_JOINT => Spacing::Joint,
                _ => internal_error("unknown spacing"),
            };
            let mut p = Punct::new(t.punct as char, spacing);
            p.set_span(span);
            made.push(TokenTree::Punct(p));
            continue;
        }
        let start = t.text_off as usize;
        let s = match text.get(start..start.saturating_add(t.text_len as usize)) {
            Some(s) => s,
            None => internal_error("token text out of range"),
        };
        let tree = match t.kind {
            KIND_IDENT if t.flags == IDENT_RAW => internal_error("a created raw identifier"),
            KIND_IDENT => TokenTree::Ident(Ident::new(s, span)),
            KIND_LITERAL if t.flags != LITERAL_STRING => internal_error("a created literal that is no string"),
            KIND_LITERAL => {
                let mut l = Literal::string(s);
                l.set_span(span);
                TokenTree::Literal(l)
            }
            _ => internal_error("unknown token kind"),
        };
        made.push(tree);
    }
}

/// Expands one use of the derive through `core`.
///
/// # Safety
///
/// `core` must be the core's own entry points, `quarnel_expand` and
/// `quarnel_output_free` of the C ABI, or functions that keep their
/// contract: `expand` fills the `Output` it is given, with a status of the
/// ABI and with pointers and lengths that describe token and text buffers
/// valid until `free` releases them; it calls the identifier callback only
/// during the call, with the context it was given and a valid text buffer;
/// and neither function unwinds. The bridge checks the tokens' kinds, ranges
/// and texts, but it reads through those pointers as given.
pub unsafe fn expand(input: TokenStream, core: Core) -> TokenStream {
    let (tokens, text, mut trees) = flatten(input);
    // Handles and spans are 31-bit indices, text offsets 32-bit.
    if trees.trees.len() >= MAX_TREES || text.len() >= 0xFFFF_0000 {
        panic!(
            "quarnel: the item is too large to expand ({} token trees)",
            trees.trees.len()
        );
    }
    let input = Input {
        tokens: tokens.as_ptr(),
        count: tokens.len(),
        text: text.as_ptr(),
        text_len: text.len(),
    };
    let mut out = OutputGuard(
        Output {
            status: -1,
            tokens: std::ptr::null(),
            count: 0,
            text: std::ptr::null(),
            text_len: 0,
            message: std::ptr::null(),
            message_len: 0,
            owner: std::ptr::null_mut(),
        },
        core,
    );
    // SAFETY: every pointer stays valid for the call; `core` fills `out` (the
    // caller's promise).
    unsafe { (core.expand)(&input, &mut trees as *mut Trees as *mut c_void, ident_new, &mut out.0) };
    match out.0.status {
        IMPL_BLOCK | COMPILE_ERRORS => rebuild(out.tokens(), out.text(out.0.text, out.0.text_len), &trees.trees),
        ABORT => panic!("{}", out.text(out.0.message, out.0.message_len)),
        _ => internal_error("unknown status"),
    }
}
