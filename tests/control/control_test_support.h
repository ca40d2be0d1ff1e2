// Pieces of expected call sequences, named after the steps of the control
// procedure and the painting, so that an expected log reads like the steps:
//   Get(4) + Start(1) + CaptionRead(kFirstHsz) + Get(11) + Get(10) + Looks(...)
#pragma once

#include <string>
#include <vector>

#include "fake_system.h"

namespace fake {

using Seq = std::vector<std::string>;

inline Seq operator+(Seq a, const Seq& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The callable instance of TimerProc the tests hand the module.
inline constexpr FARPROC kTimerInstance = kFirstInstance;

inline Seq Get(UINT index) { return {Call("VBGETCONTROLPROPERTY", kHctl, index)}; }
inline Seq Start(UINT id) { return {Call("SetTimer", kHwnd, id, id == 1 ? 200 : 1000, kTimerInstance)}; }
inline Seq Stop(UINT id) { return {Call("KillTimer", kHwnd, id)}; }
inline Seq Load(WORD id) { return {Call("LoadBitmap", kModule, id)}; }
inline Seq Delete(HGDIOBJ h) { return {Call("DeleteObject", h)}; }
inline Seq Default(UINT msg, WPARAM wp, LPARAM lp) { return {Call("VBDEFCONTROLPROC", kHctl, kHwnd, msg, wp, lp)}; }

// The caption step's reading of a string handle.
inline Seq CaptionRead(HSZ hsz) {
    return Get(12) + Seq{Call("VBLOCKHSZ", hsz), Call("VBUNLOCKHSZ", hsz), Call("VBDESTROYHSZ", hsz)};
}
// A non-empty caption: the message is rebuilt and timer 1 restarted.
inline Seq Rebuild() { return Stop(1) + Start(1); }
// The LED type step: the old pictures deleted (lit, then dark), the new
// ones loaded (dark, then lit).
inline Seq Looks(HBITMAP oldOn, HBITMAP oldOff, WORD newOff, WORD newOn) {
    return Get(13) + Delete(oldOn) + Delete(oldOff) + Load(newOff) + Load(newOn);
}

}  // namespace fake
