use quarnel::Quarnel;

// A discriminant is copied, not read: the derive accepts any expression the
// compiler parses there, a closure with several parameters included, and the
// compiler reports the type error itself.
#[derive(Quarnel)]
enum D {
    A = |x: u8, y: u8| x,
    B,
}

fn main() {}
