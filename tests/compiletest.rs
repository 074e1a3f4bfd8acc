// Compile-fail cases: what a user sees when the derive refuses an item or
// generates code the compiler rejects.
#[test]
fn ui() {
    let t = trybuild::TestCases::new();
    t.compile_fail("tests/ui/*.rs");
}
