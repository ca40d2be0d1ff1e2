// The library's entries and its constant records, against the fakes: the
// start-up, VBINITCC's guard and registration, and the model, property list,
// property records and event list read byte by byte from the automatic data
// segment, walking the near addresses as the host does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_module.h"

namespace fake {
namespace {

using ModelTest = ControlTest;

TEST_F(ModelTest, StartUpPreparesTheHeapAndRecordsTheModuleHandle) {
    EXPECT_EQ(module.loadLog, (std::vector<std::string>{Call("LocalInit", 0x1234, 0, 1024)}));
    EXPECT_EQ(module.libEntryResult, 1);
    EXPECT_EQ(module.hmodDLLAfterLoad, kModule);
}

TEST_F(ModelTest, ExportsAreTheDefinitionsNamesOnly) {
    for (const char* name : {"LUMAROCTLPROC", "VBINITCC", "___EXPORTEDSTUB", "ABOUTDLGPROC", "TIMERPROC",
                             "VkAutomaticData", "VkLibEntry"})
        EXPECT_NE(module.Symbol(name), nullptr) << name;
    // LibMain is the start-up's business, not an export; the internal names
    // of the entries stay inside the module.
    EXPECT_EQ(module.Symbol("LibMain"), nullptr);
    EXPECT_EQ(module.Symbol("modellumaro"), nullptr);
    EXPECT_EQ(module.ExportedStub(), 0);
}

TEST_F(ModelTest, WithoutAModuleHandleVbInitCCWarnsAndRegistersNothing) {
    for (auto [version, runtime] : {std::pair<WORD, BOOL>{0x0300, 0}, {0, 1}, {0xFFFF, -1}}) {
        Reset();
        state.hmodDLL = 0;
        EXPECT_EQ(module.VbInitCC(version, runtime), 0);
        EXPECT_EQ(Log(), (std::vector<std::string>{
                             Call("MessageBox", 0, "Cannot have more than one Lumaro", "Warning", 0x30)}));
        EXPECT_EQ(RegisteredModel(), nullptr);
    }
}

TEST_F(ModelTest, VbInitCCPassesTheRegistrationResultOnUnchanged) {
    for (BOOL result : {0, 1, 7}) {
        Reset();
        HostValues().registerResult = result;
        EXPECT_EQ(module.VbInitCC(0x0300, 1), result);
        EXPECT_EQ(Log(), (std::vector<std::string>{Call("VBREGISTERMODEL", kModule)}));
    }
}

// Reads the automatic data segment as the host reads it: little-endian
// fields at near addresses, each checked to lie inside the segment.
class Segment {
 public:
    explicit Segment(const VKAUTODATA& data) : data_(data) {}
    WORD U16(size_t at) const { return static_cast<WORD>(Byte(at) | Byte(at + 1) << 8); }
    DWORD U32(size_t at) const { return U16(at) | static_cast<DWORD>(U16(at + 2)) << 16; }
    BYTE Byte(size_t at) const {
        EXPECT_LT(at, data_.size) << "read outside the data segment";
        return at < data_.size ? data_.base[at] : 0;
    }
    std::string Text(size_t at) const {
        std::string s;
        while (BYTE c = Byte(at++))
            s += static_cast<char>(c);
        return s;
    }
    // Value texts one after another, ended by an empty text.
    std::vector<std::string> Texts(size_t at) const {
        std::vector<std::string> texts;
        for (std::string s = Text(at); !s.empty(); s = Text(at)) {
            texts.push_back(s);
            at += s.size() + 1;
        }
        return texts;
    }

 private:
    const VKAUTODATA& data_;
};

TEST_F(ModelTest, TheModelReadsAsTheHostExpects) {
    ASSERT_EQ(module.VbInitCC(0x0300, 0), 1);
    const VKAUTODATA& data = *module.data;
    const auto* model = reinterpret_cast<const BYTE*>(RegisteredModel());
    ASSERT_GE(model, data.base);
    ASSERT_LE(model + 35, data.base + data.size) << "the model lies in the automatic data segment";
    const size_t at = static_cast<size_t>(model - data.base);
    const Segment seg(data);

    EXPECT_EQ(seg.U16(at + 0), 0x0300);                  // usVersion
    EXPECT_EQ(seg.U32(at + 2), 0u);                      // fl
    EXPECT_EQ(seg.U32(at + 6), FarAddress(1));           // pctlproc: LUMAROCTLPROC, by the fixup
    EXPECT_EQ(seg.U16(at + 10), 0x0003);                 // fsClassStyle
    EXPECT_EQ(seg.U32(at + 12), 0x40000000u);            // flWndStyle
    EXPECT_EQ(seg.U16(at + 16), 7);                      // cbCtlExtra
    EXPECT_EQ(seg.U16(at + 18), 8000);                   // idBmpPalette
    const WORD defName = seg.U16(at + 20), className = seg.U16(at + 22);
    EXPECT_EQ(seg.Text(defName), "Lumaro");
    EXPECT_EQ(seg.Text(className), "Lumaro");
    EXPECT_NE(defName, className) << "two separate copies of the name";
    EXPECT_EQ(seg.U16(at + 24), 0);  // npszParentClassName
    const WORD propList = seg.U16(at + 26), eventList = seg.U16(at + 28);
    EXPECT_EQ(seg.Byte(at + 30), 0);  // nDefProp
    EXPECT_EQ(seg.Byte(at + 31), 0);  // nDefEvent
    EXPECT_EQ(seg.Byte(at + 32), 0);  // nValueProp
    EXPECT_EQ(seg.U16(at + 33), 0);   // usCtlVersion

    // The only fixup is the control procedure's address in the model.
    ASSERT_EQ(data.fixupCount, 1);
    EXPECT_EQ(data.fixups[0].offset, at + 6);
    EXPECT_EQ(data.fixups[0].ordinal, 1);

    EXPECT_EQ(seg.U16(eventList), 0) << "the control raises no events";

    // The property list: markers 0xFFFF - n for the host's own properties,
    // near addresses of records for the control's own, 0 at the end.
    const std::vector<WORD> markers = {0xFFFF, 0xFFFD, 0xFFFE, 0, 0xFFF6, 0xFFF7, 0xFFFA,
                                       0xFFF9, 0xFFF5, 0xFFF8, 0, 0,      0xFFF3, 0};
    std::vector<WORD> entries;
    for (size_t i = 0; WORD entry = seg.U16(propList + 2 * i); ++i) {
        ASSERT_LT(i, 15u) << "unterminated property list";
        entries.push_back(entry);
    }
    ASSERT_EQ(entries.size(), 14u);

    struct Record {
        int index;
        std::string name;
        DWORD fl;
        BYTE offsetData;
        LONG dataDefault;
        std::vector<std::string> values;
        BYTE enumMax;
    };
    const std::vector<Record> records = {
        {3, "About", 0x2606, 0, 0, {"Click on ... for About Box"}, 0},
        {10, "Flash", 0x12604, 1, 0, {}, 0},
        {11, "Length", 0x12602, 3, 0, {}, 0},
        {13, "LedType", 0x12606, 5, 1, {" 0 - Mono Small", " 1 - Mono", " 2 - Small", " 3 - Normal"}, 3},
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        if (markers[i] != 0)
            EXPECT_EQ(entries[i], markers[i]) << "index " << i;
        else
            EXPECT_LT(entries[i], data.size) << "index " << i << " leads to a record";
    }
    for (const Record& r : records) {
        SCOPED_TRACE(r.name);
        const WORD p = entries[r.index];
        EXPECT_EQ(seg.Text(seg.U16(p + 0)), r.name);
        EXPECT_EQ(seg.U32(p + 2), r.fl);
        EXPECT_EQ(seg.Byte(p + 6), r.offsetData);
        EXPECT_EQ(seg.Byte(p + 7), 0);  // infoData
        EXPECT_EQ(static_cast<LONG>(seg.U32(p + 8)), r.dataDefault);
        const WORD values = seg.U16(p + 12);
        if (r.values.empty())
            EXPECT_EQ(values, 0);
        else
            EXPECT_EQ(seg.Texts(values), r.values);
        EXPECT_EQ(seg.Byte(p + 14), r.enumMax);
    }
}

}  // namespace
}  // namespace fake
