// Records of the compiled-map file format (little-endian on disk). Every record keeps its file
// size and field offsets, checked below; a map image is never read by casting pointers into it,
// records are copied out with memcpy first.
#pragma once

#include <cstddef>
#include <cstdint>

// Fixes the byte layout of a compiled map in C++ types. A reader starts from the header, picks a
// lump by its MapLump number, takes offset and length from that directory entry, and for plain
// record lumps divides the length by the record size to get a count. Records refer to one another
// by index or by first-and-count ranges, not pointers: nodes lead to leafs, leafs to faces and
// brushes, faces through surfedges and edges to vertices. Those indices come from the file, so
// they need a range check before use.
constexpr int BSPVERSION = 21;
constexpr int MIN_BSPVERSION = 19;
constexpr int HEADER_LUMPS = 64;
// 4 (ident) + 4 (version) + 64 * 16 (directory) + 4 (revision) = 1036.
constexpr int BSPHEADER_SIZE = 1036;
// "KBSP" read as a little-endian int32.
constexpr int32_t IDBSPHEADER = ('P' << 24) + ('S' << 16) + ('B' << 8) + 'K';

// The values are positions in BSPHeader_t::lumps and so part of the file format: renumbering or
// inserting an entry makes existing maps read the wrong lump. They run 0..63, filling HEADER_LUMPS
// exactly.
enum MapLump : int {
    LUMP_ENTITIES = 0,
    LUMP_PLANES = 1,
    LUMP_TEXDATA = 2,
    LUMP_VERTEXES = 3,
    LUMP_VISIBILITY = 4,
    LUMP_NODES = 5,
    LUMP_TEXINFO = 6,
    LUMP_FACES = 7,
    LUMP_LIGHTING = 8,
    LUMP_OCCLUSION = 9,
    LUMP_LEAFS = 10,
    LUMP_FACEIDS = 11,
    LUMP_EDGES = 12,
    LUMP_SURFEDGES = 13,
    LUMP_MODELS = 14,
    LUMP_WORLDLIGHTS = 15,
    LUMP_LEAFFACES = 16,
    LUMP_LEAFBRUSHES = 17,
    LUMP_BRUSHES = 18,
    LUMP_BRUSHSIDES = 19,
    LUMP_AREAS = 20,
    LUMP_AREAPORTALS = 21,
    LUMP_FACEBRUSHES = 22,
    LUMP_FACEBRUSHLIST = 23,
    LUMP_UNUSED1 = 24,
    LUMP_UNUSED2 = 25,
    LUMP_DISPINFO = 26,
    LUMP_ORIGINALFACES = 27,
    LUMP_PHYSDISP = 28,
    LUMP_PHYSCOLLIDE = 29,
    LUMP_VERTNORMALS = 30,
    LUMP_VERTNORMALINDICES = 31,
    LUMP_DISP_LIGHTMAP_ALPHAS = 32,
    LUMP_DISP_VERTS = 33,
    LUMP_DISP_LIGHTMAP_SAMPLE_POSITIONS = 34,
    LUMP_GAME_LUMP = 35,
    LUMP_LEAFWATERDATA = 36,
    LUMP_PRIMITIVES = 37,
    LUMP_PRIMVERTS = 38,
    LUMP_PRIMINDICES = 39,
    LUMP_PAKFILE = 40,
    LUMP_CLIPPORTALVERTS = 41,
    LUMP_CUBEMAPS = 42,
    LUMP_TEXDATA_STRING_DATA = 43,
    LUMP_TEXDATA_STRING_TABLE = 44,
    LUMP_OVERLAYS = 45,
    LUMP_LEAFMINDISTTOWATER = 46,
    LUMP_FACE_MACRO_TEXTURE_INFO = 47,
    LUMP_DISP_TRIS = 48,
    LUMP_PROP_BLOB = 49,
    LUMP_WATEROVERLAYS = 50,
    LUMP_LEAF_AMBIENT_INDEX_HDR = 51,
    LUMP_LEAF_AMBIENT_INDEX = 52,
    LUMP_LIGHTING_HDR = 53,
    LUMP_WORLDLIGHTS_HDR = 54,
    LUMP_LEAF_AMBIENT_LIGHTING_HDR = 55,
    LUMP_LEAF_AMBIENT_LIGHTING = 56,
    LUMP_XZIPPAKFILE = 57,
    LUMP_FACES_HDR = 58,
    LUMP_MAP_FLAGS = 59,
    LUMP_OVERLAY_FADES = 60,
    LUMP_OVERLAY_SYSTEM_LEVELS = 61,
    LUMP_PHYSLEVEL = 62,
    LUMP_DISP_MULTIBLEND = 63,
};

// Names of the 64 lumps, indexed by lump number.
extern const char* const g_szLumpNames[HEADER_LUMPS];

// Table capacities of the loader.
constexpr int MAX_MAP_PLANES = 65536;
constexpr int MAX_MAP_TEXDATA = 2048;
// Edges name vertices with 16 bits, so 65536 entries (indices 0..65535) is the most that dedge_t
// can address.
constexpr int MAX_MAP_VERTS = 65536;
constexpr int MAX_MAP_VISIBILITY = 0x1000000;
constexpr int MAX_MAP_NODES = 65536;
constexpr int MAX_MAP_FACES = 65536;
constexpr int MAX_MAP_LEAFS = 65536;
constexpr int MAX_MAP_EDGES = 256000;
// Beyond 16-bit range, which is why dface_t::firstedge is an int32.
constexpr int MAX_MAP_SURFEDGES = 512000;
constexpr int MAX_MAP_MODELS = 1024;
constexpr int MAX_MAP_WORLDLIGHTS = 8192;
constexpr int MAX_MAP_LEAFFACES = 65536;
constexpr int MAX_MAP_LEAFBRUSHES = 65536;
constexpr int MAX_MAP_BRUSHES = 8192;
constexpr int MAX_MAP_BRUSHSIDES = 65536;
// Fits the 9-bit area number packed in dleaf_t::bf, which can hold 0..511.
constexpr int MAX_MAP_AREAS = 256;
constexpr int MAX_MAP_AREAPORTALS = 1024;
constexpr int MAX_MAP_VERTNORMALS = 256000;
constexpr int MAX_MAP_VERTNORMALINDICES = 256000;
// dleaf_t::leafWaterDataID is a signed 16-bit index, so its highest value, 32767, is the last
// entry of a full table.
constexpr int MAX_MAP_LEAFWATERDATA = 32768;
constexpr int MAX_MAP_PRIMITIVES = 32768;
constexpr int MAX_MAP_PRIMVERTS = 65536;
constexpr int MAX_MAP_PRIMINDICES = 65536;
constexpr int MAX_MAP_PORTALVERTS = 128000;
constexpr int MAX_MAP_CUBEMAPSAMPLES = 1024;
constexpr int MAX_MAP_OVERLAYS = 512;
constexpr int MAX_MAP_WATEROVERLAYS = 16384;
constexpr int MAX_MAP_ENTITIES = 16384;

struct Vector
{
    float x, y, z;
};
static_assert(sizeof(Vector) == 12);

// Offset and length are signed and come straight from the file. A bounds check must reject
// negatives and must not add the two in 32 bits, where the sum can overflow.
struct lump_t
{
    int32_t fileofs;
    int32_t filelen;
    // Format version of this lump alone, separate from the map version; for leafs it separates the
    // 56-byte dleaf_version_0_t from the 32-byte dleaf_t.
    int32_t version;
    char fourCC[4];
};
static_assert(sizeof(lump_t) == 16);

struct BSPHeader_t
{
    int32_t ident;
    int32_t m_nVersion;
    // Entry n lies at file offset 8 + 16 * n; LUMP_PAKFILE (40), for example, is at 648.
    lump_t lumps[HEADER_LUMPS];
    int32_t mapRevision;
};
static_assert(sizeof(BSPHeader_t) == BSPHEADER_SIZE);
static_assert(offsetof(BSPHeader_t, lumps) == 8 && offsetof(BSPHeader_t, mapRevision) == 1032);

struct dflagslump_t
{
    uint32_t m_LevelFlags;
};
static_assert(sizeof(dflagslump_t) == 4);

// A point p lies on the plane when dot(normal, p) equals dist.
struct dplane_t
{
    Vector normal;
    float dist;
    int32_t type;
};
static_assert(sizeof(dplane_t) == 20);

struct CompressedLightCube
{
    uint8_t m_Color[24]; // six 4-byte colour-exponent samples, one per axis direction
};
static_assert(sizeof(CompressedLightCube) == 24);

struct dleaf_t
{
    int32_t contents;
    int16_t cluster;
    // One plain integer rather than C++ bit-fields, whose bit order is left to the compiler; as an
    // int16 it can also be byte-swapped as a unit.
    int16_t bf; // area (9 bits) and flags (7 bits)
    int16_t mins[3];
    int16_t maxs[3];
    // The leaf's faces are entries firstleafface to firstleafface + numleaffaces - 1 of
    // LUMP_LEAFFACES, which in turn hold face numbers. Compute the end in int, since the sum can
    // pass 65535. The brush pair works the same way through LUMP_LEAFBRUSHES.
    uint16_t firstleafface;
    uint16_t numleaffaces;
    uint16_t firstleafbrush;
    uint16_t numleafbrushes;
    // -1 when the leaf has no water data.
    int16_t leafWaterDataID;
    int16_t pad;
};
static_assert(sizeof(dleaf_t) == 32 && offsetof(dleaf_t, leafWaterDataID) == 28);

// The older leaf layout carries its ambient light cube inline.
struct dleaf_version_0_t
{
    int32_t contents;
    int16_t cluster;
    int16_t bf;
    int16_t mins[3];
    int16_t maxs[3];
    uint16_t firstleafface;
    uint16_t numleaffaces;
    uint16_t firstleafbrush;
    uint16_t numleafbrushes;
    int16_t leafWaterDataID;
    // Starts at offset 30, directly after the water id, because a cube of bytes needs no
    // alignment. The 30 bytes before it match dleaf_t field for field, so only the tail differs
    // between the two layouts.
    CompressedLightCube m_AmbientLighting;
    int16_t pad;
};
static_assert(sizeof(dleaf_version_0_t) == 56 &&
              offsetof(dleaf_version_0_t, m_AmbientLighting) == 30);

// Parallel to the leafs: names the leaf's run in the ambient lighting lump. A count of 3 with
// first sample 10 means samples 10, 11 and 12.
struct dleafambientindex_t
{
    uint16_t ambientSampleCount;
    uint16_t firstAmbientSample;
};
static_assert(sizeof(dleafambientindex_t) == 4);

struct dleafambientlighting_t
{
    CompressedLightCube cube;
    // A coordinate is mins + value / 255 * (maxs - mins): with leaf bounds 0..510, a byte of 51
    // gives 102.
    uint8_t x, y, z, pad; // position inside the leaf, 0..255 of its bounds
};
static_assert(sizeof(dleafambientlighting_t) == 28);

struct dvertex_t
{
    Vector point;
};
static_assert(sizeof(dvertex_t) == 12);

struct dnode_t
{
    int32_t planenum;
    // Zero or above is a node number; a negative value c means leaf -1 - c, so -1 is leaf 0 and -5
    // is leaf 4.
    int32_t children[2];
    int16_t mins[3];
    int16_t maxs[3];
    uint16_t firstface;
    uint16_t numfaces;
    int16_t area;
    int16_t pad;
};
static_assert(sizeof(dnode_t) == 32 && offsetof(dnode_t, area) == 28);

struct texinfo_t
{
    // One row per texture axis: three scale factors and an offset. A row {4, 0, 0, 16} maps a
    // point with x = 10 to 4 * 10 + 16 = 56 texels. The lightmap rows work alike in luxels.
    float textureVecsTexelsPerWorldUnits[2][4];
    float lightmapVecsLuxelsPerWorldUnits[2][4];
    int32_t flags;
    int32_t texdata;
};
static_assert(sizeof(texinfo_t) == 72 && offsetof(texinfo_t, flags) == 64);

struct dtexdata_t
{
    Vector reflectivity;
    // Reaches the material name in two steps: it indexes LUMP_TEXDATA_STRING_TABLE, whose int32
    // entry is a byte offset into LUMP_TEXDATA_STRING_DATA.
    int32_t nameStringTableID;
    int32_t width, height;
    int32_t view_width, view_height;
};
static_assert(sizeof(dtexdata_t) == 32);

struct CDispSubNeighbor
{
    uint16_t m_iNeighbor;
    uint8_t m_NeighborOrientation;
    uint8_t m_Span;
    uint8_t m_NeighborSpan;
    uint8_t pad;
};
static_assert(sizeof(CDispSubNeighbor) == 6);

// Two slots per edge, because one side can border two smaller displacements.
struct CDispNeighbor
{
    CDispSubNeighbor m_SubNeighbors[2];
};
static_assert(sizeof(CDispNeighbor) == 12);

struct CDispCornerNeighbors
{
    uint16_t m_Neighbors[4];
    uint8_t m_nNeighbors;
    uint8_t pad;
};
static_assert(sizeof(CDispCornerNeighbors) == 10);

struct ddispinfo_t
{
    Vector startPosition;
    int32_t m_iDispVertStart;
    int32_t m_iDispTriStart;
    // Sets how much the two start indices above cover: (2^power + 1)^2 vertices and 2 * 4^power
    // triangles, so power 3 means 81 and 128.
    int32_t power;
    int32_t minTess;
    float smoothingAngle;
    int32_t contents;
    uint16_t m_iMapFace;
    int16_t pad;
    int32_t m_iLightmapAlphaStart;
    int32_t m_iLightmapSamplePositionStart;
    CDispNeighbor m_EdgeNeighbors[4];
    CDispCornerNeighbors m_CornerNeighbors[4];
    // One bit per vertex: 10 * 32 = 320 bits, enough for the 17 * 17 = 289 vertices of power 4.
    uint32_t m_AllowedVerts[10];
};
static_assert(sizeof(ddispinfo_t) == 176 && offsetof(ddispinfo_t, m_EdgeNeighbors) == 48 &&
              offsetof(ddispinfo_t, m_CornerNeighbors) == 96 &&
              offsetof(ddispinfo_t, m_AllowedVerts) == 136);

// The displaced position is the flat surface point plus m_vVector * m_flDist.
struct CDispVert
{
    Vector m_vVector;
    float m_flDist;
    float m_flAlpha;
};
static_assert(sizeof(CDispVert) == 20);

struct CDispTri
{
    uint16_t m_uiTags;
};
static_assert(sizeof(CDispTri) == 2);

struct CDispMultiBlend
{
    float m_vMultiBlend[4];
    float m_vAlphaBlend[4];
    Vector m_vMultiBlendColors[4]; // not described: carried raw
};
static_assert(sizeof(CDispMultiBlend) == 80);

struct CFaceMacroTextureInfo
{
    uint16_t m_MacroTextureNameID;
};
static_assert(sizeof(CFaceMacroTextureInfo) == 2);

struct dprimitive_t
{
    uint8_t type;
    uint8_t pad;
    uint16_t firstIndex;
    uint16_t indexCount;
    uint16_t firstVert;
    uint16_t vertCount;
};
static_assert(sizeof(dprimitive_t) == 10);

struct dprimvert_t
{
    Vector pos;
};
static_assert(sizeof(dprimvert_t) == 12);

struct dface_t
{
    uint16_t planenum;
    uint8_t side;
    uint8_t onNode;
    // Start of numedges consecutive entries in LUMP_SURFEDGES, not in LUMP_EDGES; the surfedge's
    // sign gives the direction in which the edge is walked.
    int32_t firstedge;
    int16_t numedges;
    int16_t texinfo;
    // -1 for a face that is not a displacement.
    int16_t dispinfo;
    int16_t surfaceFogVolumeID;
    uint8_t styles[4];
    // Byte offset into the lighting lump, or -1 when the face has no lightmap.
    int32_t lightofs;
    float area;
    int32_t m_LightmapTextureMinsInLuxels[2];
    // Stored as one less than the sample count on each axis: 15 by 7 means 16 * 8 = 128 luxels.
    int32_t m_LightmapTextureSizeInLuxels[2];
    int32_t origFace;
    uint16_t m_NumPrims;
    uint16_t firstPrimID;
    uint32_t smoothingGroups;
};
static_assert(sizeof(dface_t) == 56 && offsetof(dface_t, lightofs) == 20 &&
              offsetof(dface_t, origFace) == 44 && offsetof(dface_t, smoothingGroups) == 52);

struct dfaceid_t
{
    uint16_t zentakfaceid;
};
static_assert(sizeof(dfaceid_t) == 2);

struct dfacebrushlist_t
{
    uint16_t m_nFaceBrushCount;
    uint16_t m_nFaceBrushStart;
};
static_assert(sizeof(dfacebrushlist_t) == 4);

// A convex solid: the space behind the planes of its numsides consecutive brush sides.
struct dbrush_t
{
    int32_t firstside;
    int32_t numsides;
    int32_t contents;
};
static_assert(sizeof(dbrush_t) == 12);

struct dbrushside_t
{
    uint16_t planenum;
    int16_t texinfo;
    int16_t dispinfo;
    uint8_t bevel;
    uint8_t thin;
};
static_assert(sizeof(dbrushside_t) == 8);

// Surfedge e above zero walks edge e from v[0] to v[1]; a negative one walks edge -e from v[1] to
// v[0]. Zero has no negative, so edge 0 cannot be walked backwards.
struct dedge_t
{
    uint16_t v[2];
};
static_assert(sizeof(dedge_t) == 4);

// Model 0 is the world; the others are brush entities' models.
struct dmodel_t
{
    Vector mins, maxs;
    Vector origin;
    int32_t headnode;
    int32_t firstface, numfaces;
};
static_assert(sizeof(dmodel_t) == 48);

// Heads a variable-sized block, so the lump cannot be indexed as an array. The solids (dataSize
// bytes) and key text (keydataSize bytes) follow; with 100 and 20 the next header is 16 + 100 + 20
// = 136 bytes on.
struct dphysmodel_t
{
    int32_t modelIndex;
    int32_t dataSize;
    int32_t keydataSize;
    int32_t solidCount;
};
static_assert(sizeof(dphysmodel_t) == 16);

struct dphysdisp_t
{
    uint16_t numDisplacements;
};
static_assert(sizeof(dphysdisp_t) == 2);

// The count comes before the start index here, the reverse of dbrush_t.
struct darea_t
{
    int32_t numareaportals;
    int32_t firstareaportal;
};
static_assert(sizeof(darea_t) == 8);

struct dareaportal_t
{
    uint16_t m_PortalKey;
    uint16_t otherarea;
    uint16_t m_FirstClipPortalVert;
    uint16_t m_nClipPortalVerts;
    int32_t planenum;
};
static_assert(sizeof(dareaportal_t) == 12);

struct dworldlight_version0_t
{
    Vector origin;
    Vector intensity;
    Vector normal;
    int32_t cluster;
    int32_t type;
    int32_t style;
    float stopdot, stopdot2;
    float exponent;
    float radius;
    float constant_attn, linear_attn, quadratic_attn;
    int32_t flags;
    int32_t texinfo;
    int32_t owner;
};
static_assert(sizeof(dworldlight_version0_t) == 88 &&
              offsetof(dworldlight_version0_t, owner) == 84);

// Version 0 with shadow_cast_offset inserted after normal, which moves cluster from 36 to 48.
// Converting an old record therefore takes two pieces: the first 36 bytes, then the remaining 52
// placed 12 bytes later.
struct dworldlight_t
{
    Vector origin;
    Vector intensity;
    Vector normal;
    Vector shadow_cast_offset;
    int32_t cluster;
    int32_t type;
    int32_t style;
    // Cosines of the spotlight's inner and outer cone angles, so a wider cone has a smaller value:
    // 60 degrees is 0.5.
    float stopdot, stopdot2;
    float exponent;
    float radius;
    float constant_attn, linear_attn, quadratic_attn;
    int32_t flags;
    int32_t texinfo;
    int32_t owner;
};
static_assert(sizeof(dworldlight_t) == 100 && offsetof(dworldlight_t, cluster) == 48 &&
              offsetof(dworldlight_t, owner) == 96);

struct dleafwaterdata_t
{
    float surfaceZ;
    float minZ;
    int16_t surfaceTexInfoID;
    int16_t pad;
};
static_assert(sizeof(dleafwaterdata_t) == 12);

// polycount polygons start at firstpoly, and each polygon in turn names a run of vertex indices.
// The lump stores the three arrays one after another, each behind its own count.
struct doccluderdata_t
{
    int32_t flags;
    int32_t firstpoly;
    int32_t polycount;
    Vector mins;
    Vector maxs;
    int32_t area;
};
static_assert(sizeof(doccluderdata_t) == 40);

struct doccluderpolydata_t
{
    int32_t firstvertexindex;
    int32_t vertexcount;
    int32_t planenum;
};
static_assert(sizeof(doccluderpolydata_t) == 12);

struct dcubemapsample_t
{
    int32_t origin[3];
    // 0 selects the default size; otherwise the edge is 2^(size - 1) pixels, so 6 means 32.
    uint8_t size;
    uint8_t pad[3];
};
static_assert(sizeof(dcubemapsample_t) == 16);

struct doverlay_t
{
    int32_t nId;
    int16_t nTexInfo;
    // The low 14 bits are the face count and the top 2 the render order: 0x4005 is 5 faces at
    // order 1. The count can reach 16383, so check it against the 64 slots of aFaces before
    // looping.
    uint16_t m_nFaceCountAndRenderOrder;
    int32_t aFaces[64];
    float flU[2];
    float flV[2];
    Vector vecUVPoints[4];
    Vector vecOrigin;
    Vector vecBasisNormal;
};
static_assert(sizeof(doverlay_t) == 352 && offsetof(doverlay_t, flU) == 264 &&
              offsetof(doverlay_t, vecBasisNormal) == 340);

// Same layout as doverlay_t but with 256 face slots, which moves flU from 264 to 1032; the two
// cannot be read through one another.
struct dwateroverlay_t
{
    int32_t nId;
    int16_t nTexInfo;
    uint16_t m_nFaceCountAndRenderOrder;
    int32_t aFaces[256];
    float flU[2];
    float flV[2];
    Vector vecUVPoints[4];
    Vector vecOrigin;
    Vector vecBasisNormal;
};
static_assert(sizeof(dwateroverlay_t) == 1120 && offsetof(dwateroverlay_t, flU) == 1032 &&
              offsetof(dwateroverlay_t, vecBasisNormal) == 1108);

// Squared distances, so they compare with a squared length without a square root.
struct doverlayfade_t
{
    float flFadeDistMinSq;
    float flFadeDistMaxSq;
};
static_assert(sizeof(doverlayfade_t) == 8);

struct doverlaysystemlevel_t
{
    uint8_t nMinCPULevel;
    uint8_t nMaxCPULevel;
    uint8_t nMinGPULevel;
    uint8_t nMaxGPULevel;
};
static_assert(sizeof(doverlaysystemlevel_t) == 4);

// Followed directly by lumpCount dgamelump_t entries, so the directory takes 4 + 16 * lumpCount
// bytes.
struct dgamelumpheader_t
{
    int32_t lumpCount;
};
static_assert(sizeof(dgamelumpheader_t) == 4);

struct dgamelump_t
{
    int32_t id;
    uint16_t flags;
    uint16_t version;
    // Moving the game lump within a file means rewriting these offsets too.
    int32_t fileofs; // from the start of the file, not of the lump
    int32_t filelen;
};
static_assert(sizeof(dgamelump_t) == 16);

// Game-lump ids: four characters, the first in the most significant byte.
constexpr int32_t MakeGameLumpId(char a, char b, char c, char d)
{
    // Each char goes through uint8_t first, so a negative one cannot sign-extend over the higher
    // bytes, and the shifts are done unsigned to avoid signed overflow. 's','p','r','p' gives
    // 0x73707270, stored on disk as "prps".
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
                                static_cast<uint32_t>(static_cast<uint8_t>(d)));
}
constexpr int32_t GAMELUMP_DETAIL_PROPS = MakeGameLumpId('d', 'p', 'r', 'p');
constexpr int32_t GAMELUMP_DETAIL_PROP_LIGHTING = MakeGameLumpId('d', 'p', 'l', 't');
constexpr int32_t GAMELUMP_DETAIL_PROP_LIGHTING_HDR = MakeGameLumpId('d', 'p', 'l', 'h');
constexpr int32_t GAMELUMP_STATIC_PROPS = MakeGameLumpId('s', 'p', 'r', 'p');

struct StaticPropDictLump_t
{
    // A name that fills all 128 bytes has no terminator, so bound any string read by the array
    // size.
    char m_Name[128];
};
static_assert(sizeof(StaticPropDictLump_t) == 128);

struct StaticPropLeafLump_t
{
    uint16_t m_Leaf;
};
static_assert(sizeof(StaticPropLeafLump_t) == 2);

struct DetailObjectDictLump_t
{
    char m_Name[128];
};
static_assert(sizeof(DetailObjectDictLump_t) == 128);

struct DetailSpriteDictLump_t
{
    float m_UL[2];
    float m_LR[2];
    float m_TexUL[2];
    float m_TexLR[2];
};
static_assert(sizeof(DetailSpriteDictLump_t) == 32);

// Only byte members, so records pack at a stride of 5 with no padding.
struct DetailPropLightstylesLump_t
{
    uint8_t m_Lighting[4];
    uint8_t m_Style;
};
static_assert(sizeof(DetailPropLightstylesLump_t) == 5);

// Record sizes of the game-lump and physics records that are only converted, never kept.
constexpr int STATICPROPLUMP_SIZE = 72;
constexpr int STATICPROPLUMP_V4_SIZE = 56;
constexpr int STATICPROPLUMP_V5_SIZE = 60;
constexpr int STATICPROPLUMP_V6_SIZE = 64;
// Versions 7 and 8 have the same size, so the record size cannot tell them apart; the game lump's
// version must.
constexpr int STATICPROPLUMP_V7_SIZE = 68;
constexpr int STATICPROPLUMP_V8_SIZE = 68;
constexpr int DETAILOBJECTLUMP_SIZE = 52;
constexpr int SWAPCOLLIDEHEADER_SIZE = 12;
constexpr int SWAPCOMPACTSURFACEHEADER_SIZE = 32;
constexpr int SWAPMOPPSURFACEHEADER_SIZE = 16;
