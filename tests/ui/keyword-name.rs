use quarnel::Quarnel;

// `as_{}` filled with `__` converts to `as`, a keyword: the compiler reports
// it at the derive instead of the derive renaming it.
#[derive(Quarnel)]
#[allow(non_camel_case_types)]
enum Keywords {
    __(u8),
}

fn main() {}
