// Tests of the model reader against hand-built data segments: a sound model
// laid out the way a control module lays out its records, and a table of
// mutations of it that the host must refuse, each with its reason.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "vantik/model_reader.h"

namespace {

using vk::host::ModelInfo;
using vk::host::ModelReadResult;
using vk::host::ReadModel;

// Where the fixture puts things in its segment.
enum : WORD {
  // Offsets from the start of the segment, used both as places to write and as the near pointers
  // stored in the records. A slot must hold what is put in it: the property list takes 15 words,
  // 30 bytes from 0x50 to 0x6D, just below the event list at 0x70, and a 15-byte property record
  // fits its 16-byte slot.
  kModel = 0x10,
  kClassName = 0x40,
  kDefName = 0x48,
  kPropList = 0x50,
  kEventList = 0x70,
  kAbout = 0x80,
  kFlash = 0x90,
  kLength = 0xA0,
  kLedType = 0xB0,
  kNames = 0xC0,  // "About" 0xC0, "Flash" 0xC6, "Length" 0xCC, "LedType" 0xD3, "Click" 0xDB
  kAboutTexts = 0xE0,
  kLedTexts = 0x100,
  kEventRecord = 0x140,
  kSize = 0x160,
};

// A data segment as raw bytes, with helpers to fill and alter it. The writers copy without a
// bounds check, so the caller keeps each write inside kSize.
struct Segment {
  // The zero fill matters: a list or text followed by untouched bytes is ended by them, so cases
  // that need a missing end must overwrite up to the last byte.
  std::vector<BYTE> bytes = std::vector<BYTE>(kSize, 0);

  void Text(size_t at, const char* text) { std::memcpy(bytes.data() + at, text, std::strlen(text) + 1); }
  // Packs the texts back to back, each with its own terminator. The four LED texts take 16 + 10 +
  // 11 + 12 = 49 bytes, so the closing zero falls at 0x131.
  void Texts(size_t at, std::initializer_list<const char*> texts) {
    for (const char* t : texts) {
      Text(at, t);
      at += std::strlen(t) + 1;
    }
    bytes[at] = 0;  // the empty text that ends the list
  }
  template <typename T>
  void Put(size_t at, const T& value) {
    // A byte copy works at any alignment, but T must be trivially copyable.
    std::memcpy(bytes.data() + at, &value, sizeof(T));
  }
  template <typename T>
  T Get(size_t at) const {
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof(T));
    return value;
  }
  // This returns a copy, as Prop does; a change reaches the segment only through SetModel or
  // SetProp.
  MODEL Model() const { return Get<MODEL>(kModel); }
  void SetModel(const MODEL& m) { Put(kModel, m); }
  PROPINFO Prop(WORD at) const { return Get<PROPINFO>(at); }
  void SetProp(WORD at, const PROPINFO& p) { Put(at, p); }
  // Entries are two bytes wide, so entry 10 lies at 0x50 + 20 = 0x64.
  void ListEntry(int index, WORD entry) { Put<WORD>(kPropList + 2 * index, entry); }
};

// A Lumaro-like model: 14 properties, 4 of them the control's own records.
Segment SoundSegment() {
  Segment s;
  // Fields not set below stay 0, among them npszParentClassName, which one refusal case fills in.
  MODEL m{};
  m.usVersion = 0x0300;
  m.pctlproc = 0x00200001;
  m.fsClassStyle = 0x0003;
  m.flWndStyle = 0x40000000;
  // Length uses bytes 3 and 4 and LedType byte 5, so both fit. The refusal cases move Length to 6,
  // where its second byte falls outside, and LedType to 7, just past the end.
  m.cbCtlExtra = 7;
  m.idBmpPalette = 8000;
  m.npszDefCtlName = kDefName;
  m.npszClassName = kClassName;
  m.npproplist = kPropList;
  m.npeventlist = kEventList;
  s.SetModel(m);
  s.Text(kClassName, "Lumaro");
  s.Text(kDefName, "Lumaro");
  // A high value is a marker for a standard property, whose number is 0xFFFF minus the marker:
  // 0xFFFD gives 2. Other values are offsets of the control's own records, and 0 ends the list. An
  // entry's position becomes the property's index, so reordering breaks the expectations and the
  // cases that replace entries by number.
  const WORD list[15] = {0xFFFF, 0xFFFD, 0xFFFE, kAbout, 0xFFF6, 0xFFF7, 0xFFFA, 0xFFF9,
                         0xFFF5, 0xFFF8, kFlash, kLength, 0xFFF3, kLedType, 0};
  for (int i = 0; i < 15; ++i) s.ListEntry(i, list[i]);
  s.Put<WORD>(kEventList, 0);
  s.Text(0xC0, "About");
  s.Text(0xC6, "Flash");
  s.Text(0xCC, "Length");
  s.Text(0xD3, "LedType");
  s.Texts(kAboutTexts, {"Click on ... for About Box"});
  s.Texts(kLedTexts, {" 0 - Mono Small", " 1 - Mono", " 2 - Small", " 3 - Normal"});
  // The fl values of About and LedType differ only in bit 0x10000, and of the two only LedType is
  // expected to be saved. The low digit is the data type, 6 for both.
  s.SetProp(kAbout, PROPINFO{0xC0, 0x2606, 0, 0, 0, kAboutTexts, 0});
  s.SetProp(kFlash, PROPINFO{0xC6, 0x12604, 1, 0, 0, 0, 0});
  s.SetProp(kLength, PROPINFO{0xCC, 0x12602, 3, 0, 0, 0, 0});
  // The default is 1 and enumMax is 3, the highest number allowed, so four texts are needed for 0
  // to 3.
  s.SetProp(kLedType, PROPINFO{0xD3, 0x12606, 5, 0, 1, kLedTexts, 3});
  return s;
}

ModelReadResult Read(const Segment& s, size_t offset = kModel) { return ReadModel(s.bytes, offset); }

TEST(ModelReader, ReadsASoundModel) {
  ModelReadResult r = Read(SoundSegment());
  // The test must stop here if there is no model, since the next line dereferences it.
  ASSERT_TRUE(r.model) << r.reason;
  const ModelInfo& m = *r.model;
  EXPECT_EQ(m.className, "Lumaro");
  EXPECT_EQ(m.defaultName, "Lumaro");
  EXPECT_EQ(m.classStyle, 0x0003);
  EXPECT_EQ(m.windowStyle, 0x40000000u);
  EXPECT_EQ(m.cbCtlExtra, 7);
  EXPECT_EQ(m.ctlproc, 0x00200001u);
  EXPECT_TRUE(m.events.empty());
  ASSERT_EQ(m.properties.size(), 14u);
  const char* names[14] = {"Name", "hWnd", "Index", "About", "Enabled", "Height", "Left",
                           "Top",  "Visible", "Width", "Flash", "Length", "Caption", "LedType"};
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(m.properties[i].name, names[i]) << i;
    EXPECT_EQ(m.properties[i].index, i);
    // Positions 3, 10, 11 and 13 are the entries that point to records.
    EXPECT_EQ(m.properties[i].standard, i != 3 && i != 10 && i != 11 && i != 13) << i;
  }
  EXPECT_EQ(m.properties[1].standardNumber, 2);  // hWnd, marker 0xFFFD
  EXPECT_EQ(m.properties[2].standardNumber, 1);  // Index, marker 0xFFFE

  const vk::host::PropertyInfo& led = m.properties[13];
  EXPECT_EQ(led.dataType, DT_ENUM);
  EXPECT_EQ(led.offset, 5);
  EXPECT_EQ(led.defaultValue, 1);
  EXPECT_EQ(led.enumMax, 3);
  EXPECT_TRUE(led.saved);
  ASSERT_EQ(led.valueTexts.size(), 4u);
  // Value texts keep their leading blank and number.
  EXPECT_EQ(led.valueTexts[1], " 1 - Mono");
  EXPECT_EQ(m.properties[3].valueTexts, std::vector<std::string>{"Click on ... for About Box"});
  EXPECT_FALSE(m.properties[3].saved);  // About is never saved
  EXPECT_EQ(m.properties[10].dataType, DT_BOOL);
  EXPECT_EQ(m.properties[11].dataType, DT_SHORT);
  EXPECT_EQ(m.properties[11].offset, 3);
}

TEST(ModelReader, ReadsEventRecords) {
  Segment s = SoundSegment();
  // Only the first word is replaced; the next one, at 0x72, is still 0 and ends the list.
  s.Put<WORD>(kEventList, kEventRecord);
  // The event borrows the text "Flash" at 0xC6, as its name is found by offset alone.
  s.Put(kEventRecord, EVENTINFO{0xC6, 0, 0, 0, 0, 0});
  ModelReadResult r = Read(s);
  ASSERT_TRUE(r.model) << r.reason;
  EXPECT_EQ(r.model->events, std::vector<std::string>{"Flash"});
}

TEST(ModelReader, RefusesMalformedModels) {
  // One mutation of the sound segment and the refusal it must bring.
  struct Case {
    const char* what;
    std::function<void(Segment&)> mutate;
    const char* reason;  // a part of the reason
    // Only the case of a model too near the segment end sets this; its segment is left unchanged.
    size_t offset = kModel;
  };
  // Entries replaced by number rely on the order in SoundSegment: 10 is Flash and 11 is Length, so
  // putting kFlash at 11 names Flash twice, and 0xFFF6 at 5 repeats Enabled from entry 4.
  const Case cases[] = {
      {"wrong version", [](Segment& s) { MODEL m = s.Model(); m.usVersion = 0x0200; s.SetModel(m); }, "version 0x0200"},
      {"model runs past the segment end", [](Segment&) {}, "does not lie inside", kSize - 20},
      {"no control procedure", [](Segment& s) { MODEL m = s.Model(); m.pctlproc = 0; s.SetModel(m); },
       "no control procedure"},
      {"class name outside the segment",
       [](Segment& s) { MODEL m = s.Model(); m.npszClassName = 0x2000; s.SetModel(m); }, "class name at 0x2000 lies outside"},
      {"class name not terminated",
       [](Segment& s) {
         MODEL m = s.Model();
         m.npszClassName = kSize - 3;
         s.SetModel(m);
         // All three bytes from 0x15D to the end are filled, because a single zero left there
         // would terminate the name.
         s.bytes[kSize - 3] = s.bytes[kSize - 2] = s.bytes[kSize - 1] = 'A';
       },
       "class name at 0x015D is not terminated"},
      {"class name no identifier", [](Segment& s) { s.Text(kClassName, "Lu ro"); }, "no identifier"},
      {"default name outside the segment",
       [](Segment& s) { MODEL m = s.Model(); m.npszDefCtlName = 0xFFF0; s.SetModel(m); }, "default control name"},
      {"parent window class named", [](Segment& s) { MODEL m = s.Model(); m.npszParentClassName = kDefName; s.SetModel(m); },
       "takes over window class"},
      {"property list outside the segment",
       [](Segment& s) { MODEL m = s.Model(); m.npproplist = 0x1000; s.SetModel(m); }, "property list at 0x1000 lies outside"},
      {"property list without its ending 0",
       [](Segment& s) {
         MODEL m = s.Model();
         m.npproplist = kSize - 4;
         s.SetModel(m);
         // Both words are valid markers and fill the last four bytes, leaving no room for the
         // ending 0 and no other fault to report.
         s.Put<WORD>(kSize - 4, 0xFFFF);
         s.Put<WORD>(kSize - 2, 0xFFFE);
       },
       "not ended by 0"},
      {"property record outside the segment", [](Segment& s) { s.ListEntry(10, 0x3000); }, "property 10 (record at 0x3000)"},
      {"property record running past the end", [](Segment& s) { s.ListEntry(10, kSize - 10); }, "15-byte record"},
      {"unknown standard property", [](Segment& s) { s.ListEntry(4, 0xFFFC); }, "standard property 3"},
      {"unknown data type",
       [](Segment& s) { PROPINFO p = s.Prop(kFlash); p.fl = 0x12603; s.SetProp(kFlash, p); }, "unknown data type 3"},
      {"value past the data area",
       [](Segment& s) { PROPINFO p = s.Prop(kLength); p.offsetData = 6; s.SetProp(kLength, p); },
       "offset 6 (2 bytes) lies outside the 7-byte data area"},
      {"enumerated value past the data area",
       [](Segment& s) { PROPINFO p = s.Prop(kLedType); p.offsetData = 7; s.SetProp(kLedType, p); }, "offset 7 (1 bytes)"},
      {"property name outside the segment",
       [](Segment& s) { PROPINFO p = s.Prop(kFlash); p.npszName = 0x9000; s.SetProp(kFlash, p); }, "the name at 0x9000"},
      {"property name twice", [](Segment& s) { s.ListEntry(11, kFlash); }, "Flash is used twice"},
      {"standard property twice", [](Segment& s) { s.ListEntry(5, 0xFFF6); }, "Enabled is used twice"},
      {"value texts outside the segment",
       [](Segment& s) { PROPINFO p = s.Prop(kLedType); p.npszEnumList = 0x8000; s.SetProp(kLedType, p); },
       "value texts at 0x8000 lie outside"},
      {"value texts without the ending empty text",
       [](Segment& s) {
         PROPINFO p = s.Prop(kLedType);
         p.npszEnumList = kSize - 8;
         s.SetProp(kLedType, p);
         s.Text(kSize - 8, "A");
         s.Text(kSize - 6, "B");
         s.Text(kSize - 4, "C");
         // A, B and C end properly at 0x159, 0x15B and 0x15D; D and E take the last two bytes, so
         // the segment runs out inside a text.
         s.bytes[kSize - 2] = 'D';
         s.bytes[kSize - 1] = 'E';
       },
       "not ended by an empty text"},
      {"enumerated property without value texts",
       [](Segment& s) { PROPINFO p = s.Prop(kAbout); p.npszEnumList = 0; s.SetProp(kAbout, p); }, "without value texts"},
      {"enumMax beyond the value texts",
       [](Segment& s) { PROPINFO p = s.Prop(kLedType); p.enumMax = 4; s.SetProp(kLedType, p); }, "only 4 value texts"},
      {"enumerated default above enumMax",
       [](Segment& s) { PROPINFO p = s.Prop(kLedType); p.dataDefault = 5; s.SetProp(kLedType, p); }, "default 5"},
      {"integer default out of range",
       [](Segment& s) { PROPINFO p = s.Prop(kLength); p.dataDefault = 40000; s.SetProp(kLength, p); },
       "no 16-bit integer"},
      {"event record outside the segment", [](Segment& s) { s.Put<WORD>(kEventList, 0x7000); }, "event 0 (record at 0x7000)"},
      {"event list without its ending 0",
       [](Segment& s) {
         MODEL m = s.Model();
         m.npeventlist = kSize - 2;
         s.SetModel(m);
         // This word is the segment's last, so the list has one entry and no place for its 0.
         s.Put<WORD>(kSize - 2, kEventRecord);
       },
       "event list at 0x015E is not ended by 0"},
  };
  for (const Case& c : cases) {
    // A fresh segment for each case keeps the mutations from adding up.
    Segment s = SoundSegment();
    c.mutate(s);
    ModelReadResult r = Read(s, c.offset);
    EXPECT_FALSE(r.model) << c.what;
    // Matching the reason shows that the intended check refused the model, not another one that
    // happened to fail first.
    EXPECT_NE(r.reason.find(c.reason), std::string::npos) << c.what << ": " << r.reason;
  }
}

TEST(ModelReader, EmptySegmentIsRefused) {
  // With no bytes at all even offset 0 is outside, and the reason is the same as for a model
  // running past the end.
  ModelReadResult r = ReadModel({}, 0);
  EXPECT_FALSE(r.model);
  EXPECT_NE(r.reason.find("does not lie inside"), std::string::npos);
}

}  // namespace
