// property_table.cpp: the registry of the host's own classes and the
// reading and writing of values by kind.
#include "property_table.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "../host_internal.h"
#include "../property_value.h"
#include "vantik/printable.h"

namespace vk::host::controls {
namespace {

// Keeps the list of registered classes and converts property values between text and
// internal::Value. The list is a function-local static, built on first use, because registrars in
// other source files run during static initialisation in no fixed order between files. It holds
// pointers only, so each ClassDef must outlive it. Parse reads text according to the row's kind,
// FileText and ShownText write a value back, and DefaultOf sends the row's default text through
// Parse.
std::vector<const ClassDef*>& Registry() {
  static std::vector<const ClassDef*> classes;
  return classes;
}

std::optional<double> ParseReal(std::string_view text) {
  text = value::Trim(text);
  // from_chars accepts a leading minus but no plus, so the plus is taken off first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be used up, so "8.25pt" is refused; from_chars also reads "inf" and "nan",
  // which isfinite turns away.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

ClassRegistrar::ClassRegistrar(const ClassDef& def) { Registry().push_back(&def); }

std::span<const ClassDef* const> AllClasses() { return Registry(); }

const ClassDef* FindClassDef(std::string_view name) {
  for (const ClassDef* def : Registry())
    if (value::EqualsNoCase(def->name, name)) return def;
  return nullptr;
}

int FindRow(const ClassDef& def, std::string_view name) {
  for (size_t i = 0; i < def.properties.size(); ++i)
    if (value::EqualsNoCase(def.properties[i].name, name)) return static_cast<int>(i);
  return -1;
}

// Only a refusal writes to error, so it must point to a string whenever the text may be bad. The
// row's kind decides which fields of the value are filled.
std::optional<internal::Value> Parse(const PropertyDef& row, std::string_view text, std::string* error) {
  internal::Value v;
  auto refuse = [&](const std::string& why) -> std::optional<internal::Value> {
    *error = Quoted(text, '"') + " is no value of " + row.name + ": " + why;
    return std::nullopt;
  };
  // Sets real beside number, so a whole value can be read through either field.
  auto whole = [&](int32_t lo, int32_t hi, const std::string& why) -> std::optional<internal::Value> {
    const std::optional<int32_t> n = value::ParseInteger(text, lo, hi);
    if (!n) return refuse(why);
    v.number = *n;
    v.real = *n;
    return v;
  };
  switch (row.kind) {
    case Kind::Text:
      if (internal::HasLineBreak(text)) return refuse("the text is one line");
      v.text = std::string(text);
      return v;
    case Kind::Integer: return whole(-32768, 32767, "use a whole number from -32768 to 32767");
    case Kind::Long: return whole(INT32_MIN, INT32_MAX, "use a whole number");
    case Kind::Position: return whole(-32768, 32767, "a position is a whole number from -32768 to 32767");
    case Kind::Size: return whole(0, 32767, "a size is a whole number from 0 to 32767");
    case Kind::Boolean: {
      const std::optional<bool> b = value::ParseBool(text);
      if (!b) return refuse("use True, False or a number (0 is False)");
      v.number = *b ? -1 : 0;
      return v;
    }
    case Kind::Enum: {
      std::vector<std::string> texts(row.valueTexts.begin(), row.valueTexts.end());
      // The highest index allowed comes from the table: four value texts give 0 to 3.
      const int last = static_cast<int>(texts.size()) - 1;
      const std::optional<int> n = value::ParseEnum(text, texts, last);
      if (!n) return refuse("use a number from 0 to " + std::to_string(last) + " or one of its value texts");
      v.number = *n;
      return v;
    }
    case Kind::Colour: {
      const std::optional<int32_t> n = value::ParseInteger(text, INT32_MIN, INT32_MAX);
      if (!n) return refuse("use a colour &H00BBGGRR& or a system colour &H800000xx&");
      v.number = *n;
      return v;
    }
    case Kind::Single: {
      const std::optional<double> r = ParseReal(text);
      // The limit of 1e9 also keeps the rounded copy below within a 32-bit LONG.
      if (!r || std::fabs(*r) > 1e9) return refuse("use a number such as 8.25");
      v.real = *r;
      // number holds the nearest whole value beside the exact one: 8.25 gives real 8.25 and number
      // 8, and halves round away from zero.
      v.number = static_cast<LONG>(std::lround(*r));
      return v;
    }
  }
  return refuse("the host cannot read it");
}

std::string FileText(const PropertyDef& row, const internal::Value& v) {
  switch (row.kind) {
    case Kind::Text: return formfile::QuoteString(v.text);
    case Kind::Boolean: return value::FileBool(v.number != 0);
    case Kind::Enum: {
      std::vector<std::string> texts(row.valueTexts.begin(), row.valueTexts.end());
      return value::FileEnum(static_cast<int>(v.number), texts);
    }
    case Kind::Colour: {
      char buf[16];
      // The cast prints the bit pattern instead of a negative number, so a system colour comes out
      // as &H80000008&. That is 11 characters and the null, within the 16 bytes.
      std::snprintf(buf, sizeof buf, "&H%08X&", static_cast<unsigned>(v.number));
      return buf;
    }
    case Kind::Single: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.7g", v.real);
      return buf;
    }
    // The whole-number kinds, Integer, Long, Position and Size, end here.
    default: return std::to_string(v.number);
  }
}

std::string ShownText(const PropertyDef& row, const internal::Value& v) {
  switch (row.kind) {
    case Kind::Text: return v.text;
    case Kind::Boolean: return v.number != 0 ? "True" : "False";
    case Kind::Colour:
    case Kind::Single: return FileText(row, v);
    // Enum lands here too, so it is shown as its bare number, while FileText hands its value texts
    // to FileEnum.
    default: return std::to_string(v.number);
  }
}

internal::Value DefaultOf(const PropertyDef& row) {
  std::string error;
  std::optional<internal::Value> v = Parse(row, row.defaultText, &error);
  // A default that does not parse gives an empty Value, and the error text is dropped.
  return v ? *v : internal::Value{};
}

COLORREF ColourOf(LONG value) {
  const auto u = static_cast<uint32_t>(value);
  // A top byte of exactly 80 marks a system colour, whose low byte is the index: &H80000008& asks
  // GetSysColor for 8. Anything else just loses its top byte.
  if ((u & 0xFF000000u) == 0x80000000u) return GetSysColor(static_cast<int16_t>(u & 0xFF));
  return u & 0x00FFFFFFu;
}

}  // namespace vk::host::controls
