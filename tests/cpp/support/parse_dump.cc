// dump_item: the parsed structure as one line of text.
//
//   kind Name [generics=<...>] [where=[...]] [variants=[...]]
//
// Kept ranges are shown as their tokens, spaced as quarnel-expand spaces
// them (token_text.h: `Vec<u8>`, `&'a mut T`, `a::b`, `m!(x)`); a macro
// fragment group shows as `$(...)`. Generic parameters are rebuilt from their
// pieces, so a missing colon, comma or `+` shows: `'a: ['b] + ['c],` `T: [Copy],`
// `const N: usize` (each bound in brackets). An enum's body:
// `variants=[A:unit, B:unnamed(u8), C:named(x: u8)]`; a struct's or a
// union's body is not kept.
#include "parse_dump.h"

#include <string>
#include <vector>

#include "standalone/token_text.h"

namespace quarnel {
namespace {

class Dumper {
 public:
  explicit Dumper(const InputView& in) : in_(in) {}

  // The trees of `r`, spaced by the one printer; a macro fragment group shows
  // as `$(...)`.
  std::string range(TreeRange r) const {
    std::string out;
    append_input(in_, r, out, Invisible::Marked);
    return out;
  }

  std::string ident(const InputIdent& id) const {
    if (id.handle == kNoHandle || id.handle >= in_.count) return "?";
    return range(TreeRange{id.handle, in_.next(id.handle)});
  }

 private:
  const InputView& in_;
};

// `part(x)` of every x of `list`, `separator` between them.
template <class List, class Part>
std::string joined(const List& list, const char* separator, Part part) {
  std::string out;
  bool first = true;
  for (const auto& x : list) {
    if (!first) out += separator;
    first = false;
    out += part(x);
  }
  return out;
}

void append_with_space(std::string& out, const std::string& part) {
  if (part.empty()) return;
  if (!out.empty()) out += ' ';
  out += part;
}

std::string dump_param(const Dumper& d, const ItemGenerics& g, const ParsedParam& p) {
  std::string out = d.range(p.attrs);
  if (!out.empty()) out += ' ';
  switch (p.kind) {
    case ParsedParam::Kind::Lifetime: out += p.quote != kNoHandle ? "'" : "?"; break;
    case ParsedParam::Kind::Const: out += p.const_kw != kNoHandle ? "const " : "?const "; break;
    case ParsedParam::Kind::Type: break;
  }
  out += d.ident(p.name);
  if (p.colon != kNoHandle) out += ':';
  for (const ParsedBound& b : g.bounds_of(p)) {
    out += " [" + d.range(b.tokens) + "]";
    if (b.plus != kNoHandle) out += " +";
  }
  if (!p.const_type.empty()) out += " " + d.range(p.const_type);
  if (p.comma != kNoHandle) out += ',';
  return out;
}

std::string dump_fields(const Dumper& d, VariantShape shape, Run<ParsedField> fields) {
  if (shape == VariantShape::Unit) return "unit";
  const bool named = shape == VariantShape::Named;
  return (named ? "named(" : "unnamed(") +
         joined(fields, ", ",
                [&](const ParsedField& f) {
                  return named ? d.ident(f.name) + ": " + d.range(f.ty) : d.range(f.ty);
                }) +
         ")";
}

}  // namespace

std::string dump_item(const ParsedItem& item, const InputView& input) {
  Dumper d(input);
  std::string out;
  switch (item.kind) {
    case BodyKind::Struct: append_with_space(out, "struct"); break;
    case BodyKind::Enum: append_with_space(out, "enum"); break;
    case BodyKind::Union: append_with_space(out, "union"); break;
  }
  append_with_space(out, d.ident(item.name));

  const ItemGenerics& g = item.generics;
  if (g.lt != kNoHandle) {
    const std::string params =
        joined(g.params, " ", [&](const ParsedParam& p) { return dump_param(d, g, p); });
    append_with_space(out, "generics=<" + params + (g.gt != kNoHandle ? ">" : "?"));
  }
  if (g.where_kw != kNoHandle) {
    const std::string predicates = joined(g.predicates, " ", [&](const ParsedWherePredicate& p) {
      return d.range(p.tokens) + (p.comma != kNoHandle ? "," : "");
    });
    append_with_space(out, "where=[" + predicates + "]");
  }

  if (item.kind == BodyKind::Enum) {
    const std::string variants = joined(item.variants, ", ", [&](const ParsedVariant& v) {
      return d.ident(v.name) + ":" + dump_fields(d, v.shape, item.fields_of(v));
    });
    append_with_space(out, "variants=[" + variants + "]");
  }
  return out;
}

}  // namespace quarnel
