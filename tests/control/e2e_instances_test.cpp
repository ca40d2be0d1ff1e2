// Several Lumaro signs on one form, each with its own copy of the module's
// data (the platform's default): every sign shows its own caption and look
// at its own five columns a second, as it would alone on a form, through
// property changes, an About box and the destruction of the others. The
// real host and platform on the virtual clock; each sign's window is
// compared with the independent sign model.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "e2e_support.h"

namespace e2e {
namespace {

using vk::platform::CaptureWindow;
using vk::platform::Image;
using vk::platform::Now;
using vk::platform::RunUntil;

// Sign A: "Mono one" in the large silver look; sign B: "Red two" in red.
const char* const kTwoSigns =
    "VERSION 2.00\r\n"
    "Begin Form Form1\r\n"
    "   Height = 3600\r\n"
    "   Width = 4800\r\n"
    "   Begin Lumaro A\r\n"
    "      Caption = \"Mono one\"\r\n"
    "      LedType = 1\r\n"
    "      Top = 120\r\n"
    "   End\r\n"
    "   Begin Lumaro B\r\n"
    "      Caption = \"Red two\"\r\n"
    "      LedType = 3\r\n"
    "      Top = 1200\r\n"
    "   End\r\n"
    "End\r\n";

// One of the two alone on a form of its own.
std::string Alone(const std::string& name, const std::string& caption, int ledType) {
    return "VERSION 2.00\r\nBegin Form Form1\r\n   Begin Lumaro " + name + "\r\n      Caption = \"" + caption +
           "\"\r\n      LedType = " + std::to_string(ledType) + "\r\n   End\r\nEnd\r\n";
}

// A sign and its model: what a freshly made sign with this caption and look
// shows after the form's property change.
struct Sign {
    HCTL hctl = 0;
    HWND hwnd = 0;
    SignModel model;
};

Sign MakeSign(HCTL hctl, const std::string& caption, int ledType) {
    Sign s;
    s.hctl = hctl;
    s.hwnd = vk::host::ControlWindow(hctl);
    s.model.Demo();
    s.model.Caption(caption);
    s.model.ledType = ledType;
    return s;
}

::testing::AssertionResult ShowsItsModel(const Sign& s) {
    const Image expected = s.model.Frame();
    return SameImage(Crop(CaptureWindow(s.hwnd), expected.width, expected.height), expected);
}

class SignsOfTheirOwn : public ::testing::Test {
 protected:
    void SetUp() override {
        LoadControlModuleOnVirtualClock();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(vk::platform::SetModuleState(vk::platform::ModuleState::PerControl));
    }
    void TearDown() override {
        vk::host::Reset();
        vk::platform::Reset();
    }

    // The form, loaded now; its controls in the order of the file.
    std::vector<HCTL> Load(const std::string& text) {
        const vk::host::LoadResult loaded = vk::host::LoadFormText(text, "signs.frm");
        EXPECT_TRUE(loaded.status.ok) << loaded.status.message;
        form = loaded.form;
        return vk::host::Controls(loaded.form);
    }
    // A and B of kTwoSigns, loaded now.
    void LoadTwo() {
        const std::vector<HCTL> controls = Load(kTwoSigns);
        ASSERT_EQ(controls.size(), 2u);
        a = MakeSign(controls[0], "Mono one", 1);
        b = MakeSign(controls[1], "Red two", 3);
    }
    void Set(const Sign& s, const std::string& name, const std::string& value) {
        const vk::host::Status status = vk::host::SetProperty(s.hctl, name, value);
        ASSERT_TRUE(status.ok) << name << " = " << value << ": " << status.message;
    }

    vk::host::FormId form = 0;
    Sign a, b;
};

// The frames of the form's only sign after each of `ticks` scroll ticks
// from now.
std::vector<Image> RecordAlone(const std::vector<HCTL>& controls, int ticks) {
    std::vector<Image> frames;
    EXPECT_EQ(controls.size(), 1u);
    if (controls.size() != 1)
        return frames;
    const HWND hwnd = vk::host::ControlWindow(controls[0]);
    const uint32_t start = Now();
    for (int i = 1; i <= ticks; ++i) {
        (void)RunUntil(start + 200u * static_cast<uint32_t>(i));
        frames.push_back(CaptureWindow(hwnd));
    }
    return frames;
}

TEST_F(SignsOfTheirOwn, TwoSignsShowFrameForFrameWhatEachShowsAloneAtFiveColumnsASecond) {
    // Each sign alone first, on a form closed again before the next: the
    // signs made afterwards start from the data as the module was loaded,
    // not from what these left.
    constexpr int kTicks = 60;
    std::vector<std::vector<Image>> alone;
    for (const auto& [name, caption, ledType] :
         {std::tuple{"A", "Mono one", 1}, std::tuple{"B", "Red two", 3}}) {
        alone.push_back(RecordAlone(Load(Alone(name, caption, ledType)), kTicks));
        vk::host::CloseForm(form);
        (void)RunUntil(Now() + 100);
    }

    LoadTwo();
    const uint32_t start = Now();
    for (int i = 1; i <= kTicks; ++i) {
        (void)RunUntil(start + 200u * static_cast<uint32_t>(i));
        a.model.Step();
        b.model.Step();
        ASSERT_EQ(CaptureWindow(a.hwnd), alone[0][static_cast<size_t>(i - 1)]) << "sign A, tick " << i;
        ASSERT_EQ(CaptureWindow(b.hwnd), alone[1][static_cast<size_t>(i - 1)]) << "sign B, tick " << i;
        // One column a tick, five a second: the model steps once per tick.
        ASSERT_TRUE(ShowsItsModel(a)) << "sign A, tick " << i;
        ASSERT_TRUE(ShowsItsModel(b)) << "sign B, tick " << i;
    }
    EXPECT_EQ(vk::platform::ModuleInstances(GetModuleHandle("VANTIK")), 2);
}

// A change to sign A, made at a scroll tick (2000 ms): A restarts its message
// (every change rebuilds a non-empty caption) with the change applied; B
// goes on as before.
struct Change {
    const char* property;
    const char* value;
    const char* caption;  // A's caption afterwards
    int ledType;          // A's look afterwards
    bool flash;
};
constexpr Change kChanges[] = {
    {"Caption", "Third sign", "Third sign", 1, false},
    {"LedType", "0", "Mono one", 0, false},
    {"Flash", "True", "Mono one", 1, true},
};

void PrintTo(const Change& c, std::ostream* os) { *os << c.property << " = " << c.value; }

class AChangeToOneSign : public SignsOfTheirOwn, public ::testing::WithParamInterface<Change> {};

TEST_P(AChangeToOneSign, LeavesTheOtherUntouched) {
    const Change& change = GetParam();
    LoadTwo();
    for (uint32_t t = 200; t <= 2000; t += 200) {
        (void)RunUntil(t);
        a.model.Step();
        b.model.Step();
    }
    Set(a, change.property, change.value);
    a.model.Caption(change.caption);
    a.model.ledType = change.ledType;
    for (uint32_t t = 2200; t <= 6000; t += 200) {
        (void)RunUntil(t);
        a.model.Step();
        b.model.Step();
        // The flash timer starts with the change; its ticks come after the
        // scroll ticks due with them.
        a.model.inverse = change.flash && (t - 2000 - 1) / 1000 % 2 == 1;
        ASSERT_TRUE(ShowsItsModel(a)) << "sign A at " << t << " ms";
        ASSERT_TRUE(ShowsItsModel(b)) << "sign B at " << t << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(CaptionLedTypeFlash, AChangeToOneSign, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.property); });

TEST_F(SignsOfTheirOwn, TheAboutBoxOfOneStopsOnlyThatSignsTimers) {
    LoadTwo();
    for (uint32_t t = 200; t <= 1000; t += 200) {
        (void)RunUntil(t);
        a.model.Step();
        b.model.Step();
    }
    // A's box opens as the posted message arrives and closes at 2050 ms;
    // meanwhile B's ticks come through the box's own loop and switch to B's
    // data and back to A's, whose call is still running underneath.
    int depth = -1;
    for (uint32_t t = 1250; t <= 2050; t += 200) {
        vk::platform::ScheduleAt(t, [this, &depth] {
            depth = vk::platform::ModalDepth();
            b.model.Step();
            EXPECT_TRUE(ShowsItsModel(b)) << "sign B behind A's box at " << Now() << " ms";
            EXPECT_TRUE(ShowsItsModel(a)) << "sign A moved behind its box at " << Now() << " ms";
        });
    }
    vk::platform::ScheduleAt(2050, [] { vk::platform::InjectKey(VK_RETURN, 0, '\r'); });
    ASSERT_TRUE(vk::host::PopUp(a.hctl, "About").ok);
    (void)RunUntil(2100);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(vk::platform::ModalDepth(), 0);

    // A's timer starts again as its box closes; B's keeps its own time.
    for (uint32_t t = 2150; t <= 5000; t += 50) {
        (void)RunUntil(t);
        if (t % 200 == 0)
            b.model.Step();
        if ((t - 2050) % 200 == 0)
            a.model.Step();
        ASSERT_TRUE(ShowsItsModel(a)) << "sign A at " << t << " ms";
        ASSERT_TRUE(ShowsItsModel(b)) << "sign B at " << t << " ms";
    }
}

class DestroyingOneSign : public SignsOfTheirOwn, public ::testing::WithParamInterface<bool> {};

TEST_P(DestroyingOneSign, LeavesTheOtherRunningAndTheLastLeavesNothing) {
    const vk::platform::LiveCounts before = vk::platform::Live();
    LoadTwo();
    const vk::host::FormId twoSigns = form;
    for (uint32_t t = 200; t <= 1000; t += 200) {
        (void)RunUntil(t);
        a.model.Step();
        b.model.Step();
    }
    const bool aGoesFirst = GetParam();
    vk::host::RemoveControl(aGoesFirst ? a.hctl : b.hctl);
    Sign& survivor = aGoesFirst ? b : a;
    for (uint32_t t = 1200; t <= 4000; t += 200) {
        (void)RunUntil(t);
        survivor.model.Step();
        ASSERT_TRUE(ShowsItsModel(survivor)) << "the survivor at " << t << " ms";
    }
    vk::host::RemoveControl(survivor.hctl);
    vk::host::CloseForm(twoSigns);
    EXPECT_EQ(vk::platform::Live(), before) << "each sign's pictures, instance and timers freed";
    EXPECT_EQ(vk::platform::ModuleInstances(GetModuleHandle("VANTIK")), 0);
}

INSTANTIATE_TEST_SUITE_P(EitherOrder, DestroyingOneSign, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "AGoesFirst" : "BGoesFirst"; });

TEST_F(SignsOfTheirOwn, EachSignOfAControlArrayShowsItsOwn) {
    struct Element {
        const char* caption;
        int ledType;
    };
    const Element elements[] = {{"First row", 0}, {"Second", 2}, {"3rd of three", 3}};
    std::string text = "VERSION 2.00\r\nBegin Form Form1\r\n   Height = 4800\r\n";
    for (int i = 0; i < 3; ++i) {
        text += "   Begin Lumaro row\r\n      Caption = \"" + std::string(elements[i].caption) +
                "\"\r\n      Index = " + std::to_string(i) + "\r\n      LedType = " +
                std::to_string(elements[i].ledType) + "\r\n      Top = " + std::to_string(120 + 1000 * i) +
                "\r\n   End\r\n";
    }
    text += "End\r\n";
    const std::vector<HCTL> controls = Load(text);
    ASSERT_EQ(controls.size(), 3u);
    std::vector<Sign> signs;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(vk::host::ControlIndex(controls[static_cast<size_t>(i)]), i);
        signs.push_back(MakeSign(controls[static_cast<size_t>(i)], elements[i].caption, elements[i].ledType));
    }
    for (uint32_t t = 200; t <= 8000; t += 200) {
        (void)RunUntil(t);
        for (size_t i = 0; i < signs.size(); ++i) {
            signs[i].model.Step();
            ASSERT_TRUE(ShowsItsModel(signs[i])) << "row(" << i << ") at " << t << " ms";
        }
    }
}

}  // namespace
}  // namespace e2e
