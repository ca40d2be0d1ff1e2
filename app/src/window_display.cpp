// The window display, through SDL2. The window shows the part of the
// platform's screen that holds the form and any open dialog, each screen
// pixel as a scale x scale square; it grows while a dialog reaches past the
// form. Keys become the platform's keys (letters and symbols from SDL's text
// input, so the line editor gets what the keyboard layout types), the left
// button a click at the screen pixel under the pointer. The window title
// carries the status.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "displays.h"
#include "text1252.h"

namespace vk::app {
namespace {

// Shows the session in an SDL window and feeds the user's input back to the platform. Open sets up
// SDL and draws once; after that the owner calls Poll repeatedly, which waits for events, hands
// them to Handle and redraws when something is stale. Draw measures the wanted area with View,
// copies those screen pixels into a texture and leaves the area in view_, which Handle needs to
// turn a click back into a screen position. The session's onChange callback only sets dirty_, so
// several changes between two polls cost one redraw. Close undoes Open and may be called
// repeatedly.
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
    // Comes before SDL_Init because SDL installs its own SIGINT and SIGTERM handlers only where
    // the default ones are still in place.
    CatchTerminationSignals();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      *error = std::string("cannot open a window: ") + SDL_GetError();
      return false;
    }
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    // SDL can initialise successfully on a driver that shows nothing. That counts as failure
    // unless SDL_VIDEODRIVER named exactly that driver.
    if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
      const char* x = std::getenv("DISPLAY");
      *error = std::string("cannot open a window: no desktop answers at ") +
               (x ? std::string("DISPLAY ") + x : std::string("WAYLAND_DISPLAY ") + std::getenv("WAYLAND_DISPLAY")) +
               " (use --display terminal or none)";
      SDL_Quit();
      return false;
    }
    const SDL_Rect view = View();
    window_ = SDL_CreateWindow("vantik", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, view.w * scale_,
                               view.h * scale_, 0);
    if (!window_) {
      *error = std::string("cannot open a window: ") + SDL_GetError();
      // Close would return early here, since neither window nor renderer exists yet, so SDL is
      // shut down directly.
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
    // The callback holds this object's address, so Close must clear it before the display goes
    // away.
    session_.onChange = [this] { dirty_ = true; };
    open_ = true;
    Draw();
    return true;
  }

  void Close() override {
    // Makes a second call, such as the destructor's after an explicit Close, do nothing: SDL_Quit
    // is not repeated and a callback set since then survives.
    if (!window_ && !renderer_) return;
    session_.onChange = nullptr;
    // Texture, renderer, window: each depends on the next, and destroying a renderer also frees
    // its textures.
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr, renderer_ = nullptr, window_ = nullptr;
    open_ = false;
    SDL_Quit();
  }

  void Present() override {
    // Redraws that come from Poll call Draw directly and so are not counted here.
    rate_.Presented();
    Draw();
  }

  void Draw() {
    if (!open_) return;
    const platform::Image screen = platform::CaptureScreen();
    SDL_Rect view = View();
    // Cuts the view at the screen's edge but keeps at least one pixel, as a texture cannot have
    // zero size. With view.x 100, width 600 and a screen 640 wide, 540 columns remain.
    view.w = std::max(1, std::min(view.w, screen.width - view.x));
    view.h = std::max(1, std::min(view.h, screen.height - view.y));
    // A view that only moves keeps its window size and texture. The first Draw always gets in
    // here, because view_ starts at 0 x 0, and so creates the texture.
    if (view.w != view_.w || view.h != view_.h) {
      SDL_SetWindowSize(window_, view.w * scale_, view.h * scale_);
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, view.w, view.h);
    }
    view_ = view;
    if (!texture_) return;
    // Starts as opaque black, which is what stays wherever the view lies outside the captured
    // screen.
    std::vector<uint32_t> pixels(static_cast<size_t>(view.w) * view.h, 0xFF000000u);
    for (int y = 0; y < view.h; ++y)
      for (int x = 0; x < view.w; ++x) {
        const int sx = view.x + x, sy = view.y + y;
        if (sx >= 0 && sy >= 0 && sx < screen.width && sy < screen.height)
          pixels[static_cast<size_t>(y) * view.w + x] = 0xFF000000u | screen.At(sx, sy);
      }
    // The last argument is the length of a row in bytes, four for each ARGB pixel.
    SDL_UpdateTexture(texture_, nullptr, pixels.data(), view.w * 4);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    rate_.Measure(session_);
    const std::string title = "vantik \xE2\x80\x94 " + session_.StatusLine() + "   " + session_.HintLine();
    if (title != title_) {
      SDL_SetWindowTitle(window_, title.c_str());
      title_ = title;
    }
    // Cleared last, so a change signalled while drawing does not cause another redraw by itself.
    dirty_ = false;
  }

  void Poll(int timeoutMs) override {
    SDL_Event e;
    // Sleeps until an event or the timeout, then empties the queue, so a burst of input is
    // followed by at most one Draw.
    if (SDL_WaitEventTimeout(&e, std::max(1, timeoutMs))) {
      Handle(e);
      while (SDL_PollEvent(&e)) Handle(e);
    }
    if (TakeTerminationSignal()) session_.RequestQuit();
    if (dirty_ || rate_.Due()) Draw();
  }
  // The loop gives this display only while it is open (SDL is running), and
  // SDL_PushEvent may be called from any thread.
  void Wake() override {
    // Handle ignores this event type; its arrival alone ends the wait in Poll.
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
    // Clamped before the size is taken, so the part off the screen is not counted: left -20 and
    // right 300 give a width of 300, not 320.
    left = std::max(0, left), top = std::max(0, top);
    return {left, top, std::max(1, right - left), std::max(1, bottom - top)};
  }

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
        // Only marks the picture stale; Poll draws after the queue is empty.
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) dirty_ = true;
        break;
      case SDL_MOUSEBUTTONDOWN:
        // Integer division maps every window pixel of a scaled square to the same screen pixel: at
        // scale 2 with view_.x 100, a click at 51 lands on 125.
        if (e.button.button == SDL_BUTTON_LEFT) platform::InjectClick(view_.x + e.button.x / scale_, view_.y + e.button.y / scale_);
        break;
      case SDL_TEXTINPUT: {
        if (SDL_GetModState() & (KMOD_CTRL | KMOD_ALT)) break;  // sent as keys below
        std::string_view text = e.text.text;
        while (!text.empty()) {
          char32_t cp = 0;
          size_t n = DecodeUtf8(text, &cp);
          // Undecodable input drops the rest of the text; without this the loop would never
          // advance.
          if (n == 0) break;
          text.remove_prefix(n);
          const unsigned char b = CodePointTo1252(cp);
          const char ch = b ? static_cast<char>(b) : '?';
          uint16_t vk = 0;
          uint8_t mods = 0;
          // Key code and Shift are derived from the character, not from the keys held: 'a' gives
          // 0x41 without Shift, 'A' gives 0x41 with it. Characters with no mapping here go out
          // with key code 0 and still carry ch.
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
        // Keys handled here return at once. Plain letters and digits fall through unsent, because
        // SDL_TEXTINPUT delivers them.
        switch (k) {
          case SDLK_RETURN: case SDLK_KP_ENTER: platform::InjectKey(VK_RETURN, mods, '\r'); return;
          case SDLK_ESCAPE: platform::InjectKey(VK_ESCAPE, mods, 0x1B); return;
          case SDLK_TAB: platform::InjectKey(VK_TAB, mods, '\t'); return;
          case SDLK_BACKSPACE: platform::InjectKey(VK_BACK, mods, 0x08); return;
          case SDLK_LEFT: platform::InjectKey(VK_LEFT, mods, 0); return;
          case SDLK_RIGHT: platform::InjectKey(VK_RIGHT, mods, 0); return;
          case SDLK_UP: platform::InjectKey(VK_UP, mods, 0); return;
          case SDLK_DOWN: platform::InjectKey(VK_DOWN, mods, 0); return;
          case SDLK_F4: platform::InjectKey(VK_F4, mods, 0); return;
          case SDLK_KP_PLUS: platform::InjectKey(0xBB, mods & platform::kShift, '+'); return;
          case SDLK_KP_MINUS: platform::InjectKey(0xBD, mods & platform::kShift, '-'); return;
          default: break;
        }
        // Ctrl and Alt combinations type no text: send them from here.
        if ((mods & (platform::kCtrl | platform::kAlt)) && k < 0x80 && std::isalnum(static_cast<int>(k))) {
          // Ends the run from the window itself, so the platform never receives Ctrl+C, with or
          // without Shift.
          if ((mods & platform::kCtrl) && k == 'c') {
            session_.RequestQuit();
            return;
          }
          const char lower = static_cast<char>(std::tolower(static_cast<int>(k)));
          // Ctrl with a letter carries its control character: 's' is 0x73, and masking with 0x1F
          // gives 0x13. With Alt alone the lower-case character is sent.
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
  // At least 1, ensured by the constructor; Handle divides by it.
  int scale_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  // The area last drawn, in screen pixels.
  SDL_Rect view_{0, 0, 0, 0};
  bool open_ = false;
  bool dirty_ = false;
  std::string title_;
  RateMeter rate_;
};

}  // namespace

// The display is returned unopened and keeps a reference to the session, which must outlive it.
std::unique_ptr<ProgramDisplay> MakeWindowDisplay(Session& session, int scale) {
  return std::make_unique<WindowDisplay>(session, scale);
}

}  // namespace vk::app
