// model_reader.cpp: reading a control model out of a data segment.
//
// Every field is read with memcpy from a checked offset: the records are
// byte-packed and may sit at any alignment, and a near address from a module
// is an untrusted number until it is shown to lie inside the segment.
#include "vantik/model_reader.h"

#include <cctype>
#include <cstddef>
#include <cstring>
#include <set>

#include "vantik/form_file.h"

namespace vk::host {
namespace {

// Lists longer than this are taken for unterminated ones: a property index
// travels in a WORD and a value in a BYTE, and no sound model comes close.
constexpr size_t kMaxProperties = 256;
constexpr size_t kMaxEvents = 256;
constexpr size_t kMaxValueTexts = 256;

// Only the low `digits` hex digits are written, padded with zeros on the left: Hex(0x2A) gives
// 0x002A, and bits above the asked width are dropped.
std::string Hex(unsigned value, int digits = 4) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out = "0x";
  for (int i = digits - 1; i >= 0; --i) out.push_back(kDigits[(value >> (4 * i)) & 0xF]);
  return out;
}

// Makes the key for the duplicate-name test in ReadModel. The cast to unsigned char is needed
// because tolower is undefined for a negative char other than EOF.
std::string Lower(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// A view of the segment, not a copy: the caller's bytes must outlive the reader. Offsets count
// from the start of the span, so a near address can be used as an offset directly.
class SegmentReader {
 public:
  explicit SegmentReader(std::span<const BYTE> segment) : seg_(segment) {}

  // Testing the offset first keeps the subtraction from wrapping, which offset + bytes could do.
  // In a 100-byte segment, offset 98 with 2 bytes fits; offset 99 leaves 1 byte and fails.
  [[nodiscard]] bool Fits(size_t offset, size_t bytes) const {
    return offset <= seg_.size() && bytes <= seg_.size() - offset;
  }
  // Makes no range test itself, so Fits must have held for the same offset and size. T has to be a
  // plain record that can be filled byte by byte.
  template <typename T>
  [[nodiscard]] T Read(size_t offset) const {
    T value{};
    std::memcpy(&value, seg_.data() + offset, sizeof(T));
    return value;
  }
  // The zero-terminated text at near address `addr`, if it lies wholly
  // inside the segment.
  [[nodiscard]] std::optional<std::string> Text(size_t addr) const {
    // An address equal to the size is refused too, so at least one byte remains for memchr to
    // search.
    if (addr >= seg_.size()) return std::nullopt;
    const BYTE* begin = seg_.data() + addr;
    const void* nul = std::memchr(begin, 0, seg_.size() - addr);
    if (nul == nullptr) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(begin), static_cast<const BYTE*>(nul) - begin);
  }
  [[nodiscard]] size_t Size() const { return seg_.size(); }

 private:
  std::span<const BYTE> seg_;
};

// Sets the reason and leaves the model as it was constructed. ReadModel fills in the model only at
// its very end, so a half-read one never reaches the caller.
ModelReadResult Refuse(std::string reason) {
  ModelReadResult r;
  r.reason = std::move(reason);
  return r;
}

// A text named by a near address; `what` says whose it is.
std::optional<std::string> ReadText(const SegmentReader& seg, WORD addr, const std::string& what, std::string* reason) {
  // Address 0 counts as "no text" although offset 0 exists in the segment. Callers for which a
  // missing text is allowed test for 0 before they call.
  if (addr == 0) {
    *reason = what + " has no address (0)";
    return std::nullopt;
  }
  // Text would answer nullopt for this case as well; testing it here gives a bad address and a
  // missing terminator different reasons.
  if (addr >= seg.Size()) {
    *reason = what + " at " + Hex(addr) + " lies outside the data segment (" + std::to_string(seg.Size()) + " bytes)";
    return std::nullopt;
  }
  std::optional<std::string> text = seg.Text(addr);
  if (!text) *reason = what + " at " + Hex(addr) + " is not terminated inside the data segment";
  return text;
}

// A list of WORD entries ending in 0, at near address addr.
std::optional<std::vector<WORD>> ReadWordList(const SegmentReader& seg, WORD addr, size_t maxEntries,
                                              const std::string& what, std::string* reason) {
  // Address 0 gets no special treatment here: ReadModel takes it as "no list" and does not call.
  if (addr >= seg.Size()) {
    *reason = what + " at " + Hex(addr) + " lies outside the data segment (" + std::to_string(seg.Size()) + " bytes)";
    return std::nullopt;
  }
  std::vector<WORD> entries;
  // The position is a size_t, so stepping past 0xFFFE goes on to 0x10000 instead of wrapping to
  // the segment's start as a WORD would. Fits then ends the walk.
  for (size_t at = addr;; at += 2) {
    if (!seg.Fits(at, 2)) {
      *reason = what + " at " + Hex(addr) + " is not ended by 0 inside the data segment";
      return std::nullopt;
    }
    WORD entry = seg.Read<WORD>(at);
    if (entry == 0) return entries;
    // Tested after the ending 0, so a list of exactly maxEntries entries is accepted; one more
    // nonzero entry refuses it.
    if (entries.size() == maxEntries) {
      *reason = what + " at " + Hex(addr) + " has more than " + std::to_string(maxEntries) + " entries (no ending 0)";
      return std::nullopt;
    }
    entries.push_back(entry);
  }
}

// Entries from 0xFF00 up stand for standard properties, counted down from 0xFFFF; lower ones are
// addresses of PROPINFO records. A record at 0xFF00 or above therefore cannot be named in a
// property list.
bool IsStandardMarker(WORD entry) { return entry >= 0xFF00; }

// Fills `info`, whose index the caller has already set, from a module's own property record. On
// false the reason is set and `info` may be partly filled, so the caller must drop it.
bool ReadPropertyRecord(const SegmentReader& seg, WORD addr, const ModelInfo& model, PropertyInfo* info,
                        std::string* reason) {
  const std::string where = "property " + std::to_string(info->index) + " (record at " + Hex(addr) + ")";
  if (!seg.Fits(addr, sizeof(PROPINFO))) {
    *reason = where + ": the 15-byte record does not lie inside the data segment";
    return false;
  }
  PROPINFO rec = seg.Read<PROPINFO>(addr);
  std::optional<std::string> name = ReadText(seg, rec.npszName, where + ": the name", reason);
  if (!name) return false;
  if (!formfile::IsIdentifier(*name)) {
    *reason = where + ": the name \"" + *name + "\" is no identifier (a letter, then letters, digits or _)";
    return false;
  }
  const std::string named = "property " + std::to_string(info->index) + " " + *name;
  info->name = *name;
  info->standard = false;
  info->flags = rec.fl;
  info->dataType = static_cast<int>(rec.fl & PF_TYPE_MASK);
  info->offset = rec.offsetData;
  info->enumMax = rec.enumMax;
  info->saved = (rec.fl & PF_fSaveData) != 0;
  int width = DataTypeWidth(info->dataType);
  if (width == 0) {
    *reason = named + ": unknown data type " + std::to_string(info->dataType);
    return false;
  }
  // The code in properties.cpp reads and writes the data area at this offset without testing it
  // again, so this check must stay. A 2-byte value at offset 10 needs a data area of at least 12
  // bytes.
  if (rec.offsetData + width > model.cbCtlExtra) {
    *reason = named + ": its value at offset " + std::to_string(rec.offsetData) + " (" + std::to_string(width) +
              " bytes) lies outside the " + std::to_string(model.cbCtlExtra) + "-byte data area";
    return false;
  }
  LONG def = rec.dataDefault;
  switch (info->dataType) {
    case DT_SHORT:
      if (def < -32768 || def > 32767) {
        *reason = named + ": default " + std::to_string(def) + " is no 16-bit integer";
        return false;
      }
      break;
    case DT_BOOL:
      // Any nonzero default becomes -1, the same number ParseValue and StoreValue use for True.
      def = def != 0 ? -1 : 0;  // the host's True
      break;
    case DT_ENUM: {
      // enumMax is the highest value, not a count: with enumMax 2 the defaults 0, 1 and 2 pass.
      if (def < 0 || def > rec.enumMax) {
        *reason = named + ": default " + std::to_string(def) + " lies outside 0.." + std::to_string(rec.enumMax);
        return false;
      }
      if (rec.npszEnumList == 0) {
        *reason = named + ": an enumerated property without value texts";
        return false;
      }
      if (rec.npszEnumList >= seg.Size()) {
        *reason = named + ": its value texts at " + Hex(rec.npszEnumList) + " lie outside the data segment";
        return false;
      }
      // The texts lie end to end, each with its own terminator, and an empty text closes the list.
      // For "Off", "On" and the closing empty text, the position moves on by 4, then by 3, and the
      // third read stops the loop.
      size_t at = rec.npszEnumList;
      for (;;) {
        std::optional<std::string> text = seg.Text(at);
        if (!text) {
          *reason = named + ": its value texts at " + Hex(rec.npszEnumList) +
                    " are not ended by an empty text inside the data segment";
          return false;
        }
        if (text->empty()) break;
        if (info->valueTexts.size() == kMaxValueTexts) {
          *reason = named + ": more than " + std::to_string(kMaxValueTexts) + " value texts (no ending empty text)";
          return false;
        }
        // The step is taken before the text is moved into the list, because its size cannot be
        // relied on after the move.
        at += text->size() + 1;
        info->valueTexts.push_back(std::move(*text));
      }
      // Values run from 0 to enumMax, so enumMax 2 needs three texts. Extra texts are accepted and
      // kept.
      if (info->valueTexts.size() < static_cast<size_t>(rec.enumMax) + 1) {
        *reason = named + ": enumMax " + std::to_string(rec.enumMax) + " but only " +
                  std::to_string(info->valueTexts.size()) + " value texts";
        return false;
      }
      break;
    }
  }
  info->defaultValue = def;
  return true;
}

}  // namespace

// Gives the host's spelling for a standard property number. nullptr means the host has no such
// property, and ReadModel then refuses the whole model.
const char* StandardPropertyName(int n) {
  switch (n) {
    case VBSP_NAME: return "Name";
    case VBSP_INDEX: return "Index";
    case VBSP_HWND: return "hWnd";
    case VBSP_LEFT: return "Left";
    case VBSP_TOP: return "Top";
    case VBSP_WIDTH: return "Width";
    case VBSP_HEIGHT: return "Height";
    case VBSP_ENABLED: return "Enabled";
    case VBSP_VISIBLE: return "Visible";
    case VBSP_CAPTION: return "Caption";
    default: return nullptr;
  }
}

// Bytes a value takes in the control's data area. The 0 for an unknown type makes
// ReadPropertyRecord refuse the record before its offset is used.
int DataTypeWidth(int type) {
  switch (type) {
    case DT_SHORT: return 2;
    case DT_BOOL: return 2;
    case DT_ENUM: return 1;
    default: return 0;
  }
}

// Reads everything or nothing: the first fault found refuses the whole model with a reason. The
// segment is only read, and the result holds its own copies of the texts.
ModelReadResult ReadModel(std::span<const BYTE> segment, size_t modelOffset) {
  SegmentReader seg(segment);
  if (!seg.Fits(modelOffset, sizeof(MODEL)))
    return Refuse("the 35-byte model at offset " + std::to_string(modelOffset) +
                  " does not lie inside the data segment (" + std::to_string(segment.size()) + " bytes)");
  // The version is compared before other fields are used, since their meaning depends on the
  // record layout that goes with it.
  MODEL m = seg.Read<MODEL>(modelOffset);
  if (m.usVersion != VB_VERSION)
    return Refuse("model version " + Hex(m.usVersion) + " is not the host's " + Hex(VB_VERSION));

  ModelInfo model;
  model.version = m.usVersion;
  model.flags = m.fl;
  model.ctlproc = m.pctlproc;
  model.classStyle = m.fsClassStyle;
  model.windowStyle = m.flWndStyle;
  model.cbCtlExtra = m.cbCtlExtra;
  model.idBmpPalette = m.idBmpPalette;
  model.nDefProp = m.nDefProp;
  model.nDefEvent = m.nDefEvent;
  model.nValueProp = m.nValueProp;
  model.usCtlVersion = m.usCtlVersion;
  if (m.pctlproc == 0) return Refuse("the model names no control procedure (pctlproc is 0)");

  std::string reason;
  std::optional<std::string> cls = ReadText(seg, m.npszClassName, "the class name", &reason);
  if (!cls) return Refuse(reason);
  if (!formfile::IsIdentifier(*cls))
    return Refuse("the class name \"" + *cls + "\" is no identifier (a letter, then letters, digits or _)");
  model.className = *cls;
  // Address 0 and an empty text both fall back to the class name, which has already been checked
  // as an identifier.
  if (m.npszDefCtlName == 0) {
    model.defaultName = model.className;
  } else {
    std::optional<std::string> def = ReadText(seg, m.npszDefCtlName, "the default control name", &reason);
    if (!def) return Refuse(reason);
    if (!def->empty() && !formfile::IsIdentifier(*def))
      return Refuse("the default control name \"" + *def + "\" is no identifier");
    model.defaultName = def->empty() ? model.className : *def;
  }
  // Address 0 and an empty text both mean that there is no parent class; only a real name leads to
  // the refusal.
  if (m.npszParentClassName != 0) {
    std::optional<std::string> parent = ReadText(seg, m.npszParentClassName, "the parent class name", &reason);
    if (!parent) return Refuse(reason);
    if (!parent->empty())
      return Refuse("class " + model.className + " takes over window class \"" + *parent +
                    "\"; the host makes no controls from existing window classes");
  }

  // The property list.
  if (m.npproplist != 0) {
    std::optional<std::vector<WORD>> entries = ReadWordList(seg, m.npproplist, kMaxProperties, "the property list", &reason);
    if (!entries) return Refuse(reason);
    std::set<std::string> names;
    for (size_t i = 0; i < entries->size(); ++i) {
      WORD entry = (*entries)[i];
      PropertyInfo info;
      // The index is the position in the list, with standard and own properties counted together.
      // Notify sends this number to the control, so the order of the list must be kept.
      info.index = static_cast<int>(i);
      if (IsStandardMarker(entry)) {
        // 0xFFFF gives 0, 0xFFFE gives 1, and so on down to 0xFF00, which gives 255.
        int n = 0xFFFF - entry;
        const char* name = StandardPropertyName(n);
        if (name == nullptr)
          return Refuse("property " + std::to_string(i) + ": marker " + Hex(entry) + " names standard property " +
                        std::to_string(n) + ", which the host does not have");
        info.standard = true;
        info.standardNumber = n;
        info.name = name;
        info.flags = PF_fSetMsg;
        // Saved with the form: position, size, Caption, Enabled, Visible.
        info.saved = n == VBSP_LEFT || n == VBSP_TOP || n == VBSP_WIDTH || n == VBSP_HEIGHT || n == VBSP_CAPTION ||
                     n == VBSP_ENABLED || n == VBSP_VISIBLE;
      } else if (!ReadPropertyRecord(seg, entry, model, &info, &reason)) {
        return Refuse(reason);
      }
      // Names are compared without regard to case, and standard names take part: an own property
      // called "left" clashes with the Left marker. FindProperty returns the first match, so a
      // second one could not be reached by name.
      if (!names.insert(Lower(info.name)).second)
        return Refuse("property " + std::to_string(i) + ": the name " + info.name + " is used twice");
      model.properties.push_back(std::move(info));
    }
  }

  // The event list: addresses of EVENTINFO records.
  if (m.npeventlist != 0) {
    std::optional<std::vector<WORD>> entries = ReadWordList(seg, m.npeventlist, kMaxEvents, "the event list", &reason);
    if (!entries) return Refuse(reason);
    for (size_t i = 0; i < entries->size(); ++i) {
      WORD addr = (*entries)[i];
      const std::string where = "event " + std::to_string(i) + " (record at " + Hex(addr) + ")";
      // The entry is a plain address here: the event list has no standard markers, so values from
      // 0xFF00 up are range-checked like the rest.
      if (!seg.Fits(addr, sizeof(EVENTINFO)))
        return Refuse(where + ": the record does not lie inside the data segment");
      EVENTINFO ev = seg.Read<EVENTINFO>(addr);
      std::optional<std::string> name = ReadText(seg, ev.npszName, where + ": the name", &reason);
      if (!name) return Refuse(reason);
      // Names are appended in list order, so an event's position in the vector is its position in
      // the module's list.
      model.events.push_back(*name);
    }
  }

  ModelReadResult r;
  r.model = std::move(model);
  return r;
}

}  // namespace vk::host
