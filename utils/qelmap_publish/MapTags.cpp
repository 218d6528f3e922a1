/*
 * Derives a map's tags by loading it, parsing its entities into the map library's global table and
 * matching each entity against a fixed table of rows. Matches collect in the caller's list without
 * duplicates. The rules that concern the whole map are applied only after the last entity, because
 * they depend on the complete list.
 */
#include "MapTags.h"

#include "corelib/strtools.h"
#include "kelm0/dbg.h"
#include "maplib/bsplib.h"
#include "maplib/mapentities.h"

namespace {
// One condition for one tag. Rows are independent, so a class may appear in several of them, with
// different values or different keys.
struct TagRow
{
    const char* pszClassName;
    const char* pszTag;
    const char* pszKey;   // null: the class alone gives the tag
    const char* pszValue; // the value the key's first pair must hold
};

// clang-format off
const TagRow kTagTable[] = {
    {"info_player_start",   "Singleplayer",     nullptr, nullptr},
    {"info_coop_spawn",     "Cooperative",      nullptr, nullptr},
    {"prop_glimmerway",     "Glimmerway",       nullptr, nullptr},
    {"env_fotrix",          "Fotrix",           nullptr, nullptr},
    {"prop_fotrelle",       "Fotrelle",         nullptr, nullptr},
    {"trigger_volpad",      "Volpad",           nullptr, nullptr},
    {"prop_drovane",        "Drovane",          nullptr, nullptr},
    {"info_glorp_sprayer",  "Rebonza",          "GlorpType", "0"},
    {"info_glorp_sprayer",  "Zoomura",          "GlorpType", "2"},
    {"info_glorp_sprayer",  "Morphasol",        "GlorpType", "3"},
    {"prop_glorp_bomb",     "Rebonza",          "GlorpType", "0"},
    {"prop_glorp_bomb",     "Zoomura",          "GlorpType", "2"},
    {"prop_glorp_bomb",     "Morphasol",        "GlorpType", "3"},
    {"glorp_sphere",        "Rebonza",          "GlorpType", "0"},
    {"glorp_sphere",        "Zoomura",          "GlorpType", "2"},
    {"glorp_sphere",        "Morphasol",        "GlorpType", "3"},
    {"npc_sentrox_floor",   "Sentrox",          nullptr, nullptr},
    {"logic_relay",         kTagFabrionEnabled, "targetname", "@relay_kvo_level_end"},
    {"logic_relay",         "Custom Story",     "disable_kvo_audio", "1"},
};
// clang-format on

constexpr const char* kTagCustomVisuals = "Custom Visuals";
constexpr const char* kTagCooperative = "Cooperative";
constexpr const char* kTagSingleplayer = "Singleplayer";

// The value of the entity's first pair with the key (the last one in the text), ignoring case.
const char* FindValue(const entity_t& entity, const char* pszKey)
{
    for (const epair_t* pPair = entity.epairs; pPair; pPair = pPair->next) {
        if (K_CompareNoCase(pPair->key, pszKey) == 0)
            return pPair->value;
    }
    return nullptr;
}

// The list stores the pointer and not the text, so the tag must outlive the list; the table's
// literals do.
void AddTag(CUtlGrowArray<const char*>& tags, const char* pszTag)
{
    if (HasMapTag(tags, pszTag))
        return;
    DevMsg("Found tag: %s\n", pszTag);
    tags.AddToTail(pszTag);
}

// Values are compared as text: an info_glorp_sprayer with GlorpType "2" matches the class of three
// rows but gets only "Zoomura", and with "1" it gets no tag.
void ScanEntity(const entity_t& entity, CUtlGrowArray<const char*>& tags)
{
    for (const epair_t* pPair = entity.epairs; pPair; pPair = pPair->next) {
        if (K_CompareNoCase(pPair->key, "classname") != 0)
            continue;
        // The loop goes on after a match, since one logic_relay can earn both of its tags through
        // different keys.
        for (const TagRow& row : kTagTable) {
            if (K_CompareNoCase(pPair->value, row.pszClassName) != 0)
                continue;
            const char* pszValue = row.pszKey ? FindValue(entity, row.pszKey) : nullptr;
            if (!row.pszKey || (pszValue && K_CompareNoCase(pszValue, row.pszValue) == 0))
                AddTag(tags, row.pszTag);
        }
    }
}
} // namespace

bool HasMapTag(const CUtlGrowArray<const char*>& tags, const char* pszTag)
{
    for (int i = 0; i < tags.Count(); ++i) {
        if (K_CompareNoCase(tags[i], pszTag) == 0)
            return true;
    }
    return false;
}

bool ScanMapTags(const char* pszMapPath, CUtlGrowArray<const char*>& tags, char* pszError,
                 int nErrorSize)
{
    // Emptied before loading, so that a failure leaves no tags of an earlier map.
    tags.FreeAll();
    // Parsing needs the loaded map, and the short circuit keeps the message of the step that
    // failed first.
    if (!TryLoadCompiledMap(pszMapPath, pszError, nErrorSize) ||
        !TryParseEntity(pszError, nErrorSize))
        return false;
    for (int i = 0; i < num_entities; ++i)
        ScanEntity(entities[i], tags);
    tags.AddToTail(kTagCustomVisuals);
    // Has to wait for all entities, as the two kinds of spawn can come in any order. A map with
    // both ends up with "Cooperative" and "Custom Visuals".
    if (HasMapTag(tags, kTagCooperative)) {
        Msg("Removed singleplayer tag\n");
        for (int i = 0; i < tags.Count(); ++i) {
            if (K_CompareNoCase(tags[i], kTagSingleplayer) == 0) {
                tags.Remove(i);
                // One removal is enough because AddTag never lets a tag in twice.
                break;
            }
        }
    }
    return true;
}
