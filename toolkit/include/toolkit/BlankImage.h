// An image that draws nothing and has no size: index 0 of every ImageList, so that an index
// that names no picture still paints safely.
#pragma once

#include "tesk/iimage.h"

namespace tesk {

class BlankImage : public IImage
{
  public:
    void Paint() override {}
    void SetPos(int, int) override {}
    void GetContentSize(int& nWide, int& nTall) override { nWide = nTall = 0; }
    void GetSize(int& nWide, int& nTall) override { nWide = nTall = 0; }
    void SetSize(int, int) override {}
    void SetColor(Color) override {}
    bool Evict() override { return false; }
    int GetNumFrames() override { return 0; }
    void SetFrame(int) override {}
    int GetRotation() override { return 0; }
    void SetRotation(int) override {}
};

} // namespace tesk
