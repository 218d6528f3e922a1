// The physics module's collision face ("BramoxCollision007"), as far as the map library uses
// it: rebuilding the solids of a physics-collision lump and writing them back in the other byte
// order. The module is not shipped on this platform; a tool or test may supply an implementation.
// The collide record and solids belong to the module; DestroyCollide releases them.
#pragma once

#include <cstdint>

constexpr const char* BRAMOX_COLLISION_INTERFACE_VERSION = "BramoxCollision007";

class CPhysCollide;

// Solids of one model, filled by LoadCollideFromBuffer.
struct vcollide_t
{
    uint16_t solidCount;
    bool isPacked;
    uint16_t descSize;
    CPhysCollide** solids;
    char* pKeyValues;
};

class IBramoxCollision
{
  public:
    // Builds solidCount solids from pBuffer (each solid: an int32 size in this machine's order,
    // then the solid's bytes); bSwap asks for the solid bytes to be read in the other byte order.
    virtual void LoadCollideFromBuffer(vcollide_t* pOutput, int solidCount, const char* pBuffer,
                                       int bufferSize, bool bSwap) = 0;
    // Bytes WriteSolidToBuffer will write for the solid.
    virtual int GetSolidSize(const CPhysCollide* pSolid) = 0;
    // Writes the solid into at most nDestSize bytes; returns the bytes written (0 on failure).
    virtual int WriteSolidToBuffer(char* pDest, int nDestSize, const CPhysCollide* pSolid,
                                   bool bSwap) = 0;
    virtual void DestroyCollide(vcollide_t* pCollide) = 0;

  protected:
    ~IBramoxCollision() = default;
};
