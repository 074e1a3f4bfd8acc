// dump_item: the parsed structure as one line of text.
//
//   [attrs] [vis] kind Name [generics=<...>] [where=[...]] body
//
// Kept ranges are shown as their tokens, spaced as quarnel-expand spaces
// them (token_text.h: `Vec<u8>`, `&'a mut T`, `a::b`, `m!(x)`); a macro
// fragment group shows as `$(...)`. Generic parameters are rebuilt from their pieces, so a
// missing colon, comma or `+` shows: `'a: ['b] + ['c],` `T: [Copy],`
// `const N: usize = 3` (each bound in brackets). Bodies:
// `variants=[A:unit, B:unnamed(u8) = 2, C:named(x: u8)]` for an enum,
// `named(...)`, `unnamed(...)` or `unit` for a struct or union.
#include <string>
#include <vector>

#include "parse/parser.h"
#include "standalone/token_text.h"

namespace quarnel {
namespace {

class Dumper {
 public:
  explicit Dumper(const InputView& in) : in_(in) {}

  std::string range(TreeRange r) const {
    std::string out;
    render(r.begin, r.end, out);
    return out;
  }

  std::string ident(const Ident& id) const {
    if (id.handle == kNoHandle || id.handle >= in_.count) return id.display();
    std::string out;
    render(id.handle, in_.next(id.handle), out);
    return out;
  }

 private:
  // The trees [begin, end), spaced by the one printer; a macro fragment
  // group shows as `$(...)`.
  void render(Handle begin, Handle end, std::string& out) const {
    append_input(in_, TreeRange{begin, end}, out, Invisible::Marked);
  }

  const InputView& in_;
};

void append_with_space(std::string& out, const std::string& part) {
  if (part.empty()) return;
  if (!out.empty()) out += ' ';
  out += part;
}

std::string dump_param(const Dumper& d, const ParsedParam& p) {
  std::string out = d.range(p.attrs);
  if (!out.empty()) out += ' ';
  switch (p.kind) {
    case ParsedParam::Kind::Lifetime:
      out += p.quote != kNoHandle ? "'" : "?";
      break;
    case ParsedParam::Kind::Const:
      out += p.const_kw != kNoHandle ? "const " : "?const ";
      break;
    case ParsedParam::Kind::Type:
      break;
  }
  out += d.ident(p.name);
  if (p.colon != kNoHandle) out += ':';
  if (!p.set_aside.empty()) out += " set_aside(" + d.range(p.set_aside) + ")";
  for (const ParsedBound& b : p.bounds) {
    out += " [" + d.range(b.tokens) + "]";
    if (b.plus != kNoHandle) out += " +";
  }
  if (!p.const_type.empty()) out += " " + d.range(p.const_type);
  if (p.eq != kNoHandle) out += " = " + d.range(p.default_value);
  if (p.comma != kNoHandle) out += ',';
  return out;
}

std::string dump_fields(const Dumper& d, VariantShape shape, const Vec<ParsedField>& fields) {
  if (shape == VariantShape::Unit) return "unit";
  std::string out = shape == VariantShape::Named ? "named(" : "unnamed(";
  bool first = true;
  for (const ParsedField& f : fields) {
    if (!first) out += ", ";
    first = false;
    std::string field;
    append_with_space(field, d.range(f.attrs));
    append_with_space(field, d.range(f.vis));
    std::string ty = d.range(f.ty);
    append_with_space(field, !f.name.text.empty() ? d.ident(f.name) + ": " + ty : ty);
    out += field;
  }
  return out + ")";
}

}  // namespace

std::string dump_item(const ParsedItem& item, const InputView& input) {
  Dumper d(input);
  std::string out;
  append_with_space(out, d.range(item.attrs));
  append_with_space(out, d.range(item.vis));
  switch (item.body.kind) {
    case BodyKind::Struct: append_with_space(out, "struct"); break;
    case BodyKind::Enum: append_with_space(out, "enum"); break;
    case BodyKind::Union: append_with_space(out, "union"); break;
  }
  append_with_space(out, d.ident(item.name));

  const ItemGenerics& g = item.generics;
  if (g.lt != kNoHandle) {
    std::string gen = "generics=<";
    bool first = true;
    for (const ParsedParam& p : g.params) {
      if (!first) gen += ' ';
      first = false;
      gen += dump_param(d, p);
    }
    gen += g.gt != kNoHandle ? ">" : "?";
    append_with_space(out, gen);
  }
  if (g.where_clause.where_kw != kNoHandle) {
    std::string w = "where=[";
    bool first = true;
    for (const ParsedWherePredicate& p : g.where_clause.predicates) {
      if (!first) w += ' ';
      first = false;
      w += d.range(p.tokens);
      if (p.comma != kNoHandle) w += ',';
    }
    append_with_space(out, w + "]");
  }

  const ItemBody& b = item.body;
  if (b.kind == BodyKind::Enum) {
    std::string v = "variants=[";
    bool first = true;
    for (const ParsedVariant& var : b.variants) {
      if (!first) v += ", ";
      first = false;
      std::string one = d.range(var.attrs);
      if (!one.empty()) one += ' ';
      one += d.ident(var.name) + ":" + dump_fields(d, var.shape, var.fields);
      if (!var.discriminant.empty()) one += " = " + d.range(var.discriminant);
      v += one;
    }
    append_with_space(out, v + "]");
  } else {
    append_with_space(out, dump_fields(d, b.struct_shape, b.struct_fields));
  }
  return out;
}

}  // namespace quarnel
