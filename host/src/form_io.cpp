// form_io.cpp: loading a form file into a form with its controls, and saving
// a form back.
//
// Loading runs in two steps so that a bad file makes nothing: first every
// block, name and value is checked and a plan is made, then the form and its
// controls are created from the plan. The parsed file is kept with the form,
// and so is every value as it stood when the load was done (the baseline).
// A save starts from the file's own lines and touches only the values that
// differ from the baseline, so a form saved unchanged is the file it was.
// The bytes go out through the platform's SafeFile.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "controls/form.h"
#include "controls/placeholder.h"
#include "controls/property_table.h"
#include "host_internal.h"
#include "property_value.h"
#include "vantik/printable.h"
#include "vantik/safe_file.h"

namespace vk::host::internal {
namespace {

// A form file larger than this is no form the host wrote.
constexpr size_t kMaxFormFile = 16 * 1024 * 1024;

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
  Offset offset;
  std::vector<std::string> containers;
  Geometry twips = kDefaultControlTwips;
  std::vector<std::pair<const PropertyInfo*, Value>> values;
  HCTL hctl = 0;
  // A block of a class neither the host nor a module has (cls is null): a
  // placeholder box of this class stands at its place.
  std::string unknownClass;
};

struct Plan {
  std::string caption;
  Geometry twips = kDefaultFormTwips;
  std::vector<Value> formTable;  // the form's rows (controls/form.cpp)
  std::vector<PlannedControl> controls;
};

std::string At(const std::string& file, int line, int column = 0) {
  std::string out = file + ":" + std::to_string(line);
  if (column > 0) out += ":" + std::to_string(column);
  return out + ": ";
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

// The text a file value stands for: a string's text for text properties, the
// token for every other one.
std::optional<std::string> FileText(const PropertyLine& line, bool wantsText, std::string* error) {
  if (wantsText && line.kind != ValueKind::String) {
    *error = line.name + " needs a text in double quotes, not " + Printable(line.value);
    return std::nullopt;
  }
  if (!wantsText && line.kind == ValueKind::String) {
    *error = line.name + " needs a number, not the text " + Printable(line.value);
    return std::nullopt;
  }
  return wantsText ? line.text : line.value;
}

void SetGeometry(Geometry& g, std::string_view name, LONG v) {
  auto t = static_cast<int16_t>(v);
  if (value::EqualsNoCase(name, "Left")) g.left = t;
  if (value::EqualsNoCase(name, "Top")) g.top = t;
  if (value::EqualsNoCase(name, "Width")) g.width = t;
  if (value::EqualsNoCase(name, "Height")) g.height = t;
}

// The last value the block gives the property as a number the host reads,
// if it gives one: what a block of an unknown class says of its place and
// its Index.
std::optional<int32_t> NumberIn(const Block& block, std::string_view name, int32_t lo, int32_t hi) {
  std::optional<int32_t> out;
  for (const Item& item : block.items)
    if (item.kind == ItemKind::Property && value::EqualsNoCase(item.property.name, name))
      out = value::ParseInteger(item.property.value, lo, hi);
  return out;
}

// The host's rule for names: at most kMaxNameLength characters (the parser
// has made sure of letters, digits and _ after a letter), and each one once
// in a form, but for a control array: blocks of one class that share the
// name, each with an Index of its own. Blocks of unknown classes count too,
// as they are controls of the form all the same.
class NameCheck {
 public:
  explicit NameCheck(const std::string& file) : file_(file) {}

  bool Check(const Block& block, std::string* error) {
    if (block.name.size() > formfile::kMaxNameLength) {
      *error = At(file_, block.line, block.nameColumn) + "the name " + block.name.substr(0, 16) + "... is " +
               std::to_string(block.name.size()) + " characters long; a name has at most " +
               std::to_string(formfile::kMaxNameLength);
      return false;
    }
    if (block.depth > 0) {
      Seen me{block.line, block.className, NumberIn(block, "Index", 0, 32767)};
      std::vector<Seen>& same = seen_[Lower(block.name)];
      if (!same.empty() && !Fits(block, me, same, error)) return false;
      same.push_back(me);
    }
    for (const Block& child : block.children)
      if (!Check(child, error)) return false;
    return true;
  }

 private:
  struct Seen {
    int line = 0;
    std::string className;
    std::optional<int32_t> index;
  };

  bool Fits(const Block& block, const Seen& me, const std::vector<Seen>& same, std::string* error) {
    const Seen& first = same.front();
    const std::string at = At(file_, block.line, block.nameColumn);
    if (!me.index || !first.index) {
      *error = at + "a second control named " + block.name + " (the first is on line " + std::to_string(first.line) +
               "); a name is used once in a form, except by a control array, whose elements each have an Index";
      return false;
    }
    if (!value::EqualsNoCase(me.className, first.className)) {
      *error = at + block.name + " is a control array of class " + first.className + " (line " +
               std::to_string(first.line) + "); this element is a " + block.className;
      return false;
    }
    for (const Seen& other : same) {
      if (other.index == me.index) {
        *error = at + block.name + "(" + std::to_string(*me.index) + ") is there twice: on line " +
                 std::to_string(other.line) + " and here; each element of a control array has its own Index";
        return false;
      }
    }
    return true;
  }

  const std::string& file_;
  std::map<std::string, std::vector<Seen>> seen_;
};

class Planner {
 public:
  Planner(const std::string& file, Plan* plan, std::vector<std::string>* warnings)
      : file_(file), plan_(plan), out_(warnings) {}

  bool FormBlock(const Block& form) {
    if (!NameCheck(file_).Check(form, &error_)) return false;
    plan_->caption = form.name;
    const controls::ClassDef& rows = controls::FormClass();
    for (const controls::PropertyDef& row : rows.properties) plan_->formTable.push_back(controls::DefaultOf(row));
    for (const Item& item : form.items) {
      if (item.kind != ItemKind::Property) continue;
      const PropertyLine& line = item.property;
      const char* known = FormPropertyName(line.name);
      if (known == nullptr) {
        // The look of the form is read where the host knows the row, and a
        // value it cannot read leaves the row's default; every line is kept
        // as it is.
        if (const int row = controls::FindRow(rows, line.name); row >= 0) {
          const controls::PropertyDef& def = rows.properties[static_cast<size_t>(row)];
          std::string why;
          std::optional<Value> v;
          if (std::optional<std::string> t = FileText(line, controls::IsQuoted(def.kind), &why))
            v = controls::Parse(def, *t, &why);
          if (v)
            plan_->formTable[static_cast<size_t>(row)] = std::move(*v);
          else
            warnings_.emplace_back(item.line, At(file_, item.line, line.valueColumn) + "form " + form.name + ": " + why +
                                                  "; the form is drawn with its default, and the line is kept as it is");
        }
        continue;
      }
      const bool text = std::string_view(known) == "Caption";
      std::optional<Value> v;
      if (std::optional<std::string> t = FileText(line, text, &error_)) v = ParseFormValue(known, *t, &error_);
      if (!v) return Fail(item.line, line.valueColumn, "form " + form.name + ": " + error_);
      if (text)
        plan_->caption = v->text;
      else
        SetGeometry(plan_->twips, known, v->number);
    }
    if (!Children(form, {}, SIZE_MAX, {}, {})) return false;
    SayUnknownClasses();
    // In the order of the lines they are about.
    std::stable_sort(warnings_.begin(), warnings_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [line, w] : warnings_) out_->push_back(std::move(w));
    return true;
  }

  [[nodiscard]] const std::string& Error() const { return error_; }

 private:
  bool Fail(int line, int column, const std::string& message) {
    error_ = At(file_, line, column) + message;
    return false;
  }

  // The blocks inside `block`, in file order. A block of a class no module
  // registered has no window: the controls inside it go into the window
  // around it, moved by its Left and Top.
  bool Children(const Block& block, const Path& path, size_t parent, Offset offset,
                const std::vector<std::string>& containers) {
    for (const Item& item : block.items) {
      if (item.kind != ItemKind::Block) continue;
      const Block& child = block.children[item.child];
      Path childPath = path;
      childPath.push_back(item.child);
      std::vector<std::string> inside = containers;
      inside.push_back(child.name);
      // The form's menus are its menu bar, not controls (MakeMenuBar).
      if (value::EqualsNoCase(child.className, "Menu")) continue;
      if (const RegisteredClass* cls = FindRegistered(child.className)) {
        if (!ControlBlock(child, *cls, childPath, parent, offset, containers)) return false;
        if (!Children(child, childPath, plan_->controls.size() - 1, {}, inside)) return false;
        continue;
      }
      unknown_[Lower(child.className)].push_back(&child);
      if (NumberIn(child, "Visible", -32768, 32767).value_or(-1) != 0) PlaceholderBlock(child, childPath, parent, offset);
      Offset moved{offset.left + NumberIn(child, "Left", -32768, 32767).value_or(0),
                   offset.top + NumberIn(child, "Top", -32768, 32767).value_or(0)};
      if (!Children(child, childPath, parent, moved, inside)) return false;
    }
    return true;
  }

  void PlaceholderBlock(const Block& block, const Path& path, size_t parent, Offset offset) {
    PlannedControl& me = plan_->controls.emplace_back();
    me.unknownClass = block.className;
    me.name = block.name;
    if (const std::optional<int32_t> index = NumberIn(block, "Index", 0, 32767))
      me.name += "(" + std::to_string(*index) + ")";
    me.path = path;
    me.parent = parent;
    me.offset = offset;
    for (const char* name : {"Left", "Top", "Width", "Height"})
      if (const std::optional<int32_t> v = NumberIn(block, name, -32768, 32767)) SetGeometry(me.twips, name, *v);
  }

  bool ControlBlock(const Block& block, const RegisteredClass& cls, const Path& path, size_t parent, Offset offset,
                    const std::vector<std::string>& containers) {
    PlannedControl& me = plan_->controls.emplace_back();
    me.cls = &cls;
    const bool hosts = cls.def != nullptr;  // one of the host's own classes
    if (hosts) {
      // Its place and size where the block gives none: the row's defaults.
      for (const PropertyInfo& p : cls.info.properties)
        if (p.standard && p.standardNumber >= VBSP_LEFT && p.standardNumber <= VBSP_HEIGHT)
          SetGeometry(me.twips, p.name, controls::DefaultOf(cls.def->properties[static_cast<size_t>(p.index)]).number);
    }
    me.name = block.name;
    me.path = path;
    me.parent = parent;
    me.offset = offset;
    me.containers = containers;
    for (const Item& item : block.items) {
      if (item.kind != ItemKind::Property) continue;
      const PropertyLine& line = item.property;
      const PropertyInfo* p = FindProperty(cls, line.name);
      // A host class reads the rows it draws by; its other lines (a
      // picture in the .frx, a DataField) are kept as they are, unsaid, as
      // they are for every control of such a class.
      if (p == nullptr && hosts) continue;
      if (p == nullptr) {
        warnings_.emplace_back(item.line, At(file_, item.line, line.nameColumn) + block.name + " (" +
                                              block.className + ") has no property " + line.name +
                                              "; the line is kept as it is");
        continue;
      }
      if (p->standard && (p->standardNumber == VBSP_NAME || p->standardNumber == VBSP_HWND)) {
        warnings_.emplace_back(item.line, At(file_, item.line, line.nameColumn) + block.name + "." + p->name +
                                              " is not set from a form file; the line is kept as it is");
        continue;
      }
      std::optional<Value> v;
      std::string limited;
      if (std::optional<std::string> t = FileText(line, IsTextValue(*p), &error_))
        v = ParseValue(*p, *t, &error_, &limited);
      if (!v && hosts) {
        warnings_.emplace_back(item.line, At(file_, item.line, line.valueColumn) + block.name + "." + p->name + ": " +
                                              error_ + "; it is drawn with the default, and the line is kept as it is");
        error_.clear();
        continue;
      }
      if (!v) return Fail(item.line, line.valueColumn, block.name + "." + p->name + ": " + error_);
      // A number the sign cannot use is limited, as the control would, and
      // the file keeps it for the next save.
      if (!limited.empty())
        warnings_.emplace_back(item.line, At(file_, item.line, line.valueColumn) + block.name + "." + limited);
      if (p->standard) SetGeometry(me.twips, p->name, v->number);
      me.values.emplace_back(p, std::move(*v));
    }
    return true;
  }

  // One warning a class, so that a form of forty buttons says it once.
  void SayUnknownClasses() {
    for (const auto& [key, blocks] : unknown_) {
      const Block& first = *blocks.front();
      std::string w = At(file_, first.line) + "control class " + first.className +
                      " is not registered by any loaded module; Begin " + first.className + " " + first.name;
      if (blocks.size() == 1) {
        w += H().placeholders ? " is kept as it is and shown as a placeholder" : " is kept as it is and not drawn";
      } else {
        w += " and " + std::to_string(blocks.size() - 1) + " more of the class (line";
        w += blocks.size() > 2 ? "s " : " ";
        for (size_t i = 1; i < blocks.size(); ++i) w += (i > 1 ? ", " : "") + std::to_string(blocks[i]->line);
        w += H().placeholders ? ") are kept as they are and shown as placeholders" : ") are kept as they are and not drawn";
      }
      warnings_.emplace_back(first.line, std::move(w));
    }
  }

  const std::string& file_;
  Plan* plan_;
  std::vector<std::string>* out_;
  std::vector<std::pair<int, std::string>> warnings_;  // with the line each is about
  std::string error_;
  std::map<std::string, std::vector<const Block*>> unknown_;
};

// Where a new line for `name` goes among the block's properties before its
// first nested block: before the first one whose name sorts after it, as
// the host writes them in name order, else after the last.
size_t InsertionPoint(const std::vector<Item>& items, std::string_view name) {
  const std::string key = Lower(name);
  size_t after = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind == ItemKind::Block) break;
    if (items[i].kind != ItemKind::Property) continue;
    if (key < Lower(items[i].property.name)) return i;
    after = i + 1;
  }
  return after;
}

// The block's lines of property `name` get `value`, or the block gets a line
// for it in its own style.
void SetLine(Block& block, const formfile::LineStyle& style, std::string_view name, const std::string& value) {
  bool found = false;
  for (Item& item : block.items) {
    if (item.kind != ItemKind::Property || !value::EqualsNoCase(item.property.name, name)) continue;
    item.raw = formfile::ReplaceValue(item.raw, item.property, value);
    found = true;
  }
  if (found) return;
  Item item;
  item.kind = ItemKind::Property;
  item.property.name = std::string(name);
  item.raw = formfile::FormatPropertyLine(style, name, value);
  block.items.insert(block.items.begin() + static_cast<std::ptrdiff_t>(InsertionPoint(block.items, name)),
                     std::move(item));
}

class Writer {
 public:
  explicit Writer(const Form& form) : form_(form) {
    for (size_t i = 0; i < form_.controls.size(); ++i) {
      rank_[form_.controls[i]] = i;
      if (const Control* c = FindControl(form_.controls[i])) childrenOf_[c->parent].push_back(form_.controls[i]);
    }
    for (const auto& [path, hctl] : form_.blocks) pathOf_[hctl] = path;
  }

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
    const formfile::LineStyle style = formfile::BlockStyle(form);
    for (size_t i = 0; i < std::size(kFormProperties); ++i) {
      const std::string current = FileFormValue(form_, kFormProperties[i]);
      if (i < form_.baseline.size() && form_.baseline[i] == current) continue;
      SetLine(form, style, kFormProperties[i], current);
    }
    RewriteChildren(form, {}, HCTL{0});
  }

  // Whether the control's block stays where the file has it: it came from
  // the file, and it is still in the control it was in there (a block of
  // an unknown class around it is no control). A control placed since, or
  // moved into another container, is written in its container's block.
  bool InPlace(HCTL hctl, const Control& c) const {
    const auto it = pathOf_.find(hctl);
    if (it == pathOf_.end()) return false;
    Path up = it->second;
    while (!up.empty()) {
      up.pop_back();
      if (const auto holder = form_.blocks.find(up); holder != form_.blocks.end()) return holder->second == c.parent;
    }
    return c.parent == 0;
  }

  // The block's own lines are kept; the blocks that became controls are
  // brought up to date, blocks of removed controls dropped, and every other
  // block (a class the host did not know) kept, with the controls inside it
  // brought up to date too. `self` is the control the block is of (0 for
  // the form, nullopt for a block of an unknown class): controls placed in
  // it since, or moved into it, go after its other lines. The blocks of
  // its controls stand in the order of their controls, back to front,
  // in the places such blocks had.
  void RewriteChildren(Block& block, const Path& path, std::optional<HCTL> self) {
    std::vector<Item> kept;
    std::vector<size_t> slots;  // the items of controls, in `kept`
    std::vector<HCTL> slotControls;
    for (Item& item : block.items) {
      if (item.kind != ItemKind::Block) {
        kept.push_back(std::move(item));
        continue;
      }
      Path childPath = path;
      childPath.push_back(item.child);
      Block& child = block.children[item.child];
      if (auto it = form_.blocks.find(childPath); it != form_.blocks.end()) {
        const Control* c = FindControl(it->second);
        if (c == nullptr || !InPlace(it->second, *c)) continue;  // removed, or written where it is now
        written_.insert(it->second);
        WriteControl(child, *c);
        RewriteChildren(child, childPath, it->second);
        slots.push_back(kept.size());
        slotControls.push_back(it->second);
      } else {
        RewriteChildren(child, childPath, std::nullopt);
      }
      kept.push_back(std::move(item));
    }
    if (const auto children = self ? childrenOf_.find(*self) : childrenOf_.end(); children != childrenOf_.end()) {
      for (HCTL hctl : std::vector<HCTL>(children->second)) {
        const Control* c = FindControl(hctl);
        if (c == nullptr || c->parent != *self || written_.count(hctl) || InPlace(hctl, *c)) continue;
        written_.insert(hctl);
        Block moved = BlockFor(hctl, *c, block.depth + 1);
        Item item;
        item.kind = ItemKind::Block;
        item.child = block.children.size();
        block.children.push_back(std::move(moved));
        slots.push_back(kept.size());
        slotControls.push_back(hctl);
        kept.push_back(std::move(item));
      }
    }
    // Back to front, each in the next place a control's block had.
    std::vector<size_t> order(slots.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return Rank(slotControls[a]) < Rank(slotControls[b]); });
    std::vector<Item> items;
    for (size_t i : order) items.push_back(kept[slots[i]]);
    for (size_t i = 0; i < slots.size(); ++i) kept[slots[i]] = std::move(items[i]);
    block.items = std::move(kept);
  }

  // The block of a control written in a block other than the file's: its
  // block from the file, whole, at its new depth (a control moved into
  // another container), or one in the host's style (a control placed
  // since), each with the controls inside it.
  Block BlockFor(HCTL hctl, const Control& c, int depth) {
    if (const auto it = pathOf_.find(hctl); it != pathOf_.end() && form_.source) {
      const Block* from = &form_.source->form;
      for (size_t i : it->second) from = &from->children[i];
      Block block = *from;
      formfile::Reindent(block, depth);
      WriteControl(block, c);
      RewriteChildren(block, it->second, hctl);
      return block;
    }
    Block block;
    block.className = c.cls->info.className;
    block.name = c.name;
    block.depth = depth;
    block.beginRaw = formfile::FormatBeginLine(block.depth, block.className, c.name);
    block.endRaw = formfile::FormatEndLine(block.depth);
    WriteControl(block, c);
    RewriteChildren(block, {}, hctl);
    return block;
  }

  [[nodiscard]] size_t Rank(HCTL hctl) const {
    const auto it = rank_.find(hctl);
    return it == rank_.end() ? SIZE_MAX : it->second;
  }

  // Only the values that moved from the baseline (from the class's defaults
  // for a control placed since) are written.
  void WriteControl(Block& block, const Control& c) {
    const bool placedSince = c.baseline.empty();
    if (!placedSince && c.name != block.name) block.beginRaw = formfile::RenameBegin(block, c.name);
    const formfile::LineStyle style = formfile::BlockStyle(block);
    for (const PropertyInfo& p : c.cls->info.properties) {
      if (!IsSaved(c, p)) continue;
      const std::string current = FileValue(c, p);
      const std::optional<std::string> base =
          placedSince ? DefaultFileValue(p) : std::optional<std::string>(c.baseline[static_cast<size_t>(p.index)]);
      if (base && *base == current) continue;
      SetLine(block, style, p.name, current);
    }
  }

  const Form& form_;
  std::map<HCTL, size_t> rank_;
  std::map<HCTL, Path> pathOf_;
  std::map<HCTL, std::vector<HCTL>> childrenOf_;  // by container (0: the form), in the form's order
  std::set<HCTL> written_;
};

// What a save compares with: every value as the load left it. A property
// that was not saved then has "", which no FileValue is, so that it is
// written once it is saved (an Index set since).
void TakeBaseline(FormId id) {
  Form* form = FindForm(id);
  if (form == nullptr) return;
  form->baseline.clear();
  for (const char* name : kFormProperties) form->baseline.push_back(FileFormValue(*form, name));
  for (HCTL hctl : form->controls) {
    Control* c = FindControl(hctl);
    if (c == nullptr) continue;
    c->baseline.clear();
    for (const PropertyInfo& p : c->cls->info.properties) c->baseline.push_back(IsSaved(*c, p) ? FileValue(*c, p) : "");
  }
}

}  // namespace
}  // namespace vk::host::internal

namespace vk::host {

using namespace internal;

namespace {

// The box of a block of an unknown class, made in the order of the blocks
// so that the controls inside it lie above it.
void MakePlaceholder(FormId id, HCTL parent, const PlannedControl& planned) {
  Form* form = FindForm(id);
  const Control* around = parent ? FindControl(parent) : nullptr;
  if (!form || (parent && !around)) return;
  const Scale scale = ContainerScale(id, parent);
  const int16_t x = scale.X(planned.offset.left + planned.twips.left), y = scale.Y(planned.offset.top + planned.twips.top);
  const RECT place{x, y, static_cast<int16_t>(x + scale.Width(planned.twips.width)),
                   static_cast<int16_t>(y + scale.Height(planned.twips.height))};
  const HWND box = controls::CreatePlaceholder(around ? around->hwnd : form->hwnd, place,
                                               planned.unknownClass + " " + planned.name);
  if (box) form->placeholders[planned.path] = box;
}

}  // namespace

// A menu's Shortcut as the form file writes it (^ Ctrl, + Shift, % Alt, a
// key in braces: ^S, {F1}, +{DEL}) as a menu shows it: Ctrl+S, F1, Shift+Del.
std::string ShortcutText(std::string_view code) {
  std::string out;
  size_t i = 0;
  for (; i < code.size(); ++i) {
    if (code[i] == '^') out += "Ctrl+";
    else if (code[i] == '+') out += "Shift+";
    else if (code[i] == '%') out += "Alt+";
    else break;
  }
  std::string_view key = code.substr(i);
  if (key.size() >= 2 && key.front() == '{' && key.back() == '}') key = key.substr(1, key.size() - 2);
  if (key.empty()) return {};
  static constexpr std::pair<const char*, const char*> kNames[] = {
      {"DEL", "Del"}, {"DELETE", "Del"}, {"INSERT", "Ins"}, {"INS", "Ins"}, {"BKSP", "Bksp"}, {"BACKSPACE", "Bksp"}};
  for (const auto& [name, shown] : kNames)
    if (value::EqualsNoCase(key, name)) return out + shown;
  std::string k(key);
  for (size_t c = 1; c < k.size(); ++c)
    if (k[0] != 'F') k[c] = static_cast<char>(std::tolower(static_cast<unsigned char>(k[c])));
  return out + k;
}

// The text of a block's property (the last line that gives it), or nullopt.
std::optional<std::string> TextIn(const Block& block, std::string_view name) {
  std::optional<std::string> out;
  for (const Item& item : block.items)
    if (item.kind == ItemKind::Property && value::EqualsNoCase(item.property.name, name)) out = item.property.text;
  return out;
}

// The items of the Menu blocks inside `block` appended to `menu`; each gets
// the next command id. A menu that is not Visible is left out, one that is
// not Enabled greyed, a caption "-" is a separator line, and the Menu blocks
// inside a Menu are its pop-up menu.
void AppendMenus(HMENU menu, const Block& block, UINT* nextId) {
  for (const Block& child : block.children) {
    if (!value::EqualsNoCase(child.className, "Menu")) continue;
    if (NumberIn(child, "Visible", -32768, 32767).value_or(-1) == 0) continue;
    const std::string caption = TextIn(child, "Caption").value_or("");
    if (caption == "-") {
      AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    UINT flags = MF_STRING;
    if (NumberIn(child, "Enabled", -32768, 32767).value_or(-1) == 0) flags |= MF_GRAYED;
    if (NumberIn(child, "Checked", -32768, 32767).value_or(0) != 0) flags |= MF_CHECKED;
    std::string text = caption;
    if (const std::optional<std::string> code = TextIn(child, "Shortcut")) {
      const std::string shown = ShortcutText(*code);
      if (!shown.empty()) text += "\t" + shown;
    }
    const bool hasItems = std::any_of(child.children.begin(), child.children.end(),
                                      [](const Block& b) { return value::EqualsNoCase(b.className, "Menu"); });
    if (hasItems) {
      const HMENU popup = CreatePopupMenu();
      AppendMenus(popup, child, nextId);
      AppendMenu(menu, flags | MF_POPUP, popup, text.c_str());
    } else {
      AppendMenu(menu, flags, (*nextId)++, text.c_str());
    }
  }
}

// The form's menu bar from its Menu blocks; the form keeps its client size.
void MakeMenuBar(FormId id, const Block& formBlock) {
  Form* form = FindForm(id);
  if (!form) return;
  const bool any = std::any_of(formBlock.children.begin(), formBlock.children.end(),
                               [](const Block& b) { return value::EqualsNoCase(b.className, "Menu"); });
  if (!any) return;
  const HMENU bar = CreateMenu();
  UINT nextId = 1;
  AppendMenus(bar, formBlock, &nextId);
  SetMenu(form->hwnd, bar);
  PlaceFormWindow(id);
}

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
  FormId id = CreateForm(doc.form.name, plan.caption, plan.twips, std::move(plan.formTable));
  if (id == 0) {
    out.status = Status::Error(At(file, doc.form.line) + "the window of form " + doc.form.name + " cannot be made");
    out.warnings.clear();
    return out;
  }
  MakeMenuBar(id, doc.form);
  std::map<Path, HCTL> blocks;
  for (PlannedControl& planned : plan.controls) {
    HCTL parent = planned.parent == SIZE_MAX ? 0 : plan.controls[planned.parent].hctl;
    if (planned.parent != SIZE_MAX && parent == 0) continue;  // its container could not be made
    if (planned.cls == nullptr) {
      if (H().placeholders) MakePlaceholder(id, parent, planned);
      continue;
    }
    planned.hctl = CreateControl(id, parent, *planned.cls, planned.name, planned.twips, false, planned.offset);
    if (planned.hctl == 0) {
      CloseForm(id);
      out.status = Status::Error(file + ": the window of control " + planned.name + " (" +
                                 planned.cls->info.className + ") cannot be made; nothing is loaded");
      out.warnings.clear();
      return out;
    }
    if (Control* made = FindControl(planned.hctl)) made->containers = planned.containers;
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
    TakeBaseline(id);
  }
  ShowFormState(id);
  out.form = FindForm(id) ? id : 0;
  if (out.form == 0) out.status = Status::Error(file + ": the form was closed while it was being loaded");
  return out;
}

LoadResult LoadForm(const std::string& path) {
  LoadResult out;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    out.status = Status::Error("cannot read form file " + path + ": it is a directory");
    return out;
  }
  // Through stdio, not the C++ streams, which would bring their locales
  // into the library for this one file.
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) {
    out.status = Status::Error("cannot read form file " + path + ": " + std::strerror(errno));
    return out;
  }
  // Read in pieces rather than by the file's size, which a pipe or a device
  // does not have.
  std::string bytes;
  char piece[64 * 1024];
  for (size_t n = sizeof piece; n == sizeof piece;) {
    n = std::fread(piece, 1, sizeof piece, in);
    bytes.append(piece, n);
    if (bytes.size() > kMaxFormFile) {
      std::fclose(in);
      out.status = Status::Error("form file " + path + " is too large for a form (over " +
                                 std::to_string(kMaxFormFile) + " bytes)");
      return out;
    }
  }
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) {
    out.status = Status::Error("cannot read form file " + path);
    return out;
  }
  return LoadFormText(bytes, path);
}

namespace {

// The window's rectangle in the form's client area.
RECT PixelsInForm(HWND form, HWND hwnd) {
  // The form's frame where it stands when not minimized.
  WINDOWPLACEMENT place{};
  GetWindowPlacement(form, &place);
  RECT client, inner;
  const RECT outer = place.rcNormalPosition;
  GetClientRect(form, &client);
  GetWindowRect(hwnd, &inner);
  const int border = ((outer.right - outer.left) - client.right) / 2;
  const int top = (outer.bottom - outer.top) - client.bottom - border;
  const int x = inner.left - outer.left - border, y = inner.top - outer.top - top;
  return RECT{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + inner.right - inner.left),
              static_cast<int16_t>(y + inner.bottom - inner.top)};
}

BlockSummary SummaryOf(const Control& c, HWND form, int depth) {
  BlockSummary b;
  b.name = c.name + (c.hasIndex ? "(" + std::to_string(c.index) + ")" : "");
  b.className = c.cls->info.className;
  b.depth = depth;
  if (c.cls->def && c.cls->def->drawn == controls::Drawn::Invisible) {
    b.shown = BlockSummary::Shown::Invisible;
    return b;  // no place on the screen
  }
  if (!IsWindowVisible(c.hwnd))
    b.shown = BlockSummary::Shown::Hidden;
  b.placed = true;
  b.pixels = PixelsInForm(form, c.hwnd);
  return b;
}

void Summarize(const Form& f, const Block& block, const Path& path, int depth, std::vector<BlockSummary>* out) {
  for (const Item& item : block.items) {
    if (item.kind != ItemKind::Block) continue;
    Path childPath = path;
    childPath.push_back(item.child);
    const Block& child = block.children[item.child];
    auto it = f.blocks.find(childPath);
    const Control* c = it == f.blocks.end() ? nullptr : FindControl(it->second);
    if (c) {
      out->push_back(SummaryOf(*c, f.hwnd, depth));
    } else if (it == f.blocks.end()) {
      BlockSummary b;
      b.name = child.name;
      b.className = child.className;
      b.depth = depth;
      b.shown = value::EqualsNoCase(child.className, "Menu") ? BlockSummary::Shown::Menu : BlockSummary::Shown::NotDrawn;
      if (auto box = f.placeholders.find(childPath); box != f.placeholders.end() && IsWindow(box->second)) {
        b.shown = BlockSummary::Shown::Placeholder;
        b.placed = true;
        b.pixels = PixelsInForm(f.hwnd, box->second);
      }
      out->push_back(std::move(b));
    }
    Summarize(f, child, childPath, depth + 1, out);
  }
}

}  // namespace

std::vector<BlockSummary> SummarizeForm(FormId id) {
  std::vector<BlockSummary> out;
  const Form* f = FindForm(id);
  if (f == nullptr) return out;
  std::set<HCTL> listed;
  if (f->source) {
    Summarize(*f, f->source->form, {}, 1, &out);
    for (const auto& [path, hctl] : f->blocks) listed.insert(hctl);
  }
  // Controls placed since the file was read.
  for (HCTL hctl : f->controls)
    if (const Control* c = FindControl(hctl); c && !listed.count(hctl)) out.push_back(SummaryOf(*c, f->hwnd, 1));
  return out;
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
