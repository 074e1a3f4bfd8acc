// Prints what this Rust standard library says about every character, for the
// cross-check of quarnel's Unicode tables (tests/cpp/unicode_test.cc).
//
// Output, one item a line, numbers in hex:
//   version MAJOR MINOR UPDATE
//   lowercase FIRST LAST        runs of char::is_lowercase
//   uppercase FIRST LAST        runs of char::is_uppercase
//   alphanumeric FIRST LAST     runs of is_alphabetic() || is_numeric()
//   escaped FIRST LAST          runs whose one-char string's {:?} is not the char quoted
//   lower CHAR TO...            char::to_lowercase where it is not the char itself
use std::io::Write;

fn runs(out: &mut impl Write, name: &str, test: impl Fn(char) -> bool) {
    let mut start: Option<u32> = None;
    let mut last = 0u32;
    for cp in 0..=0x10FFFFu32 {
        let hit = char::from_u32(cp).map_or(false, &test);
        // Surrogates neither start nor end a run on their own.
        if char::from_u32(cp).is_none() {
            continue;
        }
        match (hit, start) {
            (true, None) => start = Some(cp),
            (false, Some(s)) => {
                writeln!(out, "{} {:x} {:x}", name, s, last).unwrap();
                start = None;
            }
            _ => {}
        }
        last = cp;
    }
    if let Some(s) = start {
        writeln!(out, "{} {:x} {:x}", name, s, last).unwrap();
    }
}

fn main() {
    let stdout = std::io::stdout();
    let mut out = std::io::BufWriter::new(stdout.lock());
    let (a, b, c) = char::UNICODE_VERSION;
    writeln!(out, "version {} {} {}", a, b, c).unwrap();
    runs(&mut out, "lowercase", |c| c.is_lowercase());
    runs(&mut out, "uppercase", |c| c.is_uppercase());
    runs(&mut out, "alphanumeric", |c| c.is_alphabetic() || c.is_numeric());
    runs(&mut out, "escaped", |c| {
        let s = c.to_string();
        format!("{:?}", s) != format!("\"{}\"", s)
    });
    for cp in 0..=0x10FFFFu32 {
        if let Some(c) = char::from_u32(cp) {
            let lower: Vec<char> = c.to_lowercase().collect();
            if lower.len() != 1 || lower[0] != c {
                write!(out, "lower {:x}", cp).unwrap();
                for l in lower {
                    write!(out, " {:x}", l as u32).unwrap();
                }
                writeln!(out).unwrap();
            }
        }
    }
}
