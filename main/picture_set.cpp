// The four pictures and where each is drawn: one quadrant of the virtual screen each. The
// palette of "wirkungs.los" stays in force from the second picture to the end of the show.
#include "main/program.h"
#include "platform/machine.h"
#include "screen/virtual_screen.h"

namespace show {
namespace {

void Announce(platform::Machine& pc, const char* file, uint16_t x, uint16_t y) {
  if (pc.Reporting()) {
    pc.Report({.kind = platform::Event::Kind::kPicture, .a = x, .b = y, .text = file});
  }
}

}  // namespace

void PicturePoint1(screen::VirtualScreen& s) {
  Announce(s.pc, "schutz.los", 320, 200);
  s.LoadTextImage("schutz.los", 320, 200);
}

void PicturePoint2(screen::VirtualScreen& s) {
  Announce(s.pc, "wirkungs.los", 0, 0);
  s.LoadPcx("wirkungs.los", 0, 0);
}

void PicturePoint3(screen::VirtualScreen& s) {
  Announce(s.pc, "sinn.los", 320, 0);
  s.LoadTextImageNoPalette("sinn.los", 320, 0);
}

void PicturePoint4(screen::VirtualScreen& s) {
  Announce(s.pc, "nutz.los", 0, 200);
  s.LoadPcxNoPalette("nutz.los", 0, 200);
}

}  // namespace show
