// host_api.cpp: the host's C++ interface for programs and tests: loading
// control modules, making and closing forms, placing and removing controls,
// their properties by name, batches of stores, and Reset.
#include <cctype>
#include <climits>

#include "controls/control_view.h"
#include "controls/property_table.h"
#include "host_internal.h"
#include "property_value.h"
#include "vantik/platform.hpp"
#include "vantik/printable.h"

namespace vk::host::internal {
namespace {

std::string Upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char holds for bytes above 127.
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// Undoes the registrations of one module, matched by its handle. The window class is unregistered
// inside the predicate, while the entry that owns the class name still exists.
void RemoveClassesOf(HINSTANCE module) {
  HostState& h = H();
  std::erase_if(h.classes, [&](const std::unique_ptr<RegisteredClass>& c) {
    if (c->info.module != module) return false;
    UnregisterClass(c->info.className.c_str(), module);
    return true;
  });
}

std::string Describe(const Control& c, const PropertyInfo& p) { return c.name + "." + p.name; }

}  // namespace
}  // namespace vk::host::internal

using namespace vk::host::internal;

namespace vk::host {

// Loading is idempotent by upper-cased name: after "grid.vbx", a request for "GRID.VBX" returns Ok
// without calling LoadLibrary or VBINITCC again. The comparison is of the text as given, so the
// same module under another path counts as a different one.
Status LoadControlModule(const std::string& moduleName) {
  HostState& h = H();
  const std::string upper = Upper(moduleName);
  for (const LoadedModule& m : h.modules)
    if (m.name == upper) return Status::Ok();
  HINSTANCE module = LoadLibrary(moduleName.c_str());
  // LoadLibrary reports failure as a value below 32, which is an error code and not a handle, so
  // there is nothing to free here.
  if (module < 32) {
    return Status::Error("control module " + moduleName + " could not be loaded (error " + std::to_string(module) +
                         "): " + vk::platform::LastLoadError());
  }
  FARPROC entry = GetProcAddress(module, "VBINITCC");
  auto init = reinterpret_cast<VBINITCC_NATIVE>(entry ? vk::platform::ResolveProc(entry) : nullptr);
  if (init == nullptr) {
    FreeLibrary(module);
    return Status::Error("control module " + moduleName + " has no VBINITCC entry");
  }
  // Cleared first, so that a failure below cannot report the reason left by an earlier module.
  h.registrationError.clear();
  BOOL ok = init(VB_VERSION, h.mode == HostMode::Run ? TRUE : FALSE);
  if (!ok) {
    std::string reason = h.registrationError;
    // The module may have registered some classes before it failed. They go before FreeLibrary,
    // since each entry holds the module's handle and can hold a procedure inside it.
    RemoveClassesOf(module);
    FreeLibrary(module);
    return Status::Error("control module " + moduleName + ": VBINITCC failed" +
                         (reason.empty() ? std::string(" (it returned 0)") : ": the model was refused: " + reason));
  }
  // Recorded only after VBINITCC succeeded, so a failed module can be tried again. The entry
  // stands for one library reference, which Reset gives back.
  h.modules.push_back({upper, module});
  return Status::Ok();
}

// The pointer leads into an entry held by unique_ptr, so later registrations do not move it. For a
// module's class it dies when Reset clears the classes.
const ControlClass* FindClass(const std::string& className) {
  const RegisteredClass* c = FindRegistered(className);
  return c ? &c->info : nullptr;
}

std::vector<const ControlClass*> Classes() {
  std::vector<const ControlClass*> out;
  for (const auto& c : H().classes) out.push_back(&c->info);
  return out;
}

// The name serves as the first caption too. Returns 0 for a name that is not an identifier, and
// also when the platform refuses the window.
FormId NewForm(const std::string& name) {
  if (!formfile::IsIdentifier(name)) return 0;
  return CreateForm(name, name, kDefaultFormTwips);
}

HCTL AddControl(FormId formId, const std::string& className, const std::string& name) {
  const RegisteredClass* cls = FindRegistered(className);
  const Form* form = FindForm(formId);
  if (cls == nullptr || form == nullptr) return 0;
  std::string chosen = name;
  // An empty name asks for a generated one, built from the class's default name; a given name must
  // be an identifier, within the length limit and free on this form.
  if (chosen.empty()) {
    chosen = FreeName(*form, cls->info.defaultName);
  } else if (!formfile::IsIdentifier(chosen) || chosen.size() > formfile::kMaxNameLength ||
             NameTaken(*form, chosen, 0)) {
    return 0;
  }
  return CreateControl(formId, 0, *cls, chosen, kDefaultControlTwips, true);
}

void RemoveControl(HCTL hctl) {
  const Control* c = FindControl(hctl);
  if (c == nullptr) return;
  // The controls inside it, at any depth: their windows go with its window.
  std::vector<HCTL> inside;
  // The descendants are gathered before anything is destroyed, because the walk needs the parent
  // links intact. With C inside B inside A, removing A finds C by the steps C, B, A. A parent that
  // is no longer live ends the walk.
  for (const auto& [other, control] : H().controls) {
    for (HCTL p = control->parent; p != 0;) {
      if (p == hctl) {
        inside.push_back(other);
        break;
      }
      const Control* up = FindControl(p);
      p = up ? up->parent : 0;
    }
  }
  // Copied out because DestroyWindow can run the control's procedure and drop the control, leaving
  // c dangling.
  HWND hwnd = c->hwnd;
  if (!hwnd || !DestroyWindow(hwnd)) DropControl(hctl);
  // A module's control is dropped when its procedure sees WM_NCDESTROY;
  // the host's own classes' windows are dropped here.
  if (FindControl(hctl)) DropControl(hctl);
  // Some of these may have been dropped while their windows were destroyed, so each handle is
  // looked up again.
  for (HCTL gone : inside)
    if (FindControl(gone)) DropControl(gone);
}

void CloseForm(FormId id) {
  Form* f = FindForm(id);
  if (f == nullptr) return;
  // The window handle is kept in a local since f may be gone once DestroyWindow returns; from
  // there on the form is reached by its id only.
  HWND hwnd = f->hwnd;
  DestroyWindow(hwnd);
  if (FindForm(id)) {  // the window was gone already
    H().formsByWindow.erase(hwnd);
    H().forms.erase(id);
  }
}

// Returns a copy, so a caller can remove controls while going through the list. A stale id gives
// an empty list.
std::vector<HCTL> Controls(FormId id) {
  const Form* f = FindForm(id);
  return f ? f->controls : std::vector<HCTL>{};
}

std::vector<FormId> Forms() {
  std::vector<FormId> out;
  for (const auto& [id, f] : H().forms) out.push_back(id);
  return out;
}

HWND ControlWindow(HCTL hctl) {
  const Control* c = FindControl(hctl);
  return c ? c->hwnd : 0;
}

HWND FormWindow(FormId id) {
  const Form* f = FindForm(id);
  return f ? f->hwnd : 0;
}

const ControlClass* ClassOf(HCTL hctl) {
  const Control* c = FindControl(hctl);
  return c ? &c->cls->info : nullptr;
}

// An empty result means the control is not part of an array, which is different from index 0.
std::optional<int> ControlIndex(HCTL hctl) {
  const Control* c = FindControl(hctl);
  if (c == nullptr || !c->hasIndex) return std::nullopt;
  return c->index;
}

std::vector<std::string> EnclosingBlocks(HCTL hctl) {
  const Control* c = FindControl(hctl);
  return c ? c->containers : std::vector<std::string>{};
}

std::string FormName(FormId id) {
  const Form* f = FindForm(id);
  return f ? f->name : std::string();
}

FormId FormOfControl(HCTL hctl) {
  const Control* c = FindControl(hctl);
  return c ? c->form : 0;
}

void SetFormClosedHandler(std::function<void(FormId)> handler) { H().formClosed = std::move(handler); }

void SetPropertyStoredHandler(std::function<void(HCTL)> handler) { H().propertyStored = std::move(handler); }

Status SetFormProperty(FormId id, const std::string& name, const std::string& text) {
  const Form* f = FindForm(id);
  if (f == nullptr) return Status::Error("no form " + std::to_string(id));
  std::string error;
  std::optional<Value> v = ParseFormValue(name, text, &error);
  if (!v) return Status::Error("form " + f->name + ": " + error);
  StoreFormValue(id, name, *v);
  return Status::Ok();
}

std::optional<std::string> GetFormProperty(FormId id, const std::string& name) {
  const Form* f = FindForm(id);
  const char* canonical = FormPropertyName(name);
  if (f == nullptr || canonical == nullptr) return std::nullopt;
  // The caption is returned as stored; the other properties come back in the form file's notation.
  if (std::string_view(canonical) == "Caption") return f->caption;
  return FileFormValue(*f, canonical);
}

namespace {

// The live control and its property `name`, or the error that names the
// one that is missing.
Status FindControlProperty(HCTL hctl, const std::string& name, const Control** c, const PropertyInfo** p) {
  *c = FindControl(hctl);
  if (*c == nullptr) return Status::Error("no control " + Hex32(hctl));
  *p = FindProperty(*(*c)->cls, name);
  if (*p == nullptr)
    return Status::Refused(name, (*c)->name + " (" + (*c)->cls->info.className + ") has no property " + Printable(name));
  return Status::Ok();
}

}  // namespace

// Parses, stores, then notifies, stopping at the first step that fails. ParseValue is called
// without its `limited` argument, so a number outside the property's range is refused and not
// moved to the nearest allowed one.
Status SetProperty(HCTL hctl, const std::string& name, const std::string& text) {
  const Control* c = nullptr;
  const PropertyInfo* p = nullptr;
  if (Status found = FindControlProperty(hctl, name, &c, &p); !found) return found;
  std::string error;
  std::optional<Value> v = ParseValue(*p, text, &error);
  if (!v) return Status::Refused(p->name, Describe(*c, *p) + ": " + error);
  ERR err = Store(hctl, *p, *v);
  if (err != VB_OK) {
    // Store may have run the control's procedure, so the control is looked up again before its
    // name is used. If it is gone, the message names the property alone.
    c = FindControl(hctl);
    std::string who = c ? Describe(*c, *p) : name;
    if (p->standard && p->standardNumber == VBSP_NAME)
      return Status::Refused(p->name, who + ": the name \"" + Printable(v->text) + "\" is taken on this form");
    return Status::Refused(p->name, who + ": the value \"" + Printable(text) + "\" was refused");
  }
  Notify(hctl, *p);
  return Status::Ok();
}

// Checks the text only and stores nothing. A value that passes can still be refused by Store, for
// example a name already taken on the form.
Status CheckPropertyValue(HCTL hctl, const std::string& name, const std::string& text) {
  const Control* c = nullptr;
  const PropertyInfo* p = nullptr;
  if (Status found = FindControlProperty(hctl, name, &c, &p); !found) return found;
  std::string error;
  if (!ParseValue(*p, text, &error)) return Status::Refused(p->name, Describe(*c, *p) + ": " + error);
  return Status::Ok();
}

bool FocusFirstControl(FormId form) {
  const Form* f = FindForm(form);
  return f && controls::MoveFocus(f->hwnd, false);
}

// False when the focused window belongs to no live control, and for a module's class, which has no
// ClassDef.
bool FocusTakesText() {
  auto it = H().byWindow.find(GetFocus());
  const Control* c = it == H().byWindow.end() ? nullptr : FindControl(it->second);
  return c && c->cls->def && c->cls->def->takesText;
}

// Tries three sources in order: standard properties, a host class's table row, then the control's
// own data. Text and booleans come back plain, without the quotes or trailing remark of the form
// file.
std::optional<std::string> GetProperty(HCTL hctl, const std::string& name) {
  const Control* c = FindControl(hctl);
  if (c == nullptr) return std::nullopt;
  const PropertyInfo* p = FindProperty(*c->cls, name);
  if (p == nullptr) return std::nullopt;
  if (p->standard) {
    switch (p->standardNumber) {
      case VBSP_CAPTION: return c->caption;
      case VBSP_NAME: return c->name;
      case VBSP_ENABLED: return std::string(c->enabled ? "True" : "False");
      case VBSP_VISIBLE: return std::string(c->visible ? "True" : "False");
      default: return FileValue(*c, *p);
    }
  }
  if (p->tableRow >= 0 && c->cls->def && static_cast<size_t>(p->tableRow) < c->table.size())
    return controls::ShownText(c->cls->def->properties[static_cast<size_t>(p->tableRow)],
                               c->table[static_cast<size_t>(p->tableRow)]);
  // A property without this flag cannot be read from the control's data, so it is reported as
  // having no value.
  if (!(p->flags & PF_fGetData)) return std::nullopt;
  LONG v = OwnValue(*c, *p);
  if (p->dataType == DT_BOOL) return std::string(v != 0 ? "True" : "False");
  return std::to_string(v);
}

// Works on the text from GetProperty, whatever the property's type: "True" gives -1, the Basic
// value for true, and "False" gives 0.
std::optional<int32_t> GetIntProperty(HCTL hctl, const std::string& name) {
  const std::optional<std::string> text = GetProperty(hctl, name);
  if (!text) return std::nullopt;
  if (value::EqualsNoCase(*text, "True")) return -1;
  if (value::EqualsNoCase(*text, "False")) return 0;
  return value::ParseInteger(*text, INT32_MIN, INT32_MAX);
}

std::optional<bool> GetBoolProperty(HCTL hctl, const std::string& name) {
  const std::optional<std::string> text = GetProperty(hctl, name);
  if (!text) return std::nullopt;
  return value::ParseBool(*text);
}

void BeginBatch(HCTL hctl) {
  Control* c = FindControl(hctl);
  if (c == nullptr) return;
  // Only the outermost batch clears the record, so a nested one keeps what was already stored.
  if (c->batchDepth++ == 0) c->lastStored = -1;
}

// Only the end of the outermost batch sends the message. Begin, Begin, a store noted as index 5,
// End, End: the first End leaves depth 1 and is silent, the second reaches 0 and sends wp 5. An
// End without a Begin does nothing.
void EndBatch(HCTL hctl) {
  Control* c = FindControl(hctl);
  if (c == nullptr || c->batchDepth == 0) return;
  if (--c->batchDepth > 0) return;
  // With nothing stored lastStored is still -1, and the message goes out with wp 0.
  WPARAM wp = c->lastStored < 0 ? 0 : static_cast<WPARAM>(c->lastStored);
  // Reset before SendMessage, since the procedure may destroy the control or open a batch of its
  // own.
  c->lastStored = -1;
  SendMessage(c->hwnd, VBM_PROPCHANGED, wp, 0);
}

Status PopUp(HCTL hctl, const std::string& propertyName) {
  const Control* c = nullptr;
  const PropertyInfo* p = nullptr;
  if (Status found = FindControlProperty(hctl, propertyName, &c, &p); !found) return found;
  // The procedure's answer is ignored: Ok means the message was sent. Neither c nor p may be used
  // after this call.
  SendMessage(c->hwnd, VBM_PROPPOPUP, static_cast<WPARAM>(p->index), 0);
  return Status::Ok();
}

int LiveStringHandles() { return static_cast<int>(H().strings.size()); }

// Takes the host down in dependency order: forms and controls, then classes, then the modules. The
// handle counters are not reset, so handles from before still find nothing.
void Reset() {
  HostState& h = H();
  // The handlers go first, so closing the forms below does not call back into the caller.
  h.formClosed = nullptr;
  h.propertyStored = nullptr;
  std::vector<FormId> forms = Forms();
  // Runs over a copy of the ids because CloseForm changes the map. Destroying windows can run
  // control procedures, so the modules must still be loaded here.
  for (FormId id : forms) CloseForm(id);
  while (!h.controls.empty()) DropControl(h.controls.begin()->first);
  // Unregistering needs the names held by the entries, so it precedes the clear.
  for (const auto& c : h.classes) UnregisterClass(c->info.className.c_str(), c->info.module);
  h.classes.clear();
  std::vector<LoadedModule> modules = std::move(h.modules);
  h.modules.clear();
  for (const LoadedModule& m : modules) FreeLibrary(m.handle);
  h.strings.clear();
  h.byWindow.clear();
  h.formsByWindow.clear();
  h.creating = 0;
  h.running.clear();
  h.registrationError.clear();
  h.mode = HostMode::Run;
  h.gridTwips = kDefaultGridTwips;
  h.placeholders = true;
}

// Only sets the flag; placeholder boxes already on a form are not touched here.
void SetPlaceholders(bool shown) { H().placeholders = shown; }

}  // namespace vk::host
