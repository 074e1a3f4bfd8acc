#include "naming/method_names.h"

#include "naming/snake_case.h"
#include "parse/keywords.h"
#include "unicode/text.h"

namespace quarnel {
namespace {

// One method: its name template and its doc template, each as the text
// before and after its holes. A doc template has two holes, the enum's name
// and the variant's name, with "::" between them.
struct Method {
  Str name_before;
  Str name_after;
  Str doc_before;
  Str doc_after;
  NameDoc VariantNames::*slot;
  bool unit_uses;  // whether a unit variant's method bears the name
};

constexpr Str kDocNone = "`, otherwise `None`";

// A keyword passes every backend's identifier check (the compiler makes an
// identifier of `as` without a word), yet `fn as` does not parse: refused here
// in the words of a refused identifier, the same for every backend. The
// keywords are those of edition 2018 on: the names carry the call-site span,
// which the compiler reads by the edition of this crate, not the user's.
Result<Ident> method_ident(const IdentMaker& idents, String text, bool used) {
  if (used && is_keyword(text)) {
    return refused_ident(text);
  }
  return idents.make(quarnel::move(text));
}

// In the order the names are made.
constexpr Method kMethods[] = {
    {"as_", "", "Optionally returns references to the inner fields if this is a `", kDocNone,
     &VariantNames::as, false},
    {"as_", "_mut", "Optionally returns mutable references to the inner fields if this is a `",
     kDocNone, &VariantNames::as_mut, false},
    {"into_", "", "Returns the inner fields if this is a `",
     "`, otherwise returns back the enum in the `Err` case of the result", &VariantNames::into,
     false},
    {"is_", "", "Returns true if this is a `", "`, otherwise false", &VariantNames::is, true},
};

}  // namespace

Result<VariantNames> variant_names(const IdentMaker& idents, const InputIdent& enum_name,
                                   const InputIdent& variant_name, MethodsUsed used) {
  VariantNames names;
  String filled;  // one template filled at a time
  for (const Method& m : kMethods) {
    filled.clear();
    filled.append(m.name_before);
    variant_name.append_display(filled);
    filled.append(m.name_after);
    const bool bears = m.unit_uses == (used == MethodsUsed::Is);
    Result<Ident> name = method_ident(idents, snake_case_text(filled), bears);
    if (!name.ok()) return quarnel::move(name.diag());
    NameDoc& slot = names.*m.slot;
    slot.name = quarnel::move(name.value());
    constexpr size_t kAround = 2 + 2 + 2;  // "::", and "r#" twice at most
    slot.doc.reserve(m.doc_before.size() + enum_name.text.size() + variant_name.text.size() +
                     m.doc_after.size() + kAround);
    slot.doc.append(m.doc_before);
    enum_name.append_display(slot.doc);
    slot.doc.append("::");
    variant_name.append_display(slot.doc);
    slot.doc.append(m.doc_after);
  }
  return quarnel::move(names);
}

}  // namespace quarnel
