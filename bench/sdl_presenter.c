/* The least a window can do to show the attract loop: a 640 x 400 SDL2 window that uploads a
 * 320 x 200 picture and presents it 18.2 times a second (once a BIOS tick), and nothing else.
 * The window benchmark measures its CPU time beside quadshow's, since presenting is most of
 * the cost where the X server draws in software.
 *   sdl_presenter SECONDS */
#include <SDL.h>
#include <stdint.h>
#include <stdlib.h>
#include <time.h>

static uint64_t NowNs(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
}

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? atof(argv[1]) : 4.0;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("presenter", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 400, 0);
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (renderer == NULL) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, 320, 200);
  static uint32_t pixels[320 * 200];
  const uint64_t tick_ns = 54925493; /* 65536 / 1193182 s */
  const uint64_t start = NowNs();
  for (uint64_t n = 0;; ++n) {
    const uint64_t due = start + n * tick_ns;
    if (due - start > (uint64_t)(seconds * 1e9)) break;
    while (NowNs() < due) {
      SDL_Event e;
      while (SDL_PollEvent(&e)) {
      }
      const uint64_t left = due - NowNs();
      if ((int64_t)left > 0) SDL_Delay((Uint32)(left / 1000000 + 1));
    }
    for (int i = 0; i < 320 * 200; ++i) pixels[i] = (uint32_t)(i * 2654435761u + n * 40503u);
    SDL_UpdateTexture(texture, NULL, pixels, 320 * 4);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, NULL, NULL);
    SDL_RenderPresent(renderer);
  }
  SDL_Quit();
  return 0;
}
