// The localisation table ("Localize_001"): tokens loaded from UTF-8 key-value files
// {"Language" ..., "Tokens" {name text}} or added one by one, looked up by name (with or without a
// leading '#', ignoring case) or by index, texts with "%name%" variables, and the narrow <-> wide
// conversions (UTF-8 <-> UTF-16). Returned texts stay valid until the token is replaced or the
// files are reloaded. UI thread only.
#pragma once

#include "tesk/tesktypes.h"

class KeyValues;

constexpr const char* LOCALIZE_INTERFACE_VERSION = "Localize_001";

using StringIndex_t = int;
constexpr StringIndex_t INVALID_LOCALIZE_STRING_INDEX = -1;

class ILocalize
{
  public:
    // Loads a token file through the file system; "%language%" in the name becomes the UI
    // language ("english"). Later files replace tokens of the same name. False when the file
    // cannot be read.
    virtual bool AddFile(const char* pszFileName, const char* pszPathID = nullptr,
                         bool bIncludeFallbackSearchPaths = false) = 0;
    // Reloads every file added so far (the build-mode editor asks for it).
    virtual void ReloadLocalizationFiles() = 0;
    virtual void ForwardedByBuildMode() = 0;
    // "english".
    virtual const char* GetLanguage() = 0;

    // The token's text, or null. One leading '#' is ignored.
    virtual const kchar* Find(const char* pszToken) = 0;
    virtual StringIndex_t FindIndex(const char* pszToken) = 0;
    virtual const kchar* GetValueByIndex(StringIndex_t nIndex) = 0;
    virtual const char* GetNameByIndex(StringIndex_t nIndex) = 0;
    // Every index in turn: first, then next until INVALID_LOCALIZE_STRING_INDEX.
    virtual StringIndex_t GetFirstStringIndex() = 0;
    virtual StringIndex_t GetNextStringIndex(StringIndex_t nIndex) = 0;
    // Adds or replaces a token (the name may hold '%'); pszFileName "" for none.
    virtual void AddString(const char* pszToken, const kchar* pwszText,
                           const char* pszFileName) = 0;

    // Copies the text with each "%name%" replaced by the variable "name" of pVariables read as
    // text ("" when missing); values are never read as formats. "%%" gives '%'. Cut to fit and
    // always terminated.
    virtual void ConstructString(kchar* pwszOutput, int nOutputBytes, const kchar* pwszFormat,
                                 KeyValues* pVariables) = 0;
    virtual void ConstructStringFromIndex(kchar* pwszOutput, int nOutputBytes, StringIndex_t nIndex,
                                          KeyValues* pVariables) = 0;

    // UTF-8 -> UTF-16 and back, cut to fit (never inside a character) and always terminated.
    // Return the units written without the terminator.
    virtual int ConvertAnsiToUnicode(const char* pszSource, kchar* pwszDest, int nDestBytes) = 0;
    virtual int ConvertUnicodeToAnsi(const kchar* pwszSource, char* pszDest, int nDestBytes) = 0;

  protected:
    ~ILocalize() = default;
};
