// info.cpp: `vantik info`: the control module's facts (its definition,
// exports, control classes and properties, resources) and, with a form, the
// signs it holds.
#include <iomanip>
#include <iostream>
#include <sstream>

#include "commands.h"
#include "vantik/host.hpp"
#include "vantik/platform.hpp"
#include "vantik/printable.h"

namespace vk::app::commands {
namespace {

uint32_t Rd16(const BYTE* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
uint32_t Rd32(const BYTE* p) { return Rd16(p) | Rd16(p + 2) << 16; }

// The resource type's name, or "type N" for one the module has no use for.
std::string TypeName(uint32_t type) {
  switch (type) {
    case 2: return "BITMAP";
    case 3: return "ICON";
    case 5: return "DIALOG";
    case 14: return "GROUP_ICON";
    default: return "type " + std::to_string(type);
  }
}

// Lists the module's compiled resources (`block` is its definition's).
void ListResources(std::ostream& out, HINSTANCE module, const BYTE* block, size_t size) {
  if (!block || size < 8) {
    out << "  (none)\n";
    return;
  }
  for (const platform::ModuleResource& r : platform::ModuleResources(module)) {
    const uint32_t type = r.type;
    const std::string name = r.name.empty() ? std::to_string(r.id) : r.name;
    const size_t bytes = r.data.size();
    const BYTE* data = r.data.data();
    out << "  " << TypeName(type) << " " << name;
    if ((type == 2 || type == 3) && bytes >= 16) {
      const int32_t w = static_cast<int32_t>(Rd32(data + 4));
      int32_t h = static_cast<int32_t>(Rd32(data + 8));
      if (type == 3) h /= 2;
      out << ": " << w << " x " << (h < 0 ? -h : h) << " pixels, " << Rd16(data + 14) << " bits a pixel";
    } else if (type == 5 && bytes >= 13) {
      const size_t captionAt = [&] {
        size_t p = 13;
        for (int s = 0; s < 2 && p < bytes; ++s) {
          while (p < bytes && data[p]) ++p;
          ++p;
        }
        return p;
      }();
      std::string caption;
      for (size_t p = captionAt; p < bytes && data[p]; ++p) caption += static_cast<char>(data[p]);
      out << ": \"" << Cp1252ToUtf8(caption) << "\", " << static_cast<int>(data[4]) << " items, "
          << static_cast<int16_t>(Rd16(data + 9)) << " x " << static_cast<int16_t>(Rd16(data + 11)) << " dialog units";
    }
    out << " (" << bytes << " bytes)\n";
  }
}

// A form's text for the terminal: its letters in UTF-8, control bytes
// escaped so that the file cannot steer the terminal.
std::string Shown(std::string_view text) {
  std::string safe;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    safe += c < 0x20 || c == 0x7F ? Printable(std::string_view(&ch, 1)) : std::string(1, ch);
  }
  return Cp1252ToUtf8(safe);
}

// Every control of the form and every block kept as data, in file order,
// indented by depth: its class, its window's place in the form's client
// area in pixels, and whether it is drawn.
void ListControls(std::ostream& out, const std::string& formPath, host::FormId form) {
  const std::vector<host::BlockSummary> blocks = host::SummarizeForm(form);
  out << "\nControls of " << PrintableUtf8(formPath) << " (" << blocks.size() << ", in file order; places in pixels)\n";
  for (const host::BlockSummary& b : blocks) {
    const std::string name = std::string(static_cast<size_t>(2 * b.depth), ' ') + b.name;
    out << std::left << std::setw(22) << (name.size() < 22 ? name : name + " ") << std::setw(15)
        << (b.className.size() < 15 ? b.className : b.className + " ") << std::right;
    if (b.placed)
      out << b.pixels.left << ", " << b.pixels.top << ", " << (b.pixels.right - b.pixels.left) << " x "
          << (b.pixels.bottom - b.pixels.top);
    else
      out << "-";
    switch (b.shown) {
      case host::BlockSummary::Shown::Drawn: out << "  drawn"; break;
      case host::BlockSummary::Shown::Hidden: out << "  hidden (Visible False)"; break;
      case host::BlockSummary::Shown::Invisible: out << "  invisible at run time"; break;
      case host::BlockSummary::Shown::NotDrawn: out << "  not drawn: no module or the host has the class"; break;
      case host::BlockSummary::Shown::Menu: out << "  in the menu bar"; break;
      case host::BlockSummary::Shown::Placeholder: out << "  placeholder: no module or the host has the class"; break;
    }
    out << "\n";
  }
}

// The form's signs with the names --control takes, where each lies in the
// form and what it shows, and how a run keeps the module's state for them. False after saying why the form cannot be read.
bool ListSigns(std::ostream& out, const Options& o) {
  Options form;
  form.form = o.form;
  form.sharedModuleState = o.sharedModuleState;
  form.noPlaceholders = o.noPlaceholders;
  const std::string& formPath = o.form;
  const bool shared = o.sharedModuleState;
  Session session;
  if (!StartSession("info", form, &session)) return false;
  for (const std::string& n : session.notices()) Say("info", n);
  const std::vector<HCTL> signs = session.controls();
  out << "\nSigns of " << PrintableUtf8(formPath) << " (" << signs.size() << ", in file order)\n";
  // How a run of the form keeps the module's state (the same options).
  if (shared)
    out << "  module state  one for all signs (--shared-module-state): they share one message, look and pace\n";
  else
    out << "  module state  each sign its own copy of the module's data ("
        << platform::ModuleInstanceSize(host::ClassOf(session.control())->module)
        << " bytes a sign); --shared-module-state: one for all\n";
  for (HCTL sign : signs) {
    auto get = [&](const char* name) { return host::GetProperty(sign, name).value_or("?"); };
    std::string where;
    for (const std::string& block : host::EnclosingBlocks(sign)) where += (where.empty() ? "" : " > ") + block;
    // A name as long as the column or longer keeps one blank after it.
    const std::string name = SignName(sign);
    out << "  " << std::left << std::setw(14) << (name.size() < 14 ? name : name + " ") << std::right << "Left " << get("Left") << ", Top "
        << get("Top") << ", Width " << get("Width") << ", Height " << get("Height") << " twips"
        << (where.empty() ? std::string(" on the form") : " inside " + where) << "\n";
    out << "  " << std::string(14, ' ') << "Caption \"" << Shown(get("Caption")) << "\", Length " << get("Length")
        << ", LedType " << get("LedType") << ", Flash " << get("Flash") << ", Enabled " << get("Enabled") << "\n";
  }
  ListControls(out, formPath, session.form());
  return true;
}

}  // namespace

int Info(const Options& o) {
  platform::UseClock(platform::ClockKind::Virtual, 0);
  if (std::string error; !UseModuleSearchPath(&error)) {
    Say("info", error);
    return 1;
  }
  if (host::Status st = host::LoadControlModule("VANTIK"); !st) {
    Say("info", "cannot load the control module VANTIK: " + st.message);
    return 1;
  }
  std::ostringstream out;
  const std::vector<const host::ControlClass*> classes = host::Classes();
  const HINSTANCE module = classes.empty() ? 0 : classes.front()->module;
  const VKMODULEDEF* def = platform::ModuleDefinition(module);
  if (!def) {
    Say("info", "the module VANTIK registered no control class");
    return 1;
  }
  out << "Module " << (def->name ? def->name : "?") << "\n";
  out << "  description  " << Cp1252ToUtf8(def->description ? def->description : "") << "\n";
  out << "  marked for   platform " << (def->expectedVersion >> 8) << "." << std::setw(2) << std::setfill('0')
      << (def->expectedVersion & 0xFF) << std::setfill(' ') << "\n";
  for (WORD i = 0; i < def->segmentCount; ++i) {
    const VKSEGMENTDEF& s = def->segments[i];
    out << "  segment " << i + 1 << "    " << (s.kind == VK_SEG_CODE ? "code" : "data");
    // The definition gives no size for the automatic data segment: the
    // module's own data decides it, and the local heap comes on top.
    if (s.kind == VK_SEG_DATA && (s.flags & VK_SEGF_AUTODATA))
      out << ", " << platform::ModuleDataSegment(module).size() << " bytes + " << def->heapSize << "-byte local heap";
    else if (s.kind == VK_SEG_DATA)
      out << ", " << s.size << " bytes";
    if (s.flags & VK_SEGF_AUTODATA) out << ", automatic data";
    if (s.flags & VK_SEGF_MOVEABLE) out << ", moveable";
    if (s.flags & VK_SEGF_PRELOAD) out << ", preload";
    if (s.flags & VK_SEGF_SHARED) out << ", shared";
    out << "\n";
  }
  out << "\nExports (ordinal, name)\n";
  for (WORD i = 0; i < def->exportCount; ++i) out << "  " << std::setw(3) << def->exports[i].ordinal << "  " << def->exports[i].name << "\n";
  for (const host::ControlClass* cls : classes) {
    out << "\nControl class " << cls->className << "\n";
    out << "  default name " << cls->defaultName << "\n";
    out << "  events       " << cls->eventCount << "\n";
    out << "\nProperties of " << cls->className << "\n";
    out << "  index  name      type       default  saved  values\n";
    for (const host::PropertyInfo& p : cls->properties) {
      const char* type = p.standard ? "standard" : p.dataType == DT_SHORT ? "Integer" : p.dataType == DT_BOOL ? "Boolean" : p.dataType == DT_ENUM ? "Enum" : "other";
      std::string values;
      for (const std::string& v : p.valueTexts) values += (values.empty() ? "" : " |") + Cp1252ToUtf8(v);
      out << "  " << std::setw(5) << p.index << "  " << std::left << std::setw(10) << p.name << std::setw(11) << type
          << std::setw(9) << (p.standard ? std::string("-") : std::to_string(p.defaultValue)) << std::setw(7)
          << (p.saved ? "yes" : "no") << std::right << values << "\n";
    }
  }
  out << "\nResources\n";
  ListResources(out, module, def->resources, def->resourcesSize);
  if (!o.form.empty() && !ListSigns(out, o)) return 1;
  std::cout << out.str();
  return 0;
}

}  // namespace vk::app::commands
