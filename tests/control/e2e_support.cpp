// The independent sign model, the .bmp reader and the end-to-end fixture of
// e2e_support.h.
#include "e2e_support.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

namespace e2e {
namespace {

// The sign's font, four dots wide and five high: '#' lit, '.' dark. Every
// character not listed is a blank block.
struct Glyph {
    // Matched exactly by GlyphOf. The table holds digits and capitals only, so a lower-case letter
    // that reaches Build without passing through Caption comes out blank.
    char ch;
    const char* rows[5];
};
constexpr Glyph kFont[] = {
    {'0', {".##.", "#..#", "#..#", "#..#", ".##."}}, {'1', {"##..", ".#..", ".#..", ".#..", "###."}},
    {'2', {".##.", "#..#", "..#.", ".#..", "####"}}, {'3', {".##.", "...#", ".##.", "...#", ".##."}},
    {'4', {"#..#", "#..#", "####", "...#", "...#"}}, {'5', {"####", "#...", "###.", "...#", "###."}},
    {'6', {".##.", "#...", "###.", "#..#", ".##."}}, {'7', {"####", "...#", "..##", "...#", "...#"}},
    {'8', {".##.", "#..#", ".##.", "#..#", ".##."}}, {'9', {".##.", "#..#", ".##.", "...#", "...#"}},
    {'A', {".##.", "#..#", "####", "#..#", "#..#"}}, {'B', {"###.", "#..#", "###.", "#..#", "###."}},
    {'C', {".##.", "#..#", "#...", "#..#", ".##."}}, {'D', {"###.", "#..#", "#..#", "#..#", "###."}},
    {'E', {"####", "#...", "###.", "#...", "####"}}, {'F', {"####", "#...", "###.", "#...", "#..."}},
    {'G', {".##.", "#...", "#.##", "#..#", ".##."}}, {'H', {"#..#", "#..#", "####", "#..#", "#..#"}},
    {'I', {"###.", ".#..", ".#..", ".#..", "###."}}, {'J', {"...#", "...#", "...#", "#..#", ".##."}},
    {'K', {"#..#", "#.#.", "##..", "#.#.", "#..#"}}, {'L', {"#...", "#...", "#...", "#...", "####"}},
    {'M', {"#..#", "####", "#..#", "#..#", "#..#"}}, {'N', {"#..#", "##.#", "#.##", "#..#", "#..#"}},
    {'O', {".##.", "#..#", "#..#", "#..#", ".##."}}, {'P', {"###.", "#..#", "###.", "#...", "#..."}},
    {'Q', {".##.", "#..#", "#..#", "#.#.", ".#.#"}}, {'R', {"###.", "#..#", "###.", "#..#", "#..#"}},
    {'S', {".###", "#...", ".##.", "...#", "###."}}, {'T', {"###.", ".#..", ".#..", ".#..", ".#.."}},
    {'U', {"#..#", "#..#", "#..#", "#..#", ".##."}}, {'V', {"#.#.", "#.#.", "#.#.", "#.#.", ".#.."}},
    {'W', {"#..#", "#..#", "#..#", "####", ".##."}}, {'X', {"#.#.", "#.#.", ".#..", "#.#.", "#.#."}},
    {'Y', {"#.#.", "#.#.", ".#..", ".#..", ".#.."}}, {'Z', {"####", "...#", ".#..", "#...", "####"}},
};

// Returns nullptr for a character without a glyph; Build turns that into four dark columns instead
// of skipping the character, so the spacing stays at five columns each.
const Glyph* GlyphOf(char c) {
    for (const Glyph& g : kFont)
        if (g.ch == c)
            return &g;
    return nullptr;
}

// Little-endian read. The top byte is widened before its shift so that bit 31 is not reached in
// signed int. The caller must have checked that at + 3 lies inside b.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

}  // namespace

// Decodes into 0x00RRGGBB pixels. A failure is recorded as non-fatal and an empty image is
// returned; a file that cannot be opened reads as zero bytes and ends in the first check.
Image ReadBmp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 54 bytes are the 14-byte file header plus the 40-byte info header, so the fixed-offset reads
    // below, the last of them at 46 to 49, stay in range.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
        ADD_FAILURE() << path << ": not a .bmp file";
        return {};
    }
    const uint32_t pixelsAt = U32(b, 10), infoSize = U32(b, 14);
    const int width = static_cast<int32_t>(U32(b, 18));
    // Read as signed: a negative height marks a file whose rows are stored top-down.
    const int height = static_cast<int32_t>(U32(b, 22));
    const int bits = U16(b, 28);
    const uint32_t compression = U32(b, 30);
    // A colour count of 0 means a full palette: 16 entries at 4 bits, 256 at 8 bits. A 24-bit file
    // needs none.
    const uint32_t colours = U32(b, 46) != 0 ? U32(b, 46) : (bits <= 8 ? 1u << bits : 0u);
    const int rows = height < 0 ? -height : height;
    // Rows are padded to a multiple of four bytes: 7 pixels at 4 bits are 28 bits, and (28 + 31) /
    // 32 * 4 gives 4 bytes; at 24 bits they are 168 bits and give 24 bytes.
    const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
    if (compression != 0 || (bits != 4 && bits != 8 && bits != 24) || width <= 0 ||
        pixelsAt + stride * rows > b.size() || 14 + infoSize + 4 * colours > b.size()) {
        ADD_FAILURE() << path << ": unsupported or truncated .bmp";
        return {};
    }
    Image image{width, rows, std::vector<uint32_t>(static_cast<size_t>(width) * rows)};
    for (int y = 0; y < rows; ++y) {
        // In a bottom-up file the last stored row is the top one: with 8 rows, y = 0 reads stored
        // row 7.
        const size_t row = pixelsAt + stride * static_cast<size_t>(height < 0 ? y : rows - 1 - y);
        for (int x = 0; x < width; ++x) {
            uint32_t rgb;
            if (bits == 24) {
                const size_t p = row + 3 * static_cast<size_t>(x);
                rgb = b[p + 2] << 16 | b[p + 1] << 8 | b[p];
            } else {
                // At 4 bits a byte holds two pixels, the left one in the high half: x = 0 shifts
                // by 4, x = 1 by 0.
                const unsigned index = bits == 8 ? b[row + x] : (b[row + x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
                const size_t entry = 14 + infoSize + 4 * static_cast<size_t>(index);
                rgb = b[entry + 2] << 16 | b[entry + 1] << 8 | b[entry];
            }
            image.pixels[static_cast<size_t>(y) * width + x] = rgb;
        }
    }
    return image;
}

// The pictures are read once, on the first call, and kept, so the returned reference stays valid.
// Any value outside 0 to 2, such as -1 or 7, selects entry 3.
const Look& LookFor(int ledType) {
    static const std::map<int, Look> looks = [] {
        const auto read = [](int id) { return ReadBmp(std::string(VANTIK_RESOURCE_DIR) + "/led" + std::to_string(id) + ".bmp"); };
        return std::map<int, Look>{{0, {read(8014), read(8020)}},
                                   {1, {read(8012), read(8011)}},
                                   {2, {read(8018), read(8019)}},
                                   {3, {read(8015), read(8017)}}};
    }();
    return looks.at(ledType >= 0 && ledType <= 2 ? ledType : 3);
}

SignModel::SignModel() = default;

// Overwrites the message from column 0 and leaves the scroll position alone. The 36 characters of
// the demonstration text fill 180 columns, and the tail loop adds 989 dark ones. Columns after the
// tail may keep an older message, but Step reads no index above 1022.
void SignModel::Build(std::string_view text) {
    size_t x = 0;
    const auto column = [&](const Glyph* g, int k) {
        // Reached with long captions: 254 characters need 1270 columns plus a tail of 771, which
        // is 2041 against the 2000 there are.
        if (x >= message_.size())
            return;  // the text's columns always fit; only a long tail is cut
        for (int r = 0; r < 5; ++r)
            message_[x][r] = g != nullptr && g->rows[r][k] == '#';
        ++x;
    };
    for (char c : text) {
        const Glyph* g = GlyphOf(c);
        for (int k = 0; k < 4; ++k)
            column(g, k);
        column(nullptr, 0);
    }
    for (size_t i = text.size(); i <= 1024; ++i)
        column(nullptr, 0);
}

// Changes the message but not the display columns, so what is already on the sign goes on
// scrolling out while the new text enters from the right.
void SignModel::Caption(std::string_view text) {
    std::string s(text.substr(0, 254));
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    if (s.empty())
        return;  // an empty caption leaves the running message
    Build(s);
    // The extra unit delays the wrap by five columns: 12 characters give 13, so Step wraps when
    // the position reaches 65, after the 60 text columns and 4 dark ones.
    textLength_ = static_cast<int>(s.size()) + 1;
    reset_ = true;
}

// Without the extra unit of Caption, the wrap comes at position 180, so the dark column after the
// last character is skipped and the text repeats every 179 ticks.
void SignModel::Demo() {
    Build("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    textLength_ = 36;
}

// The position is 1-based. A pending reset and the wraps are settled before the column is read, so
// the read is always from a valid position.
void SignModel::Step() {
    if (reset_) {
        position_ = 1;
        reset_ = false;
    }
    // Both limits must be reached, so a short text first crosses a wide sign: 3 characters give 4
    // * 5 = 20, but with 30 columns across the wrap waits for position 30.
    if (position_ >= across && position_ >= textLength_ * 5)
        position_ = 1;
    // Caps long captions: 254 characters would wrap at 1275, but the position goes back at 1024,
    // so only the first 1023 message columns are ever shown.
    if (position_ >= 1024)
        position_ = 1;
    // Ascending order matters, since each column is read before it is overwritten. This moves the
    // staged column into the last visible place.
    for (int c = 0; c < across; ++c)
        display_[c] = display_[c + 1];
    // The five glyph rows go to rows 1 to 5, with rows 0 and 6 dark as a border. The column
    // becomes visible only at the next step, when the shift moves it to across - 1.
    display_[across] = {0, message_[position_ - 1][0], message_[position_ - 1][1], message_[position_ - 1][2],
                        message_[position_ - 1][3], message_[position_ - 1][4], 0};
    ++position_;
}

Image SignModel::Frame() const {
    const Look& look = LookFor(ledType);
    const int w = look.on.width, h = look.on.height;
    Image frame{w * across, h * 7, std::vector<uint32_t>(static_cast<size_t>(w) * across * h * 7)};
    for (int c = 0; c < across; ++c) {
        for (int r = 0; r < 7; ++r) {
            // Inversion flips every LED, the dark border rows included.
            const bool lit = (display_[c][r] == 1) != inverse;
            const Image& picture = lit ? look.on : look.off;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    frame.pixels[static_cast<size_t>(r * h + y) * frame.width + c * w + x] = picture.At(x, y);
        }
    }
    return frame;
}

// Never reads outside the image: if it is smaller than asked for, the result is smaller too, and
// SameImage then reports a size mismatch.
Image Crop(const Image& image, int width, int height) {
    Image out{std::min(width, image.width), std::min(height, image.height), {}};
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.pixels.push_back(image.At(x, y));
    return out;
}

::testing::AssertionResult SameImage(const Image& actual, const Image& expected) {
    if (actual.width != expected.width || actual.height != expected.height)
        return ::testing::AssertionFailure() << "size " << actual.width << " x " << actual.height << ", expected "
                                             << expected.width << " x " << expected.height;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x)
            if (actual.At(x, y) != expected.At(x, y))
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << std::hex << actual.At(x, y) << ", expected "
                       << expected.At(x, y);
    return ::testing::AssertionSuccess();
}

vk::platform::ModuleState gModuleState = vk::platform::ModuleState::PerControl;

void LoadControlModuleOnVirtualClock() {
    vk::host::Reset();
    vk::platform::Reset();
    ASSERT_TRUE(vk::platform::SetModuleState(gModuleState));
    vk::platform::UseClock(vk::platform::ClockKind::Virtual, 0);
    vk::platform::SetModulePath({VANTIK_MODULE_DIR});
    const vk::host::Status loaded = vk::host::LoadControlModule("VANTIK");
    ASSERT_TRUE(loaded.ok) << loaded.message;
}

void LumaroOnAForm::SetUp() {
    LoadControlModuleOnVirtualClock();
    // An ASSERT in the called function leaves only that function, so a failed load has to be
    // checked for here before the form is used.
    if (HasFatalFailure()) return;
    form = vk::host::NewForm();
    hctl = vk::host::AddControl(form, "Lumaro");
    ASSERT_NE(hctl, 0u);
    hwnd = vk::host::ControlWindow(hctl);
    ASSERT_NE(hwnd, 0);
    // Room for 60 columns of the large look (a twip is 1/15 pixel).
    Set("Width", std::to_string(15 * 60 * 7));
    Set("Height", std::to_string(15 * 7 * 8));
    model.Demo();
}

void LumaroOnAForm::TearDown() {
    vk::host::Reset();
    vk::platform::Reset();
}

// A failed ASSERT ends this call, not the test. The model is not told of the change; the caller
// must set the matching model field itself.
void LumaroOnAForm::Set(const std::string& name, const std::string& value) {
    const vk::host::Status status = vk::host::SetProperty(hctl, name, value);
    ASSERT_TRUE(status.ok) << name << " = " << value << ": " << status.message;
}

::testing::AssertionResult LumaroOnAForm::ShowsModel(HWND window) const {
    // The window can be larger than the sign, so only the area the model covers is compared.
    const Image expected = model.Frame();
    return SameImage(Crop(vk::platform::CaptureWindow(window), expected.width, expected.height), expected);
}

}  // namespace e2e
