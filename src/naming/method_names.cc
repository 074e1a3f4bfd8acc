#include "naming/method_names.h"

#include <string>
#include <utility>

#include "naming/snake_case.h"

namespace quarnel {
namespace {

// `tmpl` with its first "{}" replaced by `value`; the rest after it is
// returned through `rest` so that a second hole is looked up in the template
// only, never in a filled-in value.
std::string fill_first(std::string_view tmpl, std::string_view value, std::string_view* rest) {
  const size_t hole = tmpl.find("{}");
  std::string out;
  if (hole == std::string_view::npos) {
    out.assign(tmpl);
    *rest = std::string_view();
    return out;
  }
  out.reserve(tmpl.size() + value.size());
  out.append(tmpl.substr(0, hole));
  out.append(value);
  *rest = tmpl.substr(hole + 2);
  return out;
}

}  // namespace

OrAbort<Ident> method_name(const IdentMaker& idents, std::string_view tmpl,
                           const Ident& variant_name) {
  std::string_view rest;
  std::string filled = fill_first(tmpl, variant_name.display(), &rest);
  filled.append(rest);
  return idents.make(snake_case_text(filled));
}

std::string doc_text(std::string_view tmpl, const Ident& enum_name, const Ident& variant_name) {
  std::string_view rest;
  std::string out = fill_first(tmpl, enum_name.display(), &rest);
  std::string_view tail;
  out.append(fill_first(rest, variant_name.display(), &tail));
  out.append(tail);
  return out;
}

OrAbort<VariantNames> variant_names(const IdentMaker& idents, const Ident& enum_name,
                                    const Ident& variant_name) {
  VariantNames names;
  const struct {
    std::string_view name_tmpl;
    std::string_view doc_tmpl;
    Ident* name;
    std::string* doc;
  } parts[] = {
      {kAsTemplate, kAsDoc, &names.as_name, &names.as_doc},
      {kAsMutTemplate, kAsMutDoc, &names.as_mut_name, &names.as_mut_doc},
      {kIntoTemplate, kIntoDoc, &names.into_name, &names.into_doc},
      {kIsTemplate, kIsDoc, &names.is_name, &names.is_doc},
  };
  for (const auto& part : parts) {
    OrAbort<Ident> name = method_name(idents, part.name_tmpl, variant_name);
    if (!name.ok()) return OrAbort<VariantNames>::abort(std::move(name.message()));
    *part.name = std::move(name.value());
    *part.doc = doc_text(part.doc_tmpl, enum_name, variant_name);
  }
  return names;
}

}  // namespace quarnel
