use quarnel::Quarnel;

// `as_{}` filled with `__` converts to `as`, a keyword, and so does `_·`: the
// middle dot is a word of its own without a letter, which the rule drops.
#[derive(Quarnel)]
#[allow(non_camel_case_types)]
enum Underscores {
    Fine,
    __(u8),
}

#[derive(Quarnel)]
#[allow(non_camel_case_types)]
enum MiddleDot {
    _·(u8),
}

fn main() {}
