enum E<T> where for<'c> &'c T: Sized { A(*const T, [u8; { 2 + 3 }]), B = 1 as u8 as isize, }
