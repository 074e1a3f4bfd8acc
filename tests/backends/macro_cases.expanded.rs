// The enums of macro_cases.rs as the macros expand them.
#[derive(Quarnel)]
#[repr(u8)]
pub enum Frag<'a, T: Clone> {
    Nothing = 1,
    Pair(Vec<Option<u8>>, &'a T),
    Named { field: [(u8, i16); 2] },
}

#[derive(Quarnel)]
enum Body<T> where T: Copy { First(T), Second { a: u8, b: (u8,) }, Third }

#[derive(Quarnel)]
enum Whole { One(u8), Two }
