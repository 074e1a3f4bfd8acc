use quarnel::Quarnel;

// `FooBar` and `Foo_Bar` both give `is_foo_bar`.
#[derive(Quarnel)]
#[allow(non_camel_case_types)]
enum Clash {
    FooBar,
    Foo_Bar,
}

fn main() {}
