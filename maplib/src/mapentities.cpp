// Entity parsing. The entity text is read without tokenizer directives and every error goes
// through the tokenizer's reporting, so the non-fatal entry sees the same messages.
#include "maplib/mapentities.h"

#include "corelib/strtools.h"
#include "kelm0/dbg.h"
#include "maplib/bsplib.h"
#include "maplib/scriplib.h"

#include <cstdio>
#include <cstring>

entity_t entities[MAX_MAP_ENTITIES];
int num_entities = 0;

namespace {
constexpr int kMaxKeyLength = 30;     // 31 characters or more are refused
constexpr int kMaxValueLength = 1022; // 1023 characters or more are refused

// Heap copy of the token without trailing bytes whose signed value is at most 32. A token that
// is too long is reported through the capture (null) or, without one, with the fatal Error.
char* CopyStripped(const char* pszToken, int nMaxLength, const char* pszTooLong,
                   ScriptErrorCapture* pCapture)
{
    int nLength = static_cast<int>(strlen(pszToken));
    while (nLength > 0 && static_cast<signed char>(pszToken[nLength - 1]) <= 32)
        --nLength;
    if (nLength > nMaxLength) {
        char szText[MAXTOKEN + 64];
        snprintf(szText, sizeof(szText), pszTooLong, pszToken);
        if (!pCapture)
            Error("%s", szText);
        pCapture->Raise(szText);
        return nullptr;
    }
    char* pszCopy = new char[static_cast<size_t>(nLength) + 1];
    memcpy(pszCopy, pszToken, static_cast<size_t>(nLength));
    pszCopy[nLength] = '\0';
    return pszCopy;
}

void FreePairs(epair_t* pPair)
{
    while (pPair) {
        epair_t* pNext = pPair->next;
        delete[] pPair->key;
        delete[] pPair->value;
        delete pPair;
        pPair = pNext;
    }
}

// Reads one pair; its key is the current token. Errors go through the capture or, without one,
// are fatal.
epair_t* ReadPair(ScriptErrorCapture* pCapture)
{
    char* pszKey =
        CopyStripped(ScriptToken, kMaxKeyLength, "ParseEpar: key token too long [%s]", pCapture);
    if (!pszKey)
        return nullptr;
    if (!ScriptGetToken(false)) {
        delete[] pszKey;
        return nullptr;
    }
    char* pszValue = CopyStripped(ScriptToken, kMaxValueLength,
                                  "ParseEpar: value token too long [%s]", pCapture);
    if (!pszValue) {
        delete[] pszKey;
        return nullptr;
    }
    return new epair_t{nullptr, pszKey, pszValue};
}

// Reports a parse error through the capture; false.
bool Report(ScriptErrorCapture& capture, const char* pszText)
{
    capture.Raise(pszText);
    return false;
}

bool ParseOneEntity(ScriptErrorCapture& capture)
{
    if (K_CompareNoCase(ScriptToken, "{") != 0)
        return Report(capture, "ParseEntity: { not found");
    if (num_entities == MAX_MAP_ENTITIES)
        return Report(capture, "num_entities == MAX_MAP_ENTITIES");
    entity_t& entity = entities[num_entities++];
    for (;;) {
        if (!ScriptGetToken(true))
            return capture.HasError() ? false
                                      : Report(capture, "ParseEntity: EOF without closing brace");
        if (strcmp(ScriptToken, "}") == 0)
            return true;
        epair_t* pPair = ReadPair(&capture);
        if (!pPair)
            return false;
        pPair->next = entity.epairs;
        entity.epairs = pPair;
    }
}
} // namespace

void FreeEntities()
{
    for (int i = 0; i < num_entities; ++i) {
        FreePairs(entities[i].epairs);
        entities[i].epairs = nullptr;
    }
    num_entities = 0;
}

epair_t* ParseEpar()
{
    return ReadPair(nullptr);
}

bool TryParseEntity(char* pszError, int nErrorSize)
{
    FreeEntities();
    ScriptErrorCapture capture;
    ScriptParseMemory(g_EntityText.Base(), g_EntityText.Count(), ScriptDirectives::Disabled);
    bool bOk = true;
    while (bOk && ScriptGetToken(true))
        bOk = ParseOneEntity(capture);
    bOk = bOk && !capture.HasError();
    if (pszError && nErrorSize > 0)
        snprintf(pszError, static_cast<size_t>(nErrorSize), "%s", capture.GetError());
    if (!bOk)
        FreeEntities();
    return bOk;
}

void ParseEntity()
{
    char szError[MAXTOKEN + 128];
    if (!TryParseEntity(szError, sizeof(szError)))
        Error("%s", szError);
}

const char* ValueForKey(const entity_t& entity, const char* pszKey)
{
    for (const epair_t* pPair = entity.epairs; pPair; pPair = pPair->next)
        if (strcmp(pPair->key, pszKey) == 0)
            return pPair->value;
    return nullptr;
}
