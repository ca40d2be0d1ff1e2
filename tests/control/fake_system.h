// A fake platform and host for the control module: every C call the module
// imports is defined by this test program (which exports them, so the module
// binds to them when it is loaded) and recorded in one call log, in the order
// the module made the calls. A test compares that log with the sequence it
// expects, written with the same Call() formatter, so it reads like the list
// of steps it checks.
//
// The fakes keep just enough state to answer like the real calls would: the
// values of the control's properties, string handles, running timers, the
// bitmaps and contexts alive and the bitmap each context holds. Handles are
// predictable, so that an expected sequence can name them: LED pictures are
// their resource numbers, memory contexts count from kFirstMemoryDC and
// created bitmaps from kFirstCreatedBitmap, both from the last Reset().
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "vantik/vbcdk.h"
#include "vantik/win16.h"

namespace fake {

// The handles and addresses the fakes use.
inline constexpr HINSTANCE kModule = 0x0042;
inline constexpr HCTL kHctl = 0x00C70001;
inline constexpr HWND kHwnd = 0x0021;
inline constexpr HDC kWindowDC = 0x0D01;
inline constexpr HDC kFirstMemoryDC = 0x0D10;
inline constexpr HBITMAP kFirstCreatedBitmap = 0x0B01;
inline constexpr HBITMAP kDefaultBitmap = 0x0BFF;  // what a new memory context holds
inline constexpr LONG kDefaultResult = 0x5EED0001;  // VBDEFCONTROLPROC's answer
inline constexpr UINT kTimerMessage = 0x0113;
// The far address of the module's export with this ordinal.
constexpr FARPROC FarAddress(WORD ordinal) { return 0x00420000u | ordinal; }
// Callable instances count from here.
inline constexpr FARPROC kFirstInstance = 0x7F000001;
// String handles count from here.
inline constexpr HSZ kFirstHsz = 0x5A000001;

// ---- The call log -----------------------------------------------------------

inline void AppendArg(std::string& s, const char* v) {
    s += v == nullptr ? "null" : '"' + std::string(v) + '"';
}
template <class T>
    requires std::is_integral_v<T>
void AppendArg(std::string& s, T v) {
    s += std::to_string(static_cast<long long>(v));
}

// "Name(arg, arg, ...)": integers in decimal, texts in double quotes.
template <class... A>
std::string Call(const char* name, A... args) {
    std::string s = name;
    s += '(';
    bool first = true;
    ((s += first ? "" : ", ", first = false, AppendArg(s, args)), ...);
    s += ')';
    return s;
}

std::vector<std::string>& Log();
void Record(std::string call);

// ---- What the fake host answers ---------------------------------------------

// One 16-bit property as VBGETCONTROLPROPERTY delivers it: the value, or an
// error code (other than VB_OK) that leaves the destination as it was.
struct Property {
    int16_t value = 0;
    ERR err = VB_OK;
};

// How the Caption read goes.
enum class CaptionMode {
    Text,        // a new string handle with the text
    NullHandle,  // the read succeeds but gives handle 0
    LockFails,   // a handle whose lock gives no text
    ReadFails,   // the read fails: the destination is left alone
};

struct Host {
    Property enabled{1};
    Property flash{0};
    Property length{30};
    Property ledType{1};
    CaptionMode captionMode = CaptionMode::Text;
    std::string caption;
    BOOL registerResult = 1;
};
Host& HostValues();

// ---- What the fakes keep ----------------------------------------------------

struct Timer {
    UINT period = 0;
    FARPROC proc = 0;
    friend bool operator==(const Timer&, const Timer&) = default;
};
// Running timers of the control window, by id.
std::map<UINT, Timer>& RunningTimers();

// Pictures that LoadBitmap fails to load (it returns 0 for them).
std::set<WORD>& MissingPictures();

// Objects alive now.
struct Live {
    int bitmaps = 0;  // loaded or created, not yet deleted
    int dcs = 0;      // window and memory contexts not yet given back
    int instances = 0;
    int strings = 0;  // string handles not yet destroyed
    friend bool operator==(const Live&, const Live&) = default;
};
Live LiveObjects();
// Memory contexts deleted while holding a bitmap other than the one they
// were created with (the bitmap must be put back first).
int DeletedWhileSelected();

// The model pointer the last VBREGISTERMODEL received.
const MODEL* RegisteredModel();

// Called in the middle of VBDIALOGBOXPARAM, as the dialog manager would run
// the box; gets the dialog procedure's far address.
void SetDialogHook(std::function<void(FARPROC dlgproc)> hook);

// Everything back to the start: empty log, default host values, no timers,
// no objects, counters from their first values.
void Reset();

}  // namespace fake
