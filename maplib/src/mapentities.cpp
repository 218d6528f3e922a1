// Entity parsing. The entity text is read without tokenizer directives and every error goes
// through the tokenizer's reporting, so the non-fatal entry sees the same messages.
#include "maplib/mapentities.h"

#include "kelm0/dbg.h"
#include "maplib/bsplib.h"
#include "maplib/scriplib.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

entity_t entities[MAX_MAP_ENTITIES];
int num_entities = 0;

namespace {
constexpr int kMaxKeyLength = 30;     // 31 characters or more are refused
constexpr int kMaxValueLength = 1022; // 1023 characters or more are refused

// Heap copy of the token without trailing bytes whose signed value is at most 32.
char* CopyStripped(const char* pszToken, int nMaxLength, const char* pszTooLong)
{
    int nLength = static_cast<int>(strlen(pszToken));
    while (nLength > 0 && static_cast<signed char>(pszToken[nLength - 1]) <= 32)
        --nLength;
    if (nLength > nMaxLength) {
        char szText[MAXTOKEN + 64];
        snprintf(szText, sizeof(szText), pszTooLong, pszToken);
        Error("%s", szText);
    }
    char* pszCopy = new char[static_cast<size_t>(nLength) + 1];
    memcpy(pszCopy, pszToken, static_cast<size_t>(nLength));
    pszCopy[nLength] = '\0';
    return pszCopy;
}

// As CopyStripped, but reports through the capture when one lives; null on failure.
char* TryCopyStripped(const char* pszToken, int nMaxLength, const char* pszTooLong,
                      ScriptErrorCapture* pCapture)
{
    int nLength = static_cast<int>(strlen(pszToken));
    while (nLength > 0 && static_cast<signed char>(pszToken[nLength - 1]) <= 32)
        --nLength;
    if (nLength > nMaxLength && pCapture) {
        char szText[MAXTOKEN + 64];
        snprintf(szText, sizeof(szText), pszTooLong, pszToken);
        pCapture->Raise(szText);
        return nullptr;
    }
    return CopyStripped(pszToken, nMaxLength, pszTooLong);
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

epair_t* ReadPair(ScriptErrorCapture* pCapture)
{
    char* pszKey =
        TryCopyStripped(ScriptToken, kMaxKeyLength, "ParseEpar: key token too long [%s]", pCapture);
    if (!pszKey)
        return nullptr;
    if (!ScriptGetToken(false)) {
        delete[] pszKey;
        return nullptr;
    }
    char* pszValue = TryCopyStripped(ScriptToken, kMaxValueLength,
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
    if (strcasecmp(ScriptToken, "{") != 0)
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
    char* pszKey = CopyStripped(ScriptToken, kMaxKeyLength, "ParseEpar: key token too long [%s]");
    if (!ScriptGetToken(false)) {
        delete[] pszKey;
        return nullptr;
    }
    char* pszValue =
        CopyStripped(ScriptToken, kMaxValueLength, "ParseEpar: value token too long [%s]");
    return new epair_t{nullptr, pszKey, pszValue};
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
