// LumaroCtlProc against the fake host and platform: the message table, the
// creation and destruction sequences, the property-change cases as one table
// (what the host answers, the flags before, the calls made, the flags and
// timers after), the LED looks, Length's limits, the About box and the
// timers over a whole session.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "control_test_support.h"
#include "fake_module.h"

namespace fake {
namespace {

// Twenty-six letters and ten digits make 36 characters, the Text_Length that creation leaves. The
// tests lay this text out again through CreateMatrix to get the matrix they compare with.
constexpr const char* kDemo = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// RunningTimers() is a std::map keyed by timer id, so the ids come out in ascending order and can
// be compared directly with lists such as {1, 2}.
std::vector<UINT> TimerIds() {
    std::vector<UINT> ids;
    for (const auto& [id, timer] : RunningTimers())
        ids.push_back(id);
    return ids;
}

using ControlProcedureTest = ControlTest;

// ---- The message table ------------------------------------------------------

struct MessageCase {
    const char* what;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    LONG result;
    // An empty optional means the log is not compared for this row, while Seq{} demands that the
    // message made no call at all. The two look alike in the table but check different things.
    std::optional<Seq> calls;  // the whole log, where the row fixes it
    bool defaultProcessing;    // ends with VBDEFCONTROLPROC as received
};

TEST_F(ControlProcedureTest, EachMessageGetsItsHandlingAndResult) {
    // Message 0x1009 is claimed only for property 3, and its answer depends on lp: -1 gives 0,
    // while 0 and 5 give 1, with the same message posted in all three rows. Property 13 goes to
    // default processing even with lp -1.
    const MessageCase cases[] = {
        {"creation, then default processing", 0x0001, 0, 0x00120034, kDefaultResult, {}, true},
        {"destruction answers 0 itself", 0x0002, 0, 0, 0, {}, false},
        {"show-About answers 0 itself", 0x04C8, 0, 0, 0, {}, false},
        {"property change, then default processing", 0x1005, 11, 0, kDefaultResult, {}, true},
        {"About pop-up posts the show-About message", 0x1009, 3, 0, 1, Seq{Call("PostMessage", kHwnd, 0x04C8, 0, 0)},
         false},
        {"About pop-up with lp -1 answers 0", 0x1009, 3, -1, 0, Seq{Call("PostMessage", kHwnd, 0x04C8, 0, 0)}, false},
        {"About pop-up with another lp answers 1", 0x1009, 3, 5, 1, Seq{Call("PostMessage", kHwnd, 0x04C8, 0, 0)},
         false},
        {"pop-up of another property", 0x1009, 13, -1, kDefaultResult, Default(0x1009, 13, -1), true},
        {"the fixed answer", 0x1023, 7, 9, 0x00210051, Seq{}, false},
        {"paint requests are not drawn", 0x000F, 0, 0, kDefaultResult, Default(0x000F, 0, 0), true},
        {"any other message, arguments as received", 0x0005, 2, 0x00380096, kDefaultResult,
         Default(0x0005, 2, 0x00380096), true},
        {"the platform's timer message", 0x0113, 1, 0, kDefaultResult, Default(0x0113, 1, 0), true},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Running the fixture's SetUp again gives the row a fresh state and log, so rows do not
        // depend on their order. The timer instance is then set by hand, because most rows run
        // without a creation before them.
        SetUp();
        state.lpfnTimerProc = kTimerInstance;
        EXPECT_EQ(Send(c.msg, c.wp, c.lp), c.result);
        if (c.calls) {
            EXPECT_EQ(Log(), *c.calls);
        }
        // A row that expects default processing must have logged something. The assertion stops
        // the test on an empty log, and the check of Log().back() below also tests for emptiness
        // first, since back() on an empty sequence is undefined.
        ASSERT_FALSE(Log().empty() && c.defaultProcessing);
        const bool endsInDefault = !Log().empty() && Log().back() == Default(c.msg, c.wp, c.lp)[0];
        EXPECT_EQ(endsInDefault, c.defaultProcessing);
    }
}

TEST_F(ControlProcedureTest, TheFixedAnswerChangesNothing) {
    Create();
    // The matrix is read as one run of 20000 elements from its first cell. It has to be a copy,
    // because the state is live and a pointer would compare the matrix with itself.
    const std::vector<int16_t> before(&state.iMatrix[0][0], &state.iMatrix[0][0] + 20000);
    const int16_t flags[] = {state.bEnabled, state.bFlashing, state.bInverse, state.Text_Length, state.Leds_Accross};
    EXPECT_EQ(Send(0x1023), 0x00210051);
    EXPECT_TRUE(Log().empty());
    const int16_t after[] = {state.bEnabled, state.bFlashing, state.bInverse, state.Text_Length, state.Leds_Accross};
    EXPECT_TRUE(std::equal(std::begin(flags), std::end(flags), std::begin(after)));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), &state.iMatrix[0][0]));
}

// ---- Creation and destruction -----------------------------------------------

TEST_F(ControlProcedureTest, CreationStartsTheDemonstrationTextWithLookOne) {
    // Values creation must leave alone, and flags it must clear.
    state.bEnabled = 1;
    // These odd values make an unwanted write visible: had they been left at zero, a creation that
    // wrongly cleared them would still pass.
    std::strcpy(state.caText, "KEPT");
    state.iBitmap = 2;
    state.iCurrent_Position = 17;
    state.bInverse = state.bFlashing = state.bReset_Content = 1;

    EXPECT_EQ(Send(0x0001, 0, 0x00120034), kDefaultResult);
    // The address that GetProcAddress finds for TIMERPROC is passed to MakeProcInstance, and the
    // instance made from it is what SetTimer receives. That is why this pair has to come before
    // the start of timer 1 in the expected log.
    const Seq instance = {Call("GetProcAddress", kModule, "TIMERPROC"),
                          Call("MakeProcInstance", FarAddress(5), kModule)};
    const Seq length = {Call("VBSETCONTROLPROPERTY", kHctl, 11, 30)};
    // The comparison fixes the whole order: instance, timer 1, the Length property, the off
    // picture, the on picture, then default processing with the lParam exactly as it was received.
    EXPECT_EQ(Log(), instance + Start(1) + length + Load(8011) + Load(8012) + Default(0x0001, 0, 0x00120034));

    EXPECT_EQ(state.lpfnTimerProc, kTimerInstance);
    EXPECT_EQ((std::vector<int16_t>{state.bInverse, state.bFlashing, state.bReset_Content}),
              (std::vector<int16_t>{0, 0, 0}));
    // For the demonstration text this is the plain character count. A caption counts one more than
    // its characters, as the property-change test checks, so the two must not be computed alike.
    EXPECT_EQ(state.Text_Length, 36);
    EXPECT_EQ(state.Leds_Accross, 30);
    EXPECT_EQ(state.Leds_Down, 6);
    EXPECT_EQ(state.hbmpOff, 8011);
    EXPECT_EQ(state.hbmpOn, 8012);
    EXPECT_EQ(state.iBitmap_Width, 7);
    EXPECT_EQ(state.iBitmap_Height, 8);
    EXPECT_EQ(HostValues().length.value, 30);
    EXPECT_EQ(state.iBitmap, 2);
    EXPECT_EQ(state.bEnabled, 1);
    EXPECT_STREQ(state.caText, "KEPT");
    EXPECT_EQ(state.iCurrent_Position, 17);
    EXPECT_EQ(RunningTimers(), (std::map<UINT, Timer>{{1, Timer{200, kTimerInstance}}}));

    // The message is the demonstration text, as the engine lays it out.
    const std::vector<int16_t> built(&state.iMatrix[0][0], &state.iMatrix[0][0] + 20000);
    // CreateMatrix writes into the same iMatrix that creation filled, so the result of creation
    // has to be copied out before this call.
    module.CreateMatrix(kDemo);
    EXPECT_TRUE(std::equal(built.begin(), built.end(), &state.iMatrix[0][0]));
}

TEST_F(ControlProcedureTest, DestructionReleasesEverythingAndKeepsTheState) {
    for (int16_t flashing : {0, 1}) {
        SCOPED_TRACE(flashing ? "while flashing" : "not flashing");
        SetUp();
        Create();
        // Creation clears bFlashing, so the flashing case is built afterwards: the flag and a
        // running timer 2 are set together, since destruction is expected to stop timer 2 when the
        // flag says so.
        state.bFlashing = flashing;
        if (flashing)
            SetTimer(kHwnd, 2, 1000, kTimerInstance);
        Log().clear();
        const int16_t before[] = {state.Text_Length, state.Leds_Accross, state.bFlashing, state.iBitmap_Width};

        EXPECT_EQ(Send(0x0002), 0);
        // The order is part of the check: the instance is released first, then timer 1 and, if
        // flashing, timer 2 are stopped, and the on picture is deleted before the off one, the
        // reverse of the order in which creation loaded them.
        EXPECT_EQ(Log(), Seq{Call("FreeProcInstance", kTimerInstance)} + Stop(1) + (flashing ? Stop(2) : Seq{}) +
                             Delete(8012) + Delete(8011));
        EXPECT_TRUE(RunningTimers().empty());
        EXPECT_EQ(LiveObjects(), Live{});
        const int16_t after[] = {state.Text_Length, state.Leds_Accross, state.bFlashing, state.iBitmap_Width};
        EXPECT_TRUE(std::equal(std::begin(before), std::end(before), std::begin(after)));
        // The bitmap is gone by now, yet its handle value stays in the state, so a nonzero handle
        // here does not show that a picture exists.
        EXPECT_EQ(state.hbmpOn, 8012) << "no variable is cleared";
    }
}

TEST_F(ControlProcedureTest, SignsShareThePicturesAndTheInstanceFromTheFirstToTheLast) {
    constexpr HWND kOther = 0x0022;
    // The control handle is the same for both signs and only the window differs, so the window
    // handle is what tells their timers apart in the log.
    const auto SendTo = [&](HWND hwnd, UINT msg) { return module.LumaroCtlProc(kHctl, hwnd, msg, 0, 0); };
    Create();
    const Live one = LiveObjects();

    // A second sign starts its own timer and takes the pictures and the
    // instance the first one made.
    HostValues().length.value = 0;
    SendTo(kOther, 0x0001);
    // There is no GetProcAddress, MakeProcInstance or bitmap load here: the second creation finds
    // them already made. It does still write Length, which is why the value was set to 0
    // beforehand.
    EXPECT_EQ(Log(), (Seq{Call("SetTimer", kOther, 1, 200, kTimerInstance), Call("VBSETCONTROLPROPERTY", kHctl, 11, 30),
                          Call("VBDEFCONTROLPROC", kHctl, kOther, 1, 0, 0)}));
    EXPECT_EQ(LiveObjects(), one);
    EXPECT_EQ(state.lpfnTimerProc, kTimerInstance);

    // The first one to go only stops its timer; the last one frees them.
    for (HWND hwnd : {kHwnd, kOther}) {
        Log().clear();
        EXPECT_EQ(SendTo(hwnd, 0x0002), 0);
        const Seq last = {Call("FreeProcInstance", kTimerInstance)};
        const Seq stop = {Call("KillTimer", hwnd, 1)};
        // The loop destroys kHwnd first, while kOther still uses the shared objects, so just its
        // timer stops. For kOther, now the last sign, the instance is freed, its timer stopped and
        // both pictures deleted.
        EXPECT_EQ(Log(), hwnd == kHwnd ? stop : last + stop + Delete(8012) + Delete(8011));
    }
    EXPECT_EQ(LiveObjects(), Live{});
}

// ---- Property changes -------------------------------------------------------

struct Flags {
    // The defaults describe an enabled sign that does not flash. A row can therefore write {} for
    // that state, or name just the flag that differs, as in {.bEnabled = 0}.
    int16_t bEnabled = 1;
    int16_t bFlashing = 0;
    int16_t bInverse = 0;
    friend bool operator==(const Flags&, const Flags&) = default;
};

// Rows are aggregates, so trailing members may be left out and then take their defaults. A row
// that expects another iBitmap has to spell out rebuilt before it, as in "", false, 3.
struct ChangeCase {
    const char* what;
    Host host;                       // what the host answers
    Flags before;                    // and timers 1, 2 running as bEnabled, bFlashing say
    Seq calls;                       // the whole log, default processing included
    Flags after;
    std::vector<UINT> timersAfter;
    std::string caText;              // after; "OLD" before
    bool rebuilt = false;            // the message rebuilt from caText, read from its start
    int16_t iBitmap = 1;             // after; 1 before
};

// Length is not among the arguments and keeps the default of Host. The property-change table
// relies on this, since it expects Leds_Accross to be 30 after each row.
Host Answers(int16_t enabled, std::string caption, int16_t flash = 0, int16_t ledType = 1) {
    Host h;
    h.enabled.value = enabled;
    h.caption = std::move(caption);
    h.flash.value = flash;
    h.ledType.value = ledType;
    return h;
}
// The host answers are taken by value, so the change, usually an injected error code or caption
// mode, affects this row's copy and nothing else.
template <class F>
Host With(Host h, F change) {
    change(h);
    return h;
}

// The steps that read and apply Length and Flash without any effect.
const Seq kLengthFlash = Get(11) + Get(10);
// The first two numbers are the on and off pictures held before, the last two the off and on
// pictures loaded in their place. Even an unchanged LedType goes through this exchange, so an
// ordinary property change replaces both bitmaps.
const Seq kSameLooks = Looks(8012, 8011, 8011, 8012);
// All rows send property 11 whatever they are about. The procedure reads its properties anew on a
// change instead of acting on the index it receives, so the index shows up again only in default
// processing.
const Seq kDefault = Default(0x1005, 11, 0);
constexpr HSZ kHsz = kFirstHsz;

// The steps run in the order Enabled (4), Caption (12), Length (11), Flash (10) and the look. The
// order matters because a later step can override or cut off an earlier one: a caption restarts a
// timer that Enabled has just stopped, and Flash can end the change before the look is applied.
TEST_F(ControlProcedureTest, EachPropertyChangeReadsFivePropertiesInOrderAndAppliesThem) {
    const std::string longCaption(300, 'q');
    // Take disabling with the caption "abc" while flashing: Enabled 0 stops timers 1 and 2, the
    // caption's rebuild starts timer 1 again, and Flash -1 finds bFlashing already 1 and ends the
    // change. The result is bEnabled 0 and bFlashing 1 with timer 1 alone running, so the flags do
    // not tell which timers run.
    const ChangeCase cases[] = {
        {"the first change after loading reads Enabled 1: timer 1 restarts, the demo runs on",
         Answers(1, ""), {.bEnabled = 0},
         Get(4) + Start(1) + CaptionRead(kHsz) + kLengthFlash + kSameLooks + kDefault,
         {.bEnabled = 1}, {1}, ""},
        {"a caption of 12 characters is upper-cased, rebuilt and read from its start",
         Answers(1, "Hello, wor1d"), {},
         Get(4) + CaptionRead(kHsz) + Rebuild() + kLengthFlash + kSameLooks + kDefault,
         {}, {1}, "HELLO, WOR1D", true},
        {"digits, blanks, punctuation, capitals and 0x80..0xFF pass unchanged",
         Answers(1, "AZ az 09.,!\x80\xE4\xFF"), {},
         Get(4) + CaptionRead(kHsz) + Rebuild() + kLengthFlash + kSameLooks + kDefault,
         {}, {1}, "AZ AZ 09.,!\x80\xE4\xFF", true},
        {"a caption of 300 characters is cut to 254",
         Answers(1, longCaption), {},
         Get(4) + CaptionRead(kHsz) + Rebuild() + kLengthFlash + kSameLooks + kDefault,
         {}, {1}, std::string(254, 'Q'), true},
        {"an empty caption leaves the running message and timer 1",
         Answers(1, ""), {},
         Get(4) + CaptionRead(kHsz) + kLengthFlash + kSameLooks + kDefault,
         {}, {1}, ""},
        {"disabling with an empty caption stops both timers; bFlashing stays 1",
         Answers(0, "", -1), {.bEnabled = 1, .bFlashing = 1},
         Get(4) + Stop(1) + Stop(2) + CaptionRead(kHsz) + kLengthFlash + kDefault,
         {.bEnabled = 0, .bFlashing = 1}, {}, ""},
        {"disabling with a caption stops the flash but the caption restarts timer 1",
         Answers(0, "abc", -1), {.bEnabled = 1, .bFlashing = 1},
         Get(4) + Stop(1) + Stop(2) + CaptionRead(kHsz) + Rebuild() + kLengthFlash + kDefault,
         {.bEnabled = 0, .bFlashing = 1}, {1}, "ABC", true},
        {"enabling while bFlashing is 1 restarts both timers",
         Answers(1, "", -1), {.bEnabled = 0, .bFlashing = 1},
         Get(4) + Start(1) + Start(2) + CaptionRead(kHsz) + kLengthFlash + kDefault,
         {.bEnabled = 1, .bFlashing = 1}, {1, 2}, ""},
        {"Enabled 2 neither enables nor disables",
         Answers(2, ""), {.bEnabled = 1},
         Get(4) + CaptionRead(kHsz) + kLengthFlash + kSameLooks + kDefault,
         {.bEnabled = 1}, {1}, ""},
        {"Enabled -1 does not enable a disabled control",
         Answers(-1, ""), {.bEnabled = 0},
         Get(4) + CaptionRead(kHsz) + kLengthFlash + kSameLooks + kDefault,
         {.bEnabled = 0}, {}, ""},
        {"Flash -1 while flashing ends the change: a LedType change is not applied",
         Answers(1, "", -1, 3), {.bFlashing = 1, .bInverse = 1},
         Get(4) + CaptionRead(kHsz) + kLengthFlash + kDefault,
         {.bFlashing = 1, .bInverse = 1}, {1, 2}, "", false, 1},
        {"Flash off while flashing stops timer 2, clears bInverse and applies LedType",
         Answers(1, "", 0, 3), {.bFlashing = 1, .bInverse = 1},
         Get(4) + CaptionRead(kHsz) + kLengthFlash + Stop(2) + Looks(8012, 8011, 8017, 8015) + kDefault,
         {.bFlashing = 0, .bInverse = 0}, {1}, "", false, 3},
        {"Flash 1 counts as off",
         Answers(1, "", 1), {},
         Get(4) + CaptionRead(kHsz) + kLengthFlash + kSameLooks + kDefault,
         {}, {1}, ""},
        {"Flash -1 while not flashing starts timer 2",
         Answers(1, "", -1, 0), {},
         Get(4) + CaptionRead(kHsz) + kLengthFlash + Start(2) + Looks(8012, 8011, 8020, 8014) + kDefault,
         {.bFlashing = 1}, {1, 2}, "", false, 0},
        // Faults mended: failed reads and captions that cannot be had.
        {"a failed Enabled read changes nothing",
         With(Answers(0, ""), [](Host& h) { h.enabled.err = VB_ERR_BAD_CONTROL; }), {.bEnabled = 1},
         Get(4) + CaptionRead(kHsz) + kLengthFlash + kSameLooks + kDefault,
         {.bEnabled = 1}, {1}, ""},
        {"a failed Flash read changes nothing in its step; LedType is still applied",
         With(Answers(1, "", 0, 2), [](Host& h) { h.flash.err = VB_ERR_BAD_CONTROL; }), {.bFlashing = 1, .bInverse = 1},
         Get(4) + CaptionRead(kHsz) + kLengthFlash + Looks(8012, 8011, 8019, 8018) + kDefault,
         {.bFlashing = 1, .bInverse = 1}, {1, 2}, "", false, 2},
        {"a failed LedType read keeps iBitmap; its pictures are reloaded",
         With(Answers(1, "", 0, 0), [](Host& h) { h.ledType.err = VB_ERR_BAD_PROPERTY; }), {},
         Get(4) + CaptionRead(kHsz) + kLengthFlash + kSameLooks + kDefault,
         {}, {1}, "", false, 1},
        {"a null caption handle counts as empty",
         With(Answers(1, "abc"), [](Host& h) { h.captionMode = CaptionMode::NullHandle; }), {},
         Get(4) + Get(12) + kLengthFlash + kSameLooks + kDefault,
         {}, {1}, ""},
        {"a caption whose lock gives no text counts as empty; the handle is still released",
         With(Answers(1, "abc"), [](Host& h) { h.captionMode = CaptionMode::LockFails; }), {},
         Get(4) + CaptionRead(kHsz) + kLengthFlash + kSameLooks + kDefault,
         {}, {1}, ""},
        {"a failed caption read counts as empty",
         With(Answers(1, "abc"), [](Host& h) { h.captionMode = CaptionMode::ReadFails; }), {},
         Get(4) + Get(12) + kLengthFlash + kSameLooks + kDefault,
         {}, {1}, ""},
    };

    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        HostValues() = c.host;
        state.bEnabled = c.before.bEnabled;
        state.bFlashing = c.before.bFlashing;
        state.bInverse = c.before.bInverse;
        // The state is put together by hand instead of through Create, so that a row can begin
        // with any mix of flags. Without the instance here the expected timer starts could not
        // carry kTimerInstance.
        state.lpfnTimerProc = kTimerInstance;
        state.Text_Length = 36;
        state.Leds_Accross = 30;
        state.Leds_Down = 6;
        state.iBitmap = 1;
        state.iBitmap_Width = 7;
        state.iBitmap_Height = 8;
        state.iCurrent_Position = 17;
        // The pictures are loaded through the fake platform so that they count as live objects.
        // The change then has real handles to release, and the count of 2 at the end shows that
        // none leaked or was deleted without a replacement.
        state.hbmpOff = LoadBitmap(kModule, MAKEINTRESOURCE(8011));
        state.hbmpOn = LoadBitmap(kModule, MAKEINTRESOURCE(8012));
        std::strcpy(state.caText, "OLD");
        module.CreateMatrix(kDemo);
        if (c.before.bEnabled == 1)
            SetTimer(kHwnd, 1, 200, kTimerInstance);
        // Timer 2 needs both flags. A disabled sign with bFlashing 1 starts without timers, which
        // is the situation that the row about enabling while flashing begins from.
        if (c.before.bEnabled == 1 && c.before.bFlashing == 1)
            SetTimer(kHwnd, 2, 1000, kTimerInstance);
        const std::vector<int16_t> matrixBefore(&state.iMatrix[0][0], &state.iMatrix[0][0] + 20000);
        // This drops the bitmap loads and timer starts made while preparing the row, so the log
        // holds just the calls of the change itself.
        Log().clear();

        EXPECT_EQ(Send(0x1005, 11, 0), kDefaultResult);
        EXPECT_EQ(Log(), c.calls);
        EXPECT_EQ((Flags{state.bEnabled, state.bFlashing, state.bInverse}), c.after);
        EXPECT_EQ(TimerIds(), c.timersAfter);
        // An empty caption does overwrite caText, from "OLD" to "", although the matrix and
        // Text_Length keep the running message. caText is therefore not a reliable record of what
        // the sign shows.
        EXPECT_EQ(std::string(state.caText), c.caText);
        EXPECT_EQ(state.iBitmap, c.iBitmap);
        EXPECT_EQ(state.Leds_Accross, 30);
        EXPECT_EQ(LiveObjects().strings, 0) << "the caption's string handle is released";
        EXPECT_EQ(LiveObjects().bitmaps, 2);

        const std::vector<int16_t> matrixAfter(&state.iMatrix[0][0], &state.iMatrix[0][0] + 20000);
        if (c.rebuilt) {
            // One is added to the caption's characters: 12 in "HELLO, WOR1D" give 13, and the
            // caption cut to 254 gives 255.
            EXPECT_EQ(state.Text_Length, static_cast<int16_t>(c.caText.size() + 1));
            EXPECT_EQ(state.bReset_Content, 1);
            // The expected matrix is built from the stored text, already upper-cased and cut, and
            // it overwrites iMatrix. That is why matrixAfter was copied out first.
            module.CreateMatrix(c.caText.c_str());
            EXPECT_TRUE(std::equal(matrixAfter.begin(), matrixAfter.end(), &state.iMatrix[0][0]));
        } else {
            EXPECT_EQ(state.Text_Length, 36);
            EXPECT_EQ(state.bReset_Content, 0);
            EXPECT_EQ(matrixAfter, matrixBefore);
        }
        EXPECT_EQ(state.iCurrent_Position, 17) << "the read position belongs to the scroll step";
    }
}

TEST_F(ControlProcedureTest, TheFirstChangeAfterCreationDisablesWhateverAnEarlierSignLeft) {
    for (int16_t enabledBefore : {0, 1}) {
        SCOPED_TRACE(enabledBefore);
        SetUp();
        // With 0 left over from an earlier sign, a plain comparison of bEnabled with the host's 0
        // would find no change and leave timer 1, started by creation, running. Both starting
        // values must therefore lead to the same Stop(1).
        state.bEnabled = enabledBefore;
        Create();
        HostValues() = Answers(0, "");
        Send(0x1005, 11, 0);
        EXPECT_EQ(Log(), Get(4) + Stop(1) + CaptionRead(kHsz) + kLengthFlash + kSameLooks + kDefault);
        EXPECT_EQ(state.bEnabled, 0);
        EXPECT_TRUE(RunningTimers().empty());

        // From then on Enabled 0 is no change.
        Log().clear();
        Send(0x1005, 11, 0);
        // The second caption read gets the next string handle, hence kHsz + 1: clearing the log
        // does not restart the handle numbers. Stop(1) is absent because the sign is already
        // disabled.
        EXPECT_EQ(Log(), Get(4) + CaptionRead(kHsz + 1) + kLengthFlash + kSameLooks + kDefault);
    }
}

TEST_F(ControlProcedureTest, LedTypeSelectsItsPicturesAndPitch) {
    struct Look {
        int16_t ledType;
        WORD off, on;
        int16_t width, height;
    };
    const Look looks[] = {
        {0, 8020, 8014, 4, 5}, {1, 8011, 8012, 7, 8}, {2, 8019, 8018, 4, 5},
        // Every other value gives the red 7 x 8 look.
        {3, 8017, 8015, 7, 8}, {7, 8017, 8015, 7, 8}, {-1, 8017, 8015, 7, 8}, {255, 8017, 8015, 7, 8},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.ledType);
        SetUp();
        Create();
        HostValues().ledType.value = look.ledType;
        Send(0x1005, 13, 0);
        // iBitmap keeps the raw property value even when the look falls back. LedType 255 leaves
        // 255 here while the pictures are 8017 and 8015 with a pitch of 7 x 8, so code that reads
        // iBitmap must expect values beyond the named looks.
        EXPECT_EQ(state.iBitmap, look.ledType);
        EXPECT_EQ(state.hbmpOff, look.off);
        EXPECT_EQ(state.hbmpOn, look.on);
        EXPECT_EQ(state.iBitmap_Width, look.width);
        EXPECT_EQ(state.iBitmap_Height, look.height);
        EXPECT_EQ(LiveObjects().bitmaps, 2);
    }
}

TEST_F(ControlProcedureTest, LengthIsLimitedToTheDisplayMatrixWhileThePropertyKeepsItsValue) {
    // Each pair is the property value and the width stored for it. The limits cut on both sides:
    // 2000 becomes 1999 and -1 becomes 0, while 0 and 1999 themselves pass unchanged.
    const std::pair<int16_t, int16_t> lengths[] = {
        {30, 30}, {0, 0}, {1, 1}, {1999, 1999},
        {2000, 1999}, {32767, 1999}, {-1, 0}, {-32768, 0},  // outside 0..1999: limited
    };
    for (auto [length, stored] : lengths) {
        SCOPED_TRACE(length);
        SetUp();
        Create();
        HostValues().length.value = length;
        Send(0x1005, 11, 0);
        EXPECT_EQ(state.Leds_Accross, stored);
        EXPECT_EQ(HostValues().length.value, length);
        for (const std::string& call : Log())
            EXPECT_EQ(call.find("VBSETCONTROLPROPERTY"), std::string::npos) << "the property is not written back";
        Tick(1);  // the scroll step and the painting stay inside the matrix
    }
    // A failed read keeps the width.
    SetUp();
    Create();
    // The failing read still delivers a value, 77, which differs from the current 30. A procedure
    // that ignored the error code would store it and be caught by the next check.
    HostValues().length = {77, VB_ERR_BAD_CONTROL};
    Send(0x1005, 11, 0);
    EXPECT_EQ(state.Leds_Accross, 30);
}

// ---- The About box ------------------------------------------------------------

TEST_F(ControlProcedureTest, ShowAboutRunsTheBoxWithBothTimersStopped) {
    for (int16_t flashing : {0, 1}) {
        for (int16_t enabled : {1, 0}) {
            SCOPED_TRACE(std::string("bFlashing ") + std::to_string(flashing) + ", bEnabled " +
                         std::to_string(enabled));
            SetUp();
            Create();
            // The flags are set after creation, and the timers are then brought in line with them:
            // timer 1 is stopped for a disabled sign, and timer 2 runs only when the sign is both
            // enabled and flashing.
            state.bEnabled = enabled;
            state.bFlashing = flashing;
            if (enabled == 0)
                KillTimer(kHwnd, 1);
            if (flashing && enabled)
                SetTimer(kHwnd, 2, 1000, kTimerInstance);
            Log().clear();
            // The value 99 is a marker. If the dialog hook did not run, the list would not be
            // empty and the later check would fail, instead of passing without having looked at
            // the timers.
            std::vector<UINT> timersWhileOpen{99};
            SetDialogHook([&](FARPROC dlgproc) {
                timersWhileOpen = TimerIds();
                EXPECT_EQ(dlgproc, FarAddress(4));
            });

            EXPECT_EQ(Send(0x04C8), 0);
            const Seq dialog = {Call("GetProcAddress", kModule, "ABOUTDLGPROC"),
                                Call("VBDIALOGBOXPARAM", kModule, "ABOUT", FarAddress(4), 0)};
            // Stopping and restarting timer 2 follows bFlashing alone. With bFlashing 1 and
            // bEnabled 0 no timer ran before the box opened, yet Stop(2) is logged and both timers
            // run after it closes.
            EXPECT_EQ(Log(), Stop(1) + (flashing ? Stop(2) : Seq{}) + dialog + Start(1) + (flashing ? Start(2) : Seq{}));
            EXPECT_TRUE(timersWhileOpen.empty());
            // Closing restarts timer 1 even when the control is disabled.
            EXPECT_EQ(TimerIds(), (flashing ? std::vector<UINT>{1, 2} : std::vector<UINT>{1}));
        }
    }
}

TEST_F(ControlProcedureTest, TimerChangesWhileTheBoxIsShownTakeEffectWhenItCloses) {
    struct AboutCase {
        const char* what;
        Host host;       // answered to the change made while the box is shown
        Flags before;    // timers 1 and 2 running as bFlashing says
        Seq afterClose;  // the calls after the box has closed
        std::vector<UINT> timersAfter;
    };
    // A change made while the box is open is remembered and carried out at the close. For "abc"
    // with Enabled 0, the disabling cancels timer 1 and the caption asks for it again, so Start(1)
    // follows. With an empty caption nothing asks again, and no timer starts.
    const AboutCase cases[] = {
        {"a caption's restart of timer 1 waits for the close", Answers(1, "abc"), {}, Start(1), {1}},
        {"disabling with an empty caption keeps both stopped", Answers(0, "", -1), {.bFlashing = 1}, {}, {}},
        {"disabling with a caption: the caption's restart is the last word", Answers(0, "abc"), {}, Start(1), {1}},
        {"Flash switched on starts timer 2 at the close", Answers(1, "", -1), {}, Start(1) + Start(2), {1, 2}},
        {"Flash switched off leaves timer 2 stopped", Answers(1, "", 0), {.bFlashing = 1}, Start(1), {1}},
    };
    const Seq dialog = {Call("GetProcAddress", kModule, "ABOUTDLGPROC"),
                        Call("VBDIALOGBOXPARAM", kModule, "ABOUT", FarAddress(4), 0)};
    for (const AboutCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Create();
        state.bEnabled = 1;
        state.bFlashing = c.before.bFlashing;
        if (c.before.bFlashing)
            SetTimer(kHwnd, 2, 1000, kTimerInstance);
        Log().clear();
        int boxes = 0;
        SetDialogHook([&](FARPROC) {
            // The hook itself sends the show-About message. Should that wrongly open a second box,
            // this return prevents endless recursion, and the count of 2 then fails the check
            // after the close.
            if (++boxes > 1)
                return;
            HostValues() = c.host;
            // The log already holds the stops and the dialog call that led here. Remembering its
            // size limits the search below to the calls made while the box is shown.
            const size_t from = Log().size();
            Send(0x1005, 11, 0);
            // Asking again while the box is shown does nothing.
            EXPECT_EQ(Send(0x1009, 3, 0), 1);
            EXPECT_EQ(Send(0x04C8), 0);
            for (size_t i = from; i < Log().size(); ++i)
                for (const char* call : {"SetTimer", "KillTimer", "PostMessage", "VBDIALOGBOXPARAM"})
                    EXPECT_EQ(Log()[i].rfind(call, 0), std::string::npos) << Log()[i] << " while the box is shown";
            EXPECT_TRUE(RunningTimers().empty());
            // Everything logged up to now belongs to the open box. Clearing it leaves just the
            // calls made after the hook returns, which are compared with afterClose.
            Log().clear();
        });

        Send(0x04C8);
        EXPECT_EQ(boxes, 1);
        EXPECT_EQ(Log(), c.afterClose);
        EXPECT_EQ(TimerIds(), c.timersAfter);
    }
}

TEST_F(ControlProcedureTest, AboutDlgProcEndsTheBoxOnOkAndCancelOnly) {
    struct DialogCase {
        const char* what;
        UINT msg;
        WPARAM wp;
        BOOL result;
        Seq calls;
    };
    // The dialog has a window handle different from the control's, so EndDialog is shown to
    // receive the dialog's own handle.
    constexpr HWND kDlg = 0x0077;
    // The result 1 means the message was handled, not that the box closes: initialisation and
    // commands 0 and 3 also answer 1. OK and cancel both end the box with the value 1, so the
    // caller cannot tell them apart by it.
    const DialogCase cases[] = {
        {"initialisation", 0x0110, 0, 1, {}},
        {"OK, also for Enter", 0x0111, 1, 1, {Call("EndDialog", kDlg, 1)}},
        {"cancel: Esc and Close", 0x0111, 2, 1, {Call("EndDialog", kDlg, 1)}},
        {"another command keeps the box open", 0x0111, 3, 1, {}},
        {"command 0", 0x0111, 0, 1, {}},
        {"close request left to the system", 0x0010, 0, 0, {}},
        {"keys left to the system", 0x0100, 0x0D, 0, {}},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        EXPECT_EQ(module.AboutDlgProc(kDlg, c.msg, c.wp, 0), c.result);
        EXPECT_EQ(Log(), c.calls);
    }
}

// ---- The timers over a whole session --------------------------------------------

TEST_F(ControlProcedureTest, TimersFollowTheSessionFromCreationToDestruction) {
    using Timers = std::map<UINT, Timer>;
    // Timer 1 scrolls every 200 ms and timer 2 flashes every 1000 ms. Comparing whole maps checks
    // the period and the callback as well as which timers are running.
    const Timer scroll{200, kTimerInstance}, flash{1000, kTimerInstance};

    Create();
    EXPECT_EQ(RunningTimers(), (Timers{{1, scroll}}));

    HostValues() = Answers(1, "", 0);
    Send(0x1005, 4, 0);  // enables: timer 1 restarted
    EXPECT_EQ(RunningTimers(), (Timers{{1, scroll}}));

    HostValues().flash.value = -1;
    Send(0x1005, 10, 0);
    EXPECT_EQ(RunningTimers(), (Timers{{1, scroll}, {2, flash}}));

    std::vector<UINT> whileOpen{99};
    SetDialogHook([&](FARPROC) { whileOpen = TimerIds(); });
    EXPECT_EQ(Send(0x1009, 3, 0), 1);
    EXPECT_EQ(RunningTimers().size(), 2u) << "the box opens only when the posted message comes back";
    // The pop-up message merely posts, and the fake platform does not deliver it by itself, so the
    // test sends the show-About message in its place.
    Send(0x04C8);
    EXPECT_TRUE(whileOpen.empty());
    EXPECT_EQ(RunningTimers(), (Timers{{1, scroll}, {2, flash}}));

    HostValues().enabled.value = 0;
    Send(0x1005, 4, 0);  // disables with an empty caption: all stops
    EXPECT_TRUE(RunningTimers().empty());
    // Disabling stops the flash timer but leaves the flag at 1. The About box opened next goes by
    // that flag, which is why timer 2 comes back although the sign is still disabled.
    EXPECT_EQ(state.bFlashing, 1);

    Send(0x04C8);  // the About box restarts both whatever bEnabled holds
    EXPECT_EQ(RunningTimers(), (Timers{{1, scroll}, {2, flash}}));

    // Flash 0 stops timer 2 while the host still answers Enabled 0. As the sign already counts as
    // disabled, that answer is no change, and timer 1, restarted by the About box, keeps running
    // until destruction.
    HostValues().flash.value = 0;
    Send(0x1005, 10, 0);
    EXPECT_EQ(RunningTimers(), (Timers{{1, scroll}}));

    Send(0x0002);
    EXPECT_TRUE(RunningTimers().empty());
    EXPECT_EQ(LiveObjects(), Live{});
}

}  // namespace
}  // namespace fake
