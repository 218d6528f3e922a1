// A drawable image of the toolkit: it knows its position, size and colour and paints itself with
// the surface. The toolkit's tesk::Image derives from it, and the scheme manager hands out shared
// images of it (never freed by panels).
#pragma once

#include "tesk/tesktypes.h"

namespace tesk {

class IImage
{
  public:
    // Paints at the position, inside the current paint context.
    virtual void Paint() = 0;
    virtual void SetPos(int x, int y) = 0;
    // The size of the content (a picture's pixels, a text's extent) and the size it is drawn at.
    virtual void GetContentSize(int& nWide, int& nTall) = 0;
    virtual void GetSize(int& nWide, int& nTall) = 0;
    virtual void SetSize(int nWide, int nTall) = 0;
    virtual void SetColor(Color color) = 0;
    virtual ~IImage() = default;

    // Animation frames and rotation; the toolkit's images have one frame and no rotation.
    virtual bool Evict() = 0;
    virtual int GetNumFrames() = 0;
    virtual void SetFrame(int nFrame) = 0;
    virtual int GetRotation() = 0;
    virtual void SetRotation(int nRotation) = 0;
};

} // namespace tesk
