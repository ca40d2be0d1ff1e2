// host_state.cpp: the host's one set of tables (classes, modules, controls,
// forms, string handles) and the lookups every other part of the host goes
// through to reach what a handle or a name stands for.
#include <algorithm>
#include <cmath>

#include "controls/property_table.h"
#include "host_internal.h"
#include "property_value.h"

namespace vk::host::internal {

HostState& H() {
  static HostState state;
  return state;
}

std::string Hex32(DWORD v) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out = "0x";
  for (int i = 7; i >= 0; --i) out.push_back(kDigits[(v >> (4 * i)) & 0xF]);
  return out;
}

// ---- Lookups ------------------------------------------------------------------

Control* FindControl(HCTL hctl) {
  auto it = H().controls.find(hctl);
  return it == H().controls.end() ? nullptr : it->second.get();
}

Form* FindForm(FormId id) {
  auto it = H().forms.find(id);
  return it == H().forms.end() ? nullptr : it->second.get();
}

const RegisteredClass* FindRegistered(std::string_view className) {
  for (const auto& c : H().classes)
    if (value::EqualsNoCase(c->info.className, className)) return c.get();
  // The host's own classes' lists are made when one of them is first asked
  // for: a module's class is looked up at every start, to see that its name
  // is free, and a form of the module's classes alone needs none of them.
  if (!controls::FindClassDef(className)) return nullptr;
  for (const auto& c : HostClasses())
    if (value::EqualsNoCase(c->info.className, className)) return c.get();
  return nullptr;
}

namespace {

// A row of a host class as the host's property list shows it: the standard
// ones as the host's own, the others as values the host keeps.
PropertyInfo InfoOfRow(const controls::PropertyDef& row, int index) {
  PropertyInfo p;
  p.index = index;
  p.name = row.name;
  // The Begin line names the block: Name is no line of it.
  p.saved = row.standard != VBSP_HWND && row.standard != VBSP_NAME;
  if (row.standard >= 0) {
    p.standard = true;
    p.standardNumber = row.standard;
    return p;
  }
  p.tableRow = index;
  p.flags = PF_fSetData | PF_fSetMsg | PF_fGetData | PF_fSaveData;
  switch (row.kind) {
    case controls::Kind::Boolean: p.dataType = DT_BOOL; break;
    case controls::Kind::Enum:
      p.dataType = DT_ENUM;
      p.valueTexts.assign(row.valueTexts.begin(), row.valueTexts.end());
      p.enumMax = static_cast<int>(row.valueTexts.size()) - 1;
      break;
    default: p.dataType = DT_SHORT; break;
  }
  p.defaultValue = controls::DefaultOf(row).number;
  return p;
}

}  // namespace

const std::vector<std::unique_ptr<RegisteredClass>>& HostClasses() {
  static const std::vector<std::unique_ptr<RegisteredClass>> classes = [] {
    std::vector<std::unique_ptr<RegisteredClass>> out;
    for (const controls::ClassDef* def : controls::AllClasses()) {
      if (value::EqualsNoCase(def->name, "Form")) continue;  // the form is no control
      auto cls = std::make_unique<RegisteredClass>();
      cls->def = def;
      cls->info.className = def->name;
      cls->info.defaultName = def->defaultName;
      for (size_t i = 0; i < def->properties.size(); ++i)
        cls->info.properties.push_back(InfoOfRow(def->properties[i], static_cast<int>(i)));
      out.push_back(std::move(cls));
    }
    return out;
  }();
  return classes;
}

void EnsureHostWindowClasses() {
  for (const controls::ClassDef* def : controls::AllClasses()) {
    if (!def->proc) continue;
    WNDCLASS wc{};
    wc.lpfnWndProc = def->proc;
    wc.cbWndExtra = def->extraBytes;
    wc.lpszClassName = def->name;
    RegisterClass(&wc);  // 0 for a class the platform knows already
  }
}

int16_t Scale::Pixels(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int16_t>(std::clamp(std::round(v), -32768.0, 32767.0));
}

const PropertyInfo* FindProperty(const RegisteredClass& cls, std::string_view name) {
  for (const PropertyInfo& p : cls.info.properties)
    if (value::EqualsNoCase(p.name, name)) return &p;
  return nullptr;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace vk::host::internal
