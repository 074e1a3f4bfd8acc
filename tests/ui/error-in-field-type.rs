use quarnel::Quarnel;

// The field type is copied with its own span: the error points here, not at
// the derive.
#[derive(Quarnel)]
enum Shape {
    Circle(NoSuchType),
}

fn main() {}
