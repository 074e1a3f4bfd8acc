#[derive(Quarnel)]
pub enum Shape<'a, T: Clone + 'a, const N: usize = 3> where T: Iterator<Item = u8> {
    /// doc
    Empty,
    Circle(T),
    Rect { w: u32, pub h: &'a [T; N] },
    Two(u32, fn(u8) -> u8,) = 3,
    r#Type = f::<u8, u16>(),
    ΟΔΟΣ,
}
