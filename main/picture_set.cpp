// The four pictures and where each is drawn.
#include "main/program.h"

namespace show {

void PicturePoint1() {}
void PicturePoint2() {}
void PicturePoint3() {}
void PicturePoint4() {}

}  // namespace show
