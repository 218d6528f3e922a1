// Build-time tool: writes the UI core's generated shared files into the platform folder given
// as its argument: the four rounded-corner textures "tesk/hud/800corner1".."4" (top-left,
// top-right, bottom-right, bottom-left quarter discs), the file dialog's 16 x 16 icons
// "tesk/resource/icon_*" and "resource/warning.wav" (a short tone).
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

// A 16 x 16 icon drawn from filled rectangles, R, G, B, A.
class Icon
{
  public:
    static constexpr int kSize = 16;
    Icon() : m_Pixels(kSize * kSize * 4, 0) {}
    // Fills x0..x1, y0..y1 (inclusive).
    void Fill(int x0, int y0, int x1, int y1, uint32_t nRgb)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                Put(x, y, nRgb);
    }
    // A one-pixel frame around x0..x1, y0..y1 filled with the inner colour.
    void Box(int x0, int y0, int x1, int y1, uint32_t nEdge, uint32_t nInner)
    {
        Fill(x0, y0, x1, y1, nEdge);
        Fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, nInner);
    }
    void Put(int x, int y, uint32_t nRgb)
    {
        if (x < 0 || y < 0 || x >= kSize || y >= kSize)
            return;
        uint8_t* p = &m_Pixels[(y * kSize + x) * 4];
        p[0] = static_cast<uint8_t>(nRgb >> 16);
        p[1] = static_cast<uint8_t>(nRgb >> 8);
        p[2] = static_cast<uint8_t>(nRgb);
        p[3] = 255;
    }
    bool Write(const std::string& path) const
    {
        return tesk2::WritePNGFile(path.c_str(), m_Pixels.data(), kSize, kSize);
    }

  private:
    std::vector<uint8_t> m_Pixels;
};

constexpr uint32_t kFolderEdge = 0x9A6B12;
constexpr uint32_t kFolderBody = 0xF2C14E;
constexpr uint32_t kFolderLight = 0xFADC8C;
constexpr uint32_t kPaperEdge = 0x6E7683;
constexpr uint32_t kPaper = 0xFFFFFF;
constexpr uint32_t kArrow = 0x2E8B3A;
constexpr uint32_t kBlue = 0x2A64C8;

// A closed folder: a tab at the top left over the body.
void DrawFolder(Icon& icon, int nTop)
{
    icon.Box(1, nTop, 6, nTop + 2, kFolderEdge, kFolderLight);
    icon.Box(1, nTop + 2, 14, 13, kFolderEdge, kFolderBody);
    icon.Fill(2, nTop + 3, 13, nTop + 3, kFolderLight);
}

Icon MakeFolderIcon()
{
    Icon icon;
    DrawFolder(icon, 3);
    return icon;
}

// An open folder: the front flap tilted down over the paper inside.
Icon MakeFolderSelectedIcon()
{
    Icon icon;
    icon.Box(1, 3, 6, 5, kFolderEdge, kFolderLight);
    icon.Box(1, 5, 13, 13, kFolderEdge, kFolderBody);
    icon.Box(3, 4, 11, 9, kPaperEdge, kPaper);
    for (int y = 8; y <= 13; ++y) {
        const int nShift = 13 - y;
        icon.Fill(2 + nShift / 2, y, 14 - nShift / 3, y, y == 8 ? kFolderEdge : kFolderLight);
        icon.Put(1 + nShift / 2, y, kFolderEdge);
        icon.Put(15 - nShift / 3, y, kFolderEdge);
    }
    icon.Fill(1, 13, 14, 13, kFolderEdge);
    return icon;
}

// A page with its top right corner folded, and lines of text.
Icon MakeFileIcon()
{
    Icon icon;
    icon.Box(3, 1, 12, 14, kPaperEdge, kPaper);
    icon.Fill(10, 1, 12, 3, 0);
    icon.Box(9, 1, 12, 4, kPaperEdge, 0xD8DCE2);
    for (int y = 6; y <= 12; y += 2)
        icon.Fill(5, y, y == 12 ? 8 : 10, y, 0xA9B0BB);
    return icon;
}

// A folder with a green arrow pointing up out of it.
Icon MakeFolderUpIcon()
{
    Icon icon;
    DrawFolder(icon, 5);
    icon.Fill(9, 4, 11, 11, kArrow);
    for (int i = 0; i <= 3; ++i)
        icon.Fill(10 - i, 1 + i, 10 + i, 1 + i, kArrow);
    return icon;
}

// A folder with a sparkle at its top right.
Icon MakeNewFolderIcon()
{
    Icon icon;
    DrawFolder(icon, 5);
    const uint32_t nSpark = 0xE0A000;
    icon.Fill(12, 0, 12, 6, nSpark);
    icon.Fill(9, 3, 15, 3, nSpark);
    icon.Put(10, 1, nSpark);
    icon.Put(14, 1, nSpark);
    icon.Put(10, 5, nSpark);
    icon.Put(14, 5, nSpark);
    icon.Fill(11, 2, 13, 4, 0xFFF3A0);
    return icon;
}

// A window with a blue title bar: the folder shown in the file manager.
Icon MakeExploreIcon()
{
    Icon icon;
    icon.Box(0, 2, 15, 14, 0x3C4452, kPaper);
    icon.Fill(1, 3, 14, 5, kBlue);
    icon.Fill(2, 7, 5, 12, kFolderBody);
    icon.Fill(7, 7, 13, 7, 0xA9B0BB);
    icon.Fill(7, 9, 13, 9, 0xA9B0BB);
    icon.Fill(7, 11, 11, 11, 0xA9B0BB);
    return icon;
}

bool WriteIcons(const std::string& folder)
{
    struct Entry
    {
        const char* pszName;
        Icon (*pfnMake)();
    };
    const Entry icons[] = {
        {"icon_folderup", &MakeFolderUpIcon}, {"icon_newfolder", &MakeNewFolderIcon},
        {"icon_explore", &MakeExploreIcon},   {"icon_file", &MakeFileIcon},
        {"icon_folder", &MakeFolderIcon},     {"icon_folder_selected", &MakeFolderSelectedIcon},
    };
    for (const Entry& entry : icons) {
        if (!entry.pfnMake().Write(folder + "/" + entry.pszName + ".png"))
            return false;
    }
    return true;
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
    for (const char* pszSub : {"", "/tesk", "/tesk/hud", "/tesk/resource", "/resource"})
        mkdir((root + pszSub).c_str(), 0755);
    for (int i = 1; i <= 4; ++i)
        if (!WriteCorner(root + "/tesk/hud/800corner" + std::to_string(i) + ".png", i))
            return 1;
    if (!WriteIcons(root + "/tesk/resource"))
        return 1;
    return WriteWarning(root + "/resource/warning.wav") ? 0 : 1;
}
