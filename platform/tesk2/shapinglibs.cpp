// Loading HarfBuzz and FriBidi on first use.
#include "shapinglibs.h"

#include "kelm0/dbg.h"

#include <dlfcn.h>
#include <memory>

namespace tesk2 {

namespace {
constexpr const char* kHarfBuzzFile = "libharfbuzz.so.0";
constexpr const char* kFriBidiFile = "libfribidi.so.0";

// Every function of the table found in its library; false at the first one missing.
bool FindFunctions(void* pHarfBuzz, void* pFriBidi, ShapingLibs& libs)
{
    bool bFound = true;
#define TESK2_FIND_IN(library, name)                                                               \
    libs.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                        \
    bFound = bFound && libs.name != nullptr;
#define TESK2_FIND_HARFBUZZ(name) TESK2_FIND_IN(pHarfBuzz, name)
#define TESK2_FIND_FRIBIDI(name) TESK2_FIND_IN(pFriBidi, name)
    TESK2_HARFBUZZ_FUNCTIONS(TESK2_FIND_HARFBUZZ)
    TESK2_FRIBIDI_FUNCTIONS(TESK2_FIND_FRIBIDI)
#undef TESK2_FIND_FRIBIDI
#undef TESK2_FIND_HARFBUZZ
#undef TESK2_FIND_IN
    return bFound;
}

// The table, or null when a library or a function is missing (the libraries stay loaded).
std::unique_ptr<ShapingLibs> LoadShapingLibs()
{
    void* pHarfBuzz = dlopen(kHarfBuzzFile, RTLD_NOW | RTLD_LOCAL);
    void* pFriBidi = dlopen(kFriBidiFile, RTLD_NOW | RTLD_LOCAL);
    auto pLibs = std::make_unique<ShapingLibs>();
    if (!pHarfBuzz || !pFriBidi || !FindFunctions(pHarfBuzz, pFriBidi, *pLibs)) {
        Warning("tesk2: cannot load %s and %s; text that needs shaping is not drawn\n",
                kHarfBuzzFile, kFriBidiFile);
        return nullptr;
    }
    return pLibs;
}
} // namespace

const ShapingLibs* GetShapingLibs()
{
    static const std::unique_ptr<ShapingLibs> s_pLibs = LoadShapingLibs();
    return s_pLibs.get();
}

} // namespace tesk2
