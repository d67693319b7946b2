// The four pictures and where each is drawn: one quadrant of the virtual screen each. The
// palette of "wirkungs.los" stays in force from the second picture to the end of the show.
#include "main/program.h"
#include "platform/machine.h"
#include "screen/virtual_screen.h"

namespace show {
namespace {

using platform::pc;
using screen::Screen;

void Announce(const char* file, uint16_t x, uint16_t y) {
  if (pc.Reporting()) {
    pc.Report({.kind = platform::Event::Kind::kPicture, .a = x, .b = y, .text = file});
  }
}

}  // namespace

void PicturePoint1() {
  Announce("schutz.los", 320, 200);
  Screen.LoadTextImage("schutz.los", 320, 200);
}

void PicturePoint2() {
  Announce("wirkungs.los", 0, 0);
  Screen.LoadPcx("wirkungs.los", 0, 0);
}

void PicturePoint3() {
  Announce("sinn.los", 320, 0);
  Screen.LoadTextImageNoPalette("sinn.los", 320, 0);
}

void PicturePoint4() {
  Announce("nutz.los", 0, 200);
  Screen.LoadPcxNoPalette("nutz.los", 0, 200);
}

}  // namespace show
