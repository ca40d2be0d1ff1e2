// design.cpp: the host's design face: its mode, the grid, placing and
// deleting controls, and the history of a form's states for undo and redo.
//
// A state of the form is what a person sees in the property window: every
// control's class, name, container and each property's value as text, with
// what the form file needs to write a block where it stood (the block's
// place in the file, the values the file had). Going to a state goes
// through the host's own stores, so a control sees only what it would see
// when a person set the same values, and a deleted control is made again the
// way a loaded one is made. Controls are told apart across states by a key
// of the history's own, since a control made again gets a new handle.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>

#include "controls/property_table.h"
#include "host_internal.h"
#include "property_value.h"
#include "vantik/platform.hpp"
#include "vantik/printable.h"

namespace vk::host {

using namespace internal;

void SetHostMode(HostMode mode) {
  H().mode = mode;
  for (const auto& [id, form] : H().forms) {
    // At design time a form is edited where it stands: one minimized while
    // it ran is restored.
    if (mode == HostMode::Design && IsIconic(form->hwnd)) ShowWindow(form->hwnd, SW_RESTORE);
    InvalidateRect(form->hwnd, nullptr, TRUE);
  }
}

HostMode CurrentHostMode() { return H().mode; }

Status SetDesignGrid(int twips) {
  if (twips != 0 && (twips < kTwipsPerPixel || twips > 32767))
    return Status::Error("a grid of " + std::to_string(twips) +
                         " twips is no grid: use 0 (none) or a step from 15 (one pixel) to 32767 twips");
  H().gridTwips = twips;
  for (const auto& [id, form] : H().forms) {
    InvalidateRect(form->hwnd, nullptr, TRUE);
  }
  return Status::Ok();
}

int DesignGrid() { return H().gridTwips; }

std::vector<const ControlClass*> ToolboxClasses() {
  std::vector<const ControlClass*> out;
  for (const auto& c : HostClasses()) out.push_back(&c->info);
  for (const auto& c : H().classes) out.push_back(&c->info);
  return out;
}

bool HoldsControls(const ControlClass& cls) {
  const RegisteredClass* r = FindRegistered(cls.className);
  return r && r->def && r->def->container;
}

PropertyKind KindOf(const ControlClass& cls, const PropertyInfo& p) {
  if (p.standard) {
    switch (p.standardNumber) {
      case VBSP_NAME:
      case VBSP_CAPTION: return PropertyKind::Text;
      case VBSP_ENABLED:
      case VBSP_VISIBLE: return PropertyKind::Boolean;
      case VBSP_HWND: return PropertyKind::ReadOnly;
      default: return PropertyKind::Integer;
    }
  }
  if (p.tableRow >= 0) {
    const RegisteredClass* r = FindRegistered(cls.className);
    if (r && r->def && static_cast<size_t>(p.tableRow) < r->def->properties.size()) {
      switch (r->def->properties[static_cast<size_t>(p.tableRow)].kind) {
        case controls::Kind::Text: return PropertyKind::Text;
        case controls::Kind::Boolean: return PropertyKind::Boolean;
        case controls::Kind::Enum: return PropertyKind::Enum;
        case controls::Kind::Colour: return PropertyKind::Colour;
        case controls::Kind::Single: return PropertyKind::Number;
        default: return PropertyKind::Integer;
      }
    }
  }
  if (!(p.flags & PF_fSetData)) return PropertyKind::ReadOnly;
  switch (p.dataType) {
    case DT_BOOL: return PropertyKind::Boolean;
    case DT_SHORT: return PropertyKind::Integer;
    case DT_ENUM: return p.enumMax == 0 && p.valueTexts.size() <= 1 ? PropertyKind::PopUp : PropertyKind::Enum;
    default: return PropertyKind::ReadOnly;
  }
}

const char* KindName(PropertyKind kind) {
  switch (kind) {
    case PropertyKind::Text: return "text";
    case PropertyKind::Integer: return "integer";
    case PropertyKind::Number: return "number";
    case PropertyKind::Boolean: return "boolean";
    case PropertyKind::Enum: return "enum";
    case PropertyKind::Colour: return "colour";
    case PropertyKind::PopUp: return "popup";
    case PropertyKind::ReadOnly: return "readonly";
  }
  return "readonly";
}

std::vector<std::string> FormPropertyNames() { return {std::begin(kFormProperties), std::end(kFormProperties)}; }

namespace {

std::string ClassList() {
  std::string list;
  for (const auto& c : H().classes) list += (list.empty() ? "" : ", ") + c->info.className;
  return list.empty() ? std::string("none is") : list + (H().classes.size() == 1 ? " is" : " are");
}

// The host's message for a place or size that is none, as a store of the
// property would give it.
std::optional<std::string> BadGeometry(const Placement& at) {
  struct Part {
    const char* name;
    int value;
    bool size;
  };
  for (const Part& p : {Part{"Left", at.left, false}, Part{"Top", at.top, false}, Part{"Width", at.width, true},
                        Part{"Height", at.height, true}}) {
    const int lo = p.size ? 0 : -32768;
    if (p.value >= lo && p.value <= 32767) continue;
    // Quoted, not "\"" + ...: GCC 12 at -O3 takes that for an overlapping copy.
    return Quoted(std::to_string(p.value), '"') + " is no value of " + p.name + ": " +
           (p.size ? "a size is a whole number of twips from 0 to 32767"
                   : "a position is a whole number of twips from -32768 to 32767");
  }
  return std::nullopt;
}

}  // namespace

PlaceResult PlaceControl(FormId formId, const std::string& className, HCTL container, const Placement& at,
                         const std::string& name) {
  PlaceResult out;
  const RegisteredClass* cls = FindRegistered(className);
  if (cls == nullptr) {
    out.status = Status::Error("no loaded module registers a control class " + Quoted(className, '"') +
                               "; the classes the host knows: " + ClassList());
    return out;
  }
  const Form* form = FindForm(formId);
  if (form == nullptr) {
    out.status = Status::Error("no form " + std::to_string(formId));
    return out;
  }
  if (container != 0) {
    const Control* p = FindControl(container);
    if (p == nullptr || p->form != formId) {
      out.status = Status::Error("container " + Hex32(container) + " is no control of form " + form->name);
      return out;
    }
    if (static_cast<int>(p->containers.size()) + 2 > formfile::kMaxDepth) {
      out.status = Status::Error("a new " + cls->info.className + " cannot go into " + p->name +
                                 ": the form file's blocks would be nested deeper than " +
                                 std::to_string(formfile::kMaxDepth));
      return out;
    }
  }
  if (std::optional<std::string> bad = BadGeometry(at)) {
    out.status = Status::Error("a new " + cls->info.className + ": " + *bad);
    return out;
  }
  std::string chosen = std::string(value::Trim(name));
  if (chosen.empty()) {
    chosen = FreeName(*form, cls->info.defaultName);
  } else if (!formfile::IsIdentifier(chosen) || chosen.size() > formfile::kMaxNameLength) {
    out.status = Status::Error(Quoted(name, '"') + " is no name: a name is a letter, then letters, digits or _, at most " +
                               std::to_string(formfile::kMaxNameLength));
    return out;
  } else if (NameTaken(*form, chosen, 0)) {
    out.status = Status::Error("the name \"" + chosen + "\" is taken on form " + form->name);
    return out;
  }
  const Geometry g{static_cast<int16_t>(at.left), static_cast<int16_t>(at.top), static_cast<int16_t>(at.width),
                   static_cast<int16_t>(at.height)};
  out.hctl = CreateControl(formId, container, *cls, chosen, g, true);
  if (out.hctl == 0) out.status = Status::Error("the window of the new control " + chosen + " cannot be made");
  if (Control* made = FindControl(out.hctl); made && container != 0) {
    if (const Control* p = FindControl(container)) {
      made->containers = p->containers;
      made->containers.push_back(p->name);
    }
  }
  // A control of the host's own drawn anew shows its name as its caption or
  // text (Command1, Label1, Text1), as the form file then says.
  if (const controls::ClassDef* def = controls::FindClassDef(cls->info.className); def && out.hctl != 0)
    for (const char* row : {"Caption", "Text"})
      if (controls::FindRow(*def, row) >= 0) (void)SetProperty(out.hctl, row, chosen);
  return out;
}

PlaceResult PlaceArrayElement(FormId formId, const std::string& className, HCTL container, const Placement& at,
                              const std::string& name) {
  PlaceResult out;
  const Form* form = FindForm(formId);
  const RegisteredClass* cls = FindRegistered(className);
  if (form == nullptr || cls == nullptr) return PlaceControl(formId, className, container, at, name);  // its refusal
  std::vector<HCTL> elements;
  for (HCTL h : form->controls)
    if (const Control* c = FindControl(h); c && value::EqualsNoCase(c->name, value::Trim(name))) elements.push_back(h);
  if (elements.empty()) {
    out.status = Status::Error("no control of form " + form->name + " is named " + Quoted(name, '"') +
                               ": a control array starts from a control of that name");
    return out;
  }
  const Control* first = FindControl(elements.front());
  if (first->cls != cls) {
    out.status = Status::Error(first->name + " is a " + first->cls->info.className + ": the elements of a control array are of one class, not " +
                               cls->info.className);
    return out;
  }
  const std::string chosen = first->name;
  int next = 1;
  for (HCTL h : elements)
    if (const Control* c = FindControl(h); c && c->hasIndex) next = std::max(next, c->index + 1);
  if (next > 32767) {
    out.status = Status::Error("the control array " + chosen + " has its last Index, 32767");
    return out;
  }
  // A free name first, so that what PlaceControl checks is checked; the
  // name and Index follow.
  out = PlaceControl(formId, className, container, at, "");
  if (!out.status) return out;
  for (HCTL h : elements) {
    const Control* c = FindControl(h);
    if (c == nullptr || c->hasIndex) continue;
    for (const PropertyInfo& p : c->cls->info.properties)
      if (p.standard && p.standardNumber == VBSP_INDEX && Store(h, p, Value{}) == VB_OK) Notify(h, p);
  }
  Control* made = FindControl(out.hctl);
  if (made == nullptr) return out;
  made->name = chosen;
  for (const PropertyInfo& p : made->cls->info.properties) {
    if (!p.standard || p.standardNumber != VBSP_INDEX) continue;
    Value v;
    v.number = next;
    if (Store(out.hctl, p, v) == VB_OK) Notify(out.hctl, p);
  }
  return out;
}

Status DeleteControl(HCTL hctl) {
  if (FindControl(hctl) == nullptr) return Status::Error("no control " + Hex32(hctl));
  RemoveControl(hctl);
  return Status::Ok();
}

// ---- The order of controls and their containers -----------------------------------

namespace {

// Whether `hctl` is `root` or lies inside it (root 0: the form, which holds
// every control).
bool Inside(HCTL hctl, HCTL root) {
  if (root == 0) return true;
  for (HCTL at = hctl; at != 0;) {
    if (at == root) return true;
    const Control* c = FindControl(at);
    at = c ? c->parent : 0;
  }
  return false;
}

// The control and the controls inside it move in the form's list as one
// run, in their order: to the end of what holds it (front) or before its
// first sibling (back).
void MoveRun(Form& f, HCTL hctl, ZOrder to) {
  const Control* c = FindControl(hctl);
  if (c == nullptr) return;
  const HCTL parent = c->parent;
  std::vector<HCTL> run, rest;
  for (HCTL h : f.controls) (Inside(h, hctl) ? run : rest).push_back(h);
  size_t at = rest.size();
  if (to == ZOrder::Front) {
    if (parent != 0) {
      at = 0;
      for (size_t i = 0; i < rest.size(); ++i)
        if (Inside(rest[i], parent)) at = i + 1;
    }
  } else {
    for (size_t i = 0; i < rest.size(); ++i) {
      const Control* o = FindControl(rest[i]);
      if (o && o->parent == parent) {
        at = i;
        break;
      }
    }
    if (at == rest.size()) {  // no sibling: where it was
      for (size_t i = 0; i < f.controls.size(); ++i)
        if (f.controls[i] == hctl) at = i;
      at = std::min(at, rest.size());
    }
  }
  rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(at), run.begin(), run.end());
  f.controls = std::move(rest);
}

// Moves the control's window to its twips in its container's scale, as a
// store of Left does.
void PlaceWindow(const Control& c) {
  const Geometry g = c.twips;
  const Scale& sc = c.scale;
  MoveWindow(c.hwnd, sc.X(c.offset.left + g.left), sc.Y(c.offset.top + g.top), sc.Width(g.width), sc.Height(g.height),
             TRUE);
}

// The control's window becomes a child of the container's (0: the form's),
// with what the host keeps of where it lies; its place is not changed.
void Rehome(Control& c, HCTL container, Offset offset, std::vector<std::string> containers) {
  Form* f = FindForm(c.form);
  const Control* p = container ? FindControl(container) : nullptr;
  if (f == nullptr || (container != 0 && p == nullptr)) return;
  const std::vector<std::string> old = c.containers;
  SetParent(c.hwnd, p ? p->hwnd : f->hwnd);
  c.parent = container;
  c.scale = ContainerScale(c.form, container);
  c.offset = offset;
  c.containers = std::move(containers);
  // What lies inside it lies in its new containers too.
  for (HCTL h : f->controls) {
    Control* inner = FindControl(h);
    if (inner == nullptr || h == c.hctl || !Inside(h, c.hctl) || inner->containers.size() < old.size()) continue;
    std::vector<std::string> now = c.containers;
    now.insert(now.end(), inner->containers.begin() + static_cast<std::ptrdiff_t>(old.size()), inner->containers.end());
    inner->containers = std::move(now);
  }
}

// How many levels of blocks lie below the control's block: those of its
// block in the file and those of the controls inside it.
int LevelsBelow(const Form& f, const Control& c) {
  const auto height = [](const auto& self, const formfile::Block& b) -> int {
    int h = 0;
    for (const formfile::Block& child : b.children) h = std::max(h, 1 + self(self, child));
    return h;
  };
  // Each control inside it (and itself): the containers it lies in below
  // the control's, then the height of every block it holds, the blocks
  // looked through once rather than once for every control.
  std::map<HCTL, int> below;
  for (HCTL h : f.controls) {
    const Control* inner = FindControl(h);
    if (inner != nullptr && Inside(h, c.hctl))
      below.emplace(h, static_cast<int>(inner->containers.size()) - static_cast<int>(c.containers.size()));
  }
  if (f.source)
    for (const auto& [path, held] : f.blocks) {
      const auto it = below.find(held);
      if (it == below.end()) continue;
      const formfile::Block* b = &f.source->form;
      for (size_t i : path) b = i < b->children.size() ? &b->children[i] : b;
      it->second += height(height, *b);
    }
  int levels = 0;
  for (const auto& [h, n] : below) levels = std::max(levels, n);
  return levels;
}

}  // namespace

Status SetZOrder(HCTL hctl, ZOrder to) {
  Control* c = FindControl(hctl);
  if (c == nullptr) return Status::Error("no control " + Hex32(hctl));
  Form* f = FindForm(c->form);
  if (f == nullptr) return Status::Error("the control's form is closed");
  MoveRun(*f, hctl, to);
  SetWindowPos(c->hwnd, to == ZOrder::Front ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return Status::Ok();
}

ContainerUnits UnitsOf(FormId form, HCTL container) {
  // Looked at only: a container's scale is fixed when its first child is
  // placed, and its ScaleMode may change until then.
  auto held = [&]() -> std::optional<Scale>* {
    if (container == 0) {
      Form* f = FindForm(form);
      return f ? &f->inner : nullptr;
    }
    Control* c = FindControl(container);
    return c ? &c->inner : nullptr;
  };
  const bool fixed = held() && held()->has_value();
  const Scale s = ContainerScale(form, container);
  if (!fixed)
    if (std::optional<Scale>* h = held()) h->reset();
  return {s.unitsPerPixelX, s.unitsPerPixelY, s.left, s.top};
}

HCTL ContainerOf(HCTL hctl) {
  const Control* c = FindControl(hctl);
  return c ? c->parent : 0;
}

Status SetContainer(HCTL hctl, HCTL container) {
  Control* c = FindControl(hctl);
  if (c == nullptr) return Status::Error("no control " + Hex32(hctl));
  Form* f = FindForm(c->form);
  if (f == nullptr) return Status::Error("the control's form is closed");
  HWND to = f->hwnd;
  std::vector<std::string> containers;
  if (container != 0) {
    const Control* p = FindControl(container);
    if (p == nullptr || p->form != c->form)
      return Status::Error("container " + Hex32(container) + " is no control of form " + f->name);
    if (!(p->cls->def && p->cls->def->container))
      return Status::Error(p->name + " (" + p->cls->info.className +
                           ") holds no controls: a control goes on the form or into a container, such as a Frame or a "
                           "PictureBox");
    if (Inside(container, hctl))
      return Status::Error(c->name + " cannot go into " + p->name + (container == hctl ? ", itself" : ", which lies inside it"));
    if (static_cast<int>(p->containers.size()) + 2 + LevelsBelow(*f, *c) > formfile::kMaxDepth)
      return Status::Error(c->name + " cannot go into " + p->name + ": the form file's blocks would be nested deeper than " +
                           std::to_string(formfile::kMaxDepth));
    to = p->hwnd;
    containers = p->containers;
    containers.push_back(p->name);
  }
  if (c->parent == container) return Status::Ok();
  // Where it stands on the screen, in the units of what is to hold it.
  RECT r;
  GetWindowRect(c->hwnd, &r);
  POINT at{r.left, r.top};
  ScreenToClient(to, &at);
  const Scale scale = ContainerScale(c->form, container);
  const bool sameUnits = scale.unitsPerPixelX == c->scale.unitsPerPixelX && scale.unitsPerPixelY == c->scale.unitsPerPixelY;
  const double left = at.x * scale.unitsPerPixelX + scale.left, top = at.y * scale.unitsPerPixelY + scale.top;
  const double width = sameUnits ? c->twips.width : (r.right - r.left) * scale.unitsPerPixelX;
  const double height = sameUnits ? c->twips.height : (r.bottom - r.top) * scale.unitsPerPixelY;
  // Held to what an int holds first, so that a place no Left holds is
  // refused as such and does not wrap round to one that looks sound.
  const auto whole = [](double v) {
    return static_cast<int>(std::lround(std::clamp(v, double{INT32_MIN}, double{INT32_MAX})));
  };
  const Placement place{whole(left), whole(top), whole(width), whole(height)};
  if (std::optional<std::string> bad = BadGeometry(place))
    return Status::Error(c->name + " in its new container: " + *bad);
  Rehome(*c, container, {}, std::move(containers));
  MoveRun(*f, hctl, ZOrder::Front);
  BeginBatch(hctl);
  struct Part {
    int standard;
    int value;
  };
  for (const Part& part : {Part{VBSP_LEFT, place.left}, Part{VBSP_TOP, place.top}, Part{VBSP_WIDTH, place.width},
                           Part{VBSP_HEIGHT, place.height}}) {
    const Control* now = FindControl(hctl);
    if (now == nullptr) break;
    for (const PropertyInfo& p : now->cls->info.properties) {
      if (!p.standard || p.standardNumber != part.standard) continue;
      Value v;
      v.number = part.value;
      if (Store(hctl, p, v) == VB_OK) Notify(hctl, p);
    }
  }
  EndBatch(hctl);
  if (Control* now = FindControl(hctl)) PlaceWindow(*now);  // in the new scale, whatever changed
  return Status::Ok();
}

// ---- The history ------------------------------------------------------------------

namespace {

using Key = uint32_t;
using Path = std::vector<size_t>;

struct ControlState {
  Key key = 0;
  const RegisteredClass* cls = nullptr;
  std::string name;
  Key parent = 0;  // 0: on the form itself
  Offset offset;
  std::vector<std::string> containers;
  std::optional<Path> block;  // its block in the form's file
  std::vector<std::string> baseline;
  Geometry twips;
  bool hasIndex = false;
  // Each property a person can set, by its index, as GetProperty gives it.
  std::vector<std::pair<int, std::string>> values;
};

struct FormState {
  std::vector<std::pair<std::string, std::string>> form;  // the form's own properties
  std::vector<ControlState> controls;                      // in creation order
};

// Whether a state carries the property: what a person can set, except the
// name (kept as the state's own field) and an Index the control has not.
bool Carried(const Control& c, const PropertyInfo& p) {
  if (p.standard) {
    if (p.standardNumber == VBSP_NAME || p.standardNumber == VBSP_HWND) return false;
    if (p.standardNumber == VBSP_INDEX) return c.hasIndex;
    return true;
  }
  return (p.flags & PF_fSetData) && (p.flags & PF_fGetData);
}

}  // namespace

struct DesignHistory::Impl {
  FormId form = 0;
  std::map<HCTL, Key> keys;
  Key nextKey = 1;
  std::vector<FormState> undo;  // the states up to the current one, which is last
  std::vector<FormState> redo;  // the states undone, the next one last

  // A person cannot reach this many steps; a script that could is kept
  // from filling memory, losing its oldest states.
  static constexpr size_t kMaxSteps = 10000;

  Key KeyOf(HCTL hctl) {
    auto [it, added] = keys.try_emplace(hctl, nextKey);
    if (added) ++nextKey;
    return it->second;
  }

  FormState Take() {
    FormState s;
    const Form* f = FindForm(form);
    if (f == nullptr) return s;
    for (const char* name : kFormProperties) s.form.emplace_back(name, GetFormProperty(form, name).value_or(""));
    std::map<HCTL, Path> paths;
    for (const auto& [path, hctl] : f->blocks) paths[hctl] = path;
    for (HCTL hctl : f->controls) {
      const Control* c = FindControl(hctl);
      if (c == nullptr) continue;
      ControlState cs;
      cs.key = KeyOf(hctl);
      cs.cls = c->cls;
      cs.name = c->name;
      cs.parent = c->parent ? KeyOf(c->parent) : 0;
      cs.offset = c->offset;
      cs.containers = c->containers;
      if (auto it = paths.find(hctl); it != paths.end()) cs.block = it->second;
      cs.baseline = c->baseline;
      cs.twips = c->twips;
      cs.hasIndex = c->hasIndex;
      for (const PropertyInfo& p : c->cls->info.properties) {
        if (!Carried(*c, p)) continue;
        if (std::optional<std::string> v = GetProperty(hctl, p.name)) cs.values.emplace_back(p.index, *v);
      }
      s.controls.push_back(std::move(cs));
    }
    return s;
  }

  // The control's values that differ from the state's, stored as one batch.
  static void StoreValues(HCTL hctl, const ControlState& cs, bool all) {
    std::vector<std::pair<const PropertyInfo*, Value>> changes;
    for (const auto& [index, text] : cs.values) {
      const PropertyInfo& p = cs.cls->info.properties[static_cast<size_t>(index)];
      if (!all && GetProperty(hctl, p.name) == text) continue;
      std::string error;
      if (std::optional<Value> v = ParseValue(p, text, &error)) changes.emplace_back(&p, std::move(*v));
    }
    if (changes.empty() && !all) return;
    BeginBatch(hctl);
    for (const auto& [p, v] : changes)
      if (Store(hctl, *p, v) == VB_OK) Notify(hctl, *p);
    EndBatch(hctl);
  }

  Status Go(const FormState& s) {
    Form* f = FindForm(form);
    if (f == nullptr) return Status::Error("the form is closed");
    std::set<Key> wanted;
    for (const ControlState& cs : s.controls) wanted.insert(cs.key);
    // Controls the state has not, made since: deleted (with what they hold).
    for (HCTL hctl : std::vector<HCTL>(f->controls))
      if (FindControl(hctl) && !wanted.count(KeyOf(hctl))) RemoveControl(hctl);
    std::map<Key, HCTL> live;
    for (const auto& [hctl, key] : keys)
      if (FindControl(hctl)) live[key] = hctl;
    for (const auto& [name, v] : s.form)
      if (GetFormProperty(form, name) != v) (void)SetFormProperty(form, name, v);

    Status result = Status::Ok();
    for (const ControlState& cs : s.controls) {
      HCTL hctl = live.count(cs.key) ? live[cs.key] : 0;
      const bool fresh = hctl == 0;
      if (fresh) {
        HCTL parent = 0;
        if (cs.parent != 0) {
          if (!live.count(cs.parent)) continue;  // its container could not be made
          parent = live[cs.parent];
        }
        hctl = CreateControl(form, parent, *cs.cls, cs.name, cs.twips, false, cs.offset);
        if (hctl == 0) {
          result = Status::Error("the window of control " + cs.name + " (" + cs.cls->info.className +
                                 ") cannot be made again");
          continue;
        }
        keys[hctl] = cs.key;
        live[cs.key] = hctl;
        Control* c = FindControl(hctl);
        c->containers = cs.containers;
        c->baseline = cs.baseline;
        if (cs.block) {
          if (Form* ff = FindForm(form)) ff->blocks[*cs.block] = hctl;
        }
      }
      // Back into the container it was in.
      bool rehomed = false;
      if (Control* c = FindControl(hctl); c && !fresh) {
        const HCTL want = cs.parent && live.count(cs.parent) ? live[cs.parent] : 0;
        if (c->parent != want && !Inside(want, hctl)) {
          Rehome(*c, want, cs.offset, cs.containers);
          c->twips = cs.twips;
          rehomed = true;
        }
      }
      // Names are set straight: the state's names are sound together, while
      // one by one (two controls that swap names) they would collide.
      if (Control* c = FindControl(hctl)) {
        c->name = cs.name;
        if (!cs.hasIndex) {
          c->hasIndex = false;
          c->index = 0;
        }
      }
      StoreValues(hctl, cs, fresh);
      if (const Control* c = FindControl(hctl); c && rehomed) PlaceWindow(*c);
    }
    // The controls in the state's order, which is the order of their
    // blocks in the file and of their windows among their siblings.
    if (Form* ff = FindForm(form)) {
      std::vector<HCTL> order;
      for (const ControlState& cs : s.controls)
        if (live.count(cs.key) && FindControl(live[cs.key])) order.push_back(live[cs.key]);
      for (HCTL hctl : ff->controls)
        if (std::find(order.begin(), order.end(), hctl) == order.end()) order.push_back(hctl);
      const bool restack = order != ff->controls;
      ff->controls = std::move(order);
      if (restack)
        for (HCTL hctl : std::vector<HCTL>(ff->controls))
          if (const Control* c = FindControl(hctl)) BringWindowToTop(c->hwnd);
    }
    for (auto it = keys.begin(); it != keys.end();) it = FindControl(it->first) ? std::next(it) : keys.erase(it);
    return result;
  }
};

DesignHistory::DesignHistory(FormId form) : impl_(std::make_unique<Impl>()) {
  impl_->form = form;
  impl_->undo.push_back(impl_->Take());
}

DesignHistory::~DesignHistory() = default;

void DesignHistory::Changed() {
  impl_->redo.clear();
  impl_->undo.push_back(impl_->Take());
  if (impl_->undo.size() > Impl::kMaxSteps) impl_->undo.erase(impl_->undo.begin());
}

bool DesignHistory::CanUndo() const { return impl_->undo.size() > 1; }

bool DesignHistory::CanRedo() const { return !impl_->redo.empty(); }

Status DesignHistory::Undo() {
  if (!CanUndo()) return Status::Error("there is nothing to undo: the form is as it was opened");
  impl_->redo.push_back(std::move(impl_->undo.back()));
  impl_->undo.pop_back();
  return impl_->Go(impl_->undo.back());
}

Status DesignHistory::Revert() { return impl_->Go(impl_->undo.back()); }

Status DesignHistory::Redo() {
  if (!CanRedo()) return Status::Error("there is nothing to redo");
  impl_->undo.push_back(std::move(impl_->redo.back()));
  impl_->redo.pop_back();
  return impl_->Go(impl_->undo.back());
}

}  // namespace vk::host
