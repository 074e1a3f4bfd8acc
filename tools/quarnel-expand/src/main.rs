//! quarnel-expand, built by cargo: the program is the C++ tool of the same
//! name (tools/quarnel-expand/cpp/quarnel_expand.cc), whose `main` the build script compiles as
//! `quarnel_expand_cpp_main`; this file only hands the process over to it.
//!
//! There is no Rust `main`: the C runtime calls the `main` below with the
//! process's own arguments, exactly as it calls the `main` of a C++
//! program. Rust's start-up code, which would otherwise run first, changes what
//! the tool can observe (it reopens closed standard descriptors on
//! /dev/null, so writing to a closed standard output would succeed instead of
//! failing with status 1), so it is left out; what the C++ main returns is
//! the process's exit status, as it is there.
#![no_main]
// Unsafe operations need an unsafe block of their own even in an unsafe fn,
// with the reason beside it.
#![deny(unsafe_op_in_unsafe_fn)]

use std::os::raw::{c_char, c_int};

extern "C" {
    /// src/entry.cc: the C++ main behind a C entry that lets no exception out.
    fn quarnel_expand_main(argc: c_int, argv: *mut *mut c_char) -> c_int;
}

/// The process's entry, called by the C runtime.
///
/// # Safety
///
/// `argv` holds `argc` pointers to NUL-terminated strings followed by a null
/// pointer, as the C runtime passes them to `main`.
#[no_mangle]
pub unsafe extern "C" fn main(argc: c_int, argv: *mut *mut c_char) -> c_int {
    // SAFETY: argc and argv are the C runtime's own, handed over unchanged.
    unsafe { quarnel_expand_main(argc, argv) }
}
