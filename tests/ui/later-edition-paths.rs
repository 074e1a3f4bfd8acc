use quarnel::Quarnel;

// As path segments, `dyn` and `try` reach the derive in the item the
// compiler recovered (`dyn::X` read as the trait object `dyn ::X`), and the
// derive copies them: the compiler refuses them again in its output, with
// its own messages.
#[derive(Quarnel)]
enum Path {
    Unit(dyn::X),
    Keyword(try::X),
}

fn main() {}
