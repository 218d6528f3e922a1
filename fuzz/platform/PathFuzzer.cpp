// The file system's path helpers on arbitrary names: normalising slashes, folding dots, splitting
// and joining must give names in their stated forms, and doing a step twice must change nothing.
#include "pathtools.h"
#include "testsupport/FuzzSupport.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize > 4096)
        return 0;
    std::string text(reinterpret_cast<const char*>(pData), nSize);
    text = text.c_str(); // names end at their first NUL
    using namespace trovash;

    const std::string normal = NormalizeSlashes(text.c_str());
    FuzzCheck(normal.find('\\') == std::string::npos);
    FuzzCheck(normal.find("//") == std::string::npos);
    FuzzCheck(NormalizeSlashes(normal.c_str()) == normal);
    FuzzCheck(IsAbsolute(normal) == (!text.empty() && (text[0] == '/' || text[0] == '\\')));

    const std::string collapsed = CollapseDots(normal);
    FuzzCheck(CollapseDots(collapsed) == collapsed);
    FuzzCheck(IsAbsolute(collapsed) == IsAbsolute(normal));
    bool bPastDotDots = false;
    for (const std::string& part : SplitComponents(collapsed)) {
        FuzzCheck(!part.empty() && part != "." && part.find('/') == std::string::npos);
        // ".." only leads a relative path; an absolute one has none.
        if (part == "..")
            FuzzCheck(!IsAbsolute(collapsed) && !bPastDotDots);
        else
            bPastDotDots = true;
    }
    if (collapsed.size() > 1)
        FuzzCheck(collapsed.back() != '/');

    const std::string folder = FolderOf(collapsed);
    const std::string name = FileNameOf(collapsed);
    FuzzCheck(name.find('/') == std::string::npos);
    if (!name.empty() && folder != "/")
        FuzzCheck(JoinPath(folder, name) == collapsed);
    std::string joined;
    for (const std::string& part : SplitComponents(normal))
        joined = JoinPath(joined, part);
    FuzzCheck(SplitComponents(joined) == SplitComponents(normal));
    FuzzCheck(EqualNoCase(normal.c_str(), normal.c_str()));

    char szOut[64];
    const bool bFits = CopyOut(collapsed, szOut, sizeof(szOut));
    FuzzCheck(bFits == (collapsed.size() < sizeof(szOut)));
    FuzzCheck(bFits ? collapsed == szOut : szOut[0] == '\0');
    return 0;
}
