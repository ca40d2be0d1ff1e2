// properties.cpp: the values of a control's and a form's properties: read
// from the text a person types, checked and stored, told to the control,
// and written the way the form file carries them.
//
// Values travel as they would in the host: the control's own properties live
// in its data area at their offsets with their widths (a 16-bit integer, a
// 16-bit Boolean with True as -1, one byte for an enumerated value); the
// standard properties are the host's fields.
#include <algorithm>
#include <cstring>

#include "controls/property_table.h"
#include "host_internal.h"
#include "property_value.h"
#include "vantik/platform.hpp"
#include "vantik/printable.h"

namespace vk::host::internal {
namespace {

// The copy goes through memcpy because the offset may be odd, for instance after a one-byte
// enumerated value. The offset was checked against the data area when the model was read.
int16_t ReadShortAt(const Control& c, int offset) {
  int16_t v = 0;
  std::memcpy(&v, c.data.data() + offset, 2);
  return v;
}

// FileValue and DefaultFileValue both end here for a module's own properties, so a value and its
// default are written in the same form and can be compared as text.
std::string OwnFileValue(const PropertyInfo& p, LONG v) {
  switch (p.dataType) {
    case DT_BOOL: return value::FileBool(v != 0);
    case DT_ENUM: return value::FileEnum(static_cast<int>(v), p.valueTexts);
    default: return std::to_string(v);
  }
}

// The row of one of the host's own classes that the property stands for,
// or nullptr for a standard property or a module's own. The rows' property
// infos live in HostClasses(), so the class is the one whose list holds it.
const controls::PropertyDef* RowOf(const PropertyInfo& p) {
  // Module and standard properties leave at once, without causing the host's class list to be
  // built.
  if (p.tableRow < 0) return nullptr;
  for (const auto& cls : HostClasses()) {
    const std::vector<PropertyInfo>& list = cls->info.properties;
    // The row is found by the address of `p`, not by its contents. Callers must pass a reference
    // into the HostClasses() list; a copy of the same PropertyInfo would find no row.
    if (!list.empty() && &p >= list.data() && &p < list.data() + list.size())
      return &cls->def->properties[static_cast<size_t>(p.tableRow)];
  }
  return nullptr;
}

}  // namespace

// Counterpart of ReadShortAt: the destination may be unaligned, and the caller answers for the two
// bytes there.
void Write16(void* dest, int16_t v) { std::memcpy(dest, &v, 2); }

// Among the standard properties only Caption and Name carry text; for the host's own classes the
// row's kind decides. A module's own property has no row, so it always counts as a number.
bool IsTextValue(const PropertyInfo& p) {
  if (p.standard) return p.standardNumber == VBSP_CAPTION || p.standardNumber == VBSP_NAME;
  const controls::PropertyDef* row = RowOf(p);
  return row && controls::IsQuoted(row->kind);
}

// The control's own property's value as a number (an enumerated byte widened).
LONG OwnValue(const Control& c, const PropertyInfo& p) {
  // Values of the host's own classes live in the control's table, not in its data area. A row
  // beyond the table's end reads as 0.
  if (p.tableRow >= 0) return static_cast<size_t>(p.tableRow) < c.table.size() ? c.table[p.tableRow].number : 0;
  if (p.dataType == DT_ENUM) return c.data[static_cast<size_t>(p.offset)];
  return ReadShortAt(c, p.offset);
}

// The classes whose properties take fewer values than their types hold.
// The sign's Length is its width in LED columns: the control keeps a
// display of 2000 columns and writes one past the last it shows, so it can
// show at most 1999 (a wider one would show nothing for minutes, its text
// entering far beyond the window).
struct ValueLimit {
  // Class and property names are matched without regard to case, and both bounds belong to the
  // permitted range.
  const char* className;
  const char* property;
  int32_t minValue;
  int32_t maxValue;
};
constexpr ValueLimit kValueLimits[] = {
    {"Lumaro", "Length", 0, 1999},
};

// Narrows minValue and maxValue in place, for a module's own 16-bit properties only. ParseValue
// reads the bounds later, so this has to run before any text is parsed; a class not in the table
// keeps its bounds.
void LimitValues(const std::string& className, std::vector<PropertyInfo>* properties) {
  for (const ValueLimit& limit : kValueLimits) {
    if (!value::EqualsNoCase(className, limit.className)) continue;
    for (PropertyInfo& p : *properties) {
      if (p.standard || p.dataType != DT_SHORT || !value::EqualsNoCase(p.name, limit.property)) continue;
      p.minValue = limit.minValue;
      p.maxValue = limit.maxValue;
    }
  }
}

// Turns typed text into a Value without touching any control; Store does the writing. `limited`
// may be null: then a 16-bit value outside the property's bounds is refused, otherwise it is
// pulled to the nearest bound and the note says so.
std::optional<Value> ParseValue(const PropertyInfo& p, std::string_view text, std::string* error,
                                std::string* limited) {
  if (limited) limited->clear();
  auto refuse = [&](const std::string& why) -> std::optional<Value> {
    *error = Quoted(text, '"') + " is no value of " + p.name + ": " + why;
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
    // A Boolean travels as -1 or 0. Text that could not be read is passed on as a missing number,
    // so the refusal is worded in one place.
    return number(b ? std::optional<int32_t>(*b ? -1 : 0) : std::nullopt, "use True, False or a number (0 is False)");
  };
  if (p.standard) {
    switch (p.standardNumber) {
      case VBSP_CAPTION:
        if (HasLineBreak(text)) return refuse("a caption is one line");
        v.text = std::string(text);
        return v;
      case VBSP_NAME:
        // Blanks around a name are dropped, while a caption keeps its own. Whether the name is
        // still free is not known here, as no form is at hand; StoreValue tests that.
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
  // The host's own classes parse by their row's rules and skip the flag and type tests below,
  // which are for a module's properties.
  if (const controls::PropertyDef* row = RowOf(p)) return controls::Parse(*row, text, error);
  if (!(p.flags & PF_fSetData)) {
    *error = p.name + " cannot be set";
    return std::nullopt;
  }
  switch (p.dataType) {
    case DT_SHORT: {
      const std::string range = std::to_string(p.minValue) + " to " + std::to_string(p.maxValue);
      // The full 16-bit range comes first, so text such as 40000 is refused even when `limited` is
      // given. With bounds 0 to 1999, 2500 passes this step and is then clamped to 1999.
      std::optional<int32_t> n = value::ParseInteger(text, -32768, 32767);
      if (n && (*n < p.minValue || *n > p.maxValue) && limited) {
        const int32_t used = std::clamp(*n, p.minValue, p.maxValue);
        *limited = p.name + " " + std::to_string(*n) + " is outside " + range + "; " + std::to_string(used) + " is used";
        n = used;
      }
      // After clamping the number is within bounds, so this catches only the case without
      // `limited`.
      if (n && (*n < p.minValue || *n > p.maxValue)) n.reset();
      return number(n, "use a whole number from " + range);
    }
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

namespace {

// Writes a value into the control and brings its window into line. Ranges are tested again because
// a Value need not come from ParseValue, and each test comes before the write, so a refused value
// leaves the control unchanged.
ERR StoreValue(HCTL hctl, const PropertyInfo& p, const Value& v) {
  Control* c = FindControl(hctl);
  if (c == nullptr) return VB_ERR_BAD_CONTROL;
  if (p.standard) {
    switch (p.standardNumber) {
      case VBSP_CAPTION: {
        if (HasLineBreak(v.text)) return VB_ERR_BAD_VALUE;
        // The field is set before the window call, because SetWindowText sends a message and code
        // run by it should find the new caption.
        c->caption = v.text;
        HWND hwnd = c->hwnd;
        SetWindowText(hwnd, v.text.c_str());
        return VB_OK;
      }
      case VBSP_NAME: {
        const Form* f = FindForm(c->form);
        // The name must also be free on the control's form; that part is skipped when the form is
        // not found.
        if (!formfile::IsIdentifier(v.text) || v.text.size() > formfile::kMaxNameLength ||
            (f && NameTaken(*f, v.text, hctl)))
          return VB_ERR_BAD_VALUE;
        c->name = v.text;
        return VB_OK;
      }
      case VBSP_INDEX:
        if (v.number < 0 || v.number > 32767) return VB_ERR_BAD_VALUE;
        c->index = static_cast<int16_t>(v.number);
        // From here on IsSaved answers true for Index. The flag is separate because 0 is a valid
        // index and cannot stand for "none".
        c->hasIndex = true;
        return VB_OK;
      case VBSP_LEFT:
      case VBSP_TOP:
      case VBSP_WIDTH:
      case VBSP_HEIGHT: {
        const bool size = p.standardNumber == VBSP_WIDTH || p.standardNumber == VBSP_HEIGHT;
        // Positions may be negative, sizes may not. Both fit 16 bits after this test, so the cast
        // below loses nothing.
        if (v.number < (size ? 0 : -32768) || v.number > 32767) return VB_ERR_BAD_VALUE;
        int16_t twips = static_cast<int16_t>(v.number);
        if (p.standardNumber == VBSP_LEFT) c->twips.left = twips;
        if (p.standardNumber == VBSP_TOP) c->twips.top = twips;
        if (p.standardNumber == VBSP_WIDTH) c->twips.width = twips;
        if (p.standardNumber == VBSP_HEIGHT) c->twips.height = twips;
        // One field has changed, but the window is placed from all four. The control's offset is
        // added to the position in twips, before the conversion to pixels, and is not applied to
        // the sizes.
        const Geometry g = c->twips;
        const Scale& sc = c->scale;
        MoveWindow(c->hwnd, sc.X(c->offset.left + g.left), sc.Y(c->offset.top + g.top), sc.Width(g.width),
                   sc.Height(g.height), TRUE);
        return VB_OK;
      }
      case VBSP_ENABLED: {
        c->enabled = v.number != 0;
        HWND hwnd = c->hwnd;
        EnableWindow(hwnd, v.number != 0);
        return VB_OK;
      }
      case VBSP_VISIBLE: {
        // The field keeps the asked value even if the window is left hidden, so the form file
        // still carries it.
        c->visible = v.number != 0;
        HWND hwnd = c->hwnd;
        // A control that is not drawn at run time (a Timer) stays hidden.
        if (!c->cls->def || c->cls->def->drawn == controls::Drawn::Drawn)
          ShowWindow(hwnd, v.number != 0 ? SW_SHOW : SW_HIDE);
        return VB_OK;
      }
      default:
        return VB_ERR_BAD_PROPERTY;  // hWnd
    }
  }
  if (p.tableRow >= 0) {
    if (!c->cls->def || static_cast<size_t>(p.tableRow) >= c->table.size()) return VB_ERR_BAD_PROPERTY;
    c->table[static_cast<size_t>(p.tableRow)] = v;
    // The whole window is marked for repainting with its background erased, as any row of the
    // table may change how the control looks.
    InvalidateRect(c->hwnd, nullptr, TRUE);
    return VB_OK;
  }
  if (!(p.flags & PF_fSetData)) return VB_ERR_BAD_PROPERTY;
  switch (p.dataType) {
    case DT_SHORT:
      if (v.number < -32768 || v.number > 32767) return VB_ERR_BAD_VALUE;
      Write16(c->data.data() + p.offset, static_cast<int16_t>(v.number));
      return VB_OK;
    case DT_BOOL:
      Write16(c->data.data() + p.offset, v.number != 0 ? -1 : 0);
      return VB_OK;
    case DT_ENUM:
      // The upper bound is the property's enumMax; the value is then kept in a single byte of the
      // data area.
      if (v.number < 0 || v.number > p.enumMax) return VB_ERR_BAD_VALUE;
      c->data[static_cast<size_t>(p.offset)] = static_cast<BYTE>(v.number);
      return VB_OK;
    default:
      return VB_ERR_BAD_PROPERTY;
  }
}

}  // namespace

// The way in for storing a value. The handler, if one is set, is called only after a successful
// store; the control itself is not told here, which is what Notify is for.
ERR Store(HCTL hctl, const PropertyInfo& p, const Value& v) {
  const ERR err = StoreValue(hctl, p, v);
  // The handler only takes note (it may not call back into the host).
  if (err == VB_OK && H().propertyStored) H().propertyStored(hctl);
  return err;
}

// Tells the control that a property has changed; call it after Store, since the message carries
// only the index and not the value. A handle that is no longer known is ignored, and an own
// property without PF_fSetMsg sends nothing.
void Notify(HCTL hctl, const PropertyInfo& p) {
  Control* c = FindControl(hctl);
  if (c == nullptr) return;
  if (!p.standard && !(p.flags & PF_fSetMsg)) return;
  // Inside a batch no message goes out and only the latest index is kept: storing property 3 and
  // then 5 leaves lastStored at 5.
  if (c->batchDepth > 0) {
    c->lastStored = p.index;
    return;
  }
  SendMessage(c->hwnd, VBM_PROPCHANGED, static_cast<WPARAM>(p.index), 0);
}

// Index is the one property whose saving depends on the control: it is written only once it has
// been set. For the others the class's list decides.
bool IsSaved(const Control& c, const PropertyInfo& p) {
  if (p.standard && p.standardNumber == VBSP_INDEX) return c.hasIndex;
  return p.saved;
}

// Gives the current value as the form file spells it, with text quoted and sizes in twips, taken
// from the host's fields and not from the window.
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
  if (const controls::PropertyDef* row = RowOf(p))
    return controls::FileText(*row, static_cast<size_t>(p.tableRow) < c.table.size() ? c.table[p.tableRow] : Value{});
  return OwnFileValue(p, OwnValue(c, p));
}

// The value a new control would have, in the same spelling as FileValue. nullopt means there is no
// fixed default, as for Left or Name, so such a value cannot be taken for an unchanged one.
std::optional<std::string> DefaultFileValue(const PropertyInfo& p) {
  if (const controls::PropertyDef* row = RowOf(p)) return controls::FileText(*row, controls::DefaultOf(*row));
  if (!p.standard) return OwnFileValue(p, p.defaultValue);
  switch (p.standardNumber) {
    case VBSP_CAPTION: return formfile::QuoteString("");
    case VBSP_ENABLED:
    case VBSP_VISIBLE: return value::FileBool(true);
    default: return std::nullopt;
  }
}

const char* const kFormProperties[5] = {"Caption", "Height", "Left", "Top", "Width"};

// Matches without regard to case and returns the table's own spelling, so "width" gives "Width".
// The functions below rely on that when they compare with ==.
const char* FormPropertyName(std::string_view name) {
  for (const char* p : kFormProperties)
    if (value::EqualsNoCase(p, name)) return p;
  return nullptr;
}

// Checks a form property's text without touching the form; StoreFormValue does the writing. On
// nullopt `error` says why.
std::optional<Value> ParseFormValue(std::string_view name, std::string_view text, std::string* error) {
  const char* canonical = FormPropertyName(name);
  if (canonical == nullptr) {
    *error = "a form has no property " + Printable(name);
    return std::nullopt;
  }
  Value v;
  // A string_view compares characters; == on two char pointers would compare addresses.
  std::string_view n = canonical;
  if (n == "Caption") {
    if (HasLineBreak(text)) {
      *error = Quoted(text, '"') + " is no value of Caption: a caption is one line";
      return std::nullopt;
    }
    v.text = std::string(text);
    return v;
  }
  const bool size = n == "Width" || n == "Height";
  // The accepted range fits 16 bits, which StoreFormValue relies on when it narrows the number.
  if (auto number = value::ParseInteger(text, size ? 0 : -32768, 32767)) {
    v.number = *number;
    return v;
  }
  *error = Quoted(text, '"') + " is no value of " + std::string(n) + ": use a whole number of twips from " +
           (size ? "0" : "-32768") + " to 32767";
  return std::nullopt;
}

// Expects a value that ParseFormValue has accepted, as the range is not tested again: 40000 would
// end up as -25536. An unknown form or property name is silently ignored.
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
  // The window is placed after the field is set, because only the form's id is passed on. Caption
  // has returned by now and moves nothing.
  PlaceFormWindow(id);
}

std::string FileFormValue(const Form& f, std::string_view name) {
  const char* canonical = FormPropertyName(name);
  // An unknown name becomes an empty text, matches none of the tests and gives an empty result.
  std::string_view n = canonical ? canonical : "";
  if (n == "Caption") return formfile::QuoteString(f.caption);
  if (n == "Left") return std::to_string(f.twips.left);
  if (n == "Top") return std::to_string(f.twips.top);
  if (n == "Width") return std::to_string(f.twips.width);
  if (n == "Height") return std::to_string(f.twips.height);
  return {};
}

}  // namespace vk::host::internal
