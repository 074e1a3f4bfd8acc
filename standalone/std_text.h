// The core's text beside the standard library's, for the code outside the
// core (the standalone backend, the tool, tests, fuzzers and benchmarks):
// the conversions, explicit; comparisons with std::string and
// std::string_view; and the stream output.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

#include "support/strings.h"

namespace quarnel {

inline Str str_of(std::string_view s) { return Str(s.data(), s.size()); }
inline std::string_view view_of(Str s) { return std::string_view(s.data(), s.size()); }
// `s` as a std::string.
inline std::string str(Str s) { return std::string(s.data(), s.size()); }

// A Str or String beside a std::string or std::string_view, each exactly
// (a literal takes the core's own comparison).
template <class T, class S>
using IfMixedText = std::enable_if_t<(std::is_same_v<T, Str> || std::is_same_v<T, String>)&&(
    std::is_same_v<S, std::string> || std::is_same_v<S, std::string_view>)>;
template <class T, class S, class = IfMixedText<T, S>>
bool operator==(const T& a, const S& b) {
  return view_of(Str(a)) == std::string_view(b);
}
template <class T, class S, class = IfMixedText<T, S>>
bool operator==(const S& a, const T& b) {
  return b == a;
}
template <class T, class S, class = IfMixedText<T, S>>
bool operator!=(const T& a, const S& b) {
  return !(a == b);
}
template <class T, class S, class = IfMixedText<T, S>>
bool operator!=(const S& a, const T& b) {
  return !(b == a);
}

inline std::ostream& operator<<(std::ostream& os, Str s) { return os.write(s.data(), s.size()); }
inline std::ostream& operator<<(std::ostream& os, const String& s) { return os << s.view(); }

}  // namespace quarnel
