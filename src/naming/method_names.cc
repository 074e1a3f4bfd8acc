#include "naming/method_names.h"

#include <string>
#include <utility>

#include "naming/snake_case.h"

namespace quarnel {
namespace {

// The display text: "r#" in front of a raw identifier.
void append_display(std::string& out, const Ident& id) {
  if (id.raw) out.append("r#");
  out.append(id.text);
}

// Appends `tmpl` with its first "{}" replaced by `value`'s display text, up
// to the end of that hole; returns the rest of the template after it (empty
// without a hole, when all of `tmpl` is appended) so that a second hole is
// looked up in the template only, never in a filled-in value.
std::string_view append_fill_first(std::string& out, std::string_view tmpl, const Ident& value) {
  const size_t hole = tmpl.find("{}");
  if (hole == std::string_view::npos) {
    out.append(tmpl);
    return std::string_view();
  }
  out.append(tmpl.substr(0, hole));
  append_display(out, value);
  return tmpl.substr(hole + 2);
}

OrAbort<Ident> make_method_name(const IdentMaker& idents, std::string_view tmpl,
                                const Ident& variant_name, NameScratch& scratch) {
  scratch.filled.clear();
  scratch.filled.append(append_fill_first(scratch.filled, tmpl, variant_name));
  scratch.snake.clear();
  append_snake_case(scratch.filled, scratch.snake);
  return idents.make(scratch.snake);
}

void assign_doc_text(std::string& out, std::string_view tmpl, const Ident& enum_name,
                     const Ident& variant_name) {
  out.clear();
  const std::string_view rest = append_fill_first(out, tmpl, enum_name);
  out.append(append_fill_first(out, rest, variant_name));
}

}  // namespace

OrAbort<Ident> method_name(const IdentMaker& idents, std::string_view tmpl,
                           const Ident& variant_name) {
  NameScratch scratch;
  return make_method_name(idents, tmpl, variant_name, scratch);
}

std::string doc_text(std::string_view tmpl, const Ident& enum_name, const Ident& variant_name) {
  std::string out;
  assign_doc_text(out, tmpl, enum_name, variant_name);
  return out;
}

bool assign_variant_names(const IdentMaker& idents, const Ident& enum_name,
                          const Ident& variant_name, VariantNames& names, NameScratch& scratch,
                          std::string& message) {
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
    OrAbort<Ident> name = make_method_name(idents, part.name_tmpl, variant_name, scratch);
    if (!name.ok()) {
      message = std::move(name.message());
      return false;
    }
    *part.name = std::move(name.value());
    assign_doc_text(*part.doc, part.doc_tmpl, enum_name, variant_name);
  }
  return true;
}

OrAbort<VariantNames> variant_names(const IdentMaker& idents, const Ident& enum_name,
                                    const Ident& variant_name) {
  VariantNames names;
  NameScratch scratch;
  std::string message;
  if (!assign_variant_names(idents, enum_name, variant_name, names, scratch, message)) {
    return OrAbort<VariantNames>::abort(std::move(message));
  }
  return names;
}

}  // namespace quarnel
