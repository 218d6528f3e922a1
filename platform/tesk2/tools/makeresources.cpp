// Build-time tool: writes the UI core's generated shared files into the platform folder given
// as its argument: the four rounded-corner textures "tesk/hud/800corner1".."4" (top-left,
// top-right, bottom-right, bottom-left quarter discs) and "resource/warning.wav" (a short tone).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tesk2 {
bool WritePNGFile(const char* pszPath, const uint8_t* pRgba, int nWide, int nTall);
}

namespace {
constexpr int kCornerSize = 8;

bool WriteCorner(const std::string& path, int nCorner)
{
    std::vector<uint8_t> pixels(kCornerSize * kCornerSize * 4);
    // The disc's centre sits at the cell's inner corner.
    float cx = (nCorner == 1 || nCorner == 4) ? kCornerSize : 0.0f;
    float cy = (nCorner == 1 || nCorner == 2) ? kCornerSize : 0.0f;
    for (int y = 0; y < kCornerSize; ++y)
        for (int x = 0; x < kCornerSize; ++x) {
            int nHits = 0;
            for (int s = 0; s < 16; ++s) {
                float px = x + (s % 4 + 0.5f) / 4, py = y + (s / 4 + 0.5f) / 4;
                nHits += std::hypot(px - cx, py - cy) <= kCornerSize;
            }
            uint8_t* p = &pixels[(y * kCornerSize + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<uint8_t>(nHits * 255 / 16);
        }
    return tesk2::WritePNGFile(path.c_str(), pixels.data(), kCornerSize, kCornerSize);
}

void PutLE(std::vector<uint8_t>& out, uint32_t n, int nBytes)
{
    for (int i = 0; i < nBytes; ++i)
        out.push_back(static_cast<uint8_t>(n >> (8 * i)));
}

bool WriteWarning(const std::string& path)
{
    constexpr int kRate = 22050;
    constexpr int kSamples = kRate / 8; // 125 ms
    std::vector<uint8_t> data;
    for (int i = 0; i < kSamples; ++i) {
        float flFade = 1.0f - static_cast<float>(i) / kSamples;
        float v = std::sin(2.0f * 3.14159265f * 880.0f * i / kRate) * 0.4f * flFade;
        PutLE(data, static_cast<uint16_t>(static_cast<int16_t>(v * 32767)), 2);
    }
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    PutLE(out, static_cast<uint32_t>(36 + data.size()), 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLE(out, 16, 4);
    PutLE(out, 1, 2); // PCM
    PutLE(out, 1, 2); // mono
    PutLE(out, kRate, 4);
    PutLE(out, kRate * 2, 4);
    PutLE(out, 2, 2);
    PutLE(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutLE(out, static_cast<uint32_t>(data.size()), 4);
    out.insert(out.end(), data.begin(), data.end());
    FILE* pFile = fopen(path.c_str(), "wb");
    if (!pFile)
        return false;
    bool bOk = fwrite(out.data(), 1, out.size(), pFile) == out.size();
    return fclose(pFile) == 0 && bOk;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <platform folder>\n", argv[0]);
        return 2;
    }
    std::string root = argv[1];
    for (const char* pszSub : {"", "/tesk", "/tesk/hud", "/resource"})
        mkdir((root + pszSub).c_str(), 0755);
    for (int i = 1; i <= 4; ++i)
        if (!WriteCorner(root + "/tesk/hud/800corner" + std::to_string(i) + ".png", i))
            return 1;
    return WriteWarning(root + "/resource/warning.wav") ? 0 : 1;
}
