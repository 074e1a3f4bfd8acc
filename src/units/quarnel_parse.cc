// A translation unit of the core: the files below, in this order. Every
// build of the core (build.rs, which names the units in `UNITS`,
// CMakeLists.txt, quarnel-expand's build.rs) compiles each file of src/units/
// as one unit, with src/ on the include path; the units compile at once and
// each holds about as much code to generate. A source file of the core is in
// exactly one unit.
#include "generics/impl_generics.cc"
#include "parse/keywords.cc"
#include "parse/parser.cc"
#include "support/support.cc"
