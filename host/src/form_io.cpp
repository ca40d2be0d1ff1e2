// form_io.cpp: loading a form file into a form with its controls, and saving
// a form back.
//
// Loading runs in two steps so that a bad file makes nothing: first every
// block and value is checked and a plan is made, then the form and its
// controls are created from the plan. The parsed file is kept with the form;
// a save rewrites only the lines the host owns (the properties it knows) and
// writes every other line as it was.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "host_internal.h"
#include "property_value.h"
#include "vantik/safe_file.h"

namespace vk::host::internal {
namespace {

// A form file larger than this is no form the host wrote.
constexpr std::streamoff kMaxFormFile = 16 * 1024 * 1024;

using formfile::Block;
using formfile::Document;
using formfile::Item;
using formfile::ItemKind;
using formfile::PropertyLine;
using formfile::ValueKind;

using Path = std::vector<size_t>;

struct PlannedControl {
  const RegisteredClass* cls = nullptr;
  std::string name;
  Path path;
  size_t parent = SIZE_MAX;  // index in the plan, or SIZE_MAX for the form
  Geometry twips = kDefaultControlTwips;
  std::vector<std::pair<const PropertyInfo*, Value>> values;
  HCTL hctl = 0;
};

struct Plan {
  std::string caption;
  Geometry twips = kDefaultFormTwips;
  std::vector<PlannedControl> controls;
};

std::string At(const std::string& file, int line, int column = 0) {
  std::string out = file + ":" + std::to_string(line);
  if (column > 0) out += ":" + std::to_string(column);
  return out + ": ";
}

// The text a file value stands for: a string's text for text properties, the
// token for every other one.
std::optional<std::string> FileText(const PropertyLine& line, bool wantsText, std::string* error) {
  if (wantsText && line.kind != ValueKind::String) {
    *error = line.name + " needs a text in double quotes, not " + line.value;
    return std::nullopt;
  }
  if (!wantsText && line.kind == ValueKind::String) {
    *error = line.name + " needs a number, not the text " + line.value;
    return std::nullopt;
  }
  return wantsText ? line.text : line.value;
}

bool IsTextProperty(const PropertyInfo& p) {
  return p.standard && (p.standardNumber == VBSP_CAPTION || p.standardNumber == VBSP_NAME);
}

void SetGeometry(Geometry& g, std::string_view name, LONG v) {
  auto t = static_cast<int16_t>(v);
  if (value::EqualsNoCase(name, "Left")) g.left = t;
  if (value::EqualsNoCase(name, "Top")) g.top = t;
  if (value::EqualsNoCase(name, "Width")) g.width = t;
  if (value::EqualsNoCase(name, "Height")) g.height = t;
}

class Planner {
 public:
  Planner(const std::string& file, Plan* plan, std::vector<std::string>* warnings)
      : file_(file), plan_(plan), warnings_(warnings) {}

  bool FormBlock(const Block& form) {
    plan_->caption = form.name;
    for (const Item& item : form.items) {
      if (item.kind == ItemKind::Property) {
        const PropertyLine& line = item.property;
        const char* known = FormPropertyName(line.name);
        if (known == nullptr) continue;  // the form's other properties are kept as they are
        const bool text = std::string_view(known) == "Caption";
        std::optional<Value> v;
        if (std::optional<std::string> t = FileText(line, text, &error_)) v = ParseFormValue(known, *t, &error_);
        if (!v) return Fail(item.line, line.valueColumn, "form " + form.name + ": " + error_);
        if (text)
          plan_->caption = v->text;
        else
          SetGeometry(plan_->twips, known, v->number);
      } else if (item.kind == ItemKind::Block) {
        if (!ControlBlock(form.children[item.child], {item.child}, SIZE_MAX)) return false;
      }
    }
    return true;
  }

  [[nodiscard]] const std::string& Error() const { return error_; }

 private:
  bool Fail(int line, int column, const std::string& message) {
    error_ = At(file_, line, column) + message;
    return false;
  }

  bool ControlBlock(const Block& block, const Path& path, size_t parent) {
    const RegisteredClass* cls = FindRegistered(block.className);
    if (cls == nullptr) {
      warnings_->push_back(At(file_, block.line) + "control class " + block.className +
                           " is not registered by any loaded module; Begin " + block.className + " " + block.name +
                           " is skipped with its whole block (kept as it is)");
      return true;
    }
    PlannedControl planned;
    planned.cls = cls;
    planned.name = block.name;
    planned.path = path;
    planned.parent = parent;
    const size_t self = plan_->controls.size();
    plan_->controls.push_back(std::move(planned));
    for (const Item& item : block.items) {
      if (item.kind == ItemKind::Block) {
        Path child = path;
        child.push_back(item.child);
        if (!ControlBlock(block.children[item.child], child, self)) return false;
        continue;
      }
      if (item.kind != ItemKind::Property) continue;
      const PropertyLine& line = item.property;
      const PropertyInfo* p = FindProperty(*cls, line.name);
      if (p == nullptr) {
        warnings_->push_back(At(file_, item.line, line.nameColumn) + block.name + " (" + block.className +
                             ") has no property " + line.name + "; the line is kept as it is");
        continue;
      }
      if (p->standard && (p->standardNumber == VBSP_NAME || p->standardNumber == VBSP_HWND)) {
        warnings_->push_back(At(file_, item.line, line.nameColumn) + block.name + "." + p->name +
                             " is not set from a form file; the line is kept as it is");
        continue;
      }
      std::optional<Value> v;
      if (std::optional<std::string> t = FileText(line, IsTextProperty(*p), &error_)) v = ParseValue(*p, *t, &error_);
      if (!v) return Fail(item.line, line.valueColumn, block.name + "." + p->name + ": " + error_);
      PlannedControl& me = plan_->controls[self];
      if (p->standard) SetGeometry(me.twips, p->name, v->number);
      me.values.emplace_back(p, std::move(*v));
    }
    return true;
  }

  const std::string& file_;
  Plan* plan_;
  std::vector<std::string>* warnings_;
  std::string error_;
};

// Lines the host writes for a control: every saved property, by name.
std::vector<const PropertyInfo*> SavedProperties(const Control& c) {
  std::vector<const PropertyInfo*> out;
  for (const PropertyInfo& p : c.cls->info.properties)
    if (IsSaved(c, p)) out.push_back(&p);
  std::sort(out.begin(), out.end(), [](const PropertyInfo* a, const PropertyInfo* b) {
    std::string x = a->name, y = b->name;
    for (char& ch : x) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (char& ch : y) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return x < y;
  });
  return out;
}

Item PropertyItem(int depth, std::string_view name, const std::string& value) {
  Item item;
  item.kind = ItemKind::Property;
  item.raw = formfile::FormatPropertyLine(depth, name, value);
  return item;
}

// Where lines the host adds go: after the last property line that comes
// before the first nested block.
size_t InsertionPoint(const std::vector<Item>& items) {
  size_t at = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind == ItemKind::Block) break;
    if (items[i].kind == ItemKind::Property) at = i + 1;
  }
  return at;
}

class Writer {
 public:
  explicit Writer(const Form& form) : form_(form) {}

  Document Build() {
    Document doc;
    if (form_.source) {
      doc = *form_.source;
    } else {
      doc.versionRaw = "VERSION 2.00";
      doc.version = "2.00";
      doc.form.className = "Form";
      doc.form.name = form_.name;
      doc.form.beginRaw = formfile::FormatBeginLine(0, "Form", form_.name);
      doc.form.endRaw = formfile::FormatEndLine(0);
    }
    RewriteForm(doc.form);
    return doc;
  }

 private:
  void RewriteForm(Block& form) {
    std::set<std::string> written;
    for (Item& item : form.items) {
      if (item.kind != ItemKind::Property) continue;
      if (const char* known = FormPropertyName(item.property.name)) {
        item.raw = formfile::FormatPropertyLine(1, known, FileFormValue(form_, known));
        written.insert(known);
      }
    }
    std::vector<Item> added;
    for (const char* known : kFormProperties)
      if (!written.count(known)) added.push_back(PropertyItem(1, known, FileFormValue(form_, known)));
    form.items.insert(form.items.begin() + static_cast<std::ptrdiff_t>(InsertionPoint(form.items)), added.begin(),
                      added.end());
    RewriteChildren(form, {});
    // Controls placed since the file was read go after the others.
    for (HCTL hctl : form_.controls) {
      const Control* c = FindControl(hctl);
      if (c == nullptr || c->parent != 0 || mapped_.count(hctl)) continue;
      Block block;
      block.className = c->cls->info.className;
      block.name = c->name;
      block.depth = 1;
      WriteControl(block, *c);
      Item item;
      item.kind = ItemKind::Block;
      item.child = form.children.size();
      form.children.push_back(std::move(block));
      form.items.push_back(std::move(item));
    }
  }

  // Blocks that became controls are rewritten, blocks of removed controls
  // dropped, and every other block (a class the host did not know) kept.
  void RewriteChildren(Block& block, const Path& path) {
    std::vector<Item> kept;
    for (Item& item : block.items) {
      if (item.kind != ItemKind::Block) {
        kept.push_back(std::move(item));
        continue;
      }
      Path childPath = path;
      childPath.push_back(item.child);
      auto it = form_.blocks.find(childPath);
      if (it == form_.blocks.end()) {
        kept.push_back(std::move(item));
        continue;
      }
      const Control* c = FindControl(it->second);
      if (c == nullptr) continue;  // removed since
      mapped_.insert(it->second);
      Block& child = block.children[item.child];
      WriteControl(child, *c);
      RewriteChildren(child, childPath);
      kept.push_back(std::move(item));
    }
    block.items = std::move(kept);
  }

  void WriteControl(Block& block, const Control& c) {
    const int depth = block.depth + 1;
    block.name = c.name;
    block.beginRaw = formfile::FormatBeginLine(block.depth, block.className, c.name);
    block.endRaw = formfile::FormatEndLine(block.depth);
    std::set<const PropertyInfo*> written;
    std::vector<Item> items;
    for (Item& item : block.items) {
      if (item.kind == ItemKind::Property) {
        const PropertyInfo* p = FindProperty(*c.cls, item.property.name);
        const bool readOnly = p && p->standard && (p->standardNumber == VBSP_NAME || p->standardNumber == VBSP_HWND);
        if (p && !readOnly) {
          if (!IsSaved(c, *p)) continue;  // set from the file once, never written (About)
          item.raw = formfile::FormatPropertyLine(depth, p->name, FileValue(c, *p));
          written.insert(p);
        }
      }
      items.push_back(std::move(item));
    }
    std::vector<Item> added;
    for (const PropertyInfo* p : SavedProperties(c))
      if (!written.count(p)) added.push_back(PropertyItem(depth, p->name, FileValue(c, *p)));
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(InsertionPoint(items)), added.begin(), added.end());
    block.items = std::move(items);
  }

  const Form& form_;
  std::set<HCTL> mapped_;
};

}  // namespace
}  // namespace vk::host::internal

namespace vk::host {

using namespace internal;

LoadResult LoadFormText(std::string_view bytes, const std::string& file) {
  LoadResult out;
  formfile::ParseResult parsed = formfile::Parse(bytes);
  if (!parsed.document) {
    out.status = Status::Error(At(file, parsed.error.line, parsed.error.column) + parsed.error.message);
    return out;
  }
  Plan plan;
  Planner planner(file, &plan, &out.warnings);
  if (!planner.FormBlock(parsed.document->form)) {
    out.status = Status::Error(planner.Error());
    out.warnings.clear();
    return out;
  }

  const formfile::Document& doc = *parsed.document;
  FormId id = CreateForm(doc.form.name, plan.caption, plan.twips);
  if (id == 0) {
    out.status = Status::Error(At(file, doc.form.line) + "the window of form " + doc.form.name + " cannot be made");
    out.warnings.clear();
    return out;
  }
  std::map<Path, HCTL> blocks;
  for (PlannedControl& planned : plan.controls) {
    HCTL parent = planned.parent == SIZE_MAX ? 0 : plan.controls[planned.parent].hctl;
    if (planned.parent != SIZE_MAX && parent == 0) continue;  // its container could not be made
    planned.hctl = CreateControl(id, parent, *planned.cls, planned.name, planned.twips, false);
    if (planned.hctl == 0) {
      CloseForm(id);
      out.status = Status::Error(file + ": the window of control " + planned.name + " (" +
                                 planned.cls->info.className + ") cannot be made; nothing is loaded");
      out.warnings.clear();
      return out;
    }
    BeginBatch(planned.hctl);
    for (const auto& [prop, v] : planned.values) {
      if (Store(planned.hctl, *prop, v) == VB_OK) Notify(planned.hctl, *prop);
    }
    EndBatch(planned.hctl);
    blocks[planned.path] = planned.hctl;
  }
  if (Form* form = FindForm(id)) {
    form->source = std::move(parsed.document);
    form->blocks = std::move(blocks);
  }
  out.form = FindForm(id) ? id : 0;
  if (out.form == 0) out.status = Status::Error(file + ": the form was closed while it was being loaded");
  return out;
}

LoadResult LoadForm(const std::string& path) {
  LoadResult out;
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    out.status = Status::Error("cannot read form file " + path + ": it is a directory");
    return out;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    out.status = Status::Error("cannot read form file " + path + ": " + std::strerror(errno));
    return out;
  }
  // Read in pieces rather than by the file's size, which a pipe or a device
  // does not have.
  std::string bytes;
  char piece[64 * 1024];
  while (in.read(piece, sizeof piece) || in.gcount() > 0) {
    bytes.append(piece, static_cast<size_t>(in.gcount()));
    if (static_cast<std::streamoff>(bytes.size()) > kMaxFormFile) {
      out.status = Status::Error("form file " + path + " is too large for a form (over " +
                                 std::to_string(kMaxFormFile) + " bytes)");
      return out;
    }
  }
  if (in.bad()) {
    out.status = Status::Error("cannot read form file " + path);
    return out;
  }
  return LoadFormText(bytes, path);
}

std::optional<std::string> FormText(FormId id) {
  const Form* f = FindForm(id);
  if (f == nullptr) return std::nullopt;
  return formfile::Write(Writer(*f).Build());
}

Status SaveForm(FormId id, const std::string& path) {
  std::optional<std::string> text = FormText(id);
  if (!text) return Status::Error("cannot save " + path + ": no form " + std::to_string(id));
  std::string error;
  if (!platform::WriteFileSafely(path, *text, &error)) return Status::Error("cannot save " + error);
  return Status::Ok();
}

}  // namespace vk::host
