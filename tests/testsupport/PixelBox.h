// Where the pixels of a picture that a test looks for lie: their bounding box and their count.
#pragma once

#include <algorithm>
#include <climits>
#include <functional>

namespace testsupport {

struct PixelBox
{
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1; // inclusive; x1 < x0 when none matched
    int nCount = 0;

    int Wide() const { return nCount ? x1 - x0 + 1 : 0; }
    int Tall() const { return nCount ? y1 - y0 + 1 : 0; }
};

// The box of the pixels of the nWide x nTall area (from 0, 0) for which bMatches(x, y) holds.
inline PixelBox FindPixelBox(int nWide, int nTall, const std::function<bool(int, int)>& bMatches)
{
    PixelBox box;
    for (int y = 0; y < nTall; ++y)
        for (int x = 0; x < nWide; ++x) {
            if (!bMatches(x, y))
                continue;
            box.x0 = std::min(box.x0, x);
            box.y0 = std::min(box.y0, y);
            box.x1 = std::max(box.x1, x);
            box.y1 = std::max(box.y1, y);
            ++box.nCount;
        }
    return box;
}

} // namespace testsupport
