// form_file_fuzz.cpp: the host's form file reader and writer over arbitrary
// bytes. Parse must never fail in any other way than a ParseError with a
// position inside the file; a document it accepts must come back from
// Write() as the very bytes it was read from (the writer only joins kept
// lines with their own line ends), which parse again into the same document.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vantik/form_file.h"

namespace ff = vk::host::formfile;

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "form_file_fuzz: %s\n", what);
  std::abort();
}

bool Same(const ff::PropertyLine& a, const ff::PropertyLine& b) {
  return a.name == b.name && a.value == b.value && a.kind == b.kind && a.text == b.text &&
         a.hasComment == b.hasComment && a.comment == b.comment && a.nameColumn == b.nameColumn &&
         a.equalsColumn == b.equalsColumn && a.valueColumn == b.valueColumn;
}

bool Same(const ff::Block& a, const ff::Block& b) {
  if (a.className != b.className || a.name != b.name || a.line != b.line || a.depth != b.depth ||
      a.beginRaw != b.beginRaw || a.endRaw != b.endRaw || a.beginEol != b.beginEol || a.endEol != b.endEol ||
      a.nameColumn != b.nameColumn || a.items.size() != b.items.size() ||
      a.children.size() != b.children.size())
    return false;
  for (size_t i = 0; i < a.items.size(); ++i) {
    const ff::Item& x = a.items[i];
    const ff::Item& y = b.items[i];
    if (x.kind != y.kind || x.line != y.line || x.raw != y.raw || x.eol != y.eol || x.child != y.child) return false;
    if (x.kind == ff::ItemKind::Property && !Same(x.property, y.property)) return false;
  }
  for (size_t i = 0; i < a.children.size(); ++i)
    if (!Same(a.children[i], b.children[i])) return false;
  return true;
}

bool Same(const ff::Document& a, const ff::Document& b) {
  return a.before == b.before && a.versionRaw == b.versionRaw && a.versionEol == b.versionEol &&
         a.version == b.version && a.between == b.between && a.code == b.code && a.eol == b.eol &&
         a.finalNewline == b.finalNewline && Same(a.form, b.form);
}

// Every block item names a child that exists, and every child is named once.
void CheckBlock(const ff::Block& block) {
  size_t blocks = 0;
  for (const ff::Item& item : block.items) {
    if (item.kind != ff::ItemKind::Block) continue;
    if (item.child != blocks) Fail("a block item names the wrong child");
    ++blocks;
  }
  if (blocks != block.children.size()) Fail("block items and children disagree");
  for (const ff::Block& child : block.children) {
    if (child.depth != block.depth + 1) Fail("a child's depth is not one more than its parent's");
    CheckBlock(child);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ff::ParseResult first = ff::Parse(bytes);
  if (!first.document) {
    if (first.error.message.empty()) Fail("a refused file has no message");
    if (first.error.line < 1 || first.error.column < 1) Fail("a refused file has no position");
    return 0;
  }
  CheckBlock(first.document->form);
  const std::string written = ff::Write(*first.document);
  if (written != bytes) Fail("Write() does not give back the bytes the document was read from");
  ff::ParseResult second = ff::Parse(written);
  if (!second.document) {
    std::fprintf(stderr, "line %d, column %d: %s\n", second.error.line, second.error.column,
                 second.error.message.c_str());
    Fail("what Write() gave does not parse again");
  }
  if (!Same(*first.document, *second.document)) Fail("the document read back differs from the one written");
  if (ff::Write(*second.document) != written) Fail("writing the document read back gives other bytes");
  return 0;
}
