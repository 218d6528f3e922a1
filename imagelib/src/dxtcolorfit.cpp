// Colour fit of the DXT encoder: single-colour tables, principal axis, iterative cluster fit and
// the search over the 5/6/5-bit roundings of the endpoints.
#include "imagelib/dxtencoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr int kChannelBits[3] = {5, 6, 5};

struct Vec3
{
    double v[3];
};

inline Vec3 Sub(const Vec3& a, const Vec3& b)
{
    return {{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2]}};
}

inline double Dot(const Vec3& a, const Vec3& b)
{
    return a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2];
}

inline int Expand(int q, int nBits)
{
    return nBits == 5 ? (q << 3) | (q >> 2) : (q << 2) | (q >> 4);
}

// The distinct weighted colours of a block with their shares, centred on the weighted mean.
struct ColorSet
{
    int m_nCount = 0;
    Vec3 m_Colors[16];   // weighted, centred
    double m_Shares[16]; // count / pixels
    Vec3 m_Mean;         // weighted
    double m_Weights[3];
};

// Single-colour tables: per channel precision (index 0: 5 bits, 1: 6 bits), target and palette
// position (0 the endpoint, 1 the midpoint, 2 the third point), the endpoint pair.
struct SingleColorEntry
{
    int16_t m_nE0 = -1;
    int16_t m_nE1 = -1;
};

struct SingleColorTables
{
    SingleColorEntry m_Entries[2][256][3];
};

const SingleColorTables& GetSingleColorTables()
{
    static const SingleColorTables* s_pTables = [] {
        auto* pTables = new SingleColorTables;
        for (int nTable = 0; nTable < 2; ++nTable) {
            const int nBits = nTable == 0 ? 5 : 6;
            const int nMax = (1 << nBits) - 1;
            for (int e0 = nMax; e0 >= 0; --e0) {
                for (int e1 = nMax; e1 >= 0; --e1) {
                    const int a = Expand(e0, nBits), b = Expand(e1, nBits);
                    const int values[3] = {a, (a + b) / 2, (a + 2 * b + 1) / 3};
                    for (int nPos = 0; nPos < 3; ++nPos) {
                        if (nPos == 0 && e0 != e1)
                            continue;
                        SingleColorEntry& entry = pTables->m_Entries[nTable][values[nPos]][nPos];
                        const int nDiff = std::abs(e0 - e1);
                        if (entry.m_nE0 < 0 || nDiff < std::abs(entry.m_nE0 - entry.m_nE1)) {
                            entry.m_nE0 = int16_t(e0);
                            entry.m_nE1 = int16_t(e1);
                        }
                    }
                }
            }
        }
        return pTables;
    }();
    return *s_pTables;
}

// Error of one channel coded with the table entry for target t (sum over the block's pixels).
double SingleChannelError(const DXTColorBlock& block, int nChannel, double flWeight, int t)
{
    double flError = 0.0;
    for (int i = 0; i < block.m_nPixels; ++i) {
        const double d = t * flWeight - block.m_Colors[i][nChannel] * flWeight * 255.0;
        flError += d * d;
    }
    return flError;
}

// Best table target for one channel and palette position; returns the error and the target.
double FitSingleChannel(const DXTColorBlock& block, int nChannel, double flWeight, int nPos,
                        int* pTarget)
{
    const SingleColorTables& tables = GetSingleColorTables();
    const int nTable = kChannelBits[nChannel] == 5 ? 0 : 1;
    double flValue = block.m_Colors[0][nChannel] * flWeight;
    int t = flWeight > 0.0 ? int(std::floor(255.0 / flWeight * flValue + 0.5)) : 0;
    t = std::clamp(t, 0, 255);
    int nUp = -1, nDown = -1;
    for (int u = t; u <= 255 && nUp < 0; ++u)
        if (tables.m_Entries[nTable][u][nPos].m_nE0 >= 0)
            nUp = u;
    for (int d = t; d >= 0 && nDown < 0; --d)
        if (tables.m_Entries[nTable][d][nPos].m_nE0 >= 0)
            nDown = d;
    const double flUp = nUp >= 0 ? SingleChannelError(block, nChannel, flWeight, nUp) : HUGE_VAL;
    const double flDown =
        nDown >= 0 ? SingleChannelError(block, nChannel, flWeight, nDown) : HUGE_VAL;
    bool bUp;
    if (flUp != flDown)
        bUp = flUp < flDown;
    else
        bUp = (t & 1) != 0;
    *pTarget = bUp ? nUp : nDown;
    return bUp ? flUp : flDown;
}

void FitSingleColor(DXTColorBlock& block, const double* pWeights)
{
    const SingleColorTables& tables = GetSingleColorTables();
    double errors[3] = {0.0, 0.0, 0.0};
    int targets[3][3];
    for (int nPos = 0; nPos < 3; ++nPos)
        for (int c = 0; c < 3; ++c)
            errors[nPos] += FitSingleChannel(block, c, pWeights[c], nPos, &targets[nPos][c]);
    int nPos;
    if (block.m_nMaxPalette == 4) {
        if (block.m_bAlphaSurface || errors[0] <= errors[1])
            nPos = errors[2] < errors[0] ? 2 : 0;
        else
            nPos = errors[2] < errors[1] ? 2 : 1;
    } else {
        nPos = errors[1] < errors[0] ? 1 : 0;
    }
    for (int c = 0; c < 3; ++c) {
        const int nTable = kChannelBits[c] == 5 ? 0 : 1;
        const SingleColorEntry& entry = tables.m_Entries[nTable][targets[nPos][c]][nPos];
        block.m_Endpoints[0][c] = entry.m_nE0;
        block.m_Endpoints[1][c] = entry.m_nE1;
    }
    block.m_nPalette = nPos == 1 ? 3 : 4;
    const int nIndex = nPos == 0 ? 0 : (nPos == 1 ? 2 : 3);
    for (int i = 0; i < block.m_nPixels; ++i)
        block.m_Indices[i] = nIndex;
}

void CollectColors(const DXTColorBlock& block, const double* pWeights, ColorSet& set)
{
    memcpy(set.m_Weights, pWeights, sizeof(set.m_Weights));
    const double flShare = 1.0 / block.m_nPixels;
    for (int i = 0; i < block.m_nPixels; ++i) {
        Vec3 c = {{block.m_Colors[i][0] * pWeights[0], block.m_Colors[i][1] * pWeights[1],
                   block.m_Colors[i][2] * pWeights[2]}};
        int j = 0;
        while (j < set.m_nCount && memcmp(&set.m_Colors[j], &c, sizeof(c)) != 0)
            ++j;
        if (j == set.m_nCount) {
            set.m_Colors[j] = c;
            set.m_Shares[j] = 0.0;
            ++set.m_nCount;
        }
        set.m_Shares[j] += flShare;
    }
    set.m_Mean = {{0.0, 0.0, 0.0}};
    for (int j = 0; j < set.m_nCount; ++j)
        for (int c = 0; c < 3; ++c)
            set.m_Mean.v[c] += set.m_Colors[j].v[c] * set.m_Shares[j];
    for (int j = 0; j < set.m_nCount; ++j)
        set.m_Colors[j] = Sub(set.m_Colors[j], set.m_Mean);
}

// The principal axis of the centred colours by repeated squaring of their covariance.
bool PrincipalAxis(const ColorSet& set, Vec3& axis)
{
    double M[3][3] = {};
    for (int j = 0; j < set.m_nCount; ++j)
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                M[a][b] += set.m_Colors[j].v[a] * set.m_Colors[j].v[b] * set.m_Shares[j];
    double N[3][3] = {};
    for (int nRound = 0; nRound < 3; ++nRound) {
        const double flTrace = M[0][0] + M[1][1] + M[2][2];
        if (!(flTrace > 0.0) || !std::isfinite(flTrace))
            return false;
        for (auto& row : M)
            for (double& x : row)
                x *= 3.5 / flTrace;
        for (int nSquare = 0; nSquare < 4; ++nSquare) {
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b)
                    N[a][b] = M[a][0] * M[0][b] + M[a][1] * M[1][b] + M[a][2] * M[2][b];
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b)
                    M[a][b] = N[a][0] * N[0][b] + N[a][1] * N[1][b] + N[a][2] * N[2][b];
        }
    }
    const int d = M[0][0] > M[1][1] ? (M[0][0] > M[2][2] ? 0 : 2) : (M[1][1] > M[2][2] ? 1 : 2);
    if (!(M[d][d] > 0.0) || !std::isfinite(M[d][d]))
        return false;
    const double flScale = 1.0 / std::sqrt(M[d][d]);
    axis = {{N[d][0] * flScale, N[d][1] * flScale, N[d][2] * flScale}};
    return true;
}

void OrderAlong(const ColorSet& set, const Vec3& axis, int* pOrder)
{
    double proj[16];
    for (int j = 0; j < set.m_nCount; ++j) {
        pOrder[j] = j;
        proj[j] = Dot(set.m_Colors[j], axis);
    }
    std::stable_sort(pOrder, pOrder + set.m_nCount,
                     [&](int a, int b) { return proj[a] < proj[b]; });
}

struct ClusterResult
{
    Vec3 m_E0, m_E1;
    double m_flError = HUGE_VAL;
};

// Least-squares endpoints for every split of the ordered colours into consecutive runs, one run
// per palette entry (nEntries 3 or 4); keeps the split with the smallest error.
ClusterResult ClusterFit(const ColorSet& set, const int* pOrder, int nEntries)
{
    const int m = set.m_nCount;
    // Prefix sums of share, share x colour and share x |colour|^2 along the order.
    double S[17] = {0.0};
    Vec3 X[17];
    X[0] = {{0.0, 0.0, 0.0}};
    double flXX = 0.0;
    for (int i = 0; i < m; ++i) {
        const int j = pOrder[i];
        S[i + 1] = S[i] + set.m_Shares[j];
        for (int c = 0; c < 3; ++c)
            X[i + 1].v[c] = X[i].v[c] + set.m_Colors[j].v[c] * set.m_Shares[j];
        flXX += set.m_Shares[j] * Dot(set.m_Colors[j], set.m_Colors[j]);
    }
    ClusterResult best;
    const double t[4] = {0.0, nEntries == 4 ? 1.0 / 3.0 : 0.5, nEntries == 4 ? 2.0 / 3.0 : 1.0,
                         1.0};
    // Runs: [0, a) entry 0, [a, b) entry 1, [b, c) entry 2, [c, m) entry 3 (4 entries).
    auto evaluate = [&](const int* pBounds) {
        double Saa = 0, Sab = 0, Sbb = 0;
        Vec3 Sax = {{0, 0, 0}}, Sbx = {{0, 0, 0}};
        for (int k = 0; k < nEntries; ++k) {
            const int lo = pBounds[k], hi = pBounds[k + 1];
            const double w = S[hi] - S[lo];
            if (w == 0.0 && lo == hi)
                continue;
            const double b = t[k], a = 1.0 - b;
            Saa += a * a * w;
            Sab += a * b * w;
            Sbb += b * b * w;
            for (int c = 0; c < 3; ++c) {
                const double x = X[hi].v[c] - X[lo].v[c];
                Sax.v[c] += a * x;
                Sbx.v[c] += b * x;
            }
        }
        const double flDet = Saa * Sbb - Sab * Sab;
        if (!(std::fabs(flDet) > 1e-12))
            return;
        Vec3 e0, e1;
        for (int c = 0; c < 3; ++c) {
            e0.v[c] = (Sax.v[c] * Sbb - Sbx.v[c] * Sab) / flDet;
            e1.v[c] = (Sbx.v[c] * Saa - Sax.v[c] * Sab) / flDet;
        }
        const double flError = flXX - 2.0 * (Dot(e0, Sax) + Dot(e1, Sbx)) + Saa * Dot(e0, e0) +
                               2.0 * Sab * Dot(e0, e1) + Sbb * Dot(e1, e1);
        if (flError < best.m_flError) {
            best.m_flError = flError;
            best.m_E0 = e0;
            best.m_E1 = e1;
        }
    };
    int bounds[5];
    bounds[0] = 0;
    bounds[nEntries] = m;
    if (nEntries == 4) {
        for (int a = 0; a <= m; ++a)
            for (int b = a; b <= m; ++b)
                for (int c = b; c <= m; ++c) {
                    bounds[1] = a;
                    bounds[2] = b;
                    bounds[3] = c;
                    evaluate(bounds);
                }
    } else {
        for (int a = 0; a <= m; ++a)
            for (int b = a; b <= m; ++b) {
                bounds[1] = a;
                bounds[2] = b;
                evaluate(bounds);
            }
    }
    return best;
}

bool SameOrder(const int* a, const int* b, int n, bool bReversed)
{
    for (int i = 0; i < n; ++i)
        if (a[i] != b[bReversed ? n - 1 - i : i])
            return false;
    return true;
}

// One pass of cluster fits: reorder along the fitted endpoints until an ordering repeats.
ClusterResult IterateClusterFit(const ColorSet& set, Vec3 axis, int nEntries)
{
    int seen[16][16];
    int nSeen = 0;
    ClusterResult best;
    int order[16];
    OrderAlong(set, axis, order);
    for (int nRound = 0; nRound < 16; ++nRound) {
        memcpy(seen[nSeen % 16], order, sizeof(order));
        ++nSeen;
        const ClusterResult fit = ClusterFit(set, order, nEntries);
        if (fit.m_flError < best.m_flError)
            best = fit;
        if (fit.m_flError == HUGE_VAL)
            break;
        axis = Sub(fit.m_E1, fit.m_E0);
        OrderAlong(set, axis, order);
        bool bRepeated = false;
        for (int s = 0; s < std::min(nSeen, 16) && !bRepeated; ++s)
            bRepeated = SameOrder(order, seen[s], set.m_nCount, false) ||
                        SameOrder(order, seen[s], set.m_nCount, true);
        if (bRepeated)
            break;
    }
    return best;
}

ClusterResult FitClusters(const ColorSet& set, const Vec3& principal, int nEntries)
{
    const ClusterResult first = IterateClusterFit(set, principal, nEntries);
    int a = 0, b = 0;
    double flFar = -1.0;
    for (int i = 0; i < set.m_nCount; ++i)
        for (int j = i + 1; j < set.m_nCount; ++j) {
            const Vec3 d = Sub(set.m_Colors[j], set.m_Colors[i]);
            if (Dot(d, d) > flFar) {
                flFar = Dot(d, d);
                a = i;
                b = j;
            }
        }
    const ClusterResult second =
        IterateClusterFit(set, Sub(set.m_Colors[b], set.m_Colors[a]), nEntries);
    return second.m_flError <= first.m_flError ? second : first;
}

// Endpoints in 8-bit expanded form and the palette they give.
struct QuantizedPair
{
    int m_Q[2][3]; // 5/6/5-bit
    int m_nPalette;
    double m_flError = HUGE_VAL;
};

void BuildPalette(const int q[2][3], int nPalette, int palette[4][3])
{
    for (int c = 0; c < 3; ++c) {
        const int a = Expand(q[0][c], kChannelBits[c]);
        const int b = Expand(q[1][c], kChannelBits[c]);
        palette[0][c] = a;
        palette[1][c] = b;
        if (nPalette == 3) {
            palette[2][c] = (a + b) / 2;
            palette[3][c] = -1;
        } else {
            palette[2][c] = (2 * a + b + 1) / 3;
            palette[3][c] = (a + 2 * b + 1) / 3;
        }
    }
}

// Nearest palette entry of a weighted colour (absolute, not centred); the first wins a tie.
int NearestEntry(const Vec3& color, const double* pWeights, const int palette[4][3], int nPalette,
                 double* pError)
{
    int nBest = 0;
    double flBest = HUGE_VAL;
    const int nEntries = nPalette == 3 ? 3 : 4;
    for (int k = 0; k < nEntries; ++k) {
        double flError = 0.0;
        for (int c = 0; c < 3; ++c) {
            const double d = palette[k][c] * (1.0 / 255.0) * pWeights[c] - color.v[c];
            flError += d * d;
        }
        if (flError < flBest) {
            flBest = flError;
            nBest = k;
        }
    }
    *pError = flBest;
    return nBest;
}

double PaletteError(const ColorSet& set, const int q[2][3], int nPalette)
{
    int palette[4][3];
    BuildPalette(q, nPalette, palette);
    double flTotal = 0.0;
    for (int j = 0; j < set.m_nCount; ++j) {
        double flError;
        const Vec3 absolute = {{set.m_Colors[j].v[0] + set.m_Mean.v[0],
                                set.m_Colors[j].v[1] + set.m_Mean.v[1],
                                set.m_Colors[j].v[2] + set.m_Mean.v[2]}};
        NearestEntry(absolute, set.m_Weights, palette, nPalette, &flError);
        flTotal += set.m_Shares[j] * flError;
    }
    return flTotal;
}

// Rounds centred weighted endpoints to 5/6/5 bits: the best of the 64 lower/upper choices.
QuantizedPair Quantize(const ColorSet& set, const Vec3& e0, const Vec3& e1, int nPalette)
{
    int candidates[2][3][2];
    const Vec3* endpoints[2] = {&e0, &e1};
    for (int e = 0; e < 2; ++e)
        for (int c = 0; c < 3; ++c) {
            const int nBits = kChannelBits[c];
            const int nMax = (1 << nBits) - 1;
            const double w = set.m_Weights[c];
            double v = w > 0.0 ? (endpoints[e]->v[c] + set.m_Mean.v[c]) / w * 255.0 : 0.0;
            v = std::clamp(v, 0.0, 255.0);
            int q = int(std::floor(v)) >> (8 - nBits);
            if (Expand(q, nBits) > v && q > 0)
                --q;
            candidates[e][c][0] = q;
            candidates[e][c][1] = q < nMax ? q + 1 : q;
        }
    QuantizedPair best;
    best.m_nPalette = nPalette;
    for (int nMask = 0; nMask < 64; ++nMask) {
        int q[2][3];
        for (int e = 0; e < 2; ++e)
            for (int c = 0; c < 3; ++c)
                q[e][c] = candidates[e][c][(nMask >> (e * 3 + c)) & 1];
        const double flError = PaletteError(set, q, nPalette);
        if (flError < best.m_flError) {
            best.m_flError = flError;
            memcpy(best.m_Q, q, sizeof(q));
        }
    }
    return best;
}

void TryVariant(const ColorSet& set, const Vec3& e0, const Vec3& e1, int nPalette,
                QuantizedPair& best)
{
    const QuantizedPair candidate = Quantize(set, e0, e1, nPalette);
    if (candidate.m_flError < best.m_flError)
        best = candidate;
}

inline Vec3 Mix(const Vec3& a, double fa, const Vec3& b, double fb)
{
    return {{a.v[0] * fa + b.v[0] * fb, a.v[1] * fa + b.v[1] * fb, a.v[2] * fa + b.v[2] * fb}};
}

void TryFourColorVariants(const ColorSet& set, const Vec3& e0, const Vec3& e1, bool bTwoColor,
                          QuantizedPair& best)
{
    if (bTwoColor) {
        TryVariant(set, e0, e1, 4, best);
        TryVariant(set, e0, Mix(e1, 3.0, e0, -2.0), 4, best);
        TryVariant(set, Mix(e0, 3.0, e1, -2.0), e1, 4, best);
        TryVariant(set, Mix(e0, 2.0, e1, -1.0), Mix(e1, 2.0, e0, -1.0), 4, best);
    }
    TryVariant(set, Mix(e0, 1.5, e1, -0.5), e1, 4, best);
    TryVariant(set, e0, Mix(e1, 1.5, e0, -0.5), 4, best);
}

// The bounding box of the colours as endpoints: a plain min/max start, kept only when it beats
// the fitted endpoints, so the fit is never worse than a min/max encoder.
void TryBoundingBox(const ColorSet& set, bool bAllowFour, bool bAllowThree, QuantizedPair& best)
{
    Vec3 lo = set.m_Colors[0], hi = set.m_Colors[0];
    for (int j = 1; j < set.m_nCount; ++j)
        for (int c = 0; c < 3; ++c) {
            lo.v[c] = std::min(lo.v[c], set.m_Colors[j].v[c]);
            hi.v[c] = std::max(hi.v[c], set.m_Colors[j].v[c]);
        }
    if (bAllowFour)
        TryVariant(set, hi, lo, 4, best);
    if (bAllowThree)
        TryVariant(set, hi, lo, 3, best);
}

void AssignIndices(DXTColorBlock& block, const double* pWeights, const QuantizedPair& pair)
{
    int palette[4][3];
    BuildPalette(pair.m_Q, pair.m_nPalette, palette);
    for (int i = 0; i < block.m_nPixels; ++i) {
        const Vec3 color = {{block.m_Colors[i][0] * pWeights[0], block.m_Colors[i][1] * pWeights[1],
                             block.m_Colors[i][2] * pWeights[2]}};
        double flError;
        block.m_Indices[i] = NearestEntry(color, pWeights, palette, pair.m_nPalette, &flError);
    }
    memcpy(block.m_Endpoints, pair.m_Q, sizeof(pair.m_Q));
    block.m_nPalette = pair.m_nPalette;
}

bool IsSingleColor(const DXTColorBlock& block)
{
    for (int i = 1; i < block.m_nPixels; ++i)
        for (int c = 0; c < 3; ++c)
            if (std::fabs(block.m_Colors[i][c] - block.m_Colors[0][c]) > 0.00048828125)
                return false;
    return true;
}

// Keeps fitted endpoints within the colours' allowed box (-mean .. weight - mean).
void ClampToBox(const ColorSet& set, Vec3& e)
{
    for (int c = 0; c < 3; ++c)
        e.v[c] = std::clamp(e.v[c], -set.m_Mean.v[c], set.m_Weights[c] - set.m_Mean.v[c]);
}
} // namespace

void EncodeDXTColorBlock(DXTColorBlock& block)
{
    double weights[3];
    for (int c = 0; c < 3; ++c)
        weights[c] = block.m_Weights[c] > 0.0 ? block.m_Weights[c] : 0.0;
    if (block.m_bAlphaSurface)
        block.m_nMaxPalette = 4;
    if (block.m_nPixels <= 0)
        return;
    if (IsSingleColor(block)) {
        FitSingleColor(block, weights);
        return;
    }
    ColorSet set;
    CollectColors(block, weights, set);
    QuantizedPair best;
    if (set.m_nCount == 2 && !block.m_bAlphaSurface) {
        const Vec3& e0 = set.m_Colors[0];
        const Vec3& e1 = set.m_Colors[1];
        best = Quantize(set, e0, e1, 3);
        TryVariant(set, Mix(e0, 2.0, e1, -1.0), e1, 3, best);
        TryVariant(set, e0, Mix(e1, 2.0, e0, -1.0), 3, best);
        if (block.m_nMaxPalette == 4)
            TryFourColorVariants(set, e0, e1, true, best);
    } else {
        Vec3 axis;
        if (!PrincipalAxis(set, axis))
            axis = Sub(set.m_Colors[1], set.m_Colors[0]);
        const bool bFour = block.m_nMaxPalette == 4;
        ClusterResult fit4, fit3;
        if (bFour)
            fit4 = FitClusters(set, axis, 4);
        if (!block.m_bAlphaSurface)
            fit3 = FitClusters(set, axis, 3);
        for (ClusterResult* pFit : {&fit4, &fit3}) {
            if (pFit->m_flError == HUGE_VAL)
                continue;
            ClampToBox(set, pFit->m_E0);
            ClampToBox(set, pFit->m_E1);
        }
        if (fit4.m_flError != HUGE_VAL)
            TryVariant(set, fit4.m_E0, fit4.m_E1, 4, best);
        if (fit3.m_flError != HUGE_VAL) {
            TryVariant(set, fit3.m_E0, fit3.m_E1, 3, best);
            if (bFour)
                TryFourColorVariants(set, fit3.m_E0, fit3.m_E1, false, best);
        }
    }
    TryBoundingBox(set, block.m_nMaxPalette == 4, !block.m_bAlphaSurface, best);
    AssignIndices(block, weights, best);
}
