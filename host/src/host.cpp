// host.cpp: the host's registry of control classes, its forms and controls,
// property storage, string handles and the VB* calls a control makes.
//
// A registered class is a platform window class whose window procedure is
// the host's own (ControlWindowProc): it finds the control behind the window
// and hands every message to the model's control procedure with the
// control's HCTL. The control meets its window before CreateWindow returns
// (WM_CREATE), so the host notes the control being created and binds it at
// the window's first message.
//
// Values travel as they would in the host: the control's own properties live
// in its data area at their offsets with their widths (a 16-bit integer, a
// 16-bit Boolean with True as -1, one byte for an enumerated value); the
// standard properties are the host's fields.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "host_internal.h"
#include "property_value.h"
#include "vantik/platform.hpp"
#include "vantik/printable.h"

namespace vk::host::internal {
namespace {

// EnsureFormClass registers this name and CreateForm asks for it. The two must agree, or
// CreateWindow finds no class and each new form comes back as 0.
constexpr const char* kFormClass = "VantikHostForm";

// A module whose VBINITCC succeeded. LoadControlModule compares the upper-case name, so
// "Gauge.vbx" and "GAUGE.VBX" are one module, and Reset needs the handle to free it.
struct LoadedModule {
  std::string name;  // upper case
  HINSTANCE handle = 0;
};

// Everything the host remembers between calls. Controls and forms sit behind unique_ptr, so a
// Control* or Form* stays good while the maps grow and dies only when its own entry is erased. The
// two window maps are reverse indexes: whoever erases a control or form must erase its window
// entry too.
struct HostState {
  std::vector<std::unique_ptr<RegisteredClass>> classes;
  std::vector<LoadedModule> modules;
  std::map<HCTL, std::unique_ptr<Control>> controls;
  std::map<HWND, HCTL> byWindow;
  std::map<FormId, std::unique_ptr<Form>> forms;
  std::map<HWND, FormId> formsByWindow;
  std::map<HSZ, std::string> strings;
  // Handles are never given out twice, so a stale one finds nothing.
  HCTL nextControl = 0x00010001;
  HSZ nextString = 0x00200001;
  FormId nextForm = 1;
  // ControlWindowProc clears this once the control is bound to its window, and CreateControl puts
  // the previous value back afterwards.
  HCTL creating = 0;           // the control whose window CreateWindow is making
  std::vector<HCTL> running;   // controls whose procedure is running, innermost last
  std::string registrationError;
  std::function<void(FormId)> formClosed;
};

// A function-local static is built on first use, so the state is ready whatever the order in which
// other static objects are set up.
HostState& H() {
  static HostState state;
  return state;
}

std::string Upper(std::string s) {
  // toupper is undefined for negative values, and a plain char above 127 may be negative, hence
  // the step through unsigned char.
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// Takes the highest four bits first (shift 28) and the lowest last (shift 0), so there are always
// eight digits: 65537 gives 0x00010001.
std::string Hex32(DWORD v) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out = "0x";
  for (int i = 7; i >= 0; --i) out.push_back(kDigits[(v >> (4 * i)) & 0xF]);
  return out;
}

// Forgets a control without touching its window. The window and form entries go first because both
// are found through the Control, which dies on the last line. An unknown handle is ignored, so a
// second drop of the same control does no harm.
void DropControl(HCTL hctl) {
  HostState& h = H();
  auto it = h.controls.find(hctl);
  if (it == h.controls.end()) return;
  if (it->second->hwnd) h.byWindow.erase(it->second->hwnd);
  if (Form* f = FindForm(it->second->form)) std::erase(f->controls, hctl);
  h.controls.erase(it);
}

// The procedure behind the windows of every registered control class. It turns the window into an
// HCTL, runs the model's control procedure with it, and drops the control after its last message.
// A window with no control behind it gets the platform's default handling.
LRESULT ControlWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  HostState& h = H();
  HCTL hctl = 0;
  if (auto it = h.byWindow.find(hwnd); it != h.byWindow.end()) {
    hctl = it->second;
  } else if (Control* c = FindControl(h.creating); c && c->hwnd == 0) {
    // First message of a window still being made: CreateWindow has not returned yet, so this is
    // where the control learns its window. Clearing creating at once keeps a further window,
    // opened by the control's own procedure, from being taken for this control's.
    c->hwnd = hwnd;
    h.byWindow[hwnd] = c->hctl;
    hctl = c->hctl;
    h.creating = 0;
  }
  Control* c = FindControl(hctl);
  if (c == nullptr) return DefWindowProc(hwnd, msg, wp, lp);
  // The procedure may destroy its own control, so nothing is read through c after the call. Only
  // the handle is used from there on.
  CTLPROC_NATIVE proc = c->cls->proc;
  // Procedures nest when one sends a message to another control. VBDIALOGBOXPARAM reads the back
  // of this list to find which control is asking.
  h.running.push_back(hctl);
  LRESULT r = proc(hctl, hwnd, msg, wp, lp);
  h.running.pop_back();
  // WM_NCDESTROY is the last message a window gets, so the control is dropped only after its
  // procedure has seen it and could still read its properties.
  if (msg == WM_NCDESTROY) DropControl(hctl);
  return r;
}

LRESULT FormWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCDESTROY) {
    HostState& h = H();
    if (auto it = h.formsByWindow.find(hwnd); it != h.formsByWindow.end()) {
      // The id is copied out because the erase ends the iterator. Both table entries are gone
      // before the handler runs, so a handler that looks the form up finds nothing.
      FormId id = it->second;
      h.formsByWindow.erase(it);
      h.forms.erase(id);
      if (h.formClosed) h.formClosed(id);
    }
    return 0;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

void EnsureFormClass() {
  WNDCLASS wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = FormWindowProc;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  wc.lpszClassName = kFormClass;
  // Registered on every new form: the platform forgets its classes when it
  // is reset, and refuses (0) a class it knows already.
  RegisterClass(&wc);
}

// Unregisters each window class of the module and drops its record in the same pass; the name is
// read before the record dies. Controls keep a plain pointer to their class, so no control of this
// module may be alive when this runs.
void RemoveClassesOf(HINSTANCE module) {
  HostState& h = H();
  std::erase_if(h.classes, [&](const std::unique_ptr<RegisteredClass>& c) {
    if (c->info.module != module) return false;
    UnregisterClass(c->info.className.c_str(), module);
    return true;
  });
}

// The text behind a string handle, or nullptr.
const std::string* StringOf(HSZ hsz) {
  auto it = H().strings.find(hsz);
  return it == H().strings.end() ? nullptr : &it->second;
}

// Each call makes a new handle, even for a text that already has one. The text stays until
// VBDESTROYHSZ or Reset erases it.
HSZ NewString(std::string text) {
  HostState& h = H();
  HSZ hsz = h.nextString++;
  h.strings.emplace(hsz, std::move(text));
  return hsz;
}

// Copied bytewise because the destination, an offset in a data area or a caller's pointer, need
// not be aligned for the type.
void Write16(void* dest, int16_t v) { std::memcpy(dest, &v, 2); }
void Write32(void* dest, DWORD v) { std::memcpy(dest, &v, 4); }

// The offset must leave two bytes inside the control's data area; it is not checked here.
int16_t ReadShortAt(const Control& c, int offset) {
  int16_t v = 0;
  std::memcpy(&v, c.data.data() + offset, 2);
  return v;
}

// The control's own property's value as a number (an enumerated byte widened).
LONG OwnValue(const Control& c, const PropertyInfo& p) {
  // The byte is unsigned, so an enumerated value reads as 0 to 255. The 16-bit read below keeps
  // its sign, and a stored True comes back as -1.
  if (p.dataType == DT_ENUM) return c.data[static_cast<size_t>(p.offset)];
  return ReadShortAt(c, p.offset);
}

std::string Describe(const Control& c, const PropertyInfo& p) { return c.name + "." + p.name; }

// Writes current values for FileValue and defaults for DefaultFileValue, so the two come out in
// the same form and can be compared as text.
std::string OwnFileValue(const PropertyInfo& p, LONG v) {
  switch (p.dataType) {
    case DT_BOOL: return value::FileBool(v != 0);
    case DT_ENUM: return value::FileEnum(static_cast<int>(v), p.valueTexts);
    default: return std::to_string(v);
  }
}

// Names are compared without regard to case. The control given as except is passed over, so Text1
// can be renamed TEXT1; pass 0 to check against all of the form's controls, since no control has
// handle 0.
bool NameTaken(const Form& form, std::string_view name, HCTL except) {
  for (HCTL other : form.controls) {
    const Control* o = FindControl(other);
    if (o && other != except && value::EqualsNoCase(o->name, name)) return true;
  }
  return false;
}

}  // namespace

// ---- Lookups ------------------------------------------------------------------

Control* FindControl(HCTL hctl) {
  auto it = H().controls.find(hctl);
  return it == H().controls.end() ? nullptr : it->second.get();
}

Form* FindForm(FormId id) {
  auto it = H().forms.find(id);
  return it == H().forms.end() ? nullptr : it->second.get();
}

// Case is ignored, as class names are unique in that sense: RegisterModel refuses a second class
// that this finds.
const RegisteredClass* FindRegistered(std::string_view className) {
  for (const auto& c : H().classes)
    if (value::EqualsNoCase(c->info.className, className)) return c.get();
  return nullptr;
}

// The result points into the class's own property list, so it outlives the control it was asked
// for and lasts as long as the class is registered.
const PropertyInfo* FindProperty(const RegisteredClass& cls, std::string_view name) {
  for (const PropertyInfo& p : cls.info.properties)
    if (value::EqualsNoCase(p.name, name)) return &p;
  return nullptr;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// ---- Forms and controls ---------------------------------------------------------

int16_t TwipsToPixels(int twips) {
  // Rounds to the nearest pixel, halves away from zero. Integer division cuts toward zero, so a
  // negative place is turned positive, rounded and turned back. At 15 twips to a pixel, 22 gives
  // (22 + 7) / 15 = 1, 23 gives 2 and -23 gives -2.
  int v = twips >= 0 ? (twips + kTwipsPerPixel / 2) / kTwipsPerPixel : -((-twips + kTwipsPerPixel / 2) / kTwipsPerPixel);
  // A place summed over many enclosing blocks can pass what a window takes.
  return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

// Makes the window first and the record after it, so messages sent during creation find no form
// and get default handling. Returns 0 when the platform makes no window; no id is used up then.
FormId CreateForm(const std::string& name, const std::string& caption, Geometry twips) {
  HostState& h = H();
  EnsureFormClass();
  HWND hwnd = CreateWindow(kFormClass, caption.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, TwipsToPixels(twips.left),
                           TwipsToPixels(twips.top), TwipsToPixels(twips.width), TwipsToPixels(twips.height), 0, 0,
                           0, nullptr);
  if (hwnd == 0) return 0;
  auto form = std::make_unique<Form>();
  form->id = h.nextForm++;
  form->hwnd = hwnd;
  form->name = name;
  form->caption = caption;
  form->twips = twips;
  FormId id = form->id;
  h.formsByWindow[hwnd] = id;
  h.forms.emplace(id, std::move(form));
  return id;
}

// Takes the lowest free number, counting from 1: with Text1 and Text3 on the form, base Text gives
// Text2. The loop ends because a form has finitely many controls.
std::string FreeName(const Form& form, const std::string& base) {
  for (int n = 1;; ++n) {
    std::string candidate = base + std::to_string(n);
    if (!NameTaken(form, candidate, 0)) return candidate;
  }
}

HCTL CreateControl(FormId formId, HCTL parent, const RegisteredClass& cls, const std::string& name, Geometry twips,
                   bool notify, Offset offset) {
  // The control is entered in the tables before its window exists, because the window's first
  // messages already run the control procedure, which may call back with the HCTL. A failure after
  // that point has to take the entries out again.
  HostState& h = H();
  Form* form = FindForm(formId);
  if (form == nullptr) return 0;
  HWND parentWindow = form->hwnd;
  // Parent 0 places the control directly on the form; otherwise its window becomes a child of the
  // parent control's window.
  if (parent != 0) {
    const Control* p = FindControl(parent);
    if (p == nullptr) return 0;
    parentWindow = p->hwnd;
  }
  auto c = std::make_unique<Control>();
  c->hctl = h.nextControl++;
  // The class is held by address, not copied. Its record sits behind a unique_ptr, so registering
  // further classes does not move it.
  c->cls = &cls;
  c->form = formId;
  c->parent = parent;
  c->offset = offset;
  c->name = name;
  c->twips = twips;
  // The data area starts as zeros, then each of the control's own properties gets its default at
  // its offset, one byte for an enumerated value and two for the others. Standard properties are
  // skipped because they live in fields of Control.
  c->data.assign(cls.model.cbCtlExtra, 0);
  for (const PropertyInfo& p : cls.info.properties) {
    if (p.standard) continue;
    if (p.dataType == DT_ENUM)
      c->data[static_cast<size_t>(p.offset)] = static_cast<BYTE>(p.defaultValue);
    else
      Write16(c->data.data() + p.offset, static_cast<int16_t>(p.defaultValue));
  }
  HCTL hctl = c->hctl;
  h.controls.emplace(hctl, std::move(c));
  form->controls.push_back(hctl);

  // A control's procedure may make another control while its own window is being created. Saving
  // the outer handle and putting it back, also on failure, lets such creations nest.
  const HCTL outer = h.creating;
  h.creating = hctl;
  DWORD style = cls.model.windowStyle | WS_CHILD | WS_VISIBLE;
  // The offset is added before the conversion so that rounding happens once. At 15 twips to a
  // pixel, 8 + 8 = 16 twips is 1 pixel, while rounding each 8 alone would give 2.
  HWND hwnd = CreateWindow(cls.info.className.c_str(), "", style, TwipsToPixels(offset.left + twips.left),
                           TwipsToPixels(offset.top + twips.top), TwipsToPixels(twips.width),
                           TwipsToPixels(twips.height), parentWindow, 0, cls.info.module, nullptr);
  h.creating = outer;
  // Takes back the entries made above. If the procedure saw WM_NCDESTROY they are gone already and
  // the drop does nothing.
  if (hwnd == 0) {
    DropControl(hctl);
    return 0;
  }
  if (Control* made = FindControl(hctl); made && made->hwnd == 0) {
    made->hwnd = hwnd;  // a window whose procedure never ran
    h.byWindow[hwnd] = hctl;
  }
  // Wparam 0 names no particular change here; a caller that passes notify as false gets no message
  // from this function.
  if (notify) SendMessage(hwnd, VBM_PROPCHANGED, 0, 0);
  // The messages sent above run the control's own code, which may have removed the control, so the
  // handle is looked up once more before it is returned.
  return FindControl(hctl) ? hctl : 0;
}

// ---- Property values ----------------------------------------------------------------

std::optional<Value> ParseValue(const PropertyInfo& p, std::string_view text, std::string* error) {
  // Fills in the reason and gives the empty result in one step. The error pointer is written
  // without a test, so callers must pass a real string.
  auto refuse = [&](const std::string& why) -> std::optional<Value> {
    *error = "\"" + Printable(text) + "\" is no value of " + p.name + ": " + why;
    return std::nullopt;
  };
  Value v;
  // A parsed number as the value, or the refusal.
  auto number = [&](std::optional<int32_t> n, const std::string& why) -> std::optional<Value> {
    if (!n) return refuse(why);
    v.number = *n;
    return v;
  };
  auto boolean = [&](std::optional<bool> b) -> std::optional<Value> {
    // True becomes -1 and False 0, the numbers a Boolean has in the data area. An unreadable text
    // stays empty and is refused by number.
    return number(b ? std::optional<int32_t>(*b ? -1 : 0) : std::nullopt, "use True, False or a number (0 is False)");
  };
  // Each case below returns, so the flag test further down applies only to the control's own
  // properties.
  if (p.standard) {
    switch (p.standardNumber) {
      case VBSP_CAPTION:
        if (HasLineBreak(text)) return refuse("a caption is one line");
        v.text = std::string(text);
        return v;
      case VBSP_NAME:
        // Blanks around a name are cut off before the check and in the stored text. Whether the
        // name is already used on the form is not asked here: that takes the control, and Store
        // does it.
        if (!formfile::IsIdentifier(value::Trim(text)) || value::Trim(text).size() > formfile::kMaxNameLength)
          return refuse("a name is a letter, then letters, digits or _, at most 40");
        v.text = std::string(value::Trim(text));
        return v;
      case VBSP_HWND:
        *error = "hWnd cannot be set";
        return std::nullopt;
      case VBSP_LEFT:
      case VBSP_TOP:
        return number(value::ParseInteger(text, -32768, 32767),
                      "a position is a whole number of twips from -32768 to 32767");
      case VBSP_WIDTH:
      case VBSP_HEIGHT:
        return number(value::ParseInteger(text, 0, 32767), "a size is a whole number of twips from 0 to 32767");
      case VBSP_INDEX:
        return number(value::ParseInteger(text, 0, 32767), "an index is a whole number from 0 to 32767");
      case VBSP_ENABLED:
      case VBSP_VISIBLE:
        return boolean(value::ParseBool(text));
      default:
        *error = p.name + " cannot be set";
        return std::nullopt;
    }
  }
  if (!(p.flags & PF_fSetData)) {
    *error = p.name + " cannot be set";
    return std::nullopt;
  }
  switch (p.dataType) {
    case DT_SHORT:
      return number(value::ParseInteger(text, -32768, 32767), "use a whole number from -32768 to 32767");
    case DT_BOOL:
      return boolean(value::ParseBool(text));
    case DT_ENUM:
      return number(value::ParseEnum(text, p.valueTexts, p.enumMax),
                    "use a number from 0 to " + std::to_string(p.enumMax) + " or one of its value texts");
    default:
      *error = p.name + " has a type the host cannot set";
      return std::nullopt;
  }
}

// Puts a value in place and updates the window, but sends no VBM_PROPCHANGED; that is left to
// Notify. Ranges are checked here as well as in ParseValue because VBSETCONTROLPROPERTY comes
// straight here with a raw number.
ERR Store(HCTL hctl, const PropertyInfo& p, const Value& v) {
  Control* c = FindControl(hctl);
  if (c == nullptr) return VB_ERR_BAD_CONTROL;
  if (p.standard) {
    switch (p.standardNumber) {
      case VBSP_CAPTION: {
        if (HasLineBreak(v.text)) return VB_ERR_BAD_VALUE;
        c->caption = v.text;
        // SetWindowText sends messages to the control, whose procedure may remove it. The field is
        // set first, and c is not used after the call.
        HWND hwnd = c->hwnd;
        SetWindowText(hwnd, v.text.c_str());
        return VB_OK;
      }
      case VBSP_NAME: {
        const Form* f = FindForm(c->form);
        if (!formfile::IsIdentifier(v.text) || v.text.size() > formfile::kMaxNameLength ||
            (f && NameTaken(*f, v.text, hctl)))
          return VB_ERR_BAD_VALUE;
        c->name = v.text;
        return VB_OK;
      }
      case VBSP_INDEX:
        // Setting an index also marks the control as having one. From then on IsSaved counts the
        // property and ControlIndex reports it.
        if (v.number < 0 || v.number > 32767) return VB_ERR_BAD_VALUE;
        c->index = static_cast<int16_t>(v.number);
        c->hasIndex = true;
        return VB_OK;
      case VBSP_LEFT:
      case VBSP_TOP:
      case VBSP_WIDTH:
      case VBSP_HEIGHT: {
        // Sizes run from 0, positions from -32768; both end at 32767, so the cast to 16 bits below
        // loses nothing.
        const bool size = p.standardNumber == VBSP_WIDTH || p.standardNumber == VBSP_HEIGHT;
        if (v.number < (size ? 0 : -32768) || v.number > 32767) return VB_ERR_BAD_VALUE;
        int16_t twips = static_cast<int16_t>(v.number);
        if (p.standardNumber == VBSP_LEFT) c->twips.left = twips;
        if (p.standardNumber == VBSP_TOP) c->twips.top = twips;
        if (p.standardNumber == VBSP_WIDTH) c->twips.width = twips;
        if (p.standardNumber == VBSP_HEIGHT) c->twips.height = twips;
        // MoveWindow wants the whole rectangle, so the three unchanged numbers go along. The
        // offset of the enclosing blocks is added only for the window; twips keeps the value as it
        // was set.
        Geometry g = c->twips;
        MoveWindow(c->hwnd, TwipsToPixels(c->offset.left + g.left), TwipsToPixels(c->offset.top + g.top),
                   TwipsToPixels(g.width), TwipsToPixels(g.height), TRUE);
        return VB_OK;
      }
      case VBSP_ENABLED: {
        c->enabled = v.number != 0;
        HWND hwnd = c->hwnd;
        EnableWindow(hwnd, v.number != 0);
        return VB_OK;
      }
      case VBSP_VISIBLE: {
        c->visible = v.number != 0;
        HWND hwnd = c->hwnd;
        ShowWindow(hwnd, v.number != 0 ? SW_SHOW : SW_HIDE);
        return VB_OK;
      }
      default:
        return VB_ERR_BAD_PROPERTY;  // hWnd
    }
  }
  if (!(p.flags & PF_fSetData)) return VB_ERR_BAD_PROPERTY;
  switch (p.dataType) {
    case DT_SHORT:
      if (v.number < -32768 || v.number > 32767) return VB_ERR_BAD_VALUE;
      Write16(c->data.data() + p.offset, static_cast<int16_t>(v.number));
      return VB_OK;
    case DT_BOOL:
      // Any number but 0 is stored as -1, so a control reading its data area meets just one form
      // of True.
      Write16(c->data.data() + p.offset, v.number != 0 ? -1 : 0);
      return VB_OK;
    case DT_ENUM:
      if (v.number < 0 || v.number > p.enumMax) return VB_ERR_BAD_VALUE;
      c->data[static_cast<size_t>(p.offset)] = static_cast<BYTE>(v.number);
      return VB_OK;
    default:
      return VB_ERR_BAD_PROPERTY;
  }
}

// Tells the control that a property has a new value. Standard properties are always reported, the
// control's own only when they carry PF_fSetMsg. Inside a batch nothing is sent: the index is
// kept, and a later one replaces it.
void Notify(HCTL hctl, const PropertyInfo& p) {
  Control* c = FindControl(hctl);
  if (c == nullptr) return;
  if (!p.standard && !(p.flags & PF_fSetMsg)) return;
  if (c->batchDepth > 0) {
    c->lastStored = p.index;
    return;
  }
  SendMessage(c->hwnd, VBM_PROPCHANGED, static_cast<WPARAM>(p.index), 0);
}

bool IsSaved(const Control& c, const PropertyInfo& p) {
  // Index is saved by the control's state, not by the class's flag: a control that never got one
  // has nothing to write, though its field reads as a number.
  if (p.standard && p.standardNumber == VBSP_INDEX) return c.hasIndex;
  return p.saved;
}

std::string FileValue(const Control& c, const PropertyInfo& p) {
  if (p.standard) {
    switch (p.standardNumber) {
      case VBSP_CAPTION: return formfile::QuoteString(c.caption);
      case VBSP_NAME: return formfile::QuoteString(c.name);
      case VBSP_INDEX: return std::to_string(c.index);
      case VBSP_HWND: return std::to_string(c.hwnd);
      case VBSP_LEFT: return std::to_string(c.twips.left);
      case VBSP_TOP: return std::to_string(c.twips.top);
      case VBSP_WIDTH: return std::to_string(c.twips.width);
      case VBSP_HEIGHT: return std::to_string(c.twips.height);
      case VBSP_ENABLED: return value::FileBool(c.enabled);
      case VBSP_VISIBLE: return value::FileBool(c.visible);
      default: return "0";
    }
  }
  return OwnFileValue(p, OwnValue(c, p));
}

// Empty for standard properties without a fixed default here, such as the name, index, place and
// size. A caller must not take that as an empty value.
std::optional<std::string> DefaultFileValue(const PropertyInfo& p) {
  if (!p.standard) return OwnFileValue(p, p.defaultValue);
  switch (p.standardNumber) {
    case VBSP_CAPTION: return formfile::QuoteString("");
    case VBSP_ENABLED:
    case VBSP_VISIBLE: return value::FileBool(true);
    default: return std::nullopt;
  }
}

// The canonical spellings. FormPropertyName returns one of these, which is why the functions below
// can compare with == after any mix of case has come in.
const char* const kFormProperties[5] = {"Caption", "Height", "Left", "Top", "Width"};

const char* FormPropertyName(std::string_view name) {
  for (const char* p : kFormProperties)
    if (value::EqualsNoCase(p, name)) return p;
  return nullptr;
}

std::optional<Value> ParseFormValue(std::string_view name, std::string_view text, std::string* error) {
  const char* canonical = FormPropertyName(name);
  if (canonical == nullptr) {
    *error = "a form has no property " + Printable(name);
    return std::nullopt;
  }
  Value v;
  std::string_view n = canonical;
  if (n == "Caption") {
    if (HasLineBreak(text)) {
      *error = "\"" + Printable(text) + "\" is no value of Caption: a caption is one line";
      return std::nullopt;
    }
    v.text = std::string(text);
    return v;
  }
  // The same limits as for a control: width and height from 0, left and top from -32768.
  const bool size = n == "Width" || n == "Height";
  if (auto number = value::ParseInteger(text, size ? 0 : -32768, 32767)) {
    v.number = *number;
    return v;
  }
  *error = "\"" + Printable(text) + "\" is no value of " + std::string(n) + ": use a whole number of twips from " +
           (size ? "0" : "-32768") + " to 32767";
  return std::nullopt;
}

// Expects a value that ParseFormValue has let through: the number is cut to 16 bits without a
// range check. An unknown form or name changes nothing.
void StoreFormValue(FormId id, std::string_view name, const Value& v) {
  Form* f = FindForm(id);
  const char* canonical = FormPropertyName(name);
  if (f == nullptr || canonical == nullptr) return;
  std::string_view n = canonical;
  if (n == "Caption") {
    f->caption = v.text;
    SetWindowText(f->hwnd, v.text.c_str());
    return;
  }
  auto t = static_cast<int16_t>(v.number);
  if (n == "Left") f->twips.left = t;
  if (n == "Top") f->twips.top = t;
  if (n == "Width") f->twips.width = t;
  if (n == "Height") f->twips.height = t;
  Geometry g = f->twips;
  MoveWindow(f->hwnd, TwipsToPixels(g.left), TwipsToPixels(g.top), TwipsToPixels(g.width), TwipsToPixels(g.height),
             TRUE);
}

// The caption comes back quoted for a file, unlike in GetFormProperty. An unknown name gives an
// empty string.
std::string FileFormValue(const Form& f, std::string_view name) {
  const char* canonical = FormPropertyName(name);
  std::string_view n = canonical ? canonical : "";
  if (n == "Caption") return formfile::QuoteString(f.caption);
  if (n == "Left") return std::to_string(f.twips.left);
  if (n == "Top") return std::to_string(f.twips.top);
  if (n == "Width") return std::to_string(f.twips.width);
  if (n == "Height") return std::to_string(f.twips.height);
  return {};
}

// ---- Registration ---------------------------------------------------------------

namespace {

// Runs while the module's VBINITCC is still executing. A refusal returns FALSE and leaves its
// reason in registrationError, which LoadControlModule reads once VBINITCC has returned.
BOOL RegisterModel(HANDLE hmod, const MODEL* lpmodel) {
  HostState& h = H();
  const std::span<const BYTE> seg = vk::platform::ModuleDataSegment(hmod);
  if (seg.empty()) {
    h.registrationError = "module handle " + std::to_string(hmod) + " has no data segment";
    return FALSE;
  }
  // Compared as integers, since ordering pointers into unrelated objects is not defined. Testing
  // at < base first keeps the subtraction from wrapping. With a base of 0x1000 and a size of
  // 0x200, 0x11FF passes and 0x1200 is refused.
  const auto at = reinterpret_cast<uintptr_t>(lpmodel);
  const auto base = reinterpret_cast<uintptr_t>(seg.data());
  if (lpmodel == nullptr || at < base || at - base >= seg.size()) {
    h.registrationError = "the model does not lie inside the module's data segment";
    return FALSE;
  }
  ModelReadResult read = ReadModel(seg, at - base);
  if (!read.model) {
    h.registrationError = read.reason;
    return FALSE;
  }
  ModelInfo& m = *read.model;
  // The model's procedure value cannot be called as it stands; the platform turns it into a native
  // address, or null when it knows none.
  void* native = vk::platform::ResolveProc(m.ctlproc);
  if (native == nullptr) {
    h.registrationError = "class " + m.className + ": its control procedure " + Hex32(m.ctlproc) + " does not resolve";
    return FALSE;
  }
  if (FindRegistered(m.className) != nullptr) {
    h.registrationError = "class " + m.className + " is registered already";
    return FALSE;
  }
  auto cls = std::make_unique<RegisteredClass>();
  cls->proc = reinterpret_cast<CTLPROC_NATIVE>(native);
  cls->info.className = m.className;
  cls->info.defaultName = m.defaultName;
  cls->info.module = hmod;
  cls->info.properties = m.properties;
  cls->info.eventCount = static_cast<int>(m.events.size());
  // Moved last, because the name, properties and event count above are still read from m.
  cls->model = std::move(m);
  WNDCLASS wc{};
  wc.style = cls->model.classStyle;
  // The window class gets the host's procedure; the module's own is reached through cls->proc.
  wc.lpfnWndProc = ControlWindowProc;
  wc.hInstance = hmod;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  wc.lpszClassName = cls->info.className.c_str();
  if (RegisterClass(&wc) == 0) {
    h.registrationError = "class " + cls->info.className + ": the platform refused the window class";
    return FALSE;
  }
  // Entered only after the platform has accepted the window class, so each refusal above leaves no
  // record behind.
  h.classes.push_back(std::move(cls));
  return TRUE;
}

}  // namespace

}  // namespace vk::host::internal

// ---- The C calls ------------------------------------------------------------------

using namespace vk::host::internal;
namespace vkh = vk::host;

extern "C" {

BOOL VBREGISTERMODEL(HANDLE hmodDLL, const MODEL* lpmodel) { return RegisterModel(hmodDLL, lpmodel); }

LONG VBDEFCONTROLPROC(HCTL /*hctl*/, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProc(hwnd, msg, wp, lp);
}

// Pdata must have room for four bytes for Caption and Name, which are returned as string handles,
// and for two bytes for the other properties. The index is unsigned, so one upper bound is enough.
ERR VBGETCONTROLPROPERTY(HCTL hctl, UINT iProp, void* pdata) {
  const Control* c = FindControl(hctl);
  if (c == nullptr) return VB_ERR_BAD_CONTROL;
  if (iProp >= c->cls->info.properties.size()) return VB_ERR_BAD_PROPERTY;
  if (pdata == nullptr) return VB_ERR_BAD_VALUE;
  const vkh::PropertyInfo& p = c->cls->info.properties[iProp];
  if (p.standard) {
    switch (p.standardNumber) {
      // The caller gets a new handle to a copy of the text and has to destroy it with
      // VBDESTROYHSZ, or it stays until Reset.
      case VBSP_CAPTION: Write32(pdata, NewString(c->caption)); return VB_OK;
      case VBSP_NAME: Write32(pdata, NewString(c->name)); return VB_OK;
      case VBSP_INDEX: Write16(pdata, c->index); return VB_OK;
      case VBSP_HWND: Write16(pdata, static_cast<int16_t>(c->hwnd)); return VB_OK;
      case VBSP_LEFT: Write16(pdata, c->twips.left); return VB_OK;
      case VBSP_TOP: Write16(pdata, c->twips.top); return VB_OK;
      case VBSP_WIDTH: Write16(pdata, c->twips.width); return VB_OK;
      case VBSP_HEIGHT: Write16(pdata, c->twips.height); return VB_OK;
      // Enabled and Visible are reported as 1 or 0, while a control's own Boolean comes back as
      // stored, with True as -1.
      case VBSP_ENABLED: Write16(pdata, c->enabled ? 1 : 0); return VB_OK;
      case VBSP_VISIBLE: Write16(pdata, c->visible ? 1 : 0); return VB_OK;
      default: return VB_ERR_BAD_PROPERTY;
    }
  }
  if (!(p.flags & PF_fGetData)) return VB_ERR_BAD_PROPERTY;
  // An enumerated value takes one byte in the data area but is written out as two.
  Write16(pdata, static_cast<int16_t>(OwnValue(*c, p)));
  return VB_OK;
}

// Data is a number, or a string handle for Caption and Name. The text is copied, so the handle
// still belongs to the caller. Notify is not called, so the control gets no VBM_PROPCHANGED for a
// value set this way.
ERR VBSETCONTROLPROPERTY(HCTL hctl, UINT iProp, LONG data) {
  const Control* c = FindControl(hctl);
  if (c == nullptr) return VB_ERR_BAD_CONTROL;
  if (iProp >= c->cls->info.properties.size()) return VB_ERR_BAD_PROPERTY;
  const vkh::PropertyInfo& p = c->cls->info.properties[iProp];
  Value v;
  v.number = data;
  if (p.standard && (p.standardNumber == VBSP_CAPTION || p.standardNumber == VBSP_NAME)) {
    const std::string* text = StringOf(static_cast<HSZ>(data));
    if (text == nullptr) return VB_ERR_BAD_VALUE;
    v.text = *text;
  }
  return Store(hctl, p, v);
}

HSZ VBCREATEHSZ(LPCSTR lpsz) { return NewString(lpsz ? std::string(lpsz) : std::string()); }

// The pointer leads straight into the stored string. Map entries do not move, so it holds while
// other handles come and go and ends when this one is destroyed. Writing through it must stay
// within the text's present length.
LPSTR VBLOCKHSZ(HSZ hsz) {
  auto it = H().strings.find(hsz);
  return it == H().strings.end() ? nullptr : it->second.data();
}

// Nothing to undo: a locked text is neither copied nor pinned.
void VBUNLOCKHSZ(HSZ /*hsz*/) {}

void VBDESTROYHSZ(HSZ hsz) { H().strings.erase(hsz); }

// The dialog's owner is the form of the control whose procedure is running innermost.
int16_t VBDIALOGBOXPARAM(HANDLE hinst, LPCSTR lpszTemplateName, FARPROC lpDialogFunc, LONG lp) {
  HostState& h = H();
  HWND owner = 0;
  if (!h.running.empty()) {
    if (const Control* c = FindControl(h.running.back()))
      if (const Form* f = FindForm(c->form)) owner = f->hwnd;
  }
  // With no such control, the form with the highest id owns the dialog. Ids only grow and the map
  // is sorted by them, so that is the newest form still open.
  if (owner == 0 && !h.forms.empty()) owner = h.forms.rbegin()->second->hwnd;
  return DialogBoxParam(hinst, lpszTemplateName, owner, lpDialogFunc, lp);
}

}  // extern "C"

// ---- The C++ interface --------------------------------------------------------------

namespace vk::host {

Status LoadControlModule(const std::string& moduleName) {
  HostState& h = H();
  const std::string upper = Upper(moduleName);
  // A module loaded before counts as success, and its VBINITCC is not run again.
  for (const LoadedModule& m : h.modules)
    if (m.name == upper) return Status::Ok();
  HINSTANCE module = LoadLibrary(moduleName.c_str());
  // LoadLibrary reports failure as a number below 32, not as 0 alone.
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
  // Cleared so that a reason found after the call belongs to this module and not to an earlier
  // one.
  h.registrationError.clear();
  BOOL ok = init(VB_VERSION, 0);
  if (!ok) {
    std::string reason = h.registrationError;
    // A module may have registered some classes before it failed. They go before FreeLibrary,
    // because their control procedures lie in the module.
    RemoveClassesOf(module);
    FreeLibrary(module);
    return Status::Error("control module " + moduleName + ": VBINITCC failed" +
                         (reason.empty() ? std::string(" (it returned 0)") : ": the model was refused: " + reason));
  }
  // Noted only on success, so a module that failed can be tried again.
  h.modules.push_back({upper, module});
  return Status::Ok();
}

const ControlClass* FindClass(const std::string& className) {
  const RegisteredClass* c = FindRegistered(className);
  return c ? &c->info : nullptr;
}

std::vector<const ControlClass*> Classes() {
  std::vector<const ControlClass*> out;
  for (const auto& c : H().classes) out.push_back(&c->info);
  return out;
}

// The name also serves as the first caption. A name that is no identifier gives 0, the same answer
// as a window that could not be made.
FormId NewForm(const std::string& name) {
  if (!formfile::IsIdentifier(name)) return 0;
  return CreateForm(name, name, kDefaultFormTwips);
}

HCTL AddControl(FormId formId, const std::string& className, const std::string& name) {
  const RegisteredClass* cls = FindRegistered(className);
  const Form* form = FindForm(formId);
  if (cls == nullptr || form == nullptr) return 0;
  std::string chosen = name;
  // An empty name asks for one made from the class's default name. A given name must be an
  // identifier, within the length limit and free on the form; otherwise nothing is created and 0
  // comes back.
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
  HWND hwnd = c->hwnd;
  // Normally DestroyWindow brings WM_NCDESTROY and ControlWindowProc drops the control. The direct
  // drop covers a control with no window and a window the platform would not destroy.
  if (!hwnd || !DestroyWindow(hwnd)) DropControl(hctl);
  // Children of a destroyed window are gone too; their procedures saw
  // WM_NCDESTROY and dropped them.
  if (FindControl(hctl)) DropControl(hctl);
}

void CloseForm(FormId id) {
  Form* f = FindForm(id);
  if (f == nullptr) return;
  HWND hwnd = f->hwnd;
  // Destroying the window makes FormWindowProc erase the form and call the closed handler, so f
  // must not be used after this. The block below runs only when that message never came, and it
  // calls no handler.
  DestroyWindow(hwnd);
  if (FindForm(id)) {  // the window was gone already
    H().formsByWindow.erase(hwnd);
    H().forms.erase(id);
  }
}

// Returns a copy, so a caller may remove controls while walking the list.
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

std::optional<int> ControlIndex(HCTL hctl) {
  const Control* c = FindControl(hctl);
  // Index 0 is a real index, so having none is told by an empty result.
  if (c == nullptr || !c->hasIndex) return std::nullopt;
  return c->index;
}

std::vector<std::string> EnclosingBlocks(HCTL hctl) {
  const Control* c = FindControl(hctl);
  return c ? c->containers : std::vector<std::string>{};
}

FormId FormOfControl(HCTL hctl) {
  const Control* c = FindControl(hctl);
  return c ? c->form : 0;
}

// Replaces the earlier handler; an empty function turns the calls off.
void SetFormClosedHandler(std::function<void(FormId)> handler) { H().formClosed = std::move(handler); }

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
    return Status::Error((*c)->name + " (" + (*c)->cls->info.className + ") has no property " + Printable(name));
  return Status::Ok();
}

}  // namespace

Status SetProperty(HCTL hctl, const std::string& name, const std::string& text) {
  const Control* c = nullptr;
  const PropertyInfo* p = nullptr;
  if (Status found = FindControlProperty(hctl, name, &c, &p); !found) return found;
  std::string error;
  std::optional<Value> v = ParseValue(*p, text, &error);
  if (!v) return Status::Error(Describe(*c, *p) + ": " + error);
  ERR err = Store(hctl, *p, *v);
  if (err != VB_OK) {
    // Setting the value may have removed the control, so it is looked up again before its name
    // goes into the message. The property belongs to the class and is still good.
    c = FindControl(hctl);
    std::string who = c ? Describe(*c, *p) : name;
    // ParseValue has already refused malformed and overlong names, so a name refused by Store can
    // only be one that another control on the form has.
    if (p->standard && p->standardNumber == VBSP_NAME)
      return Status::Error(who + ": the name \"" + Printable(v->text) + "\" is taken on this form");
    return Status::Error(who + ": the value \"" + Printable(text) + "\" was refused");
  }
  Notify(hctl, *p);
  return Status::Ok();
}

// Only parses, and changes nothing. A name already used on the form therefore passes here and is
// refused when it is set.
Status CheckPropertyValue(HCTL hctl, const std::string& name, const std::string& text) {
  const Control* c = nullptr;
  const PropertyInfo* p = nullptr;
  if (Status found = FindControlProperty(hctl, name, &c, &p); !found) return found;
  std::string error;
  if (!ParseValue(*p, text, &error)) return Status::Error(Describe(*c, *p) + ": " + error);
  return Status::Ok();
}

// Gives values for reading, not for a file: captions and names are unquoted, Booleans are True or
// False, and an enumerated value is its bare number. Empty when the control or property is unknown
// or may not be read.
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
  if (!(p->flags & PF_fGetData)) return std::nullopt;
  LONG v = OwnValue(*c, *p);
  if (p->dataType == DT_BOOL) return std::string(v != 0 ? "True" : "False");
  return std::to_string(v);
}

void BeginBatch(HCTL hctl) {
  Control* c = FindControl(hctl);
  if (c == nullptr) return;
  // Batches nest, and only the outermost one clears the last index, so an inner batch keeps what
  // the outer has stored.
  if (c->batchDepth++ == 0) c->lastStored = -1;
}

// Sends a single message when the outermost batch ends, even if nothing was stored. Storing
// properties 5 and then 7 in a batch gives one VBM_PROPCHANGED with 7; with nothing stored it
// carries 0. An end without a begin is ignored.
void EndBatch(HCTL hctl) {
  Control* c = FindControl(hctl);
  if (c == nullptr || c->batchDepth == 0) return;
  if (--c->batchDepth > 0) return;
  WPARAM wp = c->lastStored < 0 ? 0 : static_cast<WPARAM>(c->lastStored);
  c->lastStored = -1;
  SendMessage(c->hwnd, VBM_PROPCHANGED, wp, 0);
}

Status PopUp(HCTL hctl, const std::string& propertyName) {
  const Control* c = nullptr;
  const PropertyInfo* p = nullptr;
  if (Status found = FindControlProperty(hctl, propertyName, &c, &p); !found) return found;
  // Ok means that the message was sent; what the control answered is not looked at.
  SendMessage(c->hwnd, VBM_PROPPOPUP, static_cast<WPARAM>(p->index), 0);
  return Status::Ok();
}

// Counts handles made and not yet destroyed, among them those VBGETCONTROLPROPERTY hands out for
// Caption and Name.
int LiveStringHandles() { return static_cast<int>(H().strings.size()); }

// The order matters. The handler goes first, so closing the forms here calls nobody. Forms and
// controls go before the classes they point to, and classes before the modules that hold their
// procedures. The handle counters are not set back, so a handle from before the reset still finds
// nothing.
void Reset() {
  HostState& h = H();
  h.formClosed = nullptr;
  std::vector<FormId> forms = Forms();
  for (FormId id : forms) CloseForm(id);
  while (!h.controls.empty()) DropControl(h.controls.begin()->first);
  for (const auto& c : h.classes) UnregisterClass(c->info.className.c_str(), c->info.module);
  h.classes.clear();
  // The list is taken out of the state first, so it is already empty while FreeLibrary runs.
  std::vector<LoadedModule> modules = std::move(h.modules);
  h.modules.clear();
  for (const LoadedModule& m : modules) FreeLibrary(m.handle);
  h.strings.clear();
  h.byWindow.clear();
  h.formsByWindow.clear();
  h.creating = 0;
  h.running.clear();
  h.registrationError.clear();
}

}  // namespace vk::host
