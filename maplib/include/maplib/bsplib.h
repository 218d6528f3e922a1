// The compiled-map loader: reads a map file whole, validates every lump against the file and its
// table, and copies the lumps into the process-wide tables below (every load replaces the
// previous map's). One thread; a load must not overlap another load or a ParseEntity.
//
// LoadCompiledMap and LoadMapHeader end the process through Error on a broken map, as the map
// tools expect. TryLoadCompiledMap reports the same text and returns false instead; it is the
// entry for tools that must survive a bad map (the publishing tool shows the text to the user).
#pragma once

#include "corelib/endianswap.h"
#include "corelib/utlgrowarray.h"
#include "maplib/bspfile.h"

#include <cstdint>

class CZip;

// One game lump, in directory order; the data holds exactly the lump's bytes.
struct GameLump
{
    int32_t m_nId = 0;
    uint16_t m_nFlags = 0;
    uint16_t m_nVersion = 0;
    CUtlGrowArray<uint8_t> m_Data;
};

// The tables of the loaded map. A table's Count() is its record count.
struct MapTables
{
    CUtlGrowArray<dmodel_t> m_Models;
    CUtlGrowArray<dvertex_t> m_Vertexes;
    CUtlGrowArray<dplane_t> m_Planes;
    CUtlGrowArray<dleaf_t> m_Leafs;
    CUtlGrowArray<dnode_t> m_Nodes;
    CUtlGrowArray<texinfo_t> m_TexInfo;
    CUtlGrowArray<dtexdata_t> m_TexData;
    CUtlGrowArray<ddispinfo_t> m_DispInfo;
    CUtlGrowArray<CDispVert> m_DispVerts;
    CUtlGrowArray<CDispTri> m_DispTris;
    CUtlGrowArray<CDispMultiBlend> m_DispMultiBlend;
    CUtlGrowArray<uint8_t> m_DispLightmapSamplePositions;
    CUtlGrowArray<CFaceMacroTextureInfo> m_FaceMacroTextureInfo;
    CUtlGrowArray<dface_t> m_Faces;
    CUtlGrowArray<dface_t> m_FacesHDR;
    CUtlGrowArray<dfaceid_t> m_FaceIds;
    CUtlGrowArray<dprimitive_t> m_Primitives;
    CUtlGrowArray<dprimvert_t> m_PrimVerts;
    CUtlGrowArray<uint16_t> m_PrimIndices;
    CUtlGrowArray<dface_t> m_OrigFaces;
    CUtlGrowArray<uint16_t> m_LeafFaces;
    CUtlGrowArray<uint16_t> m_LeafBrushes;
    CUtlGrowArray<uint16_t> m_FaceBrushes;
    CUtlGrowArray<dfacebrushlist_t> m_FaceBrushList;
    CUtlGrowArray<int32_t> m_SurfEdges;
    CUtlGrowArray<dedge_t> m_Edges;
    CUtlGrowArray<dbrush_t> m_Brushes;
    CUtlGrowArray<dbrushside_t> m_BrushSides;
    CUtlGrowArray<darea_t> m_Areas;
    CUtlGrowArray<dareaportal_t> m_AreaPortals;
    CUtlGrowArray<uint8_t> m_Visibility;
    CUtlGrowArray<uint8_t> m_Lighting;
    CUtlGrowArray<uint8_t> m_LightingHDR;
    // LUMP_LEAF_AMBIENT_INDEX, LUMP_LEAF_AMBIENT_LIGHTING and their HDR lumps.
    CUtlGrowArray<dleafambientindex_t> m_LeafAmbientIndex;
    CUtlGrowArray<dleafambientindex_t> m_LeafAmbientIndexHDR;
    CUtlGrowArray<dleafambientlighting_t> m_LeafAmbientLighting;
    CUtlGrowArray<dleafambientlighting_t> m_LeafAmbientLightingHDR;
    CUtlGrowArray<dworldlight_t> m_WorldLights;
    CUtlGrowArray<dworldlight_t> m_WorldLightsHDR;
    CUtlGrowArray<dleafwaterdata_t> m_LeafWaterData;
    CUtlGrowArray<uint8_t> m_PhysCollide;
    CUtlGrowArray<uint8_t> m_PhysLevel;
    CUtlGrowArray<uint8_t> m_PhysDisp;
    CUtlGrowArray<Vector> m_VertNormals;
    CUtlGrowArray<uint16_t> m_VertNormalIndices;
    CUtlGrowArray<Vector> m_ClipPortalVerts;
    CUtlGrowArray<dcubemapsample_t> m_Cubemaps;
    CUtlGrowArray<char> m_TexDataStringData;
    CUtlGrowArray<int32_t> m_TexDataStringTable;
    CUtlGrowArray<doverlay_t> m_Overlays;
    CUtlGrowArray<dwateroverlay_t> m_WaterOverlays;
    CUtlGrowArray<doverlayfade_t> m_OverlayFades;
    CUtlGrowArray<doverlaysystemlevel_t> m_OverlaySystemLevels;
    CUtlGrowArray<uint16_t> m_LeafMinDistToWater;
    CUtlGrowArray<doccluderdata_t> m_Occluders;
    CUtlGrowArray<doccluderpolydata_t> m_OccluderPolys;
    CUtlGrowArray<int32_t> m_OccluderVertexIndices;
    uint32_t m_LevelFlags = 0;
};

extern MapTables g_MapTables;
// The header of the map being loaded (a copy out of the file image); null outside a load.
extern BSPHeader_t* g_pMapHeader;
extern bool g_LumpWasRead[HEADER_LUMPS];
// Lumps that no reader took, raw; Count() is the byte count.
extern CUtlGrowArray<uint8_t> g_UnknownLumps[HEADER_LUMPS];
extern CUtlGrowArray<GameLump> g_GameLumps;
extern int32_t g_MapRevision;
// The entity text, exactly the lump's bytes (no terminator).
extern CUtlGrowArray<char> g_EntityText;
// The map's package; created on first load, lives for the rest of the process.
extern CZip* g_pMapPakFile;
// Set to load a map written in the other byte order; the tool never sets it.
extern bool g_bMapNeedsSwap;
extern CEndianSwapper g_MapSwapper;

// Loads the whole map. Fatal (Error) on any failure.
void LoadCompiledMap(const char* pszFileName);
// Reads and checks the header; the file image stays loaded for the lump readers until
// LoadCompiledMap frees it (or ReleaseMapImage). Fatal on failure.
void LoadMapHeader(const char* pszFileName);
// LoadCompiledMap without ending the process: false and the message (cut to the buffer) on
// failure. The tables are then left empty.
bool TryLoadCompiledMap(const char* pszFileName, char* pszError, int nErrorSize);
// Frees the file image left by LoadMapHeader.
void ReleaseMapImage();
