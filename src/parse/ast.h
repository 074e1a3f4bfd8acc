// The parsed derive input.
//
// Every node refers back to the input trees it came from: identifiers keep
// their handle (so they are re-emitted as the input's own tokens), and types,
// bounds, attributes and expressions are kept as `TreeRange`s of sibling trees
// that the emitters copy unchanged.
//
// Fields marked "(parse check)" are not read by the derive: they record what
// the parser recognised so that the parser tests can compare the whole
// structure with what was written (tools/standalone/dump.cc prints it).
#pragma once

#include "tokens/token.h"

namespace quarnel {

// A message of the parser with the first and last place it covers.
struct Diag {
  String message;
  Span start;
  Span end;
};

struct ParsedField {
  TreeRange attrs;           // outer attributes, `#` and `[...]` trees (parse check)
  TreeRange vis;             // visibility, empty when inherited (parse check)
  Ident name;                // a Named list's field name; empty text in an Unnamed list
  TreeRange ty;              // the type, exactly as written
};

enum class VariantShape { Named, Unnamed, Unit };

struct ParsedVariant {
  TreeRange attrs;                   // (parse check)
  Ident name;
  VariantShape shape = VariantShape::Unit;
  Handle fields_group = kNoHandle;   // the `(...)` or `{...}` group, if any (parse check)
  Vec<ParsedField> fields;
  TreeRange discriminant;            // the expression after `=`, empty if none (parse check)
};

// One bound of a generic parameter (a lifetime or a trait bound, re-emitted as
// parsed) and the `+` written after it, if any.
struct ParsedBound {
  TreeRange tokens;
  Handle plus = kNoHandle;
};

struct ParsedParam {
  enum class Kind { Lifetime, Type, Const };
  Kind kind = Kind::Type;
  TreeRange attrs;
  // Lifetime: the `'` punct; the name is in `name` (without the quote).
  Handle quote = kNoHandle;
  Handle const_kw = kNoHandle;       // Const: the `const` keyword
  Ident name;
  Handle colon = kNoHandle;          // the `:` after the name, if written
  Vec<ParsedBound> bounds;   // Lifetime and Type
  TreeRange const_type;              // Const: its type
  Handle eq = kNoHandle;             // the `=` of a default, if written (parse check)
  TreeRange default_value;           // the default type or value (parse check)
  // Type with a `~const` bound: everything after its `:`, set aside; then
  // `bounds` is empty and there is no default.
  TreeRange set_aside;               // (parse check)
  Handle comma = kNoHandle;          // the parameter's own trailing `,`
};

struct ParsedWherePredicate {
  TreeRange tokens;
  Handle comma = kNoHandle;
};

struct ParsedWhere {
  Handle where_kw = kNoHandle;
  Vec<ParsedWherePredicate> predicates;
};

struct ItemGenerics {
  Handle lt = kNoHandle;  // the item's `<`, when it wrote a parameter list
  Vec<ParsedParam> params;
  Handle gt = kNoHandle;  // the item's `>`
  ParsedWhere where_clause;  // where_kw is kNoHandle without a where clause
};

enum class BodyKind { Enum, Struct, Union };

struct ItemBody {
  BodyKind kind = BodyKind::Struct;
  Vec<ParsedVariant> variants;  // Enum only, in source order
  // Struct and Union: the body as parsed (parse check).
  VariantShape struct_shape = VariantShape::Unit;
  Vec<ParsedField> struct_fields;
};

struct ParsedItem {
  TreeRange attrs;             // (parse check)
  TreeRange vis;               // (parse check)
  Handle keyword = kNoHandle;  // `struct`, `enum` or `union` (parse check)
  Ident name;
  ItemGenerics generics;
  ItemBody body;
};

}  // namespace quarnel
