// The window module: SDL2 video on a presentation thread, SDL2 audio, and SDL events read
// into plain values. quadshow loads it with dlopen; see host/driver/driver.h.
//
// Invariants:
// - Every SDL video call is made on the presentation thread, which initialised the video
//   subsystem; the caller only copies pictures into a mailbox and takes events from a
//   queue, under one mutex, so it never waits on the display's refresh.
// - The presentation thread sleeps in SDL's event wait while nothing happens: a picture
//   is uploaded and presented once, when it arrives or when the window needs redrawing.
// - The picture's place follows host/realtime/geometry.h, the rule of every front end.
#include <SDL.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/realtime/geometry.h"
#include "host/realtime/key_map.h"
#include "host/driver/driver.h"
#include "host/window/sdl/sdl_system.h"
#include "host/window/video_settings.h"

struct QsVideo {
  QsVideoSettings settings{};
  host::Presentation presentation;  // of settings
  std::string title;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable opened;
  bool ready = false;
  std::string error;
  bool stop = false;
  // The mailbox: the newest picture not yet taken by the presentation thread.
  std::vector<uint32_t> pending;
  int pending_w = 0, pending_h = 0;
  bool pending_whole = true;
  bool has_pending = false;
  // A picture shown one for one (video_submit_shown): its rows, and those not yet taken.
  std::vector<uint32_t> shown;
  int shown_w = 0, shown_h = 0, shown_src_w = 0, shown_src_h = 0;
  int shown_first = 0, shown_last = 0;
  bool has_shown = false;
  int out_w = 0, out_h = 0;  // the drawing area, as the presentation thread last saw it
  std::vector<uint32_t> pending_overlay;
  int overlay_w = 0, overlay_h = 0;
  bool has_overlay = false;
  // -1 means no request is waiting; 0 asks for a window and 1 for full screen. The presentation
  // thread puts it back to -1 when it takes the request.
  int want_fullscreen = -1;
  bool title_changed = false;
  bool fullscreen = false;
  std::deque<QsEvent> events;
  // The names of the files dropped, one for each DROP_FILE event queued, and the one that
  // the last DROP_FILE polled points to.
  std::deque<std::string> dropped;
  std::string last_dropped;
  // Counts presents, not submitted pictures: a redraw after a resize adds one, and two pictures
  // submitted before the thread wakes add one between them.
  uint64_t presented = 0;
  Uint32 wake_type = 0;
};

// The device's callback gets a pointer to this, so it must outlive the open device.
struct QsAudio {
  SDL_AudioDeviceID device = 0;
  QsAudioFill fill = nullptr;
  void* user = nullptr;
};

namespace {

uint64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(ts.tv_nsec);
}

void SetError(char* error, int size, const std::string& text) {
  // A longer text is cut to size - 1 bytes and still ends in a zero.
  if (error != nullptr && size > 0) std::snprintf(error, static_cast<size_t>(size), "%s", text.c_str());
}

// Goes by the key's position on the keyboard, not by the layout. kNone is no failure: Translate
// then tries the key as a letter.
host::Key KeyOfScancode(SDL_Scancode s) {
  using host::Key;
  switch (s) {
    case SDL_SCANCODE_ESCAPE: return Key::kEsc;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return Key::kEnter;
    case SDL_SCANCODE_BACKSPACE: return Key::kBackspace;
    case SDL_SCANCODE_TAB: return Key::kTab;
    case SDL_SCANCODE_SPACE: return Key::kSpace;
    case SDL_SCANCODE_UP: return Key::kUp;
    case SDL_SCANCODE_DOWN: return Key::kDown;
    case SDL_SCANCODE_LEFT: return Key::kLeft;
    case SDL_SCANCODE_RIGHT: return Key::kRight;
    case SDL_SCANCODE_HOME: return Key::kHome;
    case SDL_SCANCODE_END: return Key::kEnd;
    case SDL_SCANCODE_PAGEUP: return Key::kPgUp;
    case SDL_SCANCODE_PAGEDOWN: return Key::kPgDn;
    case SDL_SCANCODE_INSERT: return Key::kIns;
    case SDL_SCANCODE_DELETE: return Key::kDel;
    case SDL_SCANCODE_F1: return Key::kF1;
    case SDL_SCANCODE_F2: return Key::kF2;
    case SDL_SCANCODE_F3: return Key::kF3;
    case SDL_SCANCODE_F4: return Key::kF4;
    case SDL_SCANCODE_F5: return Key::kF5;
    case SDL_SCANCODE_F6: return Key::kF6;
    case SDL_SCANCODE_F7: return Key::kF7;
    case SDL_SCANCODE_F8: return Key::kF8;
    case SDL_SCANCODE_F9: return Key::kF9;
    case SDL_SCANCODE_F10: return Key::kF10;
    case SDL_SCANCODE_F11: return Key::kF11;
    case SDL_SCANCODE_F12: return Key::kF12;
    case SDL_SCANCODE_PAUSE: return Key::kPause;
    case SDL_SCANCODE_SCROLLLOCK: return Key::kScrollLock;
    default: return Key::kNone;
  }
}

int Translate(const SDL_Event& e, QsEvent* out) {
  *out = QsEvent{};
  out->time_ns = MonotonicNs();
  switch (e.type) {
    case SDL_QUIT:
      out->kind = QS_EVENT_QUIT;
      return 1;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      out->kind = e.type == SDL_KEYDOWN ? QS_EVENT_KEY_DOWN : QS_EVENT_KEY_UP;
      out->id = static_cast<uint32_t>(e.key.keysym.scancode);
      host::Key key = KeyOfScancode(e.key.keysym.scancode);
      // Letters by what the layout puts on the key, so that Ctrl+Z is the key marked Z.
      // The Break key (Ctrl+Pause on most keyboards) comes as its own key code.
      const SDL_Keycode sym = e.key.keysym.sym;
      if (key == host::Key::kNone && sym >= SDLK_a && sym <= SDLK_z) {
        key = host::Key::kLetter;
        out->letter = static_cast<char>('A' + (sym - SDLK_a));
      } else if (sym == SDLK_PAUSE) {
        key = host::Key::kPause;
      } else if (sym == SDLK_LEFTBRACKET || sym == SDLK_RIGHTBRACKET) {
        key = sym == SDLK_LEFTBRACKET ? host::Key::kLeftBracket : host::Key::kRightBracket;
      }
      out->key = static_cast<uint8_t>(key);
      const Uint16 mod = e.key.keysym.mod;
      out->ctrl = (mod & KMOD_CTRL) != 0;
      out->alt = (mod & KMOD_ALT) != 0;
      out->shift = (mod & KMOD_SHIFT) != 0;
      out->repeat = e.key.repeat != 0;
      return 1;
    }
    case SDL_TEXTINPUT:
      out->kind = QS_EVENT_TEXT;
      std::snprintf(out->text, sizeof out->text, "%s", e.text.text);
      return 1;
    case SDL_MOUSEMOTION:
      out->kind = QS_EVENT_MOUSE_MOVE;
      out->x = e.motion.x;
      out->y = e.motion.y;
      return 1;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.button != SDL_BUTTON_LEFT) return 0;
      out->kind = e.type == SDL_MOUSEBUTTONDOWN ? QS_EVENT_MOUSE_DOWN : QS_EVENT_MOUSE_UP;
      out->x = e.button.x;
      out->y = e.button.y;
      return 1;
    case SDL_DROPFILE:
      if (e.drop.file == nullptr) return 0;
      out->kind = QS_EVENT_DROP_FILE;
      out->path = e.drop.file;
      return 1;
    case SDL_DROPCOMPLETE:
      out->kind = QS_EVENT_DROP_COMPLETE;
      return 1;
    case SDL_WINDOWEVENT:
      if (e.window.event != SDL_WINDOWEVENT_LEAVE) return 0;
      out->kind = QS_EVENT_MOUSE_LEAVE;
      out->x = out->y = -1;
      return 1;
    default:
      return 0;
  }
}

// Presentation state, owned by the presentation thread.
struct Presenter {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;   // the picture, one row of pixels a row
  SDL_Texture* widened = nullptr;   // the picture at whole multiples, for a sharp scale down
  int tex_w = 0, tex_h = 0;
  int wide_w = 0, wide_h = 0;
  bool targets = false;
  std::vector<uint32_t> picture;
  int pic_w = 0, pic_h = 0;
  bool whole_rows = true;
  // The texture is a picture made at its shown size: drawn one for one, centred; the
  // pointer in the source's size.
  bool one_for_one = false;
  int src_w = 0, src_h = 0;
  host::Scaling scaling = host::Scaling::kAuto;
  SDL_Texture* overlay = nullptr;  // the host's layer over the picture, while it has one
  int overlay_w = 0, overlay_h = 0;

  // No pixels means no layer: the texture is destroyed and its pointer cleared, so Present skips
  // it. Otherwise the texture is kept from one upload to the next and made anew only when the size
  // changes.
  void UploadOverlay(const std::vector<uint32_t>& pixels, int w, int h) {
    if (pixels.empty()) {
      if (overlay != nullptr) SDL_DestroyTexture(overlay);
      overlay = nullptr;
      return;
    }
    if (overlay == nullptr || overlay_w != w || overlay_h != h) {
      if (overlay != nullptr) SDL_DestroyTexture(overlay);
      overlay = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
      if (overlay != nullptr) {
        SDL_SetTextureBlendMode(overlay, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(overlay, SDL_ScaleModeLinear);
      }
      overlay_w = w;
      overlay_h = h;
    }
    if (overlay != nullptr) SDL_UpdateTexture(overlay, nullptr, pixels.data(), w * 4);
  }

  host::Placement Place(int out_w, int out_h, bool aspect) const {
    if (one_for_one) return {{(out_w - tex_w) / 2, (out_h - tex_h) / 2, tex_w, tex_h}, false};
    if (!whole_rows) return {host::FitPicture(tex_w, tex_h, out_w, out_h, aspect, false), true};
    return host::PlacePicture(tex_w, tex_h, out_w, out_h, aspect, scaling);
  }

  void Upload() {
    if (texture == nullptr || tex_w != pic_w || tex_h != pic_h) {
      if (texture != nullptr) SDL_DestroyTexture(texture);
      // RGB888 in SDL is 32 bits a pixel with the top byte unused, hence the row length of pic_w *
      // 4 below. The overlay uses ARGB8888 instead, because its alpha is blended.
      texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, pic_w, pic_h);
      if (texture != nullptr) SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
      tex_w = pic_w;
      tex_h = pic_h;
    }
    if (texture != nullptr) SDL_UpdateTexture(texture, nullptr, picture.data(), pic_w * 4);
  }

  // Rows [first, last) of a picture shown one for one; all of it when the size changed.
  void UploadRows(int first, int last) {
    if (texture == nullptr || tex_w != pic_w || tex_h != pic_h) {
      Upload();
      return;
    }
    if (first >= last) return;
    const SDL_Rect rows{0, first, pic_w, last - first};
    SDL_UpdateTexture(texture, &rows, picture.data() + static_cast<size_t>(first) * pic_w, pic_w * 4);
  }

  void Present(bool aspect) {
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer, &out_w, &out_h);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (texture != nullptr) {
      const host::Placement place = Place(out_w, out_h, aspect);
      const host::Rect r = place.rect;
      const SDL_Rect dst{r.x, r.y, r.w, r.h};
      // Columns (or rows) of unequal size would be the price of a size that is no whole
      // multiple; the picture is enlarged to the next whole multiples, sharp, and brought
      // down smoothly, so that only the pixels' edges are blended. Sharp scaling takes the
      // largest whole multiples that fit instead and brings them up to the size.
      int across = (r.w + tex_w - 1) / tex_w;
      int down = (r.h + tex_h - 1) / tex_h;
      if (place.sharp && whole_rows) {
        across = std::max(1, r.w / tex_w);
        down = std::max(1, r.h / tex_h);
      }
      if (!one_for_one && targets && (r.w % tex_w != 0 || r.h % tex_h != 0)) {
        const int ww = tex_w * across, wh = tex_h * down;
        if (widened == nullptr || wide_w != ww || wide_h != wh) {
          if (widened != nullptr) SDL_DestroyTexture(widened);
          widened = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, ww, wh);
          if (widened != nullptr) SDL_SetTextureScaleMode(widened, SDL_ScaleModeLinear);
          wide_w = ww;
          wide_h = wh;
        }
        if (widened != nullptr && SDL_SetRenderTarget(renderer, widened) == 0) {
          SDL_RenderCopy(renderer, texture, nullptr, nullptr);
          SDL_SetRenderTarget(renderer, nullptr);
          SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
          SDL_RenderClear(renderer);
          SDL_RenderCopy(renderer, widened, nullptr, &dst);
        } else {
          SDL_RenderCopy(renderer, texture, nullptr, &dst);
        }
      } else {
        SDL_RenderCopy(renderer, texture, nullptr, &dst);
      }
      if (overlay != nullptr) SDL_RenderCopy(renderer, overlay, nullptr, &dst);
    }
    SDL_RenderPresent(renderer);
  }

  // A point of the window (in its own coordinates) as a pixel of the picture, or -1, -1;
  // with clamp (a drag), the picture's pixel nearest to it.
  void ToPicture(bool aspect, bool clamp, int* x, int* y) const {
    int win_w = 0, win_h = 0, out_w = 0, out_h = 0;
    SDL_GetWindowSize(window, &win_w, &win_h);
    SDL_GetRendererOutputSize(renderer, &out_w, &out_h);
    const host::Rect r = Place(out_w, out_h, aspect).rect;
    if (win_w <= 0 || win_h <= 0 || r.w <= 0 || r.h <= 0) {
      *x = *y = -1;
      return;
    }
    // Window points to output pixels (they differ on high-density displays).
    long ox = static_cast<long>(*x) * out_w / win_w - r.x;
    long oy = static_cast<long>(*y) * out_h / win_h - r.y;
    if (clamp) {
      ox = std::clamp<long>(ox, 0, r.w - 1);
      oy = std::clamp<long>(oy, 0, r.h - 1);
    }
    if (ox < 0 || oy < 0 || ox >= r.w || oy >= r.h) {
      *x = *y = -1;
      return;
    }
    const long w = one_for_one ? src_w : tex_w, h = one_for_one ? src_h : tex_h;
    *x = static_cast<int>(ox * w / r.w);
    *y = static_cast<int>(oy * h / r.h);
  }

  // Textures go before the renderer that made them, and the renderer before its window. Each
  // pointer may be null, so this also serves an opening that failed halfway.
  void Destroy() {
    if (overlay != nullptr) SDL_DestroyTexture(overlay);
    if (widened != nullptr) SDL_DestroyTexture(widened);
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    *this = {};
  }
};

// Queues an event for VideoPoll. The queue and the names in dropped move in step: the nth
// DROP_FILE event in events belongs to the nth name.
void Push(QsVideo* v, const QsEvent& e) {
  std::lock_guard lock(v->mutex);
  // A window left alone for long keeps only the newest events.
  if (v->events.size() > 4096) {
    // The oldest event takes its name with it; otherwise each later drop would be given the name
    // of the one before. The queue holds at most 4097 events: at that size one goes before the new
    // one is added.
    if (v->events.front().kind == QS_EVENT_DROP_FILE) v->dropped.pop_front();
    v->events.pop_front();
  }
  v->events.push_back(e);
  if (e.kind == QS_EVENT_DROP_FILE) {
    v->dropped.emplace_back(e.path);
    // SDL's string is freed soon after this call, so the queued event must not keep pointing to
    // it; VideoPoll fills in the path again.
    v->events.back().path = nullptr;
  }
}

bool IsHeadlessDriver(const char* name) {
  return name != nullptr && (std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0);
}

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to the empty string counts as not set.
  return value != nullptr && *value != '\0';
}

bool DriverIsAsked() { return IsSet("SDL_VIDEODRIVER"); }

void PresentationThread(QsVideo* v) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  Presenter p;
  p.scaling = v->presentation.scaling;
  std::string error = host::ChooseVideoDriver(DriverIsAsked());
  if (!error.empty()) {
    // No display to try.
  } else if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot start SDL video: ") + SDL_GetError();
  } else if (!DriverIsAsked() && IsHeadlessDriver(SDL_GetCurrentVideoDriver())) {
    // Without a display SDL falls back on a driver that shows nothing: the show would play
    // unseen in real time. Only a driver named in SDL_VIDEODRIVER may do that.
    error = std::string("no display to open a window on (SDL found only its ") + SDL_GetCurrentVideoDriver() +
            " driver)";
  } else {
    const QsVideoSettings& s = v->settings;
    const host::Presentation& shown = v->presentation;
    int scale = shown.scale;
    if (scale <= 0) {
      SDL_Rect usable{0, 0, 1024, 768};
      SDL_GetDisplayUsableBounds(0, &usable);
      scale = host::LargestScale(s.width, s.height, usable.w, usable.h, shown.aspect);
    }
    const host::Size size = host::PictureSize(s.width, s.height, scale, shown.aspect);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (shown.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    p.window = SDL_CreateWindow(v->title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w,
                                size.h, flags);
    if (p.window == nullptr) {
      error = std::string("cannot open the window: ") + SDL_GetError();
    } else {
      p.renderer = SDL_CreateRenderer(p.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
      if (p.renderer == nullptr) p.renderer = SDL_CreateRenderer(p.window, -1, SDL_RENDERER_SOFTWARE);
      if (p.renderer == nullptr) error = std::string("cannot draw in the window: ") + SDL_GetError();
    }
  }
  if (error.empty()) {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(p.renderer, &info);
    p.targets = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
    v->wake_type = SDL_RegisterEvents(1);
    SDL_StartTextInput();
    p.pic_w = v->settings.width;
    p.pic_h = v->settings.height;
    p.picture.assign(static_cast<size_t>(p.pic_w) * p.pic_h, 0);
    p.Upload();
    SDL_GetRendererOutputSize(p.renderer, &v->out_w, &v->out_h);
  }
  {
    std::lock_guard lock(v->mutex);
    v->error = error;
    v->ready = true;
    v->fullscreen = v->presentation.fullscreen;
  }
  v->opened.notify_all();
  if (!error.empty()) {
    p.Destroy();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return;
  }

  bool redraw = true;
  bool quit_sent = false;
  for (;;) {
    SDL_Event e;
    bool got = SDL_WaitEventTimeout(&e, 250) != 0;
    while (got) {
      QsEvent out;
      if (e.type == SDL_WINDOWEVENT && e.window.event != SDL_WINDOWEVENT_LEAVE) {
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_EXPOSED ||
            e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN) {
          redraw = true;
        }
      } else if (e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET) {
        redraw = true;
      } else if (Translate(e, &out) != 0) {
        if (out.kind == QS_EVENT_MOUSE_MOVE || out.kind == QS_EVENT_MOUSE_DOWN || out.kind == QS_EVENT_MOUSE_UP) {
          // A drag past the picture's edge (the left button held, the pointer captured by
          // SDL) stays at the edge, so that it reaches the timeline's ends.
          const bool drag = out.kind == QS_EVENT_MOUSE_MOVE && (e.motion.state & SDL_BUTTON_LMASK) != 0;
          p.ToPicture(v->presentation.aspect, drag, &out.x, &out.y);
        }
        if (out.kind != QS_EVENT_QUIT || !quit_sent) Push(v, out);
        quit_sent = quit_sent || out.kind == QS_EVENT_QUIT;
      }
      // A dropped name is the receiver's to free.
      if (e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT) SDL_free(e.drop.file);
      got = SDL_PollEvent(&e) != 0;
    }
    bool upload = false;
    int rows_first = 0, rows_last = 0;
    bool rows = false;
    int fullscreen = -1;
    {
      std::lock_guard lock(v->mutex);
      if (v->stop) break;
      if (v->has_pending) {
        p.picture.swap(v->pending);
        p.pic_w = v->pending_w;
        p.pic_h = v->pending_h;
        p.whole_rows = v->pending_whole;
        p.one_for_one = false;
        v->has_pending = false;
        upload = true;
      } else if (v->has_shown) {
        // Only the rows that changed are copied and uploaded; a picture of another size or
        // after a scaled one is taken whole.
        const bool whole = !p.one_for_one || p.pic_w != v->shown_w || p.pic_h != v->shown_h;
        p.one_for_one = true;
        p.src_w = v->shown_src_w;
        p.src_h = v->shown_src_h;
        p.pic_w = v->shown_w;
        p.pic_h = v->shown_h;
        rows_first = whole ? 0 : v->shown_first;
        rows_last = whole ? v->shown_h : v->shown_last;
        p.picture.resize(v->shown.size());
        std::copy(v->shown.begin() + static_cast<ptrdiff_t>(rows_first) * p.pic_w,
                  v->shown.begin() + static_cast<ptrdiff_t>(rows_last) * p.pic_w,
                  p.picture.begin() + static_cast<ptrdiff_t>(rows_first) * p.pic_w);
        v->has_shown = false;
        rows = true;
      }
      if (v->has_overlay) {
        p.UploadOverlay(v->pending_overlay, v->overlay_w, v->overlay_h);
        v->has_overlay = false;
        redraw = true;
      }
      fullscreen = v->want_fullscreen;
      v->want_fullscreen = -1;
      if (v->title_changed) {
        SDL_SetWindowTitle(p.window, v->title.c_str());
        v->title_changed = false;
      }
    }
    if (fullscreen >= 0) {
      SDL_SetWindowFullscreen(p.window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
      std::lock_guard lock(v->mutex);
      v->fullscreen = (SDL_GetWindowFlags(p.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
      redraw = true;
    }
    if (upload) p.Upload();
    if (rows) p.UploadRows(rows_first, rows_last);
    if (upload || rows || redraw) {
      p.Present(v->presentation.aspect);
      redraw = false;
      int out_w = 0, out_h = 0;
      SDL_GetRendererOutputSize(p.renderer, &out_w, &out_h);
      std::lock_guard lock(v->mutex);
      ++v->presented;
      v->out_w = out_w;
      v->out_h = out_h;
    }
  }
  SDL_StopTextInput();
  p.Destroy();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Ends the presentation thread's event wait. The event itself carries nothing: Translate ignores
// it, and the thread then looks at the mailbox. The type is unusable when it is 0 or SDL's -1, the
// answer when no type was left to register.
void Wake(QsVideo* v) {
  if (v->wake_type == 0 || v->wake_type == static_cast<Uint32>(-1)) return;
  SDL_Event e{};
  e.type = v->wake_type;
  SDL_PushEvent(&e);
}

QsVideo* VideoOpen(const QsVideoSettings* settings, char* error, int error_size) {
  auto* v = new QsVideo;
  v->settings = *settings;
  v->presentation = host::PresentationOf(*settings);
  v->title = settings->title != nullptr ? settings->title : "";
  v->thread = std::thread(PresentationThread, v);
  std::unique_lock lock(v->mutex);
  v->opened.wait(lock, [v] { return v->ready; });
  if (!v->error.empty()) {
    SetError(error, error_size, v->error);
    lock.unlock();
    v->thread.join();
    delete v;
    return nullptr;
  }
  return v;
}

void VideoClose(QsVideo* v) {
  if (v == nullptr) return;
  {
    std::lock_guard lock(v->mutex);
    v->stop = true;
  }
  // Without the wake the thread would notice stop only when its event wait times out.
  Wake(v);
  v->thread.join();
  delete v;
}

void VideoSubmit(QsVideo* v, const uint32_t* pixels, int width, int height, int whole_rows) {
  {
    std::lock_guard lock(v->mutex);
    v->pending_whole = whole_rows != 0;
    v->pending.assign(pixels, pixels + static_cast<size_t>(width) * height);
    v->pending_w = width;
    v->pending_h = height;
    v->has_pending = true;
    v->has_shown = false;
  }
  Wake(v);
}

void VideoSubmitShown(QsVideo* v, const uint32_t* pixels, int width, int height, int first_row, int last_row,
                      int src_width, int src_height) {
  {
    std::lock_guard lock(v->mutex);
    const size_t size = static_cast<size_t>(width) * height;
    const bool whole = v->shown.size() != size || v->shown_w != width;
    if (whole) {
      v->shown.assign(pixels, pixels + size);
      first_row = 0;
      last_row = height;
    } else {
      first_row = std::clamp(first_row, 0, height);
      last_row = std::clamp(last_row, first_row, height);
      std::copy(pixels + static_cast<size_t>(first_row) * width, pixels + static_cast<size_t>(last_row) * width,
                v->shown.begin() + static_cast<ptrdiff_t>(first_row) * width);
    }
    // Rows not yet taken stay to be taken with these.
    if (v->has_shown && !whole) {
      first_row = std::min(first_row, v->shown_first);
      last_row = std::max(last_row, v->shown_last);
    }
    v->shown_w = width;
    v->shown_h = height;
    v->shown_src_w = src_width;
    v->shown_src_h = src_height;
    v->shown_first = first_row;
    v->shown_last = last_row;
    v->has_shown = true;
    // The newest picture wins: a scaled one waiting is no longer shown.
    v->has_pending = false;
  }
  Wake(v);
}

void VideoOutputSize(QsVideo* v, int* width, int* height) {
  std::lock_guard lock(v->mutex);
  *width = v->out_w;
  *height = v->out_h;
}

void VideoSubmitOverlay(QsVideo* v, const uint32_t* pixels, int width, int height) {
  {
    std::lock_guard lock(v->mutex);
    if (pixels == nullptr || width <= 0 || height <= 0) {
      // An empty layer still sets has_overlay, which is how the thread learns to remove the one on
      // show. A layer once submitted stays over later pictures until it is replaced or removed.
      v->pending_overlay.clear();
    } else {
      v->pending_overlay.assign(pixels, pixels + static_cast<size_t>(width) * height);
    }
    v->overlay_w = width;
    v->overlay_h = height;
    v->has_overlay = true;
  }
  Wake(v);
}

void VideoSetFullscreen(QsVideo* v, int on) {
  {
    std::lock_guard lock(v->mutex);
    v->want_fullscreen = on != 0;
  }
  Wake(v);
}

int VideoFullscreen(QsVideo* v) {
  std::lock_guard lock(v->mutex);
  // A request still waiting already counts as the state, so a caller that toggles twice in quick
  // succession gets back to where it began.
  return v->want_fullscreen >= 0 ? v->want_fullscreen : v->fullscreen;
}

void VideoSetTitle(QsVideo* v, const char* title) {
  {
    std::lock_guard lock(v->mutex);
    v->title = title != nullptr ? title : "";
    v->title_changed = true;
  }
  Wake(v);
}

int VideoPoll(QsVideo* v, QsEvent* event) {
  std::lock_guard lock(v->mutex);
  if (v->events.empty()) return 0;
  *event = v->events.front();
  v->events.pop_front();
  if (event->kind == QS_EVENT_DROP_FILE) {
    v->last_dropped = std::move(v->dropped.front());
    v->dropped.pop_front();
    // The path stays valid until the next DROP_FILE is polled or the window is closed; a caller
    // that needs it longer must copy it.
    event->path = v->last_dropped.c_str();
  }
  return 1;
}

uint64_t VideoPresented(QsVideo* v) {
  std::lock_guard lock(v->mutex);
  return v->presented;
}

void AudioCallback(void* user, Uint8* stream, int len) {
  auto* a = static_cast<QsAudio*>(user);
  // len is in bytes and fill takes 16-bit samples: 2048 bytes are 1024 samples, one channel.
  a->fill(a->user, reinterpret_cast<int16_t*>(stream), len / 2);
}

QsAudio* AudioOpen(int rate, int samples, QsAudioFill fill, void* user, char* error, int error_size) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Must come before the audio subsystem starts, as the search for devices is what brings the
  // messages.
  host::QuietSoundSystem();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    SetError(error, error_size, std::string("cannot start SDL audio: ") + SDL_GetError());
    return nullptr;
  }
  auto* a = new QsAudio;
  a->fill = fill;
  a->user = user;
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = static_cast<Uint16>(samples);
  want.callback = AudioCallback;
  want.userdata = a;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to what the device takes.
  a->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (a->device == 0) {
    SetError(error, error_size, std::string("no audio device: ") + SDL_GetError());
    delete a;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  // SDL opens a device paused; from here on the callback runs on SDL's audio thread.
  SDL_PauseAudioDevice(a->device, 0);
  return a;
}

void AudioClose(QsAudio* a) {
  if (a == nullptr) return;
  // After this the callback is not called again, so a can be deleted; the other order would leave
  // it reading freed memory.
  SDL_CloseAudioDevice(a->device);
  delete a;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The translation alone, with no window or queue: mouse positions stay as SDL gave them, and a
// dropped file's path still belongs to the SDL event.
int TranslateEvent(const void* sdl_event, QsEvent* event) {
  return Translate(*static_cast<const SDL_Event*>(sdl_event), event);
}

const QsDriver kDriver = {
    QS_DRIVER_ABI, VideoOpen,  VideoClose, VideoSubmit, VideoSetFullscreen, VideoFullscreen, VideoPoll,
    VideoPresented, AudioOpen, AudioClose, TranslateEvent, VideoSetTitle, VideoSubmitOverlay, VideoOutputSize,
    VideoSubmitShown,
};

}  // namespace

// The module's one way in: C linkage and default visibility let it be looked up by its plain name
// after dlopen. A caller built for another ABI gets null instead of a table it would misread.
extern "C" __attribute__((visibility("default"))) const QsDriver* quadshow_window_driver(int abi) {
  return abi == QS_DRIVER_ABI ? &kDriver : nullptr;
}
