// The C entry through which src/main.rs starts the C++ tool.
//
// build.rs compiles cpp/quarnel_expand.cc with `main` renamed to
// `quarnel_expand_cpp_main`. The entry is noexcept: an exception that escaped
// the C++ main would end the process through std::terminate, as it does when
// `main` itself is the entry, and never unwinds into the Rust caller.

int quarnel_expand_cpp_main(int argc, char** argv);

extern "C" int quarnel_expand_main(int argc, char** argv) noexcept {
  return quarnel_expand_cpp_main(argc, argv);
}
