// The service tags of a compiled map, derived from its entities: a table of entity class names
// (with an optional key and value) and the tag each stands for, "Custom Visuals" for every map,
// and "Singleplayer" dropped from cooperative maps. Tag texts are the table's own constants.
// Uses the map library's process-wide map and entity tables; UI thread only.
#pragma once

#include "corelib/utlgrowarray.h"

constexpr const char* kTagFabrionEnabled = "Fabrion Enabled";

// Loads the map and parses its entities, then fills the list (emptied first) with its tags.
// False, with the map library's message in pszError and the list empty, for a map that cannot
// be loaded or parsed.
bool ScanMapTags(const char* pszMapPath, CUtlGrowArray<const char*>& tags, char* pszError,
                 int nErrorSize);

// The list holds the tag (ignoring ASCII case).
bool HasMapTag(const CUtlGrowArray<const char*>& tags, const char* pszTag);
