// The opening transitions turn the upper-left quadrant, in view, into the picture of the
// lower-left quadrant and end with the view on the lower-left quadrant. The closing
// transitions turn the lower-left quadrant into colour 0.
#pragma once

namespace effects {

void OpenColumnBlend();
void OpenCrossOutward();
void OpenFallingDiagonals();
void OpenRisingDiagonals();
void OpenCrossInward();
void OpenSpiralOutward();
void OpenSpiralInward();
void OpenHorizontalBands();
void OpenVerticalStrips();

void CloseVerticalStrips();
void CloseHorizontalBands();
void CloseDiagonals();
void CloseRandomPixels();

}  // namespace effects
