// A fixed output buffer followed by canary bytes, for checking that a function given nSize bytes
// never writes past them. The usable bytes start filled with 'X' so untouched bytes show.
#pragma once

#include <cstring>
#include <string>

template <int N> struct CanaryBuffer
{
    static constexpr int kCanary = 16;
    static constexpr unsigned char kCanaryByte = 0xCD;

    CanaryBuffer() { Reset(); }
    void Reset()
    {
        memset(m_Bytes, 'X', N);
        memset(m_Bytes + N, kCanaryByte, kCanary);
    }
    char* Data() { return m_Bytes; }
    static constexpr int Size() { return N; }
    std::string Text() const { return std::string(m_Bytes, strnlen(m_Bytes, N)); }
    bool IsTerminated() const { return memchr(m_Bytes, 0, N) != nullptr; }
    bool CanaryIntact() const
    {
        for (int i = 0; i < kCanary; ++i) {
            if (static_cast<unsigned char>(m_Bytes[N + i]) != kCanaryByte)
                return false;
        }
        return true;
    }

    char m_Bytes[N + kCanary];
};
