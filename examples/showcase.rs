// What the derive gives enums of every shape. Run with `make demo`.
use quarnel::Quarnel;

#[derive(Quarnel, Debug)]
enum Shape {
    Empty,
    Circle(f64),
    Rect { w: u32, h: u32 },
    Triangle(u32, u32, u32),
}

#[derive(Quarnel, Debug)]
enum Kind<'a, T: Clone>
where
    T: std::fmt::Debug,
{
    Borrowed(&'a T),
    Owned(T),
    Nothing,
}

#[derive(Quarnel, Debug)]
enum Message {
    TCPServer { port: u16 },
    IPv4(u32),
    Über,
    日本(u8),
}

fn main() {
    let mut shapes = vec![
        Shape::Empty,
        Shape::Circle(1.5),
        Shape::Rect { w: 2, h: 3 },
        Shape::Triangle(3, 4, 5),
    ];
    for s in &shapes {
        println!(
            "{:<28} is_empty={:<5} as_circle={:<10} as_rect={:<16} as_triangle={:?}",
            format!("{:?}", s),
            s.is_empty(),
            format!("{:?}", s.as_circle()),
            format!("{:?}", s.as_rect()),
            s.as_triangle()
        );
    }
    if let Some((w, h)) = shapes[2].as_rect_mut() {
        *w *= 10;
        *h *= 10;
    }
    println!("after as_rect_mut: {:?}", shapes[2]);
    println!("into_rect: {:?}", shapes.remove(2).into_rect());
    println!("into_circle of Empty: {:?}", shapes.remove(0).into_circle());

    let n = 7;
    let kinds: Vec<Kind<'_, i32>> = vec![Kind::Borrowed(&n), Kind::Owned(8), Kind::Nothing];
    for k in &kinds {
        println!(
            "{:?}: as_borrowed={:?} as_owned={:?} is_nothing={}",
            k,
            k.as_borrowed(),
            k.as_owned(),
            k.is_nothing()
        );
    }

    let m = Message::TCPServer { port: 8080 };
    println!("as_tcp_server: {:?}", m.as_tcp_server());
    println!("as_i_pv4: {:?}", Message::IPv4(0x7f00_0001).as_i_pv4());
    println!("is_über: {}", Message::Über.is_über());
    println!("as_日_本: {:?}", Message::日本(1).as_日_本());
}
