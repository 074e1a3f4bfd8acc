use quarnel::Quarnel;

#[derive(Quarnel)]
struct Point {
    x: i32,
}

#[derive(Quarnel)]
struct Unit;

#[derive(Quarnel)]
struct Pair(u8, u8);

#[derive(Quarnel)]
union Bits {
    a: u8,
}

#[derive(Quarnel)]
struct r#Foo;

fn main() {}
