// The data descriptions of the compiled-map records, in registration order. They are constant
// tables (complete before any code runs, nothing to release at exit).
#include "maplib/bspfile.h"
#include "maplib/bspswap.h"

#include <cstring>

namespace {
using FT = DataDescFieldType;

// Shorthand for a field made of plain values, such as integers, floats or vectors. nOffset is in
// bytes from the start of the record, and nCount is the number of consecutive values, so an array
// takes one entry instead of one for each element. In dnode_t, "children" is two Int32 values at
// offset 4; they fill bytes 4 to 11, and "mins" follows at 12. The offsets are literal numbers and
// do not follow the record's declaration: when a member moves or changes size, the numbers from
// there on must be changed by hand.
constexpr DataDescField F(FT type, const char* pszName, int nOffset, int nCount = 1)
{
    // The count multiplies the size of one value, and the next offset shows whether both are
    // right. The four vectors of "vecUVPoints" in doverlay_t start at 280 and take 4 * 12 = 48
    // bytes, which leads to "vecOrigin" at 328. Bytes that no field covers are alignment gaps: in
    // ddispinfo_t "m_iMapFace" ends at 38 and the next field starts at 40. The call has to stay
    // usable in a constant expression, because the field arrays built from it are constexpr.
    return DataDescPlainField(type, pszName, nOffset, nCount);
}
// Shorthand for a field that is itself a record, or an array of them, described by its own map.
// The map's address is taken while the outer table is being defined, so the inner record's
// MAP_DESC must stand earlier in the list: lump_t comes before BSPHeader_t, and CDispSubNeighbor
// before CDispNeighbor, which in turn comes before ddispinfo_t. This rule concerns the definitions
// only; kMapDescs may name them in another order, and it does list BSPHeader_t ahead of lump_t.
constexpr DataDescField E(const char* pszName, int nOffset, int nCount, const DataDescMap* pMap,
                          int nSize)
{
    // nSize is the full size of one inner record, the distance from one array element to the next.
    // It is passed in because the inner fields alone do not show padding at the end: those of
    // CDispSubNeighbor stop after byte 4, yet a record takes 6 bytes. Two of them give the 12
    // bytes of a CDispNeighbor, and four of those starting at 48 bring ddispinfo_t to
    // "m_CornerNeighbors" at 96. A size without the padding would put the second and later
    // elements at wrong positions.
    return DataDescEmbeddedField(pszName, nOffset, nCount, pMap, nSize);
}

// Defines two constants for a record: its field array and the map that points to that array. The
// field count comes from sizeof, so adding a field needs no second edit. #record turns the type's
// name into the text that FindMapDataDesc compares, so renaming the argument also changes the
// lookup name. The fields are variadic because they are separated by commas, which also lets
// STATIC_PROP_BASE_FIELDS supply the shared first 56 bytes of the static prop records. A new map
// must also be added to kMapDescs, and the asserted count raised, before the functions below can
// return it.
#define MAP_DESC(record, base, ...)                                                                \
    constexpr DataDescField k_##record##_Fields[] = {__VA_ARGS__};                                 \
    constexpr DataDescMap k_##record##_Desc = {                                                    \
        k_##record##_Fields,                                                                       \
        static_cast<int>(sizeof(k_##record##_Fields) / sizeof(DataDescField)),                     \
        #record,                                                                                   \
        base,                                                                                      \
        {0, 0}};

// clang-format off
MAP_DESC(lump_t, nullptr, F(FT::Int32, "fileofs", 0), F(FT::Int32, "filelen", 4), F(FT::Int32, "version", 8),
         F(FT::Char, "fourCC", 12, 4))
MAP_DESC(BSPHeader_t, nullptr, F(FT::Int32, "ident", 0), F(FT::Int32, "m_nVersion", 4),
         E("lumps", 8, HEADER_LUMPS, &k_lump_t_Desc, 16), F(FT::Int32, "mapRevision", 1032))
MAP_DESC(dflagslump_t, nullptr, F(FT::Int32, "m_LevelFlags", 0))
MAP_DESC(dplane_t, nullptr, F(FT::Vector, "normal", 0), F(FT::Float, "dist", 12), F(FT::Int32, "type", 16))
MAP_DESC(CompressedLightCube, nullptr, F(FT::Char, "m_Color", 0, 24))
MAP_DESC(dleaf_version_0_t, nullptr, F(FT::Int32, "contents", 0), F(FT::Int16, "cluster", 4), F(FT::Int16, "bf", 6),
         F(FT::Int16, "mins", 8, 3), F(FT::Int16, "maxs", 14, 3), F(FT::Int16, "firstleafface", 20),
         F(FT::Int16, "numleaffaces", 22), F(FT::Int16, "firstleafbrush", 24), F(FT::Int16, "numleafbrushes", 26),
         F(FT::Int16, "leafWaterDataID", 28), E("m_AmbientLighting", 30, 1, &k_CompressedLightCube_Desc, 24))
MAP_DESC(dleaf_t, nullptr, F(FT::Int32, "contents", 0), F(FT::Int16, "cluster", 4), F(FT::Int16, "bf", 6),
         F(FT::Int16, "mins", 8, 3), F(FT::Int16, "maxs", 14, 3), F(FT::Int16, "firstleafface", 20),
         F(FT::Int16, "numleaffaces", 22), F(FT::Int16, "firstleafbrush", 24), F(FT::Int16, "numleafbrushes", 26),
         F(FT::Int16, "leafWaterDataID", 28))
MAP_DESC(dleafambientindex_t, nullptr, F(FT::Int16, "ambientSampleCount", 0), F(FT::Int16, "firstAmbientSample", 2))
MAP_DESC(dleafambientlighting_t, nullptr, E("cube", 0, 1, &k_CompressedLightCube_Desc, 24), F(FT::Char, "x", 24),
         F(FT::Char, "y", 25), F(FT::Char, "z", 26), F(FT::Char, "pad", 27))
MAP_DESC(dvertex_t, nullptr, F(FT::Vector, "point", 0))
MAP_DESC(dnode_t, nullptr, F(FT::Int32, "planenum", 0), F(FT::Int32, "children", 4, 2), F(FT::Int16, "mins", 12, 3),
         F(FT::Int16, "maxs", 18, 3), F(FT::Int16, "firstface", 24), F(FT::Int16, "numfaces", 26), F(FT::Int16, "area", 28))
MAP_DESC(texinfo_t, nullptr, F(FT::Float, "textureVecsTexelsPerWorldUnits", 0, 8),
         F(FT::Float, "lightmapVecsLuxelsPerWorldUnits", 32, 8), F(FT::Int32, "flags", 64), F(FT::Int32, "texdata", 68))
MAP_DESC(dtexdata_t, nullptr, F(FT::Vector, "reflectivity", 0), F(FT::Int32, "nameStringTableID", 12),
         F(FT::Int32, "width", 16), F(FT::Int32, "height", 20), F(FT::Int32, "view_width", 24), F(FT::Int32, "view_height", 28))
MAP_DESC(CDispSubNeighbor, nullptr, F(FT::Int16, "m_iNeighbor", 0), F(FT::Char, "m_NeighborOrientation", 2),
         F(FT::Char, "m_Span", 3), F(FT::Char, "m_NeighborSpan", 4))
MAP_DESC(CDispNeighbor, nullptr, E("m_SubNeighbors", 0, 2, &k_CDispSubNeighbor_Desc, 6))
MAP_DESC(CDispCornerNeighbors, nullptr, F(FT::Int16, "m_Neighbors", 0, 4), F(FT::Char, "m_nNeighbors", 8))
MAP_DESC(ddispinfo_t, nullptr, F(FT::Vector, "startPosition", 0), F(FT::Int32, "m_iDispVertStart", 12),
         F(FT::Int32, "m_iDispTriStart", 16), F(FT::Int32, "power", 20), F(FT::Int32, "minTess", 24),
         F(FT::Float, "smoothingAngle", 28), F(FT::Int32, "contents", 32), F(FT::Int16, "m_iMapFace", 36),
         F(FT::Int32, "m_iLightmapAlphaStart", 40), F(FT::Int32, "m_iLightmapSamplePositionStart", 44),
         E("m_EdgeNeighbors", 48, 4, &k_CDispNeighbor_Desc, 12),
         E("m_CornerNeighbors", 96, 4, &k_CDispCornerNeighbors_Desc, 10), F(FT::Int32, "m_AllowedVerts", 136, 10))
MAP_DESC(CDispVert, nullptr, F(FT::Vector, "m_vVector", 0), F(FT::Float, "m_flDist", 12), F(FT::Float, "m_flAlpha", 16))
MAP_DESC(CDispTri, nullptr, F(FT::Int16, "m_uiTags", 0))
MAP_DESC(CDispMultiBlend, nullptr, F(FT::Bytes16, "m_vMultiBlend", 0), F(FT::Bytes16, "m_vAlphaBlend", 16))
MAP_DESC(CFaceMacroTextureInfo, nullptr, F(FT::Int16, "m_MacroTextureNameID", 0))
MAP_DESC(dprimitive_t, nullptr, F(FT::Char, "type", 0), F(FT::Int16, "firstIndex", 2), F(FT::Int16, "indexCount", 4),
         F(FT::Int16, "firstVert", 6), F(FT::Int16, "vertCount", 8))
MAP_DESC(dprimvert_t, nullptr, F(FT::Vector, "pos", 0))
MAP_DESC(dface_t, nullptr, F(FT::Int16, "planenum", 0), F(FT::Char, "side", 2), F(FT::Char, "onNode", 3),
         F(FT::Int32, "firstedge", 4), F(FT::Int16, "numedges", 8), F(FT::Int16, "texinfo", 10),
         F(FT::Int16, "dispinfo", 12), F(FT::Int16, "surfaceFogVolumeID", 14), F(FT::Char, "styles", 16, 4),
         F(FT::Int32, "lightofs", 20), F(FT::Float, "area", 24), F(FT::Int32, "m_LightmapTextureMinsInLuxels", 28, 2),
         F(FT::Int32, "m_LightmapTextureSizeInLuxels", 36, 2), F(FT::Int32, "origFace", 44),
         F(FT::Int16, "m_NumPrims", 48), F(FT::Int16, "firstPrimID", 50), F(FT::Int32, "smoothingGroups", 52))
MAP_DESC(dfaceid_t, nullptr, F(FT::Int16, "zentakfaceid", 0))
MAP_DESC(dfacebrushlist_t, nullptr, F(FT::Int16, "m_nFaceBrushCount", 0), F(FT::Int16, "m_nFaceBrushStart", 2))
MAP_DESC(dbrush_t, nullptr, F(FT::Int32, "firstside", 0), F(FT::Int32, "numsides", 4), F(FT::Int32, "contents", 8))
MAP_DESC(dbrushside_t, nullptr, F(FT::Int16, "planenum", 0), F(FT::Int16, "texinfo", 2), F(FT::Int16, "dispinfo", 4),
         F(FT::Char, "bevel", 6), F(FT::Char, "thin", 7))
MAP_DESC(dedge_t, nullptr, F(FT::Int16, "v", 0, 2))
MAP_DESC(dmodel_t, nullptr, F(FT::Vector, "mins", 0), F(FT::Vector, "maxs", 12), F(FT::Vector, "origin", 24),
         F(FT::Int32, "headnode", 36), F(FT::Int32, "firstface", 40), F(FT::Int32, "numfaces", 44))
MAP_DESC(dphysmodel_t, nullptr, F(FT::Int32, "modelIndex", 0), F(FT::Int32, "dataSize", 4),
         F(FT::Int32, "keydataSize", 8), F(FT::Int32, "solidCount", 12))
MAP_DESC(dphysdisp_t, nullptr, F(FT::Int16, "numDisplacements", 0))
MAP_DESC(darea_t, nullptr, F(FT::Int32, "numareaportals", 0), F(FT::Int32, "firstareaportal", 4))
MAP_DESC(dareaportal_t, nullptr, F(FT::Int16, "m_PortalKey", 0), F(FT::Int16, "otherarea", 2),
         F(FT::Int16, "m_FirstClipPortalVert", 4), F(FT::Int16, "m_nClipPortalVerts", 6), F(FT::Int32, "planenum", 8))
MAP_DESC(dworldlight_version0_t, nullptr, F(FT::Vector, "origin", 0), F(FT::Vector, "intensity", 12),
         F(FT::Vector, "normal", 24), F(FT::Int32, "cluster", 36), F(FT::Int32, "type", 40), F(FT::Int32, "style", 44),
         F(FT::Float, "stopdot", 48), F(FT::Float, "stopdot2", 52), F(FT::Float, "exponent", 56), F(FT::Float, "radius", 60),
         F(FT::Float, "constant_attn", 64), F(FT::Float, "linear_attn", 68), F(FT::Float, "quadratic_attn", 72),
         F(FT::Int32, "flags", 76), F(FT::Int32, "texinfo", 80), F(FT::Int32, "owner", 84))
MAP_DESC(dworldlight_t, nullptr, F(FT::Vector, "origin", 0), F(FT::Vector, "intensity", 12), F(FT::Vector, "normal", 24),
         F(FT::Vector, "shadow_cast_offset", 36), F(FT::Int32, "cluster", 48), F(FT::Int32, "type", 52),
         F(FT::Int32, "style", 56), F(FT::Float, "stopdot", 60), F(FT::Float, "stopdot2", 64), F(FT::Float, "exponent", 68),
         F(FT::Float, "radius", 72), F(FT::Float, "constant_attn", 76), F(FT::Float, "linear_attn", 80),
         F(FT::Float, "quadratic_attn", 84), F(FT::Int32, "flags", 88), F(FT::Int32, "texinfo", 92), F(FT::Int32, "owner", 96))
MAP_DESC(dleafwaterdata_t, nullptr, F(FT::Float, "surfaceZ", 0), F(FT::Float, "minZ", 4), F(FT::Int16, "surfaceTexInfoID", 8))
MAP_DESC(doccluderdata_t, nullptr, F(FT::Int32, "flags", 0), F(FT::Int32, "firstpoly", 4), F(FT::Int32, "polycount", 8),
         F(FT::Vector, "mins", 12), F(FT::Vector, "maxs", 24), F(FT::Int32, "area", 36))
MAP_DESC(doccluderpolydata_t, nullptr, F(FT::Int32, "firstvertexindex", 0), F(FT::Int32, "vertexcount", 4),
         F(FT::Int32, "planenum", 8))
MAP_DESC(dcubemapsample_t, nullptr, F(FT::Int32, "origin", 0, 3), F(FT::Char, "size", 12))
MAP_DESC(doverlay_t, nullptr, F(FT::Int32, "nId", 0), F(FT::Int16, "nTexInfo", 4),
         F(FT::Int16, "m_nFaceCountAndRenderOrder", 6), F(FT::Int32, "aFaces", 8, 64), F(FT::Float, "flU", 264, 2),
         F(FT::Float, "flV", 272, 2), F(FT::Vector, "vecUVPoints", 280, 4), F(FT::Vector, "vecOrigin", 328),
         F(FT::Vector, "vecBasisNormal", 340))
MAP_DESC(dwateroverlay_t, nullptr, F(FT::Int32, "nId", 0), F(FT::Int16, "nTexInfo", 4),
         F(FT::Int16, "m_nFaceCountAndRenderOrder", 6), F(FT::Int32, "aFaces", 8, 256), F(FT::Float, "flU", 1032, 2),
         F(FT::Float, "flV", 1040, 2), F(FT::Vector, "vecUVPoints", 1048, 4), F(FT::Vector, "vecOrigin", 1096),
         F(FT::Vector, "vecBasisNormal", 1108))
MAP_DESC(doverlayfade_t, nullptr, F(FT::Float, "flFadeDistMinSq", 0), F(FT::Float, "flFadeDistMaxSq", 4))
MAP_DESC(doverlaysystemlevel_t, nullptr, F(FT::Char, "nMinCPULevel", 0), F(FT::Char, "nMaxCPULevel", 1),
         F(FT::Char, "nMinGPULevel", 2), F(FT::Char, "nMaxGPULevel", 3))
MAP_DESC(dgamelumpheader_t, nullptr, F(FT::Int32, "lumpCount", 0))
MAP_DESC(dgamelump_t, nullptr, F(FT::Int32, "id", 0), F(FT::Int16, "flags", 4), F(FT::Int16, "version", 6),
         F(FT::Int32, "fileofs", 8), F(FT::Int32, "filelen", 12))
MAP_DESC(StaticPropDictLump_t, nullptr, F(FT::Char, "m_Name", 0, 128))
#define STATIC_PROP_BASE_FIELDS                                                                    \
    F(FT::Vector, "m_Origin", 0), F(FT::Vector, "m_Angles", 12), F(FT::Int16, "m_PropType", 24),     \
    F(FT::Int16, "m_FirstLeaf", 26), F(FT::Int16, "m_LeafCount", 28), F(FT::Char, "m_Solid", 30),    \
    F(FT::Char, "m_Flags", 31), F(FT::Int32, "m_Skin", 32), F(FT::Float, "m_FadeMinDist", 36),       \
    F(FT::Float, "m_FadeMaxDist", 40), F(FT::Vector, "m_LightingOrigin", 44)
MAP_DESC(StaticPropLump_t, nullptr, STATIC_PROP_BASE_FIELDS, F(FT::Float, "m_flForcedFadeScale", 56),
         F(FT::Char, "m_nMinCPULevel", 60), F(FT::Char, "m_nMinCPULevel", 60), F(FT::Char, "m_nMinGPULevel", 62),
         F(FT::Char, "m_nMinGPULevel", 62), F(FT::Color32, "m_DiffuseModulation", 64), F(FT::Bool, "m_bDisableX360", 68))
MAP_DESC(StaticPropLumpV4_t, nullptr, STATIC_PROP_BASE_FIELDS)
MAP_DESC(StaticPropLumpV5_t, nullptr, STATIC_PROP_BASE_FIELDS, F(FT::Float, "m_flForcedFadeScale", 56))
MAP_DESC(StaticPropLumpV6_t, nullptr, STATIC_PROP_BASE_FIELDS, F(FT::Float, "m_flForcedFadeScale", 56),
         F(FT::Int16, "m_nMinDXLevel", 60), F(FT::Int16, "m_nMaxDXLevel", 62))
MAP_DESC(StaticPropLumpV7_t, nullptr, STATIC_PROP_BASE_FIELDS, F(FT::Float, "m_flForcedFadeScale", 56),
         F(FT::Int16, "m_nMinDXLevel", 60), F(FT::Int16, "m_nMaxDXLevel", 62), F(FT::Color32, "m_DiffuseModulation", 64))
MAP_DESC(StaticPropLumpV8_t, nullptr, STATIC_PROP_BASE_FIELDS, F(FT::Float, "m_flForcedFadeScale", 56),
         F(FT::Char, "m_nMinCPULevel", 60), F(FT::Char, "m_nMinCPULevel", 60), F(FT::Char, "m_nMinGPULevel", 62),
         F(FT::Char, "m_nMinGPULevel", 62), F(FT::Color32, "m_DiffuseModulation", 64))
MAP_DESC(StaticPropLeafLump_t, nullptr, F(FT::Int16, "m_Leaf", 0))
MAP_DESC(dprophull_t, nullptr, F(FT::Int32, "m_nVertCount", 0), F(FT::Int32, "m_nVertStart", 4),
         F(FT::Int32, "m_nSurfaceProp", 8), F(FT::Int32, "m_nContents", 12))
MAP_DESC(dprophulltris_t, nullptr, F(FT::Int32, "m_nIndexCount", 4), F(FT::Int32, "m_nIndexStart", 0))
MAP_DESC(dpropcollision_t, nullptr, F(FT::Int32, "m_nHullCount", 0), F(FT::Int32, "m_nHullStart", 4))
MAP_DESC(DetailObjectDictLump_t, nullptr, F(FT::Char, "m_Name", 0, 128))
MAP_DESC(DetailObjectLump_t, nullptr, F(FT::Vector, "m_Origin", 0), F(FT::Vector, "m_Angles", 12),
         F(FT::Int16, "m_DetailModel", 24), F(FT::Int16, "m_Leaf", 26), F(FT::Char, "m_Lighting", 28, 4),
         F(FT::Int32, "m_LightStyles", 32), F(FT::Char, "m_LightStyleCount", 36), F(FT::Char, "m_SwayAmount", 37),
         F(FT::Char, "m_ShapeAngle", 38), F(FT::Char, "m_ShapeSize", 39), F(FT::Char, "m_Orientation", 40),
         F(FT::Char, "m_Padding2", 41, 3), F(FT::Char, "m_Type", 44), F(FT::Char, "m_Padding3", 45, 3),
         F(FT::Float, "m_flScale", 48))
MAP_DESC(DetailSpriteDictLump_t, nullptr, F(FT::Float2, "m_UL", 0), F(FT::Float2, "m_LR", 8),
         F(FT::Float2, "m_TexUL", 16), F(FT::Float2, "m_TexLR", 24))
MAP_DESC(DetailPropLightstylesLump_t, nullptr, F(FT::Char, "m_Lighting", 0, 4), F(FT::Char, "m_Style", 4))
MAP_DESC(MeshHeader_t, nullptr, F(FT::Int32, "m_nLod", 0), F(FT::Int32, "m_nVertexes", 4), F(FT::Int32, "m_nOffset", 8),
         F(FT::Int32, "m_nUnused", 12, 4))
MAP_DESC(FileHeader_t, nullptr, F(FT::Int32, "m_nVersion", 0), F(FT::Int32, "m_nChecksum", 4),
         F(FT::Int32, "m_nVertexFlags", 8), F(FT::Int32, "m_nVertexSize", 12), F(FT::Int32, "m_nVertexes", 16),
         F(FT::Int32, "m_nMeshes", 20), F(FT::Int32, "m_nUnused", 24, 4))
MAP_DESC(dphyslevelV0_t, nullptr, F(FT::Int32, "toolVersion", 0), F(FT::Int32, "dataVersion", 4),
         F(FT::Int32, "sizeofDiskPhysics2LevelMesh", 8), F(FT::Int32, "buildTime", 12),
         F(FT::Int32, "levelMeshes.size", 20), F(FT::Int32, "levelMeshes.offset", 16), F(FT::Int32, "polysoup.offset", 24),
         F(FT::Int32, "mopp.offset", 28), F(FT::Int32, "displacementMesh.offset", 32),
         F(FT::Int32, "staticProps.offset", 36), F(FT::Int32, "levelWaterMeshes.size", 44),
         F(FT::Int32, "levelWaterMeshes.offset", 40), F(FT::Int32, "nReserved2[0]", 64), F(FT::Int32, "nReserved2[1]", 68))
MAP_DESC(DiskPhysics2Polytope_t, nullptr, F(FT::Int32, "offsetPolytope", 0), F(FT::Int32, "offsetInertia", 4))
MAP_DESC(DiskPhysics2LevelMesh_t, nullptr, F(FT::Int32, "polymesh.offset", 0), F(FT::Int32, "flags", 4))
MAP_DESC(swapcollideheader_t, nullptr, F(FT::Int32, "size", 0), F(FT::Int32, "bramoxID", 4), F(FT::Int16, "version", 8),
         F(FT::Int16, "modelType", 10))
MAP_DESC(swapcompactsurfaceheader_t, &k_swapcollideheader_t_Desc, F(FT::Int32, "surfaceSize", 12),
         F(FT::Vector, "dragAxisAreas", 16), F(FT::Int32, "axisMapSize", 28))
MAP_DESC(swapmoppsurfaceheader_t, &k_swapcollideheader_t_Desc, F(FT::Int32, "moppSize", 12))

constexpr const DataDescMap* kMapDescs[] = {
    &k_BSPHeader_t_Desc, &k_lump_t_Desc, &k_dflagslump_t_Desc, &k_dplane_t_Desc, &k_dleaf_version_0_t_Desc,
    &k_dleaf_t_Desc, &k_CompressedLightCube_Desc, &k_dleafambientindex_t_Desc, &k_dleafambientlighting_t_Desc,
    &k_dvertex_t_Desc, &k_dnode_t_Desc, &k_texinfo_t_Desc, &k_dtexdata_t_Desc, &k_ddispinfo_t_Desc,
    &k_CDispNeighbor_Desc, &k_CDispCornerNeighbors_Desc, &k_CDispSubNeighbor_Desc, &k_CDispVert_Desc,
    &k_CDispTri_Desc, &k_CDispMultiBlend_Desc, &k_CFaceMacroTextureInfo_Desc, &k_dprimitive_t_Desc,
    &k_dprimvert_t_Desc, &k_dface_t_Desc, &k_dfaceid_t_Desc, &k_dfacebrushlist_t_Desc, &k_dbrush_t_Desc,
    &k_dbrushside_t_Desc, &k_dedge_t_Desc, &k_dmodel_t_Desc, &k_dphysmodel_t_Desc, &k_dphysdisp_t_Desc,
    &k_darea_t_Desc, &k_dareaportal_t_Desc, &k_dworldlight_version0_t_Desc, &k_dworldlight_t_Desc,
    &k_dleafwaterdata_t_Desc, &k_doccluderdata_t_Desc, &k_doccluderpolydata_t_Desc, &k_dcubemapsample_t_Desc,
    &k_doverlay_t_Desc, &k_dwateroverlay_t_Desc, &k_doverlayfade_t_Desc, &k_doverlaysystemlevel_t_Desc,
    &k_dgamelumpheader_t_Desc, &k_dgamelump_t_Desc, &k_StaticPropDictLump_t_Desc, &k_StaticPropLump_t_Desc,
    &k_StaticPropLumpV4_t_Desc, &k_StaticPropLumpV5_t_Desc, &k_StaticPropLumpV6_t_Desc, &k_StaticPropLumpV7_t_Desc,
    &k_StaticPropLumpV8_t_Desc, &k_StaticPropLeafLump_t_Desc, &k_dprophull_t_Desc, &k_dprophulltris_t_Desc,
    &k_dpropcollision_t_Desc, &k_DetailObjectDictLump_t_Desc, &k_DetailObjectLump_t_Desc,
    &k_DetailSpriteDictLump_t_Desc, &k_DetailPropLightstylesLump_t_Desc, &k_MeshHeader_t_Desc,
    &k_FileHeader_t_Desc, &k_dphyslevelV0_t_Desc, &k_DiskPhysics2Polytope_t_Desc,
    &k_DiskPhysics2LevelMesh_t_Desc, &k_swapcollideheader_t_Desc, &k_swapcompactsurfaceheader_t_Desc,
    &k_swapmoppsurfaceheader_t_Desc};
// clang-format on
static_assert(sizeof(kMapDescs) / sizeof(kMapDescs[0]) == 69);
} // namespace

// Names of the header's lumps by position: the index into this array is the index into the "lumps"
// array of BSPHeader_t, so LUMP_ENTITIES is 0, LUMP_PAKFILE is 40 and LUMP_DISP_MULTIBLEND is 63.
// The two unused names at 24 and 25 hold their places; removing one would shift the names after it
// by one. The array bound catches only an excess: one name too many does not compile, while one
// too few leaves a null pointer at the end, which a caller printing the name would then receive.
const char* const g_szLumpNames[HEADER_LUMPS] = {
    "LUMP_ENTITIES",
    "LUMP_PLANES",
    "LUMP_TEXDATA",
    "LUMP_VERTEXES",
    "LUMP_VISIBILITY",
    "LUMP_NODES",
    "LUMP_TEXINFO",
    "LUMP_FACES",
    "LUMP_LIGHTING",
    "LUMP_OCCLUSION",
    "LUMP_LEAFS",
    "LUMP_FACEIDS",
    "LUMP_EDGES",
    "LUMP_SURFEDGES",
    "LUMP_MODELS",
    "LUMP_WORLDLIGHTS",
    "LUMP_LEAFFACES",
    "LUMP_LEAFBRUSHES",
    "LUMP_BRUSHES",
    "LUMP_BRUSHSIDES",
    "LUMP_AREAS",
    "LUMP_AREAPORTALS",
    "LUMP_FACEBRUSHES",
    "LUMP_FACEBRUSHLIST",
    "LUMP_UNUSED1",
    "LUMP_UNUSED2",
    "LUMP_DISPINFO",
    "LUMP_ORIGINALFACES",
    "LUMP_PHYSDISP",
    "LUMP_PHYSCOLLIDE",
    "LUMP_VERTNORMALS",
    "LUMP_VERTNORMALINDICES",
    "LUMP_DISP_LIGHTMAP_ALPHAS",
    "LUMP_DISP_VERTS",
    "LUMP_DISP_LIGHTMAP_SAMPLE_POSITIONS",
    "LUMP_GAME_LUMP",
    "LUMP_LEAFWATERDATA",
    "LUMP_PRIMITIVES",
    "LUMP_PRIMVERTS",
    "LUMP_PRIMINDICES",
    "LUMP_PAKFILE",
    "LUMP_CLIPPORTALVERTS",
    "LUMP_CUBEMAPS",
    "LUMP_TEXDATA_STRING_DATA",
    "LUMP_TEXDATA_STRING_TABLE",
    "LUMP_OVERLAYS",
    "LUMP_LEAFMINDISTTOWATER",
    "LUMP_FACE_MACRO_TEXTURE_INFO",
    "LUMP_DISP_TRIS",
    "LUMP_PROP_BLOB",
    "LUMP_WATEROVERLAYS",
    "LUMP_LEAF_AMBIENT_INDEX_HDR",
    "LUMP_LEAF_AMBIENT_INDEX",
    "LUMP_LIGHTING_HDR",
    "LUMP_WORLDLIGHTS_HDR",
    "LUMP_LEAF_AMBIENT_LIGHTING_HDR",
    "LUMP_LEAF_AMBIENT_LIGHTING",
    "LUMP_XZIPPAKFILE",
    "LUMP_FACES_HDR",
    "LUMP_MAP_FLAGS",
    "LUMP_OVERLAY_FADES",
    "LUMP_OVERLAY_SYSTEM_LEVELS",
    "LUMP_PHYSLEVEL",
    "LUMP_DISP_MULTIBLEND",
};

// Gives the upper bound for walking the maps by index: valid indices run from 0 to the count less
// one, which is 68 with the 69 maps the assertion above demands. The number counts the entries of
// kMapDescs, not the MAP_DESC uses, so a map that is defined but left out of that array is not
// included.
int GetMapDataDescCount()
{
    // Dividing the array's bytes by those of one pointer gives the number of entries whatever the
    // pointer size: with 8-byte pointers, 552 / 8 = 69. The result of sizeof is unsigned, so the
    // cast makes it an int like the index that GetMapDataDesc compares with it.
    return static_cast<int>(sizeof(kMapDescs) / sizeof(kMapDescs[0]));
}

// Returns the map at a position of kMapDescs, or null when the index is out of range, so a caller
// may also loop until null comes back. Index 0 is BSPHeader_t, 1 is lump_t and 68 is
// swapmoppsurfaceheader_t; -1 and 69 both give null. The result points to a constant table that
// stays valid for the whole run and must not be freed. An index is only a position: inserting a
// map earlier in the array moves the later ones, so code that needs a particular record should
// look it up by name.
const DataDescMap* GetMapDataDesc(int nIndex)
{
    // Both bounds are tested before the array is read, since the conditional operator evaluates
    // only the branch it chooses. The lower test is needed because the index is signed: -1 is less
    // than the count and would otherwise read in front of the array.
    return nIndex >= 0 && nIndex < GetMapDataDescCount() ? kMapDescs[nIndex] : nullptr;
}

// Finds a map by the record's type name, spelled exactly as in its MAP_DESC: "dleaf_t" is found,
// "DLEAF_T" is not. The field names inside the maps are not searched. The result is the same
// pointer that GetMapDataDesc gives for that position, so maps obtained in either way can be
// compared by address, and the caller does not own it.
const DataDescMap* FindMapDataDesc(const char* pszName)
{
    // A linear search in array order that stops at the first equal name; "dleaf_t" is the sixth
    // entry and takes six comparisons. If two maps had the same name, the later one could be
    // reached only by index. The null test has to come before strcmp, which must not be given a
    // null pointer: with a null name the loop runs through without comparing anything. The maps'
    // own names need no such test, because the macro fills them with string literals.
    for (const DataDescMap* pMap : kMapDescs)
        if (pszName && strcmp(pMap->m_pszName, pszName) == 0)
            return pMap;
    // Reached for a null name and for one that matches no entry; the two cases look the same to
    // the caller, who has to test the result before using it.
    return nullptr;
}
