enum E { A = <T as Tr<u8, u16>>::X, B(Box<dyn Fn(&u8) -> u8 + Send>), C { x: <Vec<u8> as IntoIterator>::Item } }
