/* The window module's entry point: the C interface between quadshow and the module that
 * holds SDL2, so that quadshow itself links no SDL and starts in milliseconds. Every front
 * end that plays sound uses it: the window for its picture, input and sound, the terminal
 * for the sound alone (audio_open without a window).
 *
 * The module opens a window whose presentation runs on a thread of its own: a submitted
 * picture is copied and presented at the display's next refresh (the newest one wins), so
 * the caller never waits on vsync. Events come back as plain values. Audio can be opened
 * without video: a callback on the audio thread fills mono 16-bit samples.
 * Every function may be called from the thread that opened the window, except the audio
 * callback, which runs on SDL's audio thread. */
#ifndef QUADSHOW_HOST_DRIVER_DRIVER_H_
#define QUADSHOW_HOST_DRIVER_DRIVER_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QS_DRIVER_ABI 5
#define QS_DRIVER_ENTRY "quadshow_window_driver"

typedef struct QsVideo QsVideo;
typedef struct QsAudio QsAudio;

/* The window's title and first picture, and the presentation (host::Presentation, which
 * host/window/video_settings.h puts in and takes out: the fields below are its members). */
typedef struct QsVideoSettings {
  const char* title;
  int width, height;  /* of the first picture */
  int scale;          /* output rows a picture row; 0: the largest that fits the desktop */
  int aspect;         /* pixels 6/5 as tall as wide (4:3 for 320 x 200) */
  int fullscreen;
  int scaling;        /* a host::Scaling value: whole rows, sharp, or whole rows where they fill */
  int look;           /* a host::Look value; the crt look is made by the caller, at the size
                       * video_output_size gives, and handed over with video_submit_shown */
} QsVideoSettings;

enum QsEventKind {
  QS_EVENT_NONE = 0,
  QS_EVENT_QUIT = 1,      /* the window was closed */
  QS_EVENT_KEY_DOWN = 2,  /* key, letter, modifiers; repeat set for the system's own repeats */
  QS_EVENT_KEY_UP = 3,
  QS_EVENT_TEXT = 4,      /* text, UTF-8 */
  QS_EVENT_MOUSE_MOVE = 5,   /* x, y: the pointer on the picture (-1, -1 off it) */
  QS_EVENT_MOUSE_DOWN = 6,   /* the left button, at x, y */
  QS_EVENT_MOUSE_UP = 7,
  QS_EVENT_MOUSE_LEAVE = 8,  /* the pointer left the window */
  QS_EVENT_DROP_FILE = 9,      /* path: a file dropped on the window */
  QS_EVENT_DROP_COMPLETE = 10, /* the files of one drop have all come */
};

typedef struct QsEvent {
  int kind;
  uint32_t id;      /* the physical key, for KEY_DOWN and KEY_UP */
  uint8_t key;      /* a host::Key value; 0 for a key the show has no use for */
  char letter;      /* 'A' to 'Z' for a letter key */
  uint8_t ctrl, alt, shift, repeat;
  uint64_t time_ns; /* the host's monotonic clock when the event arrived */
  char text[32];
  int x, y;         /* for the mouse: a pixel of the last picture submitted */
  const char* path; /* for DROP_FILE: the file's name (UTF-8), until the next poll */
} QsEvent;

typedef void (*QsAudioFill)(void* user, int16_t* samples, int count);

typedef struct QsDriver {
  int abi;
  /* Opens the window, or returns null with a one-line reason in error. */
  QsVideo* (*video_open)(const QsVideoSettings* settings, char* error, int error_size);
  void (*video_close)(QsVideo* video);
  /* Copies a picture of width x height 0x00RRGGBB pixels for presentation; with
   * whole_rows, every picture row gets the same whole number of rows (else the picture
   * fills the window, its shape kept). */
  void (*video_submit)(QsVideo* video, const uint32_t* pixels, int width, int height, int whole_rows);
  void (*video_set_fullscreen)(QsVideo* video, int on);
  int (*video_fullscreen)(QsVideo* video);
  /* The next event, 1 when there was one. */
  int (*video_poll)(QsVideo* video, QsEvent* event);
  /* How many pictures were presented so far. */
  uint64_t (*video_presented)(QsVideo* video);

  /* Opens the default output at rate Hz, mono, with buffers of about `samples` samples;
   * null with a reason when there is none. The callback starts at once. */
  QsAudio* (*audio_open)(int rate, int samples, QsAudioFill fill, void* user, char* error,
                         int error_size);
  void (*audio_close)(QsAudio* audio);

  /* An SDL_Event (pointer to it) as the module reads it into an event: 1 when it is one.
   * Mouse positions stay in window coordinates here. */
  int (*translate_event)(const void* sdl_event, QsEvent* event);

  /* Sets the window's title (UTF-8). */
  void (*video_set_title)(QsVideo* video, const char* title);
  /* Copies a layer of width x height 0xAARRGGBB pixels (not premultiplied) that is blended
   * over the picture, stretched to the picture's place; null pixels take it away. It is the
   * host's own drawing and never part of the picture. */
  void (*video_submit_overlay)(QsVideo* video, const uint32_t* pixels, int width, int height);
  /* The size in pixels of the window's drawing area now (larger than its size in points on
   * high-density displays). */
  void (*video_output_size)(QsVideo* video, int* width, int* height);
  /* A picture made at the size it is shown (a look of the host's, host/render/look.h):
   * width x height 0x00RRGGBB pixels, drawn one for one, centred, of which only rows
   * [first_row, last_row) changed since the last such call at this size (all of them else).
   * The pointer is reported in src_width x src_height, the picture it was made from. */
  void (*video_submit_shown)(QsVideo* video, const uint32_t* pixels, int width, int height, int first_row,
                             int last_row, int src_width, int src_height);
} QsDriver;

typedef const QsDriver* (*QsDriverEntry)(int abi);

#ifdef __cplusplus
}
#endif

#endif
