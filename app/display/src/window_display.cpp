// The window display, through SDL2. The window shows the part of the
// platform's screen that holds the form and any open dialog (the view), each
// screen pixel as a scale x scale square, and below it a strip with the
// status line and the hint line or the line editor, drawn with the
// platform's own text. The scale is the largest, up to the one asked for, at
// which the window fits the desktop's usable area; it shrinks while a dialog
// makes the view larger and comes back when the dialog goes, and a view too
// large even at scale 1 pans (the mouse wheel, or Left and Right while no
// line is being edited). Keys become the platform's keys (letters and
// symbols from SDL's text input, so the line editor gets what the keyboard
// layout types), the left button a click at the screen pixel under the
// pointer.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "vantik/display/displays.h"
#include "vantik/display/rate_meter.h"
#include "vantik/cli.hpp"
#include "vantik/display/window_layout.h"

namespace vk::app {
namespace {

class WindowDisplay : public ProgramDisplay {
 public:
  WindowDisplay(Session& session, int scale) : session_(session), scale_(std::max(1, scale)) {}
  ~WindowDisplay() override { Close(); }

  bool Open(std::string* error) override {
    // Without a desktop SDL falls back to drawing off the screen, where
    // nobody sees the sign and no key can end the run.
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const bool desktop = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    if (!desktop && !(asked && *asked)) {
      *error = "the window display needs a desktop, and neither DISPLAY nor WAYLAND_DISPLAY is set "
               "(use --display terminal or none)";
      return false;
    }
    CatchTerminationSignals();
    // SDL would otherwise hold the desktop's screen saver off through the
    // session bus, and give it back when it quits: a round trip that can
    // keep the process alive after its window is gone. The sign leaves the
    // screen saver to the desktop's own settings.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The sign is drawn by SDL's software renderer into the window's own
    // framebuffer. Left to itself SDL would first open a hidden OpenGL window
    // to weigh a GL texture against it, loading the whole GL driver stack
    // (and unloading it at SDL_Quit) for a choice already made.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      *error = std::string("cannot open a window: ") + SDL_GetError();
      return false;
    }
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
      const char* x = std::getenv("DISPLAY");
      *error = std::string("cannot open a window: no desktop answers at ") +
               (x ? std::string("DISPLAY ") + x : std::string("WAYLAND_DISPLAY ") + std::getenv("WAYLAND_DISPLAY")) +
               " (use --display terminal or none)";
      SDL_Quit();
      return false;
    }
    if (SDL_GetDisplayUsableBounds(0, &usable_) != 0 || usable_.w <= 0 || usable_.h <= 0) {
      if (SDL_GetDisplayBounds(0, &usable_) != 0) usable_ = {0, 0, 1280, 800};
    }
    lineHeight_ = StripLineHeight();
    const WindowFit fit = Fit(View());
    int left = usable_.x + (usable_.w - fit.width) / 2, top = usable_.y + (usable_.h - fit.height) / 2;
    KeepOnDesktop(&left, &top, fit.width, fit.height, usable_.x, usable_.y, usable_.w, usable_.h);
    window_ = SDL_CreateWindow("vantik", left, top, fit.width, fit.height, 0);
    if (!window_) {
      *error = std::string("cannot open a window: ") + SDL_GetError();
      SDL_Quit();
      return false;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
      *error = std::string("cannot draw in the window: ") + SDL_GetError();
      Close();
      return false;
    }
    SDL_StartTextInput();
    session_.onChange = [this] { dirty_ = true; };
    open_ = true;
    Draw();
    return true;
  }

  void Close() override {
    if (!window_ && !renderer_) return;
    session_.onChange = nullptr;
    // The window goes first, so a person sees q take effect at once.
    if (window_) SDL_HideWindow(window_);
    for (SDL_Texture* t : {texture_, stripTexture_})
      if (t) SDL_DestroyTexture(t);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = stripTexture_ = nullptr, renderer_ = nullptr, window_ = nullptr;
    open_ = false;
    SDL_Quit();
  }

  void Present() override {
    // Only a tick's drawing counts, each sign's for its own rate: keys
    // pressed fast present as often, and several signs together more often.
    rates_.Presented(MonotonicMs());
    Draw();
  }

  void Draw() {
    if (!open_) return;
    rates_.Update(MonotonicMs(), session_.signWindows(), [this](HWND w, double r) { session_.SetSignRate(w, r); });
    const platform::Image screen = platform::CaptureScreen();
    SDL_Rect view = View();
    view.w = std::max(1, std::min(view.w, screen.width - view.x));
    view.h = std::max(1, std::min(view.h, screen.height - view.y));
    const WindowFit fit = Fit(view);
    if (fit.width != fit_.width || fit.height != fit_.height) {
      SDL_SetWindowSize(window_, fit.width, fit.height);
      // Grown past the desktop's edge: moved back inside it.
      int left = 0, top = 0;
      SDL_GetWindowPosition(window_, &left, &top);
      const int wasLeft = left, wasTop = top;
      KeepOnDesktop(&left, &top, fit.width + frame_.w, fit.height + frame_.h, usable_.x, usable_.y, usable_.w, usable_.h);
      if (left != wasLeft || top != wasTop) SDL_SetWindowPosition(window_, left, top);
    }
    const int srcW = std::max(1, std::min(fit.width / fit.scale, view.w));
    const int srcH = std::max(1, std::min(fit.viewHeight / fit.scale, view.h));
    if (srcW != texW_ || srcH != texH_ || !texture_) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, srcW, srcH);
      texW_ = srcW, texH_ = srcH;
    }
    fit_ = fit;
    panX_ = std::clamp(panX_, 0, fit.panX);
    panY_ = std::clamp(panY_, 0, fit.panY);
    view_ = view;
    if (!texture_) return;
    pixels_.assign(static_cast<size_t>(srcW) * srcH, 0xFF000000u);
    for (int y = 0; y < srcH; ++y)
      for (int x = 0; x < srcW; ++x) {
        const int sx = view.x + panX_ + x, sy = view.y + panY_ + y;
        if (sx >= 0 && sy >= 0 && sx < screen.width && sy < screen.height)
          pixels_[static_cast<size_t>(y) * srcW + x] = 0xFF000000u | screen.At(sx, sy);
      }
    SDL_UpdateTexture(texture_, nullptr, pixels_.data(), srcW * 4);
    SDL_SetRenderDrawColor(renderer_, 0x20, 0x20, 0x20, 0xFF);
    SDL_RenderClear(renderer_);
    const SDL_Rect shown{0, 0, srcW * fit.scale, srcH * fit.scale};
    SDL_RenderCopy(renderer_, texture_, nullptr, &shown);
    DrawStrip(fit);
    SDL_RenderPresent(renderer_);
    const std::string title = WindowTitle(session_.StatusLine());
    if (title != title_) {
      SDL_SetWindowTitle(window_, title.c_str());
      title_ = title;
    }
    dirty_ = false;
  }

  void Poll(int timeoutMs) override {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, std::max(1, timeoutMs))) {
      Handle(e);
      while (SDL_PollEvent(&e)) Handle(e);
    }
    if (TakeTerminationSignal()) session_.RequestQuit();
    if (dirty_ || rates_.Due(MonotonicMs())) Draw();
  }
  // The loop gives this display only while it is open (SDL is running), and
  // SDL_PushEvent may be called from any thread.
  void Wake() override {
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    SDL_PushEvent(&e);
  }

 private:
  // The screen area shown: the form's frame and every visible dialog.
  SDL_Rect View() const {
    RECT r{};
    GetWindowRect(session_.formWindow(), &r);
    int left = r.left, top = r.top, right = r.right, bottom = r.bottom;
    for (const platform::WindowView& v : platform::DescribeScreen()) {
      if (!v.isDialog || !(v.style & WS_VISIBLE)) continue;
      left = std::min<int>(left, v.screenRect.left), top = std::min<int>(top, v.screenRect.top);
      right = std::max<int>(right, v.screenRect.right), bottom = std::max<int>(bottom, v.screenRect.bottom);
    }
    left = std::max(0, left), top = std::max(0, top);
    return {left, top, std::max(1, right - left), std::max(1, bottom - top)};
  }

  WindowFit Fit(const SDL_Rect& view) {
    // The frame's size is known once the window is on the desktop.
    if (window_) {
      int top = 0, left = 0, bottom = 0, right = 0;
      if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0) frame_ = {0, 0, left + right, top + bottom};
    }
    return FitWindow(view.w, view.h, scale_, usable_.w - frame_.w, usable_.h - frame_.h, kStripLines, lineHeight_);
  }

  // The strip's text goes through a memory context of the platform, as any
  // of its windows would draw text; the pixels are read back once the text
  // changed. Its lines are Windows-1252, as the platform's text is.
  static std::string StripText(const std::string& utf8) {
    std::string s = utf8;
    for (size_t at; (at = s.find("\xE2\x94\x82")) != std::string::npos;) s.replace(at, 3, 1, '|');
    return Utf8To1252(s);
  }

  static int StripLineHeight() {
    HDC dc = CreateCompatibleDC(0);
    const int h = HIWORD(GetTextExtent(dc, "Ag", 2));
    DeleteDC(dc);
    return std::max(8, h);
  }

  // The widest line in `columns` that the strip holds in `pixels`.
  template <typename MakeLine>
  StatusText Fitted(HDC dc, int pixels, MakeLine make) {
    const int avg = std::max(1, static_cast<int>(LOWORD(GetTextExtent(dc, "abcdefghij", 10))) / 10);
    for (int columns = std::max(1, pixels * 3 / (2 * avg));; columns = columns * 9 / 10) {
      StatusText line = make(columns);
      const std::string text = StripText(line.text);
      if (columns <= 4 || LOWORD(GetTextExtent(dc, text.c_str(), static_cast<int16_t>(text.size()))) <= pixels) return line;
    }
  }

  void DrawStrip(const WindowFit& fit) {
    const int w = std::max(1, fit.width / fit.textScale);
    const int h = StripHeight(kStripLines, lineHeight_, 1);
    HDC dc = CreateCompatibleDC(0);
    const int room = w - 2 * kStripPad;
    const std::string status = StripText(Fitted(dc, room, [&](int c) { return StatusText{session_.StatusLine(c)}; }).text);
    const StatusText hintLine = Fitted(dc, room, [&](int c) { return session_.HintLine(c); });
    const std::string hint = StripText(hintLine.text);
    const std::string key = status + '\n' + hint + '\n' + std::to_string(hintLine.cursor) + 'x' + std::to_string(w) + 's' +
                            std::to_string(hintLine.selectFrom) + '-' + std::to_string(hintLine.selectTo);
    if (key != stripKey_ || !stripTexture_) {
      stripKey_ = key;
      HBITMAP bitmap = CreateCompatibleBitmap(0, static_cast<int16_t>(w), static_cast<int16_t>(h));
      HGDIOBJ old = SelectObject(dc, bitmap);
      const RECT all{0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h)};
      HBRUSH back = CreateSolidBrush(RGB(0x20, 0x20, 0x20));
      FillRect(dc, &all, back);
      DeleteObject(back);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(0xFF, 0xFF, 0xFF));
      TextOut(dc, kStripPad, 3, status.c_str(), static_cast<int16_t>(status.size()));
      SetTextColor(dc, RGB(0xC0, 0xC0, 0xC0));
      const int16_t hintTop = static_cast<int16_t>(3 + lineHeight_);
      const auto hintX = [&](int column) {
        const int before = std::clamp(column, 0, static_cast<int>(hint.size()));
        return kStripPad + LOWORD(GetTextExtent(dc, hint.c_str(), static_cast<int16_t>(before)));
      };
      if (hintLine.selectTo > hintLine.selectFrom) {
        // A selected text (a name offered) on the selection's blue: typing replaces it.
        const RECT selected{static_cast<int16_t>(hintX(hintLine.selectFrom)), hintTop,
                            static_cast<int16_t>(hintX(hintLine.selectTo)), static_cast<int16_t>(hintTop + lineHeight_)};
        HBRUSH blue = CreateSolidBrush(RGB(0x00, 0x00, 0x80));
        FillRect(dc, &selected, blue);
        DeleteObject(blue);
      }
      TextOut(dc, kStripPad, hintTop, hint.c_str(), static_cast<int16_t>(hint.size()));
      if (hintLine.cursor >= 0) {
        // The cursor: a bar before the character it stands on. The hint's
        // columns are characters, one byte each in Windows-1252.
        const int before = std::min<int>(hintLine.cursor, static_cast<int>(hint.size()));
        const int x = kStripPad + LOWORD(GetTextExtent(dc, hint.c_str(), static_cast<int16_t>(before)));
        const RECT bar{static_cast<int16_t>(x), hintTop, static_cast<int16_t>(x + 1), static_cast<int16_t>(hintTop + lineHeight_)};
        HBRUSH white = CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
        FillRect(dc, &bar, white);
        DeleteObject(white);
      }
      std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const COLORREF c = GetPixel(dc, static_cast<int16_t>(x), static_cast<int16_t>(y));
          pixels[static_cast<size_t>(y) * w + x] = 0xFF000000u | platform::PixelFromColor(c);
        }
      SelectObject(dc, old);
      DeleteObject(bitmap);
      if (stripTexture_ && (stripW_ != w || stripH_ != h)) SDL_DestroyTexture(stripTexture_), stripTexture_ = nullptr;
      if (!stripTexture_)
        stripTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
      stripW_ = w, stripH_ = h;
      if (stripTexture_) SDL_UpdateTexture(stripTexture_, nullptr, pixels.data(), w * 4);
    }
    DeleteDC(dc);
    if (!stripTexture_) return;
    const SDL_Rect at{0, fit.viewHeight, w * fit.textScale, h * fit.textScale};
    SDL_RenderCopy(renderer_, stripTexture_, nullptr, &at);
  }

  // Pans the view by (dx, dy) screen pixels, within what the window cannot show.
  void Pan(int dx, int dy) {
    const int x = std::clamp(panX_ + dx, 0, fit_.panX), y = std::clamp(panY_ + dy, 0, fit_.panY);
    if (x != panX_ || y != panY_) panX_ = x, panY_ = y, dirty_ = true;
  }
  bool Panning() const { return fit_.panX > 0 || fit_.panY > 0; }

  static uint8_t Mods(Uint16 mod) {
    uint8_t m = 0;
    if (mod & KMOD_SHIFT) m |= platform::kShift;
    if (mod & KMOD_CTRL) m |= platform::kCtrl;
    if (mod & KMOD_ALT) m |= platform::kAlt;
    return m;
  }

  void Handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        session_.RequestQuit();
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) dirty_ = true;
        break;
      case SDL_MOUSEBUTTONDOWN:
        // Presses on the strip below the view reach nothing; the release
        // and the moves between go to the form (a held button follows the
        // pointer).
        if (e.button.button == SDL_BUTTON_LEFT && e.button.y < fit_.viewHeight) {
          platform::InjectMouse(view_.x + panX_ + e.button.x / fit_.scale, view_.y + panY_ + e.button.y / fit_.scale,
                                platform::MouseAction::Down);
          held_ = true;
        }
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && held_) {
          platform::InjectMouse(view_.x + panX_ + e.button.x / fit_.scale, view_.y + panY_ + e.button.y / fit_.scale,
                                platform::MouseAction::Up);
          held_ = false;
        }
        break;
      case SDL_MOUSEMOTION:
        if (held_)
          platform::InjectMouse(view_.x + panX_ + e.motion.x / fit_.scale, view_.y + panY_ + e.motion.y / fit_.scale,
                                platform::MouseAction::Move);
        break;
      case SDL_MOUSEWHEEL:
        Pan(-e.wheel.x * 32 + ((SDL_GetModState() & KMOD_SHIFT) ? -e.wheel.y * 32 : 0),
            (SDL_GetModState() & KMOD_SHIFT) ? 0 : -e.wheel.y * 32);
        break;
      case SDL_TEXTINPUT: {
        if (SDL_GetModState() & (KMOD_CTRL | KMOD_ALT)) break;  // sent as keys below
        std::string_view text = e.text.text;
        while (!text.empty()) {
          char32_t cp = 0;
          size_t n = DecodeUtf8(text, &cp);
          if (n == 0) break;
          text.remove_prefix(n);
          const unsigned char b = CodePointTo1252(cp);
          const char ch = b ? static_cast<char>(b) : '?';
          uint16_t vk = 0;
          uint8_t mods = 0;
          if (cp < 0x80 && std::isalnum(static_cast<int>(cp))) vk = static_cast<uint16_t>(std::toupper(static_cast<int>(cp)));
          if (cp < 0x80 && std::isupper(static_cast<int>(cp))) mods = platform::kShift;
          if (cp == '=' || cp == '+') vk = 0xBB, mods = cp == '+' ? platform::kShift : 0;
          if (cp == '-' || cp == '_') vk = 0xBD, mods = cp == '_' ? platform::kShift : 0;
          if (cp == ' ') vk = VK_SPACE;
          platform::InjectKey(vk, mods, ch);
        }
        break;
      }
      case SDL_KEYDOWN: {
        const SDL_Keycode k = e.key.keysym.sym;
        const uint8_t mods = Mods(e.key.keysym.mod);
        switch (k) {
          case SDLK_RETURN: case SDLK_KP_ENTER: platform::InjectKey(VK_RETURN, mods, '\r'); return;
          case SDLK_ESCAPE: platform::InjectKey(VK_ESCAPE, mods, 0x1B); return;
          case SDLK_TAB: platform::InjectKey(VK_TAB, mods, '\t'); return;
          case SDLK_BACKSPACE: platform::InjectKey(VK_BACK, mods, 0x08); return;
          case SDLK_LEFT:
          case SDLK_RIGHT:
            // Pan a view wider than the window, unless a line is being
            // edited or a dialog has the keys.
            if (Panning() && !session_.editor().open && platform::ModalDepth() == 0) {
              Pan((k == SDLK_LEFT ? -1 : 1) * std::max(8, fit_.width / fit_.scale / 4), 0);
              return;
            }
            platform::InjectKey(k == SDLK_LEFT ? VK_LEFT : VK_RIGHT, mods, 0);
            return;
          case SDLK_HOME: platform::InjectKey(VK_HOME, mods, 0); return;
          case SDLK_END: platform::InjectKey(VK_END, mods, 0); return;
          case SDLK_DELETE: platform::InjectKey(VK_DELETE, mods, 0); return;
          case SDLK_UP: platform::InjectKey(VK_UP, mods, 0); return;
          case SDLK_DOWN: platform::InjectKey(VK_DOWN, mods, 0); return;
          case SDLK_F4: platform::InjectKey(VK_F4, mods, 0); return;
          case SDLK_KP_PLUS: platform::InjectKey(0xBB, mods & platform::kShift, '+'); return;
          case SDLK_KP_MINUS: platform::InjectKey(0xBD, mods & platform::kShift, '-'); return;
          default: break;
        }
        // Ctrl and Alt combinations type no text: send them from here.
        if ((mods & (platform::kCtrl | platform::kAlt)) && k < 0x80 && std::isalnum(static_cast<int>(k))) {
          if ((mods & platform::kCtrl) && k == 'c') {
            session_.RequestQuit();
            return;
          }
          const char lower = static_cast<char>(std::tolower(static_cast<int>(k)));
          platform::InjectKey(static_cast<uint16_t>(std::toupper(static_cast<int>(k))), mods,
                              (mods & platform::kCtrl) ? static_cast<char>(lower & 0x1F) : lower);
        }
        break;
      }
      default:
        break;
    }
  }

  Session& session_;
  int scale_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_Texture* stripTexture_ = nullptr;
  static constexpr int kStripLines = 2;
  static constexpr int kStripPad = 4;
  SDL_Rect usable_{0, 0, 1280, 800};  // the desktop's usable area
  SDL_Rect frame_{0, 0, 0, 0};        // w, h: what the window's frame adds
  int lineHeight_ = 16;
  WindowFit fit_;
  int texW_ = 0, texH_ = 0, stripW_ = 0, stripH_ = 0;
  int panX_ = 0, panY_ = 0;
  std::vector<uint32_t> pixels_;
  std::string stripKey_;
  SDL_Rect view_{0, 0, 0, 0};
  bool open_ = false;
  bool dirty_ = false;
  bool held_ = false;  // the left button went down on the view and is held
  std::string title_;
  SignRates rates_;
};

}  // namespace

std::unique_ptr<ProgramDisplay> MakeWindowDisplay(Session& session, int scale) {
  return std::make_unique<WindowDisplay>(session, scale);
}

}  // namespace vk::app

// The module's one entry, looked up by name when the program first needs a
// window (window_module.cpp). The caller owns the display.
extern "C" __attribute__((visibility("default"))) vk::app::ProgramDisplay* VkNewWindowDisplay(vk::app::Session& session,
                                                                                               int scale) {
  return vk::app::MakeWindowDisplay(session, scale).release();
}
