// The key-value reader's "#include" and "#base" directives through LoadFile on an in-memory file
// system. The input is up to four files separated by NUL bytes: "ui/main.res", "ui/a.res",
// "ui/sub/b.res" and "c.res"; the main file is loaded, and the others only through directives
// (with folders, self-inclusion, cycles and missing files as the text makes them).
#include "corelib/FakeFileSystem.h"
#include "corelib/keyvalues.h"
#include "kelm0/dbg.h"
#include "testsupport/FuzzSupport.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {
int CountNodes(KeyValues* pNode)
{
    int nCount = 0;
    for (; pNode; pNode = pNode->NextSibling())
        nCount += 1 + CountNodes(pNode->FirstChild());
    return nCount;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    SilenceFuzzLog();
    if (nSize > (1 << 16))
        return 0;
    static const char* const s_Names[] = {"ui/main.res", "ui/a.res", "ui/sub/b.res", "c.res"};
    FakeFileSystem fs;
    const char* pText = reinterpret_cast<const char*>(pData);
    size_t nStart = 0;
    for (const char* pszName : s_Names) {
        if (nStart > nSize)
            break;
        const void* pNul = std::memchr(pText + nStart, '\0', nSize - nStart);
        const size_t nEnd =
            pNul ? static_cast<size_t>(static_cast<const char*>(pNul) - pText) : nSize;
        fs.AddFile(pszName, std::string(pText + nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    const KeyValuesOwner pTree(new KeyValues("fuzz"));
    const bool bLoaded = pTree->LoadFile(&fs, "ui/main.res", "MOD");
    FuzzCheck(bLoaded == !fs.File("ui/main.res").empty());
    FuzzCheck(CountNodes(pTree.Get()) >= 1);
    return 0;
}
