// The scene of the window tests' reference picture (data/scene_reference.png): a fade, a
// border, text, symbols and a line in the UI core's own scheme, and the check of a picture of it
// against the reference, element by element.
#pragma once

#include "DrawTestSupport.h"

#include <functional>

namespace tesk2_draw_test {

constexpr int kSceneWide = 220;
constexpr int kSceneTall = 100;

// Paints the scene from the panel's top-left corner; empty (with a failure) when the UI core's
// scheme does not load.
std::function<void(ITeskSurface*)> MakeScenePainter(const Modules& m);
// Expects the scene at (x, y) of the picture (R, G, B, A rows of nWide pixels) to match the
// reference: in each element's box at most a couple of pixels differ, far fewer than any element
// draws, so a missing or moved symbol, line or edge fails.
void ExpectReferenceScene(const unsigned char* pPixels, int nWide, int x, int y);

} // namespace tesk2_draw_test
