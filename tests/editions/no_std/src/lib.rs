#![no_std]
use quarnel::Quarnel;

#[derive(Quarnel)]
pub enum Packet<'a> {
    Ping,
    Data(&'a [u8]),
    Ack { seq: u32 },
}

pub fn seq(p: &Packet<'_>) -> Option<u32> {
    if p.is_ping() {
        return None;
    }
    p.as_ack().copied().or_else(|| p.as_data().map(|d| d.len() as u32))
}
