// The mini loader of fake_module.h.
#include "fake_module.h"

#include <dlfcn.h>

#include <cstring>

namespace fake {
namespace {

// Gives a null pointer when the symbol is missing, where Variable aborts; a caller must check
// before calling through it, as SetUp does for ResetDisplayState.
template <class F>
F Function(const Module& m, const char* name) {
    return reinterpret_cast<F>(m.Symbol(name));
}

// Aborts on a missing symbol because a reference cannot be null. T is not checked against the
// module, so it must match the variable's real type.
template <class T>
T& Variable(const Module& m, const char* name) {
    void* p = m.Symbol(name);
    if (p == nullptr) {
        ADD_FAILURE() << "the module has no symbol " << name;
        std::abort();
    }
    return *static_cast<T*>(p);
}

// The order matters: the fixups are written before any module code is called, and VkLibEntry runs
// last, on freshly reset fakes. A failure aborts the program, since no test could run without the
// module.
Module Load() {
    Module m;
    const std::string path = std::string(VANTIK_MODULE_DIR) + "/VANTIK.DLL";
    m.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m.handle == nullptr) {
        ADD_FAILURE() << "cannot load " << path << ": " << dlerror();
        std::abort();
    }
    m.data = static_cast<VKAUTODATA*>(m.Symbol("VkAutomaticData"));
    if (m.data == nullptr) {
        ADD_FAILURE() << path << " has no VkAutomaticData";
        std::abort();
    }
    for (WORD i = 0; i < m.data->fixupCount; ++i) {
        const VKFIXUP& fixup = m.data->fixups[i];
        const FARPROC address = FarAddress(fixup.ordinal);
        if (fixup.offset + sizeof address > m.data->size) {
            ADD_FAILURE() << "fixup " << i << " lies outside the data segment";
            std::abort();
        }
        // Copied bytewise because a fixup's offset need not be aligned for a FARPROC.
        std::memcpy(m.data->base + fixup.offset, &address, sizeof address);
    }

    m.LumaroCtlProc = Function<decltype(m.LumaroCtlProc)>(m, "LUMAROCTLPROC");
    m.VbInitCC = Function<decltype(m.VbInitCC)>(m, "VBINITCC");
    m.ExportedStub = Function<decltype(m.ExportedStub)>(m, "___EXPORTEDSTUB");
    m.AboutDlgProc = Function<decltype(m.AboutDlgProc)>(m, "ABOUTDLGPROC");
    m.TimerProc = Function<decltype(m.TimerProc)>(m, "TIMERPROC");
    // Two of the engine's C++ functions linked into the module, by their
    // mangled names: the reset for tests, and the message build the tests
    // compare the module's own message matrix with.
    m.ResetDisplayState = Function<decltype(m.ResetDisplayState)>(m, "_Z22vfnReset_Display_Statev");
    m.CreateMatrix = Function<decltype(m.CreateMatrix)>(m, "_Z16vfnCreate_MatrixPKc");

    // Empties the log so that loadLog holds the start-up's calls alone.
    Reset();
    auto libEntry = Function<VKLIBENTRY>(m, "VkLibEntry");
    char commandLine[] = "";
    m.libEntryResult = libEntry(kModule, 0x1234, 1024, commandLine);
    // Taken as copies now, because each ControlTest's SetUp rewrites hmodDLL and clears the log.
    m.hmodDLLAfterLoad = Variable<uint16_t>(m, "hmodDLL");
    m.loadLog = Log();
    return m;
}

}  // namespace

void* Module::Symbol(const char* name) const { return dlsym(handle, name); }

// The initialisers are matched to DisplayState by position, so both lists must keep the same
// order; two swapped int16_t entries would still compile.
DisplayState Module::State() const {
    return {
        Variable<int16_t>(*this, "Text_Length"),
        Variable<int16_t>(*this, "Leds_Accross"),
        Variable<int16_t>(*this, "Leds_Down"),
        Variable<int16_t>(*this, "iBitmap"),
        Variable<int16_t>(*this, "bInverse"),
        Variable<int16_t>(*this, "bFlashing"),
        Variable<int16_t>(*this, "bReset_Content"),
        Variable<uint16_t>(*this, "hbmpOn"),
        Variable<uint16_t>(*this, "hbmpOff"),
        Variable<int16_t>(*this, "iBitmap_Width"),
        Variable<int16_t>(*this, "iBitmap_Height"),
        Variable<uint32_t>(*this, "lpfnTimerProc"),
        Variable<uint16_t>(*this, "hmodDLL"),
        Variable<char[255]>(*this, "caText"),
        Variable<int16_t>(*this, "bEnabled"),
        Variable<int16_t>(*this, "iCurrent_Position"),
        Variable<int16_t[2000][10]>(*this, "iMatrix"),
        Variable<int16_t[2000][10]>(*this, "iDisplay_Matrix"),
    };
}

Module& Vantik() {
    static Module module = Load();
    return module;
}

// VkLibEntry runs only once, in Load, so the module handle is written by hand after the display
// state is reset.
void ControlTest::SetUp() {
    ASSERT_NE(module.ResetDisplayState, nullptr);
    module.ResetDisplayState();
    state.hmodDLL = kModule;
    Reset();
}

// Only the log is cleared; timers, bitmaps and other objects made during creation stay alive in
// the fakes.
void ControlTest::Create() {
    Send(0x0001);
    Log().clear();
}

}  // namespace fake
