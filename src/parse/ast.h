// The parsed derive input: what the derive reads of the item, and no more.
//
// Every node refers back to the input trees it came from: names keep their
// handle (so they are re-emitted as the input's own tokens) and a view of
// their text in the input; types, bounds and predicates are `TreeRange`s of
// sibling trees that the emitters copy or re-emit unchanged. Nodes are plain
// values (trivially copyable): the lists of a node (a variant's fields, a
// parameter's bounds) are runs of one flat list of the item.
#pragma once

#include "tokens/token.h"

namespace quarnel {

// A run of elements of one of the item's flat lists.
template <class T>
struct Run {
  const T* first = nullptr;
  size_t count = 0;

  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  const T& operator[](size_t i) const { return first[i]; }
  const T* begin() const { return first; }
  const T* end() const { return first + count; }
};

struct ParsedField {
  InputIdent name;  // a Named list's field name; no handle in an Unnamed list
  TreeRange ty;     // the type, exactly as written
};

enum class VariantShape { Named, Unnamed, Unit };

struct ParsedVariant {
  InputIdent name;
  VariantShape shape = VariantShape::Unit;
  uint32_t first_field = 0;  // into ParsedItem::fields
  uint32_t field_count = 0;
};

// One bound of a generic parameter (a lifetime or a trait bound, re-emitted as
// written) and the `+` written after it, if any.
struct ParsedBound {
  TreeRange tokens;
  Handle plus = kNoHandle;
};

struct ParsedParam {
  enum class Kind : uint8_t { Lifetime, Type, Const };
  Kind kind = Kind::Type;
  TreeRange attrs;
  // Lifetime: the `'` punct; the name is in `name` (without the quote).
  Handle quote = kNoHandle;
  Handle const_kw = kNoHandle;  // Const: the `const` keyword
  InputIdent name;
  Handle colon = kNoHandle;  // the `:` after the name, if written
  // Lifetime and Type: the bounds, into ItemGenerics::bounds. A type
  // parameter with a `~const` bound keeps none (the header prints none).
  uint32_t first_bound = 0;
  uint32_t bound_count = 0;
  TreeRange const_type;      // Const: its type
  Handle comma = kNoHandle;  // the parameter's own trailing `,`
};

struct ParsedWherePredicate {
  TreeRange tokens;
  Handle comma = kNoHandle;
};

struct ItemGenerics {
  Handle lt = kNoHandle;  // the item's `<`, when it wrote a parameter list
  Vec<ParsedParam> params;
  Vec<ParsedBound> bounds;      // every parameter's bounds, in order
  Handle gt = kNoHandle;        // the item's `>`
  Handle where_kw = kNoHandle;  // kNoHandle without a where clause
  Vec<ParsedWherePredicate> predicates;

  Run<ParsedBound> bounds_of(const ParsedParam& p) const {
    return Run<ParsedBound>{bounds.begin() + p.first_bound, p.bound_count};
  }
};

enum class BodyKind : uint8_t { Enum, Struct, Union };

struct ParsedItem {
  BodyKind kind = BodyKind::Struct;
  InputIdent name;
  ItemGenerics generics;
  Vec<ParsedVariant> variants;  // Enum only, in source order
  Vec<ParsedField> fields;      // every variant's fields, in order

  Run<ParsedField> fields_of(const ParsedVariant& v) const {
    return Run<ParsedField>{fields.begin() + v.first_field, v.field_count};
  }
};

static_assert(__is_trivially_copyable(ParsedField) && __is_trivially_copyable(ParsedVariant) &&
                  __is_trivially_copyable(ParsedBound) && __is_trivially_copyable(ParsedParam) &&
                  __is_trivially_copyable(ParsedWherePredicate),
              "the AST's nodes move as bytes");

}  // namespace quarnel
