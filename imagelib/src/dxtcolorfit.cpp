// Colour fit of the DXT encoder: single-colour tables, principal axis, iterative cluster fit and
// the search over the 5/6/5-bit roundings of the endpoints. All work arrays live on the stack;
// the only shared state is the single-colour table, built once and read-only afterwards.
#include "imagelib/dxtencoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr int kChannelBits[3] = {5, 6, 5};
// Determinants of the least-squares systems are either 0 (every colour on one palette entry) or
// well above this: shares are at least 1/16.
constexpr double kMinDeterminant = 1e-12;
// Split errors closer than this share of the block's total scatter count as equal: they are
// equal but for rounding noise.
constexpr double kTieTolerance = 1e-9;

struct Vec3
{
    double v[3];
};

inline Vec3 Sub(const Vec3& a, const Vec3& b)
{
    return {{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2]}};
}

inline Vec3 Add(const Vec3& a, const Vec3& b)
{
    return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2]}};
}

inline Vec3 Mix(const Vec3& a, double fa, const Vec3& b, double fb)
{
    return {{a.v[0] * fa + b.v[0] * fb, a.v[1] * fa + b.v[1] * fb, a.v[2] * fa + b.v[2] * fb}};
}

inline Vec3 Scale(const Vec3& a, double f)
{
    return {{a.v[0] * f, a.v[1] * f, a.v[2] * f}};
}

inline double Dot(const Vec3& a, const Vec3& b)
{
    return a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2];
}

inline int Expand(int q, int nBits)
{
    return nBits == 5 ? (q << 3) | (q >> 2) : (q << 2) | (q >> 4);
}

// The distinct weighted colours of a block with their shares, centred on the weighted mean, and
// the box the centred endpoints must stay in (the representable colours, -mean .. weight - mean).
struct ColorSet
{
    int m_nCount = 0;
    Vec3 m_Colors[16];   // weighted, centred
    double m_Shares[16]; // count / pixels
    Vec3 m_Mean;         // weighted
    double m_Weights[3];
    Vec3 m_BoxLo, m_BoxHi;
    double m_flXX = 0.0;  // sum of share x |colour|^2
    double m_XXc[3] = {}; // the same per channel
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
                    const int values[3] = {a, (a + b) / 2, (a + 2 * b) / 3};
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
// The candidates are the nearest targets with a table entry at or above the exact value and at
// or below it.
double FitSingleChannel(const DXTColorBlock& block, int nChannel, double flWeight, int nPos,
                        int* pTarget)
{
    const SingleColorTables& tables = GetSingleColorTables();
    const int nTable = kChannelBits[nChannel] == 5 ? 0 : 1;
    const double flValue = block.m_Colors[0][nChannel] * flWeight;
    const double flExact = flWeight > 0.0 ? 255.0 / flWeight * flValue : 0.0;
    const int t = std::clamp(int(std::floor(flExact + 0.5)), 0, 255);
    const auto has = [&](int u) { return tables.m_Entries[nTable][u][nPos].m_nE0 >= 0; };
    int nUp = -1, nDown = -1;
    if (has(t) && flExact <= t)
        nUp = t;
    for (int u = t + 1; u <= 255 && nUp < 0; ++u)
        if (has(u))
            nUp = u;
    if (has(t) && flExact >= t)
        nDown = t;
    for (int d = t - 1; d >= 0 && nDown < 0; --d)
        if (has(d))
            nDown = d;
    const double flUp = nUp >= 0 ? SingleChannelError(block, nChannel, flWeight, nUp) : HUGE_VAL;
    const double flDown =
        nDown >= 0 ? SingleChannelError(block, nChannel, flWeight, nDown) : HUGE_VAL;
    const bool bUp = flUp != flDown ? flUp < flDown : (t & 1) != 0;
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
        const Vec3 c = {{block.m_Colors[i][0] * pWeights[0], block.m_Colors[i][1] * pWeights[1],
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
    for (int j = 0; j < set.m_nCount; ++j) {
        set.m_Colors[j] = Sub(set.m_Colors[j], set.m_Mean);
        for (int c = 0; c < 3; ++c)
            set.m_XXc[c] += set.m_Shares[j] * set.m_Colors[j].v[c] * set.m_Colors[j].v[c];
    }
    set.m_flXX = set.m_XXc[0] + set.m_XXc[1] + set.m_XXc[2];
    for (int c = 0; c < 3; ++c) {
        set.m_BoxLo.v[c] = -set.m_Mean.v[c];
        set.m_BoxHi.v[c] = pWeights[c] - set.m_Mean.v[c];
    }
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

// Orders the colours by their projection on the axis (stable: equal projections keep their
// order of first appearance).
void OrderAlong(const ColorSet& set, const Vec3& axis, int* pOrder)
{
    double proj[16];
    for (int j = 0; j < set.m_nCount; ++j) {
        const double p = Dot(set.m_Colors[j], axis);
        int i = j;
        for (; i > 0 && proj[i - 1] > p; --i) {
            proj[i] = proj[i - 1];
            pOrder[i] = pOrder[i - 1];
        }
        proj[i] = p;
        pOrder[i] = j;
    }
}

constexpr int kMaxTies = 8;

// The endpoints of the best split, and those of further splits with the same error: blocks of a
// few tight clusters fit equally well with a cluster on any palette entry, and which of these
// rounds best to 5/6/5 bits is only known after rounding.
struct ClusterResult
{
    Vec3 m_E0, m_E1;
    double m_flError = HUGE_VAL;
    int m_Order[16]; // the ordering the endpoints were fitted to
    int m_nTies = 0;
    Vec3 m_TieE0[kMaxTies], m_TieE1[kMaxTies];
};

// Collects the splits of the smallest error and those equal to it up to rounding noise.
class TieCollector
{
  public:
    explicit TieCollector(double flTolerance) : m_flTolerance(flTolerance) {}

    // True when a split of this error is worth keeping (the caller then calls Keep).
    bool Wants(double flError) const { return flError < GetThreshold(); }
    // Errors below this are kept.
    double GetThreshold() const { return m_flBest + m_flTolerance; }
    void Keep(double flError, const Vec3& e0, const Vec3& e1)
    {
        if (flError < m_flBest) {
            // The new best; earlier ones stay while they are still equal to it.
            int nKept = 0;
            if (m_flBest < HUGE_VAL && m_flBest < flError + m_flTolerance && nKept < kMaxTies)
                m_Entries[nKept++] = m_Best;
            for (int i = 0; i < m_nEntries; ++i)
                if (m_Entries[i].m_flError < flError + m_flTolerance && nKept < kMaxTies)
                    m_Entries[nKept++] = m_Entries[i];
            m_nEntries = nKept;
            m_flBest = flError;
            m_Best = {e0, e1, flError};
        } else if (m_nEntries < kMaxTies) {
            m_Entries[m_nEntries++] = {e0, e1, flError};
        }
    }
    void Store(ClusterResult& result) const
    {
        if (m_flBest == HUGE_VAL)
            return;
        result.m_E0 = m_Best.m_E0;
        result.m_E1 = m_Best.m_E1;
        result.m_flError = m_flBest;
        result.m_nTies = 0;
        for (int i = 0; i < m_nEntries; ++i) {
            result.m_TieE0[result.m_nTies] = m_Entries[i].m_E0;
            result.m_TieE1[result.m_nTies++] = m_Entries[i].m_E1;
        }
    }

  private:
    struct Entry
    {
        Vec3 m_E0, m_E1;
        double m_flError;
    };
    double m_flTolerance;
    double m_flBest = HUGE_VAL;
    Entry m_Best = {};
    Entry m_Entries[kMaxTies];
    int m_nEntries = 0;
};

// Least-squares sums of one split: the endpoint weights a = 1 - t, b = t summed over the
// colours, and the colour sums weighted by a and b.
struct SplitSums
{
    double Saa, Sab, Sbb, flDet;
    Vec3 Sax, Sbx;
};

// Prefix sums of share and share x colour along an ordering.
struct Prefix
{
    double S[17];
    Vec3 P[17];
};

void BuildPrefix(const ColorSet& set, const int* pOrder, Prefix& prefix)
{
    prefix.S[0] = 0.0;
    prefix.P[0] = {{0.0, 0.0, 0.0}};
    for (int i = 0; i < set.m_nCount; ++i) {
        const int j = pOrder[i];
        prefix.S[i + 1] = prefix.S[i] + set.m_Shares[j];
        prefix.P[i + 1] = Add(prefix.P[i], Scale(set.m_Colors[j], set.m_Shares[j]));
    }
}

// Sums of the split whose runs start at pBounds[1 .. nEntries - 1] (run 0 starts at 0, the last
// run ends at m): run k takes the weight t_k = k / (nEntries - 1). Closed forms from the prefix
// sums: with a = 1 - t and b = t, Sbx is the total less Sax.
inline SplitSums SumsOfSplit(const Prefix& prefix, int m, int nEntries, const int* pBounds)
{
    SplitSums s;
    const double* S = prefix.S;
    const Vec3* P = prefix.P;
    if (nEntries == 4) {
        const int a = pBounds[1], b = pBounds[2], c = pBounds[3];
        const double w0 = S[a], w1 = S[b] - S[a], w2 = S[c] - S[b], w3 = S[m] - S[c];
        s.Saa = w0 + (4.0 * w1 + w2) * (1.0 / 9.0);
        s.Sbb = w3 + (w1 + 4.0 * w2) * (1.0 / 9.0);
        s.Sab = (w1 + w2) * (2.0 / 9.0);
        for (int ch = 0; ch < 3; ++ch)
            s.Sax.v[ch] = (P[a].v[ch] + P[b].v[ch] + P[c].v[ch]) * (1.0 / 3.0);
    } else {
        const int a = pBounds[1], b = pBounds[2];
        const double w0 = S[a], w1 = S[b] - S[a], w2 = S[m] - S[b];
        s.Saa = w0 + 0.25 * w1;
        s.Sbb = w2 + 0.25 * w1;
        s.Sab = 0.25 * w1;
        for (int ch = 0; ch < 3; ++ch)
            s.Sax.v[ch] = (P[a].v[ch] + P[b].v[ch]) * 0.5;
    }
    s.Sbx = Sub(P[m], s.Sax);
    s.flDet = s.Saa * s.Sbb - s.Sab * s.Sab;
    return s;
}

inline void SolveEndpoints(const SplitSums& s, Vec3& e0, Vec3& e1)
{
    for (int c = 0; c < 3; ++c) {
        e0.v[c] = (s.Sax.v[c] * s.Sbb - s.Sbx.v[c] * s.Sab) / s.flDet;
        e1.v[c] = (s.Sbx.v[c] * s.Saa - s.Sax.v[c] * s.Sab) / s.flDet;
    }
}

// Least-squares endpoints of one channel kept within lo .. hi. Returns the error less the
// channel's sum of squares. The objective is convex, so when the free optimum lies outside the
// box the constrained one lies on an edge, where it is a clamped one-dimensional optimum.
double BoxedChannelFit(const SplitSums& s, int c, double lo, double hi, double* pE0, double* pE1)
{
    const double ax = s.Sax.v[c], bx = s.Sbx.v[c];
    const auto objective = [&](double e0, double e1) {
        return s.Saa * e0 * e0 + 2.0 * s.Sab * e0 * e1 + s.Sbb * e1 * e1 -
               2.0 * (ax * e0 + bx * e1);
    };
    double e0 = (ax * s.Sbb - bx * s.Sab) / s.flDet;
    double e1 = (bx * s.Saa - ax * s.Sab) / s.flDet;
    if (e0 >= lo && e0 <= hi && e1 >= lo && e1 <= hi) {
        *pE0 = e0;
        *pE1 = e1;
        return objective(e0, e1);
    }
    double flBest = HUGE_VAL;
    for (const double edge : {lo, hi}) {
        const double f1 = std::clamp((bx - s.Sab * edge) / s.Sbb, lo, hi); // e0 on the edge
        const double f0 = std::clamp((ax - s.Sab * edge) / s.Saa, lo, hi); // e1 on the edge
        const double flA = objective(edge, f1), flB = objective(f0, edge);
        if (flA < flBest) {
            flBest = flA;
            e0 = edge;
            e1 = f1;
        }
        if (flB < flBest) {
            flBest = flB;
            e0 = f0;
            e1 = edge;
        }
    }
    *pE0 = e0;
    *pE1 = e1;
    return flBest;
}

// Visits every split of m ordered colours into nEntries consecutive (possibly empty) runs.
template <typename Visit> void ForEachSplit(int m, int nEntries, Visit&& visit)
{
    int bounds[4] = {0, 0, 0, 0};
    if (nEntries == 4) {
        for (bounds[1] = 0; bounds[1] <= m; ++bounds[1])
            for (bounds[2] = bounds[1]; bounds[2] <= m; ++bounds[2])
                for (bounds[3] = bounds[2]; bounds[3] <= m; ++bounds[3])
                    visit(bounds);
    } else {
        for (bounds[1] = 0; bounds[1] <= m; ++bounds[1])
            for (bounds[2] = bounds[1]; bounds[2] <= m; ++bounds[2])
                visit(bounds);
    }
}

// Records a free split whose gain passes the collector's threshold: error = XX - num / det.
inline void KeepFreeSplit(const ColorSet& set, const SplitSums& s, double flNum, TieCollector& ties)
{
    Vec3 e0, e1;
    SolveEndpoints(s, e0, e1);
    ties.Keep(set.m_flXX - flNum / s.flDet, e0, e1);
}

// The numerator of the gain; error = XX - num / det. A split passes the threshold when
// num > (XX - threshold) x det, which needs no division.
inline double GainNumerator(const SplitSums& s)
{
    return s.Sbb * Dot(s.Sax, s.Sax) - 2.0 * s.Sab * Dot(s.Sax, s.Sbx) + s.Saa * Dot(s.Sbx, s.Sbx);
}

// Every split into four runs with free endpoints. For each first two runs, the inner loop over
// the start of the last run first computes every split's gain numerator and determinant (a loop
// the compiler vectorises), then keeps those that pass.
void FreeSplits4(const ColorSet& set, const Prefix& prefix, TieCollector& ties)
{
    const int m = set.m_nCount;
    const double* S = prefix.S;
    double P[3][17];
    for (int i = 0; i <= m; ++i)
        for (int ch = 0; ch < 3; ++ch)
            P[ch][i] = prefix.P[i].v[ch];
    const double T[3] = {P[0][m], P[1][m], P[2][m]};
    for (int a = 0; a <= m; ++a)
        for (int b = a; b <= m; ++b) {
            const double w0 = S[a], w1 = S[b] - S[a];
            const double flSaa = w0 + w1 * (4.0 / 9.0), flSab = w1 * (2.0 / 9.0);
            const double flSbb = w1 * (1.0 / 9.0);
            const double pab[3] = {P[0][a] + P[0][b], P[1][a] + P[1][b], P[2][a] + P[2][b]};
            double num[17], det[17];
            for (int c = b; c <= m; ++c) {
                const double w2 = S[c] - S[b], w3 = S[m] - S[c];
                const double Saa = flSaa + w2 * (1.0 / 9.0);
                const double Sbb = flSbb + w2 * (4.0 / 9.0) + w3;
                const double Sab = flSab + w2 * (2.0 / 9.0);
                double flAA = 0.0, flAB = 0.0, flBB = 0.0;
                for (int ch = 0; ch < 3; ++ch) {
                    const double ax = (pab[ch] + P[ch][c]) * (1.0 / 3.0), bx = T[ch] - ax;
                    flAA += ax * ax;
                    flAB += ax * bx;
                    flBB += bx * bx;
                }
                num[c] = Sbb * flAA - 2.0 * Sab * flAB + Saa * flBB;
                det[c] = Saa * Sbb - Sab * Sab;
            }
            for (int c = b; c <= m; ++c) {
                if (!(det[c] > kMinDeterminant) ||
                    !(num[c] > (set.m_flXX - ties.GetThreshold()) * det[c]))
                    continue;
                const int bounds[4] = {0, a, b, c};
                const SplitSums s = SumsOfSplit(prefix, m, 4, bounds);
                KeepFreeSplit(set, s, GainNumerator(s), ties);
            }
        }
}

void FreeSplits3(const ColorSet& set, const Prefix& prefix, TieCollector& ties)
{
    const int m = set.m_nCount;
    int bounds[3] = {0, 0, 0};
    for (bounds[1] = 0; bounds[1] <= m; ++bounds[1])
        for (bounds[2] = bounds[1]; bounds[2] <= m; ++bounds[2]) {
            const SplitSums s = SumsOfSplit(prefix, m, 3, bounds);
            if (!(s.flDet > kMinDeterminant))
                continue;
            const double flNum = GainNumerator(s);
            if (flNum > (set.m_flXX - ties.GetThreshold()) * s.flDet)
                KeepFreeSplit(set, s, flNum, ties);
        }
}

// Least-squares endpoints for every split of the ordered colours into consecutive runs, one run
// per palette entry (nEntries 3 or 4); keeps the split with the smallest error and those equal
// to it. With bBoxed the endpoints are kept inside the set's box.
ClusterResult ClusterFit(const ColorSet& set, const int* pOrder, int nEntries, bool bBoxed)
{
    const int m = set.m_nCount;
    Prefix prefix;
    BuildPrefix(set, pOrder, prefix);
    ClusterResult best;
    memcpy(best.m_Order, pOrder, sizeof(int) * size_t(m));
    TieCollector ties(set.m_flXX * kTieTolerance);
    if (!bBoxed) {
        if (nEntries == 4)
            FreeSplits4(set, prefix, ties);
        else
            FreeSplits3(set, prefix, ties);
        ties.Store(best);
        return best;
    }
    ForEachSplit(m, nEntries, [&](const int* pBounds) {
        const SplitSums s = SumsOfSplit(prefix, m, nEntries, pBounds);
        if (!(s.flDet > kMinDeterminant))
            return;
        // The free optimum bounds the boxed error from below.
        if (!(GainNumerator(s) > (set.m_flXX - ties.GetThreshold()) * s.flDet))
            return;
        Vec3 e0, e1;
        double flError = set.m_flXX;
        for (int c = 0; c < 3; ++c)
            flError +=
                BoxedChannelFit(s, c, set.m_BoxLo.v[c], set.m_BoxHi.v[c], &e0.v[c], &e1.v[c]);
        if (ties.Wants(flError))
            ties.Keep(flError, e0, e1);
    });
    ties.Store(best);
    return best;
}

bool SameOrder(const int* a, const int* b, int n, bool bReversed)
{
    for (int i = 0; i < n; ++i)
        if (a[i] != b[bReversed ? n - 1 - i : i])
            return false;
    return true;
}

// Orderings met by a pass, up to 16 remembered.
struct SeenOrders
{
    int m_nCount = 0;
    int m_Orders[16][16];

    bool Contains(const int* pOrder, int n) const
    {
        for (int s = 0; s < std::min(m_nCount, 16); ++s)
            if (SameOrder(pOrder, m_Orders[s], n, false) || SameOrder(pOrder, m_Orders[s], n, true))
                return true;
        return false;
    }
    void Add(const int* pOrder, int n)
    {
        memcpy(m_Orders[m_nCount % 16], pOrder, sizeof(int) * size_t(n));
        ++m_nCount;
    }
};

// One pass of cluster fits from an ordering: reorder along the fitted endpoints until an
// ordering repeats. pEarlier holds the orderings of an earlier pass: once this pass meets one,
// it can only revisit that pass's fits, none better than the earlier pass's best, so it stops.
ClusterResult IterateClusterFit(const ColorSet& set, const int* pStart, int nEntries, bool bBoxed,
                                int nMaxRounds, SeenOrders& seen, const SeenOrders* pEarlier)
{
    const int n = set.m_nCount;
    ClusterResult best;
    int order[16];
    memcpy(order, pStart, sizeof(int) * size_t(n));
    for (int nRound = 0; nRound < nMaxRounds; ++nRound) {
        if (pEarlier && pEarlier->Contains(order, n))
            break;
        seen.Add(order, n);
        const ClusterResult fit = ClusterFit(set, order, nEntries, bBoxed);
        if (fit.m_flError < best.m_flError)
            best = fit;
        if (fit.m_flError == HUGE_VAL)
            break;
        OrderAlong(set, Sub(fit.m_E1, fit.m_E0), order);
        if (seen.Contains(order, n))
            break;
    }
    return best;
}

bool OutsideBox(const ColorSet& set, const Vec3& e)
{
    for (int c = 0; c < 3; ++c)
        if (e.v[c] < set.m_BoxLo.v[c] || e.v[c] > set.m_BoxHi.v[c])
            return true;
    return false;
}

// Two passes from the principal axis and from the two colours farthest apart; when the winner's
// endpoints leave the representable box, further rounds with endpoints kept inside it.
ClusterResult FitClusters(const ColorSet& set, const Vec3& principal, int nEntries)
{
    int start[16];
    OrderAlong(set, principal, start);
    SeenOrders firstSeen, secondSeen;
    const ClusterResult first =
        IterateClusterFit(set, start, nEntries, false, 16, firstSeen, nullptr);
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
    OrderAlong(set, Sub(set.m_Colors[b], set.m_Colors[a]), start);
    const ClusterResult second =
        IterateClusterFit(set, start, nEntries, false, 16, secondSeen, &firstSeen);
    const ClusterResult& winner = second.m_flError <= first.m_flError ? second : first;
    if (winner.m_flError == HUGE_VAL ||
        (!OutsideBox(set, winner.m_E0) && !OutsideBox(set, winner.m_E1)))
        return winner;
    SeenOrders boxedSeen;
    const ClusterResult boxed =
        IterateClusterFit(set, winner.m_Order, nEntries, true, 8, boxedSeen, nullptr);
    return boxed.m_flError == HUGE_VAL ? winner : boxed;
}

// A rounded endpoint pair and its error over the block.
struct QuantizedPair
{
    int m_Q[2][3] = {}; // 5/6/5-bit
    int m_nPalette = 4;
    double m_flError = HUGE_VAL;
};

// Palette values of one channel for two expanded endpoints: entries 0, 1, then the midpoint
// (palette 3) or the thirds (palette 4), truncated as the decoder computes them.
inline int PaletteEntries(int a, int b, int nPalette, int* pOut)
{
    pOut[0] = a;
    pOut[1] = b;
    if (nPalette == 3) {
        pOut[2] = (a + b) / 2;
        return 3;
    }
    pOut[2] = (2 * a + b) / 3;
    pOut[3] = (a + 2 * b) / 3;
    return 4;
}

// The colours of a set in absolute weighted form, channel-major and padded to 16 with colours
// of share 0, for the rounding search.
struct AbsoluteColors
{
    int m_nCount;
    double m_C[3][16];
    double m_Shares[16];
};

void MakeAbsolute(const ColorSet& set, AbsoluteColors& out)
{
    out.m_nCount = set.m_nCount;
    for (int j = 0; j < 16; ++j) {
        const bool bUsed = j < set.m_nCount;
        for (int c = 0; c < 3; ++c)
            out.m_C[c][j] = bUsed ? set.m_Colors[j].v[c] + set.m_Mean.v[c] : 0.0;
        out.m_Shares[j] = bUsed ? set.m_Shares[j] : 0.0;
    }
}

// Total error of one rounding: per colour its share x the squared weighted distance to the
// nearest entry, from the distances of the red + green part and the blue part.
template <int nEntries>
double RoundingError(const double (*pRedGreen)[16], const double (*pBlue)[16],
                     const double* pShares)
{
    double flTotal = 0.0;
    for (int j = 0; j < 16; ++j) {
        double flNearest = pRedGreen[0][j] + pBlue[0][j];
        for (int k = 1; k < nEntries; ++k)
            flNearest = std::min(flNearest, pRedGreen[k][j] + pBlue[k][j]);
        flTotal += pShares[j] * flNearest;
    }
    return flTotal;
}

// Rounds centred weighted endpoints to 5/6/5 bits: the best of the 64 lower/upper choices (the
// first on a tie), each pixel taking its nearest palette entry (count x squared weighted
// distance).
QuantizedPair Quantize(const ColorSet& set, const AbsoluteColors& colors, const Vec3& e0,
                       const Vec3& e1, int nPalette)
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
    // Per channel and choice (bit 0: endpoint 0 takes its upper candidate, bit 1: endpoint 1),
    // the squared weighted distance of every colour to every palette entry.
    const int nEntries = nPalette == 3 ? 3 : 4;
    double dist[3][4][4][16];
    for (int c = 0; c < 3; ++c)
        for (int nChoice = 0; nChoice < 4; ++nChoice) {
            int entries[4];
            PaletteEntries(Expand(candidates[0][c][nChoice & 1], kChannelBits[c]),
                           Expand(candidates[1][c][nChoice >> 1], kChannelBits[c]), nPalette,
                           entries);
            const double w = set.m_Weights[c] * (1.0 / 255.0);
            for (int k = 0; k < nEntries; ++k)
                for (int j = 0; j < 16; ++j) {
                    const double d = entries[k] * w - colors.m_C[c][j];
                    dist[c][nChoice][k][j] = d * d;
                }
        }
    QuantizedPair best;
    best.m_nPalette = nPalette;
    int nBestMask = 0;
    // Bit e * 3 + c of a mask takes the upper candidate of endpoint e, channel c. The masks are
    // visited red and green choice first; ties go to the lowest mask, as in mask order.
    for (int nRedGreen = 0; nRedGreen < 16; ++nRedGreen) {
        const int nRed = nRedGreen & 3, nGreen = nRedGreen >> 2;
        double redGreen[4][16];
        for (int k = 0; k < nEntries; ++k)
            for (int j = 0; j < 16; ++j)
                redGreen[k][j] = dist[0][nRed][k][j] + dist[1][nGreen][k][j];
        for (int nBlue = 0; nBlue < 4; ++nBlue) {
            const double flTotal =
                nEntries == 3 ? RoundingError<3>(redGreen, dist[2][nBlue], colors.m_Shares)
                              : RoundingError<4>(redGreen, dist[2][nBlue], colors.m_Shares);
            const int nMask = (nRed & 1) | ((nGreen & 1) << 1) | ((nBlue & 1) << 2) |
                              ((nRed >> 1) << 3) | ((nGreen >> 1) << 4) | ((nBlue >> 1) << 5);
            if (flTotal < best.m_flError || (flTotal == best.m_flError && nMask < nBestMask)) {
                best.m_flError = flTotal;
                nBestMask = nMask;
            }
        }
    }
    for (int e = 0; e < 2; ++e)
        for (int c = 0; c < 3; ++c)
            best.m_Q[e][c] = candidates[e][c][(nBestMask >> (e * 3 + c)) & 1];
    return best;
}

void TryVariant(const ColorSet& set, const AbsoluteColors& colors, const Vec3& e0, const Vec3& e1,
                int nPalette, QuantizedPair& best)
{
    const QuantizedPair candidate = Quantize(set, colors, e0, e1, nPalette);
    if (candidate.m_flError < best.m_flError)
        best = candidate;
}

// Four-colour variants of a two-colour start or of a three-colour fit: palettes that hold the
// start's colours as entries or stretch the line beyond them.
void TryFourColorVariants(const ColorSet& set, const AbsoluteColors& colors, const Vec3& e0,
                          const Vec3& e1, bool bTwoColor, QuantizedPair& best)
{
    if (bTwoColor) {
        TryVariant(set, colors, e0, e1, 4, best);
        TryVariant(set, colors, e0, Mix(e1, 3.0, e0, -2.0), 4, best);
        TryVariant(set, colors, Mix(e0, 3.0, e1, -2.0), e1, 4, best);
        TryVariant(set, colors, Mix(e0, 2.0, e1, -1.0), Mix(e1, 2.0, e0, -1.0), 4, best);
    }
    TryVariant(set, colors, Mix(e0, 1.5, e1, -0.5), e1, 4, best);
    TryVariant(set, colors, e0, Mix(e1, 1.5, e0, -0.5), 4, best);
}

// Nearest palette entry of a weighted colour; the first wins a tie.
int NearestEntry(const double* pColor, const double* pWeights, const int palette[3][4],
                 int nEntries)
{
    int nBest = 0;
    double flBest = HUGE_VAL;
    for (int k = 0; k < nEntries; ++k) {
        double flError = 0.0;
        for (int c = 0; c < 3; ++c) {
            const double d = palette[c][k] * (1.0 / 255.0) * pWeights[c] - pColor[c];
            flError += d * d;
        }
        if (flError < flBest) {
            flBest = flError;
            nBest = k;
        }
    }
    return nBest;
}

void AssignIndices(DXTColorBlock& block, const double* pWeights, const QuantizedPair& pair)
{
    int palette[3][4];
    int nEntries = 0;
    for (int c = 0; c < 3; ++c)
        nEntries =
            PaletteEntries(Expand(pair.m_Q[0][c], kChannelBits[c]),
                           Expand(pair.m_Q[1][c], kChannelBits[c]), pair.m_nPalette, palette[c]);
    for (int i = 0; i < block.m_nPixels; ++i) {
        const double color[3] = {block.m_Colors[i][0] * pWeights[0],
                                 block.m_Colors[i][1] * pWeights[1],
                                 block.m_Colors[i][2] * pWeights[2]};
        block.m_Indices[i] = NearestEntry(color, pWeights, palette, nEntries);
    }
    memcpy(block.m_Endpoints, pair.m_Q, sizeof(pair.m_Q));
    block.m_nPalette = pair.m_nPalette;
}

// Calls visit with the best endpoints of a fit, then with those of its equal-error splits.
template <typename Visit> void ForEachTie(const ClusterResult& fit, Visit&& visit)
{
    visit(fit.m_E0, fit.m_E1);
    for (int i = 0; i < fit.m_nTies; ++i)
        visit(fit.m_TieE0[i], fit.m_TieE1[i]);
}

bool IsSingleColor(const DXTColorBlock& block)
{
    for (int i = 1; i < block.m_nPixels; ++i)
        for (int c = 0; c < 3; ++c)
            if (std::fabs(block.m_Colors[i][c] - block.m_Colors[0][c]) > 0.00048828125)
                return false;
    return true;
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
    // Pixels that differ only in channels of weight 0 are one colour to the fit, which has
    // nothing to split.
    if (set.m_nCount == 1) {
        FitSingleColor(block, weights);
        return;
    }
    AbsoluteColors colors;
    MakeAbsolute(set, colors);
    const bool bFour = block.m_nMaxPalette == 4;
    QuantizedPair best;
    if (set.m_nCount == 2 && !block.m_bAlphaSurface) {
        const Vec3& e0 = set.m_Colors[0];
        const Vec3& e1 = set.m_Colors[1];
        best = Quantize(set, colors, e0, e1, 3);
        TryVariant(set, colors, Mix(e0, 2.0, e1, -1.0), e1, 3, best);
        TryVariant(set, colors, e0, Mix(e1, 2.0, e0, -1.0), 3, best);
        if (bFour)
            TryFourColorVariants(set, colors, e0, e1, true, best);
    } else {
        Vec3 axis;
        if (!PrincipalAxis(set, axis))
            axis = Sub(set.m_Colors[1], set.m_Colors[0]);
        if (bFour) {
            const ClusterResult fit4 = FitClusters(set, axis, 4);
            if (fit4.m_flError != HUGE_VAL)
                ForEachTie(fit4, [&](const Vec3& e0, const Vec3& e1) {
                    TryVariant(set, colors, e0, e1, 4, best);
                });
        }
        if (!block.m_bAlphaSurface) {
            const ClusterResult fit3 = FitClusters(set, axis, 3);
            if (fit3.m_flError != HUGE_VAL)
                ForEachTie(fit3, [&](const Vec3& e0, const Vec3& e1) {
                    TryVariant(set, colors, e0, e1, 3, best);
                    if (bFour)
                        TryFourColorVariants(set, colors, e0, e1, false, best);
                });
        }
    }
    AssignIndices(block, weights, best);
}
