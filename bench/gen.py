#!/usr/bin/env python3
"""Writes the crates the benchmark scripts build, under target/bench/ (inside
the repository, so that its .cargo/config.toml applies).

  gen.py clean-build DIR CRATE...  floor derive, own syn derive, quarnel (.crate files): a user crate each
  gen.py expansion DIR CASE [peer]  user crate deriving Quarnel on CASE (a, b, c,
                             pa or pb), or with `peer` the peer derive on it
  gen.py paste DIR EXPANDED  the pre-expanded crates from `-Zunpretty=expanded` output
"""
import os
import re
import sys

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TYPES = ["u32", "String", "Vec<u8>"]


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def cargo_toml(name, deps="", proc_macro=False):
    lib = "[lib]\nproc-macro = true\n\n" if proc_macro else ""
    return (f'[package]\nname = "{name}"\nversion = "0.1.0"\nedition = "2021"\n\n'
            f"{lib}[dependencies]\n{deps}\n[workspace]\n")


def variants(n, start=0):
    """A third each unit, tuple-like and struct-like, with 1-3 fields."""
    out = []
    for i in range(start, start + n):
        fields = 1 + (i // 3) % 3
        if i % 3 == 0:
            out.append(f"    V{i},")
        elif i % 3 == 1:
            out.append(f"    V{i}(" + ", ".join(TYPES[:fields]) + "),")
        else:
            out.append(f"    V{i} {{ " + ", ".join(f"f{k}: {t}" for k, t in enumerate(TYPES[:fields])) + " },")
    return "\n".join(out)


def distinct_variants(n, start=0):
    """Half tuple-like, half struct-like, with 1-3 fields whose types differ
    from variant to variant (the first field is `[u8; i]`), so that the peer
    derive, which makes one conversion per distinct type, makes one per
    variant as quarnel does."""
    out = []
    for i in range(start, start + n):
        types = [f"[u8; {i}]", "u16", "String"][:1 + (i // 2) % 3]
        if i % 2 == 0:
            out.append(f"    V{i}(" + ", ".join(types) + "),")
        else:
            out.append(f"    V{i} {{ " + ", ".join(f"f{k}: {t}" for k, t in enumerate(types)) + " },")
    return "\n".join(out)


# The peer derive: derive_more 0.99's TryInto for owned values, references
# and mutable references, the syn-based derive closest to quarnel's work.
PEER_ATTR = "#[derive(TryInto)]\n#[try_into(owned, ref, ref_mut)]\n"


def enum_items(case, derive):
    attr = "#[derive(Quarnel)]\n" if derive is True else (derive or "")
    if case in ("pa", "pb"):
        shapes = [("Big", 1000)] if case == "pa" else [(f"E{k}", 10) for k in range(200)]
        return "\n".join(f"{attr}pub enum {name} {{\n{distinct_variants(n)}\n}}\n" for name, n in shapes)
    if case == "a":
        shapes = [("Big", 1000)]
    elif case == "b":
        shapes = [(f"E{k}", 10) for k in range(200)]
    elif case == "c":
        shapes = [("Huge", 10000)]
    else:
        raise SystemExit(f"unknown case {case}")
    return "\n".join(f"{attr}pub enum {name} {{\n{variants(n)}\n}}\n" for name, n in shapes)


FLOOR_DERIVE = """extern crate proc_macro;
use proc_macro::TokenStream;

#[proc_macro_derive(Quarnel)]
pub fn quarnel(_input: TokenStream) -> TokenStream {
    TokenStream::new()
}
"""

# Our own syn-based derive generating the same kind of methods.
SYN_DERIVE = r'''extern crate proc_macro;
use proc_macro::TokenStream;
use proc_macro2::Span;
use quote::quote;
use syn::{parse_macro_input, Data, DeriveInput, Fields, Ident};

fn snake(name: &str) -> String {
    let chars: Vec<char> = name.chars().collect();
    let mut out = String::new();
    for (i, &c) in chars.iter().enumerate() {
        if c.is_uppercase() {
            let prev_lower = i > 0 && (chars[i - 1].is_lowercase() || chars[i - 1].is_ascii_digit());
            let next_lower = i + 1 < chars.len() && chars[i + 1].is_lowercase();
            let prev_upper = i > 0 && chars[i - 1].is_uppercase();
            if !out.is_empty() && !out.ends_with('_') && (prev_lower || (prev_upper && next_lower)) {
                out.push('_');
            }
            out.extend(c.to_lowercase());
        } else {
            out.push(c);
        }
    }
    out
}

#[proc_macro_derive(Quarnel)]
pub fn quarnel(input: TokenStream) -> TokenStream {
    let input = parse_macro_input!(input as DeriveInput);
    let name = &input.ident;
    let (impl_generics, ty_generics, where_clause) = input.generics.split_for_impl();
    let data = match &input.data {
        Data::Enum(e) => e,
        _ => panic!("{} is not an enum", name),
    };
    let mut methods = Vec::new();
    for v in &data.variants {
        let vname = &v.ident;
        let base = snake(&vname.to_string());
        let is_doc = format!("Returns true if this is a `{}::{}`, otherwise false", name, vname);
        let as_doc = format!("Optionally returns references to the inner fields if this is a `{}::{}`, otherwise `None`", name, vname);
        let mut_doc = format!("Optionally returns mutable references to the inner fields if this is a `{}::{}`, otherwise `None`", name, vname);
        let into_doc = format!("Returns the inner fields if this is a `{}::{}`, otherwise returns back the enum in the `Err` case of the result", name, vname);
        let is_fn = Ident::new(&format!("is_{}", base), Span::call_site());
        let as_fn = Ident::new(&format!("as_{}", base), Span::call_site());
        let mut_fn = Ident::new(&format!("as_{}_mut", base), Span::call_site());
        let into_fn = Ident::new(&format!("into_{}", base), Span::call_site());
        let (types, pattern, bindings): (Vec<&syn::Type>, _, Vec<Ident>) = match &v.fields {
            Fields::Unit => {
                methods.push(quote! {
                    #[doc = #is_doc]
                    pub fn #is_fn(&self) -> bool { matches!(self, #name::#vname) }
                });
                continue;
            }
            Fields::Unnamed(f) => {
                let b: Vec<Ident> = if f.unnamed.len() == 1 {
                    vec![Ident::new("inner", Span::call_site())]
                } else {
                    (0..f.unnamed.len()).map(|k| Ident::new(&format!("match_{}", k), Span::call_site())).collect()
                };
                (f.unnamed.iter().map(|f| &f.ty).collect(), quote! { (#(#b,)*) }, b)
            }
            Fields::Named(f) => {
                let b: Vec<Ident> = f.named.iter().map(|f| f.ident.clone().unwrap()).collect();
                (f.named.iter().map(|f| &f.ty).collect(), quote! { { #(#b,)* } }, b)
            }
        };
        let (mut_ty, ref_ty, val_ty, value) = if types.len() == 1 {
            let t = types[0];
            let b = &bindings[0];
            (quote! { &mut #t }, quote! { &#t }, quote! { #t }, quote! { #b })
        } else {
            (quote! { (#(&mut #types,)*) }, quote! { (#(&#types,)*) }, quote! { (#(#types,)*) }, quote! { (#(#bindings,)*) })
        };
        methods.push(quote! {
            #[doc = #mut_doc]
            pub fn #mut_fn(&mut self) -> Option<#mut_ty> { match self { #name::#vname #pattern => Some(#value), _ => None } }
            #[doc = #as_doc]
            pub fn #as_fn(&self) -> Option<#ref_ty> { match self { #name::#vname #pattern => Some(#value), _ => None } }
            #[doc = #into_doc]
            pub fn #into_fn(self) -> ::core::result::Result<#val_ty, Self> { match self { #name::#vname #pattern => Ok(#value), _ => Err(self) } }
        });
    }
    quote! { impl #impl_generics #name #ty_generics #where_clause { #(#methods)* } }.into()
}
'''


USER_ENUM = """#[derive(Quarnel)]
pub enum E {
    A,
    B(u8),
    C { x: u8 },
}
"""
USER_MAIN = "fn main() {\n    println!(\"{}\", E::A.is_a());\n}\n"
USER_MAIN_FLOOR = "fn main() {\n    let _e = E::A;\n}\n"


def crate_sources():
    """Where the crates the derives resolve can be copied from: Debian's
    packaged crates, else cargo's own cache of crates.io."""
    import glob
    dirs = ["/usr/share/cargo/registry"] + sorted(glob.glob(os.path.expanduser("~/.cargo/registry/src/*")))
    return [d for d in dirs if os.path.isdir(d)]


def copy_crate(registry, name, req_prefix):
    """The newest copy of crate NAME whose version starts with REQ_PREFIX."""
    import shutil
    found = []
    for d in crate_sources():
        for entry in os.listdir(d):
            m = re.fullmatch(re.escape(name) + r"-(\d+)\.(\d+)\.(\d+)", entry)
            if m and entry[len(name) + 1:].startswith(req_prefix):
                found.append((tuple(int(x) for x in m.groups()), os.path.join(d, entry)))
    if not found:
        raise SystemExit(f"no local copy of the crate {name} {req_prefix}* (build once with network, or install librust-{name}-dev)")
    _, src = max(found)
    dst = os.path.join(registry, os.path.basename(src))
    if not os.path.exists(dst):
        shutil.copytree(src, dst, symlinks=True)
        write(os.path.join(dst, ".cargo-checksum.json"), '{"package":null,"files":{}}')


def add_package(registry, name, files):
    """A package of our own, written straight into the registry."""
    for rel, text in files.items():
        write(f"{registry}/{name}-0.1.0/{rel}", text)
    write(f"{registry}/{name}-0.1.0/.cargo-checksum.json", '{"package":null,"files":{}}')


def clean_build(root, *crates):
    """User crates as crates.io users have them: each derive comes from a
    registry (here a local directory source holding just what they resolve),
    so cargo compiles it without incremental state and with lints capped, as
    it does every registry dependency. QUARNEL_CRATE is quarnel's .crate file
    (from `cargo package`), with quarnel-bridge's where there is one. Also `quarnel_path_user`: quarnel as a path
    dependency, the way a crate in the same workspace would use it."""
    import shutil
    import tarfile
    registry = f"{root}/registry"
    shutil.rmtree(registry, ignore_errors=True)
    os.makedirs(registry)
    for crate in crates:
        with tarfile.open(crate) as t:
            t.extractall(registry)
        name = os.path.basename(crate)[:-len(".crate")]
        write(f"{registry}/{name}/.cargo-checksum.json", '{"package":null,"files":{}}')
    copy_crate(registry, "cc", "1.0.")
    add_package(registry, "floor_derive", {"Cargo.toml": cargo_toml("floor_derive", proc_macro=True).replace("[workspace]\n", ""),
                                          "src/lib.rs": FLOOR_DERIVE})
    add_package(registry, "syn_derive", {"Cargo.toml": cargo_toml("syn_derive", 'syn = "1"\nquote = "1"\nproc-macro2 = "1"\n', proc_macro=True).replace("[workspace]\n", ""),
                                        "src/lib.rs": SYN_DERIVE})
    for name, req in (("syn", "1."), ("quote", "1."), ("proc-macro2", "1."), ("unicode-ident", "1.")):
        copy_crate(registry, name, req)
    config = f'[source.crates-io]\nreplace-with = "bench"\n\n[source.bench]\ndirectory = "{os.path.abspath(registry)}"\n'
    for user, dep, main in (("floor_user", 'floor_derive = "0.1"', USER_MAIN_FLOOR),
                            ("syn_user", 'syn_derive = "0.1"', USER_MAIN),
                            ("quarnel_user", 'quarnel = "0.1"', USER_MAIN)):
        write(f"{root}/{user}/Cargo.toml", cargo_toml(user, dep + "\n"))
        write(f"{root}/{user}/.cargo/config.toml", config)
        if os.path.exists(f"{root}/{user}/Cargo.lock"):
            os.remove(f"{root}/{user}/Cargo.lock")
        write(f"{root}/{user}/src/main.rs", f"use {dep.split()[0]}::Quarnel;\n\n" + USER_ENUM + main)
    write(f"{root}/floor_derive/Cargo.toml", cargo_toml("floor_derive", proc_macro=True))
    write(f"{root}/floor_derive/src/lib.rs", FLOOR_DERIVE)
    for user, dep in (("floor_path_user", 'floor_derive = { path = "../floor_derive" }'),
                      ("quarnel_path_user", f'quarnel = {{ path = "{REPO}" }}')):
        write(f"{root}/{user}/Cargo.toml", cargo_toml(user, dep + "\n"))
        write(f"{root}/{user}/src/main.rs", f"use {dep.split()[0]}::Quarnel;\n\n" + USER_ENUM + (USER_MAIN_FLOOR if "floor" in user else USER_MAIN))
        local = os.path.join(REPO, ".cargo", "config.toml")
        if os.path.exists(local):
            write(f"{root}/{user}/.cargo/config.toml", open(local).read())


def expansion(root, case, peer=False):
    if peer:
        write(f"{root}/Cargo.toml", cargo_toml(f"exp_{case}_peer", 'derive_more = { version = "0.99", default-features = false, features = ["try_into"] }\n'))
        write(f"{root}/src/lib.rs", "use derive_more::TryInto;\n\n" + enum_items(case, PEER_ATTR))
        return
    write(f"{root}/Cargo.toml", cargo_toml(f"exp_{case}", f'quarnel = {{ path = "{REPO}" }}\n'))
    write(f"{root}/src/lib.rs", "use quarnel::Quarnel;\n\n" + enum_items(case, True))


def paste(root, expanded_path):
    """From the expanded crate: `raw` as printed, `stripped` without the
    parentheses that only the pasted form lints (`Some((inner))`), `allow`
    as printed under #![allow(unused_parens)]."""
    text = open(expanded_path).read()
    start = text.index("pub enum")  # drops the prelude lines and the `use`
    body = text[start:]
    stripped = re.sub(r"\b(Some|Ok)\(\((\w+)\)\)", r"\1(\2)", body)
    for kind, src in (("raw", body), ("stripped", stripped), ("allow", "#![allow(unused_parens)]\n" + body)):
        write(f"{root}/{kind}/Cargo.toml", cargo_toml(f"pasted_{kind}"))
        write(f"{root}/{kind}/src/lib.rs", src)


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "clean-build":
        clean_build(sys.argv[2], *sys.argv[3:])
    elif cmd == "expansion":
        expansion(sys.argv[2], sys.argv[3], sys.argv[4:] == ["peer"])
    elif cmd == "paste":
        paste(sys.argv[2], sys.argv[3])
    else:
        raise SystemExit(__doc__)
