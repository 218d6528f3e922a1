// Color: four bytes red, green, blue, alpha, in this order in memory. As one 32-bit value
// (GetRawColor) red is the low byte and alpha the high byte. A plain value type.
#pragma once

#include <cstdint>

class Color
{
  public:
    constexpr Color() : m_Bytes{0, 0, 0, 0} {}
    constexpr Color(int r, int g, int b, int a = 255)
        : m_Bytes{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b),
                  static_cast<uint8_t>(a)}
    {
    }

    void SetColor(int r, int g, int b, int a = 255) { *this = Color(r, g, b, a); }
    void GetColor(int& r, int& g, int& b, int& a) const
    {
        r = m_Bytes[0];
        g = m_Bytes[1];
        b = m_Bytes[2];
        a = m_Bytes[3];
    }

    uint32_t GetRawColor() const
    {
        return static_cast<uint32_t>(m_Bytes[0]) | static_cast<uint32_t>(m_Bytes[1]) << 8 |
               static_cast<uint32_t>(m_Bytes[2]) << 16 | static_cast<uint32_t>(m_Bytes[3]) << 24;
    }
    void SetRawColor(uint32_t nRaw)
    {
        for (int i = 0; i < 4; ++i)
            m_Bytes[i] = static_cast<uint8_t>(nRaw >> (8 * i));
    }

    int r() const { return m_Bytes[0]; }
    int g() const { return m_Bytes[1]; }
    int b() const { return m_Bytes[2]; }
    int a() const { return m_Bytes[3]; }

    uint8_t& operator[](int nIndex) { return m_Bytes[nIndex]; }
    uint8_t operator[](int nIndex) const { return m_Bytes[nIndex]; }

    bool operator==(const Color& other) const { return GetRawColor() == other.GetRawColor(); }
    bool operator!=(const Color& other) const { return !(*this == other); }

  private:
    uint8_t m_Bytes[4];
};
static_assert(sizeof(Color) == 4, "four bytes r, g, b, a");
