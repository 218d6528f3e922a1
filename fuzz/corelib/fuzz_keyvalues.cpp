// The key-value text reader on arbitrary bytes. The first byte picks the escape rule; the rest is
// the text, held in a block of exactly its size so that any read past it is caught. A tree that
// the writer accepts must read back to the same text when written again.
#include "corelib/keyvalues.h"
#include "corelib/utlbytestream.h"
#include "kelm0/dbg.h"
#include "testsupport/FuzzSupport.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {
// The tree (and its following roots) as text; false when the writer refuses it.
bool WriteText(KeyValues* pTree, std::string& text)
{
    text.clear();
    for (KeyValues* pRoot = pTree; pRoot; pRoot = pRoot->NextSibling()) {
        CUtlByteStream out(0, 0, CUtlByteStream::TEXT_BUFFER);
        if (!pRoot->RecursiveSaveToFile(nullptr, nullptr, &out, 0))
            return false;
        text.append(static_cast<const char*>(out.Base()), static_cast<size_t>(out.TellMaxPut()));
    }
    return true;
}

KeyValuesOwner Parse(const char* pData, size_t nSize, bool bEscapes)
{
    KeyValuesOwner pTree(new KeyValues("fuzz"));
    pTree->SetUsesEscapes(bEscapes);
    CUtlByteStream buffer(pData, static_cast<int>(nSize),
                          CUtlByteStream::READ_ONLY | CUtlByteStream::TEXT_BUFFER);
    pTree->LoadFromBuffer("fuzz.res", buffer);
    return pTree;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    SilenceFuzzLog();
    if (nSize < 1 || nSize > (1 << 20))
        return 0;
    const bool bEscapes = (pData[0] & 1) != 0;
    const size_t nText = nSize - 1;
    std::unique_ptr<char[]> text(new char[nText ? nText : 1]);
    std::memcpy(text.get(), pData + 1, nText);

    const KeyValuesOwner pTree = Parse(text.get(), nText, bEscapes);
    std::string first;
    if (WriteText(pTree.Get(), first)) {
        const KeyValuesOwner pAgain = Parse(first.data(), first.size(), bEscapes);
        std::string second;
        FuzzCheck(WriteText(pAgain.Get(), second));
        FuzzCheck(first == second);
    }
    return 0;
}
