// The module's automatic data segment: the texts, the four property records,
// the property list, the event list and the control model, laid out byte by
// byte as the host reads them. Near addresses in these records are offsets
// into this segment, so the whole segment is one packed object and every near
// address is the offsetof() of its target. The loader writes the far address
// of the control procedure into the model (the one fixup) before the
// module's start-up runs; nothing else ever writes here.
#include <cstddef>

#include "control.h"
#include "vantik/module_abi.h"

namespace {

#pragma pack(push, 1)
struct DataSegment {
    // Offset 0 is the null near address, so no record or text may start
    // there; the segment opens with the 16 reserved bytes of a module's
    // instance data instead.
    BYTE reserved[16];

    // The two name fields of the model point to separate copies.
    char szDefCtlName[sizeof "Lumaro"];
    char szClassName[sizeof "Lumaro"];

    char szAbout[sizeof "About"];
    // Value texts: one text after another, the list ended by an empty text
    // (the second zero comes from the literal's own terminator).
    char szAboutValues[sizeof "Click on ... for About Box\0"];
    char szFlash[sizeof "Flash"];
    char szLength[sizeof "Length"];
    char szLedType[sizeof "LedType"];
    char szLedTypeValues[sizeof " 0 - Mono Small\0 1 - Mono\0 2 - Small\0 3 - Normal\0"];

    PROPINFO Property_About;
    PROPINFO Property_FLASH;
    PROPINFO Property_LENGTH;
    PROPINFO Property_LED_TYPE;

    WORD Lumaro_Properties[15];
    WORD vantok_Events[1];

    MODEL modellumaro;
};
#pragma pack(pop)

constexpr WORD Near(std::size_t offset) { return static_cast<WORD>(offset); }

DataSegment segment = {
    {},
    "Lumaro",
    "Lumaro",
    "About",
    "Click on ... for About Box\0",
    "Flash",
    "Length",
    "LedType",
    " 0 - Mono Small\0 1 - Mono\0 2 - Small\0 3 - Normal\0",

    // Property_About: enumerated, one value text, never saved.
    {Near(offsetof(DataSegment, szAbout)), 0x2606, 0, 0, 0, Near(offsetof(DataSegment, szAboutValues)), 0},
    // Property_FLASH: Boolean, saved with the form.
    {Near(offsetof(DataSegment, szFlash)), 0x12604, 1, 0, 0, 0, 0},
    // Property_LENGTH: 16-bit integer, saved with the form.
    {Near(offsetof(DataSegment, szLength)), 0x12602, 3, 0, 0, 0, 0},
    // Property_LED_TYPE: enumerated 0..3, default 1, saved with the form.
    {Near(offsetof(DataSegment, szLedType)), 0x12606, 5, 0, 1, Near(offsetof(DataSegment, szLedTypeValues)), 3},

    // Lumaro_Properties: the position of an entry is the property index.
    {
        0xFFFF,                                          //  0 Name
        0xFFFD,                                          //  1 hWnd
        0xFFFE,                                          //  2 Index
        Near(offsetof(DataSegment, Property_About)),     //  3 About
        0xFFF6,                                          //  4 Enabled
        0xFFF7,                                          //  5 Height
        0xFFFA,                                          //  6 Left
        0xFFF9,                                          //  7 Top
        0xFFF5,                                          //  8 Visible
        0xFFF8,                                          //  9 Width
        Near(offsetof(DataSegment, Property_FLASH)),     // 10 Flash
        Near(offsetof(DataSegment, Property_LENGTH)),    // 11 Length
        0xFFF3,                                          // 12 Caption
        Near(offsetof(DataSegment, Property_LED_TYPE)),  // 13 LedType
        0,                                               // end of the list
    },
    // vantok_Events: no events, only the end of the list.
    {0},

    // modellumaro
    {
        0x0300,      // usVersion
        0,           // fl
        0,           // pctlproc: written by the loader (ordinal 1, LUMAROCTLPROC)
        0x0003,      // fsClassStyle: redraw on a change of height or width
        0x40000000,  // flWndStyle: child window
        7,           // cbCtlExtra
        8000,        // idBmpPalette
        Near(offsetof(DataSegment, szDefCtlName)),
        Near(offsetof(DataSegment, szClassName)),
        0,  // npszParentClassName
        Near(offsetof(DataSegment, Lumaro_Properties)),
        Near(offsetof(DataSegment, vantok_Events)),
        0,  // nDefProp
        0,  // nDefEvent
        0,  // nValueProp
        0,  // usCtlVersion
    },
};

// The records as the host reads them.
static_assert(sizeof(MODEL) == 35 && sizeof(PROPINFO) == 15);
static_assert(offsetof(MODEL, usVersion) == 0 && offsetof(MODEL, fl) == 2 && offsetof(MODEL, pctlproc) == 6 &&
              offsetof(MODEL, fsClassStyle) == 10 && offsetof(MODEL, flWndStyle) == 12 &&
              offsetof(MODEL, cbCtlExtra) == 16 && offsetof(MODEL, idBmpPalette) == 18 &&
              offsetof(MODEL, npszDefCtlName) == 20 && offsetof(MODEL, npszClassName) == 22 &&
              offsetof(MODEL, npszParentClassName) == 24 && offsetof(MODEL, npproplist) == 26 &&
              offsetof(MODEL, npeventlist) == 28 && offsetof(MODEL, nDefProp) == 30 &&
              offsetof(MODEL, nDefEvent) == 31 && offsetof(MODEL, nValueProp) == 32 &&
              offsetof(MODEL, usCtlVersion) == 33);
static_assert(offsetof(PROPINFO, npszName) == 0 && offsetof(PROPINFO, fl) == 2 && offsetof(PROPINFO, offsetData) == 6 &&
              offsetof(PROPINFO, infoData) == 7 && offsetof(PROPINFO, dataDefault) == 8 &&
              offsetof(PROPINFO, npszEnumList) == 12 && offsetof(PROPINFO, enumMax) == 14);

// The segment as laid out: no gaps, and every near address fits 16 bits.
static_assert(offsetof(DataSegment, szDefCtlName) == 16);
static_assert(offsetof(DataSegment, szClassName) == 23);
static_assert(offsetof(DataSegment, szAbout) == 30);
static_assert(offsetof(DataSegment, szAboutValues) == 36);
static_assert(sizeof DataSegment::szAboutValues == 28);
static_assert(offsetof(DataSegment, szFlash) == 64);
static_assert(offsetof(DataSegment, szLength) == 70);
static_assert(offsetof(DataSegment, szLedType) == 77);
static_assert(offsetof(DataSegment, szLedTypeValues) == 85);
static_assert(sizeof DataSegment::szLedTypeValues == 50);
static_assert(offsetof(DataSegment, Property_About) == 135);
static_assert(offsetof(DataSegment, Property_FLASH) == 150);
static_assert(offsetof(DataSegment, Property_LENGTH) == 165);
static_assert(offsetof(DataSegment, Property_LED_TYPE) == 180);
static_assert(offsetof(DataSegment, Lumaro_Properties) == 195);
static_assert(offsetof(DataSegment, vantok_Events) == 225);
static_assert(offsetof(DataSegment, modellumaro) == 227);
static_assert(sizeof(DataSegment) == 262);

const VKFIXUP fixups[] = {
    {static_cast<WORD>(offsetof(DataSegment, modellumaro) + offsetof(MODEL, pctlproc)), 1},
};

}  // namespace

VK_EXPORT VKAUTODATA VkAutomaticData;
VKAUTODATA VkAutomaticData = {
    reinterpret_cast<BYTE*>(&segment),
    static_cast<WORD>(sizeof(DataSegment)),
    fixups,
    static_cast<WORD>(sizeof fixups / sizeof fixups[0]),
};

const MODEL& modellumaro = segment.modellumaro;
