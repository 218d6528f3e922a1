// CSOAContainer: up to 32 typed attributes over a grid of columns x rows x slices, each stored
// as its own 16-byte-aligned plane with rows padded to a multiple of 4 elements (structure of
// arrays), or as one constant value read at every position. Whole-attribute copies and fills of
// large grids run in row chunks on the utility module's thread pool. The container is not
// locked and must not change shape while an operation runs.
#pragma once

#include <cstddef>
#include <cstdint>

enum SOAAttributeType : int {
    SOA_ATTR_UNDEFINED = -1,
    SOA_ATTR_FLOAT = 0,  // 4 bytes
    SOA_ATTR_FLOAT3 = 1, // 12 bytes
    SOA_ATTR_INT32 = 2,  // 4 bytes
    SOA_ATTR_UINT32 = 3, // 4 bytes
};

constexpr int kSOAMaxAttributes = 32;

// Four 32-bit values, the unit of a fill.
struct alignas(16) SOAQuad_t
{
    uint32_t m_nValues[4];
};

class CSOAContainer
{
  public:
    CSOAContainer();
    ~CSOAContainer() { Reset(); }
    CSOAContainer(const CSOAContainer&) = delete;
    CSOAContainer& operator=(const CSOAContainer&) = delete;

    // Before allocation: records the type and whether it gets a full plane (else one constant
    // value). After it: defines an undefined attribute with memory of its own; changing the type
    // of a defined attribute is refused with a warning.
    void SetAttributeType(int nAttribute, SOAAttributeType type, bool bFullPlane = true);
    // Allocates the planes of every attribute defined so far (constant values cleared to 0).
    void AllocatePlanes(int nColumns, int nRows, int nSlices = 1);
    // Frees the memory; types stay recorded, so the attributes can be allocated again.
    void FreePlanes();
    // Frees the memory and makes every attribute undefined.
    void Reset();

    // Copies attribute nSrcAttribute (-1: the same index) of a container of the same shape into
    // attribute nAttribute. Refused with a warning when the shapes, the element sizes or the
    // full/constant kinds differ, so that no copy reads past the source.
    void CopyAttribute(const CSOAContainer* pSource, int nAttribute, int nSrcAttribute = -1);
    // Sets every element of a 4-byte attribute to the value; other element sizes are refused.
    void FillAttribute(int nAttribute, uint32_t nValue);
    void FillAttribute(int nAttribute, float flValue);

    // Row-range bodies of the copy and the fill, for slices [nFirstSlice, nEndSlice).
    void CopyRows(int nFirstRow, int nRowCount, int nFirstSlice, int nEndSlice,
                  const CSOAContainer* pSource, int nAttribute, int nSrcAttribute);
    void FillRows(int nFirstRow, int nRowCount, int nFirstSlice, int nEndSlice, int nAttribute,
                  SOAQuad_t value);

    // Address of the element at (x, y, z); every position of a constant attribute gives its
    // value.
    void* ElementPointer(int nAttribute, int x = 0, int y = 0, int z = 0) const;
    template <class T> T& Element(int nAttribute, int x, int y, int z = 0) const
    {
        return *static_cast<T*>(ElementPointer(nAttribute, x, y, z));
    }

    int NumCols() const { return m_nColumns; }
    int NumRows() const { return m_nRows; }
    int NumSlices() const { return m_nSlices; }
    int NumPaddedCols() const { return m_nPaddedColumns; }
    bool IsAllocated() const { return m_bAllocated; }
    bool IsParallel() const { return m_bParallel; }
    SOAAttributeType GetAttributeType(int nAttribute) const;
    bool IsFullPlane(int nAttribute) const { return (m_nFullAttributeMask >> nAttribute) & 1; }
    int ElementStride(int nAttribute) const { return m_nElementSize[nAttribute]; }
    int RowStride(int nAttribute) const { return m_nRowStride[nAttribute]; }
    int SliceStride(int nAttribute) const { return m_nSliceStride[nAttribute]; }
    // Bytes of the attribute's memory: 0 undefined, a full plane, or 4 elements when constant.
    size_t PlaneSize(int nAttribute) const;

    // Rows per parallel job for a grid of nRows rows: rows / 32, at least 1.
    static int RowsPerJob(int nRows);
    // Element size of a type (4 or 12 bytes; 0 for undefined).
    static int TypeSize(SOAAttributeType type);

  private:
    bool IsValidAttribute(int nAttribute) const;
    void SetFullStrides(int nAttribute);
    void SetConstantStrides(int nAttribute);
    bool CanCopyFrom(const CSOAContainer* pSource, int nAttribute, int nSrcAttribute) const;
    // Splits rows into chunks and runs one call per chunk on the pool.
    template <class MAKE> void RunInRowChunks(MAKE makeFunctor);

    int m_nColumns = 0;
    int m_nRows = 0;
    int m_nSlices = 0;
    int m_nPaddedColumns = 0;
    int m_nColumnQuads = 0;
    void* m_pDataMemory = nullptr; // planes of the full attributes defined before allocation
    void* m_pAttributeData[kSOAMaxAttributes];
    SOAAttributeType m_nDataType[kSOAMaxAttributes];
    int m_nElementSize[kSOAMaxAttributes];
    int m_nRowStride[kSOAMaxAttributes];
    int m_nSliceStride[kSOAMaxAttributes];
    uint32_t m_nFullAttributeMask = 0;
    void* m_pConstantDataMemory = nullptr;          // values of the constant attributes
    void* m_pSeparateDataMemory[kSOAMaxAttributes]; // attributes defined after allocation
    bool m_bParallel = false;
    bool m_bAllocated = false;
};
