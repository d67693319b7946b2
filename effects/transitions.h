// The opening transitions turn the upper-left quadrant, in view, into the picture of the
// lower-left quadrant and end with the view on the lower-left quadrant. The closing
// transitions turn the lower-left quadrant into colour 0.
//
// The opening transitions other than the column blend count the steps of their inner loops
// in `step`, the loop counter of the caller, which sees it at its last value afterwards.
#pragma once

#include <cstdint>

namespace effects {

void OpenColumnBlend();
void OpenCrossOutward(uint16_t& step);
void OpenFallingDiagonals(uint16_t& step);
void OpenRisingDiagonals(uint16_t& step);
void OpenCrossInward(uint16_t& step);
void OpenSpiralOutward(uint16_t& step);
void OpenSpiralInward(uint16_t& step);
void OpenHorizontalBands(uint16_t& step);
void OpenVerticalStrips(uint16_t& step);

void CloseVerticalStrips();
void CloseHorizontalBands();
void CloseDiagonals();
void CloseRandomPixels();

}  // namespace effects
