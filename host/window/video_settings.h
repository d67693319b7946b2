// The presentation (host/run/presentation.h) across the window module's C interface: the
// one place that puts it into QsVideoSettings, for the window's session, and takes it out
// again, for the module.
#pragma once

#include "host/driver/driver.h"
#include "host/run/presentation.h"

namespace host {

inline QsVideoSettings VideoSettingsOf(const Presentation& p, const char* title, int width, int height) {
  QsVideoSettings s{};
  s.title = title;
  s.width = width;
  s.height = height;
  s.scale = p.scale;
  s.aspect = p.aspect ? 1 : 0;
  s.fullscreen = p.fullscreen ? 1 : 0;
  s.scaling = static_cast<int>(p.scaling);
  s.look = static_cast<int>(p.look);
  return s;
}

inline Presentation PresentationOf(const QsVideoSettings& s) {
  Presentation p;
  p.scale = s.scale;
  p.aspect = s.aspect != 0;
  p.fullscreen = s.fullscreen != 0;
  p.scaling = static_cast<Scaling>(s.scaling);
  p.look = static_cast<Look>(s.look);
  return p;
}

}  // namespace host
