#include "naming/method_names.h"

#include "naming/snake_case.h"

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
};

constexpr Str kDocNone = "`, otherwise `None`";

// In the order the names are made.
constexpr Method kMethods[] = {
    {"as_", "", "Optionally returns references to the inner fields if this is a `", kDocNone,
     &VariantNames::as},
    {"as_", "_mut", "Optionally returns mutable references to the inner fields if this is a `",
     kDocNone, &VariantNames::as_mut},
    {"into_", "", "Returns the inner fields if this is a `",
     "`, otherwise returns back the enum in the `Err` case of the result", &VariantNames::into},
    {"is_", "", "Returns true if this is a `", "`, otherwise false", &VariantNames::is},
};

}  // namespace

OrAbort<VariantNames> variant_names(const IdentMaker& idents, const InputIdent& enum_name,
                                    const InputIdent& variant_name) {
  VariantNames names;
  String filled;  // one template filled at a time
  for (const Method& m : kMethods) {
    filled.clear();
    filled.append(m.name_before);
    variant_name.append_display(filled);
    filled.append(m.name_after);
    OrAbort<Ident> name = idents.make(snake_case_text(filled));
    if (!name.ok()) return OrAbort<VariantNames>::abort(quarnel::move(name.message()));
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
  return OrAbort<VariantNames>(quarnel::move(names));
}

}  // namespace quarnel
