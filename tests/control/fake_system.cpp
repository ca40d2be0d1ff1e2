// The fake platform and host calls the control module binds to when the test
// loads it. Each records itself in the call log and answers from the small
// state in namespace fake; see fake_system.h.
#include "fake_system.h"

#include <cstring>

namespace fake {
namespace {

// Everything the fakes remember sits in this one object, so Reset can replace it as a whole. The
// handle counters start again with it, which makes handle values repeatable from test to test.
struct State {
    std::vector<std::string> log;
    Host host;
    std::map<UINT, Timer> timers;
    std::set<WORD> missing;
    std::set<FARPROC> instances;
    FARPROC nextInstance = kFirstInstance;
    std::map<HSZ, std::string> strings;
    std::set<HSZ> lockFails;
    HSZ nextHsz = kFirstHsz;
    // Bitmaps alive, with their size; LED pictures may be loaded twice.
    std::multiset<HBITMAP> bitmaps;
    // Holds only bitmaps from CreateCompatibleBitmap; GetObject takes the size of any other from
    // PictureSize.
    std::map<HBITMAP, std::pair<int16_t, int16_t>> created;
    HBITMAP nextBitmap = kFirstCreatedBitmap;
    // Contexts alive, with the bitmap each holds and the one it started with.
    std::map<HDC, std::pair<HBITMAP, HBITMAP>> dcs;
    HDC nextDC = kFirstMemoryDC;
    int deletedWhileSelected = 0;
    // Points at the model the module passed in; no copy is made.
    const MODEL* model = nullptr;
    std::function<void(FARPROC)> dialogHook;
};

// Built on first use, so a fake can be called at any time, even while the test program's static
// objects are being set up.
State& S() {
    static State state;
    return state;
}

// The size of an LED picture, as its file has it.
std::pair<int16_t, int16_t> PictureSize(WORD id) {
    switch (id) {
    case 8014: case 8016: case 8018: case 8019: case 8020:
        return {4, 5};
    default:
        return {7, 8};
    }
}

}  // namespace

// The reference stays good across Reset, which assigns to the same object, but the contents are
// emptied.
std::vector<std::string>& Log() { return S().log; }
void Record(std::string call) { S().log.push_back(std::move(call)); }
Host& HostValues() { return S().host; }
std::map<UINT, Timer>& RunningTimers() { return S().timers; }
std::set<WORD>& MissingPictures() { return S().missing; }
const MODEL* RegisteredModel() { return S().model; }
int DeletedWhileSelected() { return S().deletedWhileSelected; }
void SetDialogHook(std::function<void(FARPROC)> hook) { S().dialogHook = std::move(hook); }

Live LiveObjects() {
    return {static_cast<int>(S().bitmaps.size()), static_cast<int>(S().dcs.size()),
            static_cast<int>(S().instances.size()), static_cast<int>(S().strings.size())};
}

// Also drops the host values, the missing pictures, the dialog hook and the registered model, so a
// test must set these after the reset, not before.
void Reset() { S() = State{}; }

}  // namespace fake

using namespace fake;

// ---- KERNEL -------------------------------------------------------------------

extern "C" BOOL LocalInit(UINT uSegment, UINT uStartAddr, UINT uEndAddr) {
    Record(Call("LocalInit", uSegment, uStartAddr, uEndAddr));
    return 1;
}

extern "C" FARPROC GetProcAddress(HINSTANCE hModule, LPCSTR lpszProcName) {
    // The pointer may be a number instead of a string, so this must be tested before it is logged
    // or looked up as text. Lookup by number finds nothing.
    if (IS_INTRESOURCE(lpszProcName)) {
        Record(Call("GetProcAddress", hModule, static_cast<int>(reinterpret_cast<uintptr_t>(lpszProcName))));
        return 0;
    }
    Record(Call("GetProcAddress", hModule, lpszProcName));
    static const std::map<std::string, WORD> ordinals = {
        {"LUMAROCTLPROC", 1}, {"VBINITCC", 2}, {"___EXPORTEDSTUB", 3}, {"ABOUTDLGPROC", 4}, {"TIMERPROC", 5}};
    auto it = ordinals.find(lpszProcName);
    // The names are matched exactly, case included, and only for the control module. The result is
    // the same FarAddress form that the loader writes into the fixups.
    return hModule == kModule && it != ordinals.end() ? FarAddress(it->second) : 0;
}

extern "C" FARPROC MakeProcInstance(FARPROC lpProc, HINSTANCE hInstance) {
    Record(Call("MakeProcInstance", lpProc, hInstance));
    if (lpProc == 0)
        return 0;
    // Each call gives a new value, even for the same procedure, and counts as live until
    // FreeProcInstance; an unmatched call therefore shows up in LiveObjects.
    FARPROC instance = S().nextInstance++;
    S().instances.insert(instance);
    return instance;
}

extern "C" void FreeProcInstance(FARPROC lpProc) {
    Record(Call("FreeProcInstance", lpProc));
    S().instances.erase(lpProc);
}

// ---- USER -------------------------------------------------------------------

extern "C" UINT SetTimer(HWND hwnd, UINT idTimer, UINT uTimeout, FARPROC lpTimerFunc) {
    Record(Call("SetTimer", hwnd, idTimer, uTimeout, lpTimerFunc));
    if (hwnd != kHwnd || uTimeout == 0)
        return 0;
    // Setting an id that is already running replaces its interval and procedure instead of adding
    // a second timer.
    S().timers[idTimer] = {uTimeout, lpTimerFunc};
    return idTimer;
}

extern "C" BOOL KillTimer(HWND hwnd, UINT idTimer) {
    Record(Call("KillTimer", hwnd, idTimer));
    // True only for a timer that was running: a second kill of the same id gives 0, and a foreign
    // window leaves the timers untouched.
    return hwnd == kHwnd && S().timers.erase(idTimer) == 1;
}

extern "C" BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Record(Call("PostMessage", hwnd, msg, wp, lp));
    return 1;
}

extern "C" int16_t MessageBox(HWND hwndParent, LPCSTR lpszText, LPCSTR lpszTitle, UINT fuStyle) {
    Record(Call("MessageBox", hwndParent, lpszText, lpszTitle, fuStyle));
    return IDOK;
}

extern "C" void EndDialog(HWND hDlg, int16_t nResult) { Record(Call("EndDialog", hDlg, nResult)); }

extern "C" HBITMAP LoadBitmap(HINSTANCE hInstance, LPCSTR lpszBitmap) {
    // The module loads its pictures by number only.
    const WORD id = IS_INTRESOURCE(lpszBitmap) ? static_cast<WORD>(reinterpret_cast<uintptr_t>(lpszBitmap)) : 0;
    Record(Call("LoadBitmap", hInstance, id));
    if (hInstance != kModule || id < 8011 || id > 8020 || S().missing.contains(id))
        return 0;
    // The handle is the picture's own number, so loading a picture twice gives equal handles. The
    // multiset counts both, and each needs its own DeleteObject.
    S().bitmaps.insert(id);
    return id;
}

// ---- GDI --------------------------------------------------------------------

extern "C" HDC GetDC(HWND hwnd) {
    Record(Call("GetDC", hwnd));
    if (hwnd != kHwnd)
        return 0;
    // There is one window context: a second GetDC before the release reuses the entry and adds
    // nothing to the live count.
    S().dcs[kWindowDC] = {0, 0};
    return kWindowDC;
}

extern "C" int16_t ReleaseDC(HWND hwnd, HDC hdc) {
    Record(Call("ReleaseDC", hwnd, hdc));
    return hwnd == kHwnd && hdc == kWindowDC && S().dcs.erase(hdc) == 1;
}

extern "C" HDC CreateCompatibleDC(HDC hdc) {
    Record(Call("CreateCompatibleDC", hdc));
    HDC memory = S().nextDC++;
    // The current and the starting bitmap begin equal; SelectObject changes only the first, and
    // DeleteDC compares the two.
    S().dcs[memory] = {kDefaultBitmap, kDefaultBitmap};
    return memory;
}

extern "C" BOOL DeleteDC(HDC hdc) {
    Record(Call("DeleteDC", hdc));
    auto it = S().dcs.find(hdc);
    // The window's context is refused here, because it has to go back through ReleaseDC.
    if (it == S().dcs.end() || hdc == kWindowDC)
        return 0;
    // Counts a context deleted before its starting bitmap was selected back. The deletion still
    // goes ahead, and a test sees the fault through DeletedWhileSelected.
    if (it->second.first != it->second.second)
        ++S().deletedWhileSelected;
    S().dcs.erase(it);
    return 1;
}

extern "C" HBITMAP CreateCompatibleBitmap(HDC hdc, int16_t nWidth, int16_t nHeight) {
    Record(Call("CreateCompatibleBitmap", hdc, nWidth, nHeight));
    HBITMAP bitmap = S().nextBitmap++;
    S().bitmaps.insert(bitmap);
    S().created[bitmap] = {nWidth, nHeight};
    return bitmap;
}

extern "C" HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hgdiobj) {
    Record(Call("SelectObject", hdc, hgdiobj));
    auto it = S().dcs.find(hdc);
    // A bitmap already deleted is refused and the selection stays as it was. The default bitmap is
    // let through by name because it is never in the live set.
    if (it == S().dcs.end() || (hgdiobj != kDefaultBitmap && !S().bitmaps.contains(hgdiobj)))
        return 0;
    // Returns the bitmap held until now, which the caller needs in order to restore it before
    // DeleteDC.
    return std::exchange(it->second.first, hgdiobj);
}

extern "C" BOOL DeleteObject(HGDIOBJ hgdiobj) {
    Record(Call("DeleteObject", hgdiobj));
    auto it = S().bitmaps.find(hgdiobj);
    if (it == S().bitmaps.end())
        return 0;
    // Erasing by iterator removes one copy; erasing by value would drop every copy of a picture
    // that was loaded twice.
    S().bitmaps.erase(it);
    S().created.erase(hgdiobj);
    return 1;
}

extern "C" int16_t GetObject(HGDIOBJ hgdiobj, int16_t cbBuffer, void* lpvObject) {
    Record(Call("GetObject", hgdiobj));
    // A dead handle or a buffer too small for a whole BITMAP gives 0 and leaves the buffer
    // untouched.
    if (!S().bitmaps.contains(hgdiobj) || cbBuffer < static_cast<int16_t>(sizeof(BITMAP)))
        return 0;
    const auto created = S().created.find(hgdiobj);
    const auto size = created != S().created.end() ? created->second : PictureSize(hgdiobj);
    BITMAP bm{};
    bm.bmType = 0;
    bm.bmWidth = size.first;
    bm.bmHeight = size.second;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = 4;
    std::memcpy(lpvObject, &bm, sizeof bm);
    return static_cast<int16_t>(sizeof bm);
}

extern "C" BOOL BitBlt(HDC hdcDest, int16_t nXDest, int16_t nYDest, int16_t nWidth, int16_t nHeight, HDC hdcSrc,
                       int16_t nXSrc, int16_t nYSrc, DWORD dwRop) {
    Record(Call("BitBlt", hdcDest, nXDest, nYDest, nWidth, nHeight, hdcSrc, nXSrc, nYSrc, dwRop));
    return 1;
}

// ---- The host ---------------------------------------------------------------

extern "C" BOOL VBREGISTERMODEL(HANDLE hmodDLL, const MODEL* lpmodel) {
    Record(Call("VBREGISTERMODEL", hmodDLL));
    // Stored whatever registerResult says, so the model can be inspected even when registration is
    // made to fail.
    S().model = lpmodel;
    return S().host.registerResult;
}

extern "C" LONG VBDEFCONTROLPROC(HCTL hctl, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Record(Call("VBDEFCONTROLPROC", hctl, hwnd, msg, wp, lp));
    return kDefaultResult;
}

extern "C" ERR VBGETCONTROLPROPERTY(HCTL hctl, UINT iProp, void* pdata) {
    Record(Call("VBGETCONTROLPROPERTY", hctl, iProp));
    if (hctl != kHctl)
        return VB_ERR_BAD_CONTROL;
    Host& host = S().host;
    // Each successful read of a caption makes a new string handle that the caller owns; until
    // VBDESTROYHSZ it counts among the live strings.
    if (iProp == 12) {
        HSZ hsz = 0;
        switch (host.captionMode) {
        case CaptionMode::ReadFails:
            return VB_ERR_BAD_PROPERTY;
        // The read succeeds but hands over handle 0.
        case CaptionMode::NullHandle:
            break;
        case CaptionMode::Text:
        case CaptionMode::LockFails:
            hsz = S().nextHsz++;
            S().strings[hsz] = host.caption;
            // The handle is alive but VBLOCKHSZ will give nullptr for it, so the caller still has
            // to destroy it.
            if (host.captionMode == CaptionMode::LockFails)
                S().lockFails.insert(hsz);
            break;
        }
        std::memcpy(pdata, &hsz, sizeof hsz);
        return VB_OK;
    }
    const Property* property = iProp == 4    ? &host.enabled
                               : iProp == 10 ? &host.flash
                               : iProp == 11 ? &host.length
                               : iProp == 13 ? &host.ledType
                                             : nullptr;
    if (property == nullptr)
        return VB_ERR_BAD_PROPERTY;
    // The error a test has set comes back before pdata is written, so the caller's variable keeps
    // its old value.
    if (property->err != VB_OK)
        return property->err;
    std::memcpy(pdata, &property->value, sizeof property->value);
    return VB_OK;
}

extern "C" ERR VBSETCONTROLPROPERTY(HCTL hctl, UINT iProp, LONG data) {
    Record(Call("VBSETCONTROLPROPERTY", hctl, iProp, data));
    if (hctl != kHctl || iProp != 11)
        return VB_ERR_BAD_PROPERTY;
    // Only the low 16 bits are kept, so 70000 is stored as 4464. Later reads of property 11 return
    // the new value.
    S().host.length.value = static_cast<int16_t>(data);
    return VB_OK;
}

extern "C" LPSTR VBLOCKHSZ(HSZ hsz) {
    Record(Call("VBLOCKHSZ", hsz));
    auto it = S().strings.find(hsz);
    if (it == S().strings.end() || S().lockFails.contains(hsz))
        return nullptr;
    // Points into the stored string, so it is valid only until VBDESTROYHSZ or Reset. Writing
    // through it changes this copy, not the host's caption.
    return it->second.data();
}

// Locks are not counted; a test can check the pairing only through the log.
extern "C" void VBUNLOCKHSZ(HSZ hsz) { Record(Call("VBUNLOCKHSZ", hsz)); }

extern "C" void VBDESTROYHSZ(HSZ hsz) {
    Record(Call("VBDESTROYHSZ", hsz));
    S().strings.erase(hsz);
}

extern "C" int16_t VBDIALOGBOXPARAM(HANDLE hinst, LPCSTR lpszTemplateName, FARPROC lpDialogFunc, LONG lp) {
    Record(Call("VBDIALOGBOXPARAM", hinst, lpszTemplateName, lpDialogFunc, lp));
    // The hook runs inside the call, while the module is still waiting for the box, so a test can
    // drive the dialog procedure there. Without a hook the box returns at once.
    if (S().dialogHook)
        S().dialogHook(lpDialogFunc);
    return 1;
}
