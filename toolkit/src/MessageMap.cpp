// The class-map registries (one per table kind, each a caseless dictionary from class name to a
// map taken from a pool), bound keys, and the application of animation variables.
#include "toolkit/MessageMap.h"

#include "corelib/keyvalues.h"
#include "corelib/mempool.h"
#include "corelib/strtools.h"
#include "corelib/utlstringdict.h"
#include "toolkit/Panel.h"

#include <cstring>
#include <utility>

namespace tesk {

namespace {

// Class name to map, maps from a pool of 32 per block. Built on first use, purged at exit.
template <class MAP> class CPanelMapDictionary
{
  public:
    explicit CPanelMapDictionary(const char* pszPoolName)
        : m_Maps(CaselessKeyLess), m_Pool(32, MemPoolGrowMode::Fast, pszPoolName)
    {
    }

    MAP* FindOrCreate(const char* pszClassName)
    {
        const char* pszKey = pszClassName ? pszClassName : "";
        // The namespace prefix of six characters is dropped, so "tesk::Panel" and "Panel" lead to
        // the same map.
        if (K_CompareNoCaseN(pszKey, "tesk::", 6) == 0)
            pszKey += 6;
        const int nIndex = m_Maps.Find(pszKey);
        // A name that is present with a null map is treated as missing, but its entry is filled
        // below instead of inserted a second time.
        if (nIndex != m_Maps.InvalidIndex() && m_Maps[nIndex])
            return m_Maps[nIndex];
        MAP* pMap = m_Pool.Alloc();
        if (nIndex != m_Maps.InvalidIndex())
            m_Maps[nIndex] = pMap;
        else
            m_Maps.Insert(pszKey, pMap);
        return pMap;
    }

  private:
    CUtlStringDictionary<MAP*, int> m_Maps;
    CClassMemoryPool<MAP> m_Pool;
};

using CPanelMessageMapDictionary = CPanelMapDictionary<ClassMessageMap>;
using CPanelKeyBindingMapDictionary = CPanelMapDictionary<ClassKeyBindingMap>;
using CPanelAnimationMapDictionary = CPanelMapDictionary<ClassAnimationMap>;

char* CopyName(const char* pszName)
{
    // Null is copied as an empty string of one byte, so the result is an array that BoundKey can
    // free with delete[] in either case.
    const size_t nBytes = std::strlen(pszName ? pszName : "") + 1;
    char* pszCopy = new char[nBytes];
    std::memcpy(pszCopy, pszName ? pszName : "", nBytes);
    return pszCopy;
}

} // namespace

ClassMessageMap* GetClassMessageMap(const char* pszClassName)
{
    // The registry is a local static, so it exists by the time the first class registers, whatever
    // the order of static construction across the program.
    static CPanelMessageMapDictionary s_Registry(
        "CPanelMessageMapDictionary::m_PanelMessageMapPool");
    return s_Registry.FindOrCreate(pszClassName);
}

ClassKeyBindingMap* GetClassKeyBindingMap(const char* pszClassName)
{
    static CPanelKeyBindingMapDictionary s_Registry(
        "CPanelKeyBindingMapDictionary::m_PanelKeyBindingMapPool");
    return s_Registry.FindOrCreate(pszClassName);
}

ClassAnimationMap* GetClassAnimationMap(const char* pszClassName)
{
    static CPanelAnimationMapDictionary s_Registry(nullptr);
    // The built-in converters are registered before the map is handed out, so a later lookup by
    // type name can find them.
    RegisterBuiltinConverters();
    return s_Registry.FindOrCreate(pszClassName);
}

namespace messagemap_detail {

namespace {
uint32_t s_nMessageMapGeneration = 1; // found rows of generation 0 are never valid
} // namespace

// A new row has no symbols yet and adding it may move the others in memory. Clearing m_bPrepared
// makes the next search compute the symbols again, and the new generation makes the row pointers
// kept by FindRow stale in all maps.
void AppendMessageRow(ClassMessageMap* pMap, const MessageMapRow& row)
{
    pMap->m_Rows.AddToTail(row);
    pMap->m_bPrepared = false;
    ++s_nMessageMapGeneration;
}

void LinkBaseMessageMap(ClassMessageMap* pMap, ClassMessageMap* pBase)
{
    pMap->m_pBase = pBase;
    // A new base can change which row a chain finds first, so the remembered rows go stale here
    // too, although the rows themselves stay prepared.
    ++s_nMessageMapGeneration;
}

uint32_t GetMessageMapGeneration()
{
    return s_nMessageMapGeneration;
}

} // namespace messagemap_detail

// ---- Bound keys ----

BoundKey::BoundKey(const char* pszBindingName, bool bStaticName, int nKeyCode, int nModifiers)
    : m_bStaticName(bStaticName ? 1 : 0),
      m_pszBindingName(bStaticName ? pszBindingName : CopyName(pszBindingName)),
      m_nKeyCode(nKeyCode), m_nModifiers(nModifiers)
{
}

// A static name is shared by pointer, while any other name is copied, so two keys do not free the
// same array.
BoundKey::BoundKey(const BoundKey& other)
    : m_bStaticName(other.m_bStaticName),
      m_pszBindingName(other.m_bStaticName ? other.m_pszBindingName
                                           : CopyName(other.m_pszBindingName)),
      m_nKeyCode(other.m_nKeyCode), m_nModifiers(other.m_nModifiers)
{
}

BoundKey& BoundKey::operator=(const BoundKey& other)
{
    if (this == &other)
        return *this;
    // The copy is made before this key changes. Flag and name are swapped together, so the
    // destructor of the copy frees the old name exactly when the old flag says it was owned.
    BoundKey copy(other);
    std::swap(m_bStaticName, copy.m_bStaticName);
    std::swap(m_pszBindingName, copy.m_pszBindingName);
    m_nKeyCode = other.m_nKeyCode;
    m_nModifiers = other.m_nModifiers;
    return *this;
}

BoundKey::~BoundKey()
{
    // A static name belongs to the caller that passed it in.
    if (!m_bStaticName)
        delete[] m_pszBindingName;
}

// ---- Animation variables ----

const AnimationVariableEntry* FindAnimationVariable(const char* pszScriptName,
                                                    ClassAnimationMap* pMap)
{
    if (!pszScriptName)
        return nullptr;
    // The search goes from the derived class to its bases, so an entry of a derived class hides
    // one of the same script name further down. Names are compared without regard to case.
    for (; pMap; pMap = pMap->m_pBase) {
        for (int i = 0; i < pMap->m_Entries.Count(); ++i) {
            if (K_CompareNoCase(pMap->m_Entries[i].m_pszScriptName, pszScriptName) == 0)
                return &pMap->m_Entries[i];
        }
    }
    return nullptr;
}

void ApplyAnimationVariables(Panel* pPanel, ClassAnimationMap* pMap, KeyValues* pTree)
{
    for (KeyValues* pChild = pTree->FirstChild(); pChild; pChild = pChild->NextSibling()) {
        const AnimationVariableEntry* pEntry = FindAnimationVariable(pChild->KeyName(), pMap);
        // Children that name no variable, or a variable whose type has no converter, are passed
        // over, so the tree may hold other settings as well.
        if (!pEntry)
            continue;
        if (IPanelAnimationPropertyConverter* pConverter =
                FindPropertyConverter(pEntry->m_pszTypeName))
            pConverter->SetData(pPanel, pTree, *pEntry);
    }
}

namespace {
// The converter of entry i of the map; null while its type has none.
IPanelAnimationPropertyConverter* ConverterOf(ClassAnimationMap* pMap, int i)
{
    // m_Converters runs parallel to m_Entries. It is padded with nulls here because entries may
    // have been added since the last call.
    while (pMap->m_Converters.Count() < pMap->m_Entries.Count())
        pMap->m_Converters.AddToTail(nullptr);
    IPanelAnimationPropertyConverter*& pConverter = pMap->m_Converters[i];
    // A failed lookup leaves null in the slot, so the search is repeated next time and finds a
    // converter that was registered in between.
    if (!pConverter)
        pConverter = FindPropertyConverter(pMap->m_Entries[i].m_pszTypeName);
    return pConverter;
}
} // namespace

void InitAnimationVariables(Panel* pPanel, ClassAnimationMap* pMap)
{
    // The pending state is cleared before the converters run, so ApplyPendingScheme does not apply
    // the defaults again at its next call.
    pPanel->ClearDefaultSettingsPending();
    for (; pMap; pMap = pMap->m_pBase) {
        pPanel->ClearDefaultSettingsPending();
        for (int i = 0; i < pMap->m_Entries.Count(); ++i) {
            if (IPanelAnimationPropertyConverter* pConverter = ConverterOf(pMap, i))
                pConverter->InitFromDefault(pPanel, pMap->m_Entries[i]);
        }
    }
}

} // namespace tesk
