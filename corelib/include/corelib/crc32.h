// CRC-32 of IEEE 802.3 and zip (reflected, polynomial 0xEDB88320, initial value 0xFFFFFFFF, final
// inversion). A running value belongs to its caller: Init, Update any number of times, Final.
// No shared state; every function is thread-safe.
#pragma once

#include <cstdint>

using CRC32_t = uint32_t;

// Sets the running value to 0xFFFFFFFF.
void Crc32_Init(CRC32_t* pCrc);
// Adds nBytes bytes (nothing for nBytes <= 0); splitting the input anywhere gives the same result.
void Crc32_Update(CRC32_t* pCrc, const void* pData, int nBytes);
// Inverts all bits: the running value becomes the checksum.
void Crc32_Final(CRC32_t* pCrc);
// Init, Update and Final of one buffer.
CRC32_t Crc32_ProcessSingleBuffer(const void* pData, int nBytes);
