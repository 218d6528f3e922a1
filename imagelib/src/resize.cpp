// Area-averaging resize of RGBA8888 pictures. Every destination pixel averages the source area
// it covers, weighting partly covered pixels by their share; single-precision arithmetic
// throughout. The per-column and per-row spans are computed once, so each source pixel of the
// covered area costs one multiply-add per channel.
#include "imagelib/imageloader.h"

#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// The source cells covered along one axis by each destination position: cell index and its
// weight term, in the order the cells are visited.
struct AxisSpans
{
    std::vector<int> m_First; // per destination position, index into m_Cells / m_Terms
    std::vector<int> m_Cells;
    std::vector<float> m_Terms;
};

// bDivide: the weight term is (next - pos) / scale (rows) instead of (next - pos) x (1 / scale)
// (columns), as the two axes are weighted.
void BuildSpans(int nSource, int nDest, float flScale, bool bDivide, AxisSpans& spans)
{
    spans.m_First.resize(size_t(nDest) + 1);
    const float flInverse = 1.0f / flScale;
    for (int d = 0; d < nDest; ++d) {
        spans.m_First[size_t(d)] = int(spans.m_Cells.size());
        const float flCentre = (float(d) + 0.5f) * flScale;
        float flStart = flCentre - flScale * 0.5f;
        float flEnd = flCentre + flScale * 0.5f;
        if (flStart < 0.0f)
            flStart = 0.0f;
        if (flEnd > float(nSource))
            flEnd = float(nSource);
        for (float flPos = flStart; flPos < flEnd;) {
            const int nCell = int(flPos);
            float flNext = float(nCell + 1);
            if (flNext > flEnd)
                flNext = flEnd;
            spans.m_Cells.push_back(nCell);
            spans.m_Terms.push_back(bDivide ? (flNext - flPos) / flScale
                                            : (flNext - flPos) * flInverse);
            flPos = flNext;
        }
    }
    spans.m_First[size_t(nDest)] = int(spans.m_Cells.size());
}

inline uint8_t ToByte(float flSum)
{
    const int n = int(flSum + 0.5f);
    return n >= 255 ? 255 : uint8_t(n);
}

void ResizeRow(const uint8_t* pSrc, int srcWidth, const AxisSpans& columns, const AxisSpans& rows,
               int y, int width, uint8_t* pOut)
{
    const int nRowFirst = rows.m_First[size_t(y)], nRowEnd = rows.m_First[size_t(y) + 1];
    for (int x = 0; x < width; ++x, pOut += 4) {
        const int nColFirst = columns.m_First[size_t(x)];
        const int nColEnd = columns.m_First[size_t(x) + 1];
#if defined(__SSE2__)
        __m128 vSum = _mm_setzero_ps();
        const __m128i vZero = _mm_setzero_si128();
        for (int r = nRowFirst; r < nRowEnd; ++r) {
            const float flRowWeight = rows.m_Terms[size_t(r)];
            const uint8_t* pLine = pSrc + size_t(rows.m_Cells[size_t(r)]) * size_t(srcWidth) * 4;
            for (int c = nColFirst; c < nColEnd; ++c) {
                const float w = columns.m_Terms[size_t(c)] * flRowWeight;
                int nPixel;
                __builtin_memcpy(&nPixel, pLine + size_t(columns.m_Cells[size_t(c)]) * 4, 4);
                const __m128i vBytes = _mm_cvtsi32_si128(nPixel);
                const __m128i vWords = _mm_unpacklo_epi8(vBytes, vZero);
                const __m128 vPixel = _mm_cvtepi32_ps(_mm_unpacklo_epi16(vWords, vZero));
                vSum = _mm_add_ps(vSum, _mm_mul_ps(vPixel, _mm_set1_ps(w)));
            }
        }
        float sums[4];
        _mm_storeu_ps(sums, vSum);
#else
        float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int r = nRowFirst; r < nRowEnd; ++r) {
            const float flRowWeight = rows.m_Terms[size_t(r)];
            const uint8_t* pLine = pSrc + size_t(rows.m_Cells[size_t(r)]) * size_t(srcWidth) * 4;
            for (int c = nColFirst; c < nColEnd; ++c) {
                const float w = columns.m_Terms[size_t(c)] * flRowWeight;
                const uint8_t* pPixel = pLine + size_t(columns.m_Cells[size_t(c)]) * 4;
                for (int ch = 0; ch < 4; ++ch)
                    sums[ch] += float(pPixel[ch]) * w;
            }
        }
#endif
        for (int ch = 0; ch < 4; ++ch)
            pOut[ch] = ToByte(sums[ch]);
    }
}
} // namespace

int ResizeRGBA8888(const uint8_t* pSrc, int srcWidth, int srcHeight, uint8_t* pDst, int width,
                   int height)
{
    if (!pSrc || !pDst || srcWidth <= 0 || srcHeight <= 0 || width <= 0 || height <= 0)
        return 2;
    const float sx = float(srcWidth) / float(width);
    const float sy = float(srcHeight) / float(height);
    AxisSpans columns, rows;
    BuildSpans(srcWidth, width, sx, false, columns);
    BuildSpans(srcHeight, height, sy, true, rows);
    for (int y = 0; y < height; ++y)
        ResizeRow(pSrc, srcWidth, columns, rows, y, width, pDst + size_t(y) * size_t(width) * 4);
    return 0;
}
