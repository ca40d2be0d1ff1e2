// host_state.cpp: the host's one set of tables (classes, modules, controls,
// forms, string handles) and the lookups every other part of the host goes
// through to reach what a handle or a name stands for.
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
  return nullptr;
}

const PropertyInfo* FindProperty(const RegisteredClass& cls, std::string_view name) {
  for (const PropertyInfo& p : cls.info.properties)
    if (value::EqualsNoCase(p.name, name)) return &p;
  return nullptr;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace vk::host::internal
