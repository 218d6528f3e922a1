// The script tokenizer. A token never grows past the token buffer, quoted or not; every frame
// reads only between its cursor and its end.
#include "maplib/scriplib.h"

#include "corelib/strtools.h"
#include "kelm0/dbg.h"
#include "maplib/cmdlib.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

char ScriptToken[MAXTOKEN];
int ScriptLine = 0;

namespace {
struct ScriptFrame
{
    char m_szName[1024] = "";
    std::unique_ptr<char[]> m_pOwnedText; // null for the caller's memory
    const char* m_pCursor = nullptr;
    const char* m_pEnd = nullptr;
    int m_nLine = 0;
    bool m_bMemory = false;
    bool m_bDirectives = true;
    // A macro invocation's parameters: names point into the macro, values into the area. Every
    // member has its initializer, so the frames below are set up at compile time (zero bytes)
    // rather than by a constructor at the start of every program that links the tokenizer.
    char m_ParamArea[MACRO_PARAM_AREA] = {};
    const char* m_pParamNames[MAX_MACRO_PARAMS] = {};
    const char* m_pParamValues[MAX_MACRO_PARAMS] = {};
    int m_nParams = 0;
};

struct MacroDef
{
    std::string m_Name;
    std::string m_Body;
    int m_nLine = 0;
    std::vector<std::string> m_Params;
};

ScriptFrame g_Frames[MAX_INCLUDES];
ScriptFrame* g_pFrame = nullptr; // null: no input
// Directives still reading their operands: each include and macro invocation holds one frame
// above the current one; definitions count apart (they push none).
int g_nReservedFrames = 0;
int g_nDefinitionLevels = 0;
std::vector<MacroDef> g_Macros;
std::vector<std::pair<std::string, std::string>> g_Variables;
ScriptIncludeHookFn g_pfnIncludeHook = nullptr;

ScriptErrorCapture* g_pCapture = nullptr;
char g_szCapturedError[1200];
bool g_bFailed = false;

// Reports a tokenizer error: fatal, or recorded while a capture lives. Always false.
bool ScriptError(const char* pszFormat, ...) KELM0_PRINTF(1, 2);
bool ScriptError(const char* pszFormat, ...)
{
    char szText[1200];
    va_list args;
    va_start(args, pszFormat);
    vsnprintf(szText, sizeof(szText), pszFormat, args);
    va_end(args);
    if (!g_pCapture)
        Error("%s", szText);
    if (!g_bFailed) {
        g_bFailed = true;
        snprintf(g_szCapturedError, sizeof(g_szCapturedError), "%s", szText);
    }
    return false;
}

bool IsSpace(char c)
{
    return static_cast<signed char>(c) < 33;
}

void AdvanceLine(ScriptFrame& frame)
{
    ++frame.m_nLine;
    ScriptLine = frame.m_nLine;
}

// Skips the comment at the cursor, if one starts there. Returns true when one was skipped.
bool SkipComment(ScriptFrame& f, bool bCrossLine, bool* pbError)
{
    const char c = *f.m_pCursor;
    const bool bTwoSlashes = c == '/' && f.m_pEnd - f.m_pCursor > 1 && f.m_pCursor[1] == '/';
    if (c == '#' || c == ';' || bTwoSlashes) {
        if (!bCrossLine) {
            *pbError = true;
            return ScriptError("Line %i is incomplete\n", ScriptLine);
        }
        while (f.m_pCursor < f.m_pEnd && *f.m_pCursor != '\n')
            ++f.m_pCursor;
        return true;
    }
    if (c == '/' && f.m_pEnd - f.m_pCursor > 1 && f.m_pCursor[1] == '*') {
        f.m_pCursor += 2;
        while (f.m_pCursor < f.m_pEnd &&
               !(*f.m_pCursor == '*' && f.m_pEnd - f.m_pCursor > 1 && f.m_pCursor[1] == '/')) {
            if (*f.m_pCursor == '\n')
                AdvanceLine(f);
            ++f.m_pCursor;
        }
        f.m_pCursor = f.m_pCursor < f.m_pEnd ? f.m_pCursor + 2 : f.m_pEnd;
        return true;
    }
    return false;
}

// Length of a "$name$" at p (the name between the dollars), or 0.
int DollarNameLength(const char* p, const char* pEnd)
{
    if (p >= pEnd || *p != '$')
        return 0;
    const char* q = p + 1;
    while (q < pEnd && !IsSpace(*q) && *q != '$')
        ++q;
    return q < pEnd && *q == '$' && q > p + 1 ? static_cast<int>(q - p - 1) : 0;
}

const char* LookUpExpansion(const ScriptFrame& f, const std::string& name)
{
    if (f.m_nParams > 0) {
        for (int i = 0; i < f.m_nParams; ++i)
            if (K_CompareNoCase(f.m_pParamNames[i], name.c_str()) == 0)
                return f.m_pParamValues[i];
        ScriptError("unknown macro token \"%s\" in %s\n", name.c_str(), f.m_szName);
        return nullptr;
    }
    for (const auto& variable : g_Variables)
        if (K_CompareNoCase(variable.first.c_str(), name.c_str()) == 0)
            return variable.second.c_str();
    ScriptError("unknown variable token \"%s\" in %s\n", name.c_str(), f.m_szName);
    return nullptr;
}

bool AppendToToken(int& nLength, const char* pText, int nCount)
{
    if (nLength + nCount >= MAXTOKEN)
        return ScriptError("Token too large on line %i\n", ScriptLine);
    memcpy(ScriptToken + nLength, pText, static_cast<size_t>(nCount));
    nLength += nCount;
    return true;
}

bool ReadQuotedToken(ScriptFrame& f)
{
    ++f.m_pCursor;
    const char* pStart = f.m_pCursor;
    while (f.m_pCursor < f.m_pEnd && *f.m_pCursor != '"')
        ++f.m_pCursor;
    int nLength = 0;
    if (!AppendToToken(nLength, pStart, static_cast<int>(f.m_pCursor - pStart)))
        return false;
    ScriptToken[nLength] = '\0';
    if (f.m_pCursor < f.m_pEnd)
        ++f.m_pCursor;
    return true;
}

bool ReadPlainToken(ScriptFrame& f)
{
    int nLength = 0;
    while (f.m_pCursor < f.m_pEnd && !IsSpace(*f.m_pCursor) && *f.m_pCursor != ';') {
        const int nName = f.m_bDirectives ? DollarNameLength(f.m_pCursor, f.m_pEnd) : 0;
        if (nName == 0) {
            if (!AppendToToken(nLength, f.m_pCursor, 1))
                return false;
            ++f.m_pCursor;
            continue;
        }
        const char* pValue = LookUpExpansion(f, std::string(f.m_pCursor + 1, nName));
        if (!pValue || !AppendToToken(nLength, pValue, static_cast<int>(strlen(pValue))))
            return false;
        f.m_pCursor += nName + 2;
        if (f.m_pCursor >= f.m_pEnd)
            return ScriptError("Macro expand overflow\n");
    }
    ScriptToken[nLength] = '\0';
    return true;
}

bool IsStackFull()
{
    return g_pFrame + g_nReservedFrames >= &g_Frames[MAX_INCLUDES - 1];
}

ScriptFrame* PushFrame()
{
    if (IsStackFull()) {
        ScriptError("script file exceeded MAX_INCLUDES");
        return nullptr;
    }
    ScriptFrame* pFrame = g_pFrame + 1;
    pFrame->m_pOwnedText.reset();
    pFrame->m_bMemory = false;
    pFrame->m_bDirectives = true;
    pFrame->m_nParams = 0;
    return pFrame;
}

// A directive that pushes a frame (an include, a macro invocation) holds it while it reads its
// operands, and a definition holds a level of its own: directives nested in operands count
// before they recurse, so hostile text ends at a fixed depth, not on the machine's stack.
class CFrameReservation
{
  public:
    CFrameReservation() { ++g_nReservedFrames; }
    ~CFrameReservation() { --g_nReservedFrames; }
    CFrameReservation(const CFrameReservation&) = delete;
    CFrameReservation& operator=(const CFrameReservation&) = delete;
};

class CDefinitionLevel
{
  public:
    CDefinitionLevel() { ++g_nDefinitionLevels; }
    ~CDefinitionLevel() { --g_nDefinitionLevels; }
    CDefinitionLevel(const CDefinitionLevel&) = delete;
    CDefinitionLevel& operator=(const CDefinitionLevel&) = delete;
};

// Reads one operand of a directive that pushes a frame (same line).
bool ReadFrameOperand()
{
    if (IsStackFull())
        return ScriptError("script file exceeded MAX_INCLUDES");
    CFrameReservation reservation;
    return ScriptGetToken(false);
}

// Pushes a frame for the file named by the next token. False on an error.
bool IncludeFile()
{
    if (!ReadFrameOperand())
        return false;
    ScriptFrame* pParent = g_pFrame;
    ScriptFrame* pFrame = PushFrame();
    if (!pFrame)
        return false;
    const char* pszPath = CmdLib_ResolveRelativePath(ScriptToken);
    snprintf(pFrame->m_szName, sizeof(pFrame->m_szName), "%s", pszPath);
    uint8_t* pText = nullptr;
    int nSize;
    if (g_pCapture) {
        char szError[1200];
        nSize = CmdLib_TryLoadFile(pFrame->m_szName, &pText, szError, sizeof(szError));
        if (nSize < 0)
            return ScriptError("%s", szError);
    } else
        nSize = CmdLib_LoadFile(pFrame->m_szName, &pText);
    pFrame->m_pOwnedText.reset(reinterpret_cast<char*>(pText));
    pFrame->m_pCursor = pFrame->m_pOwnedText.get();
    pFrame->m_pEnd = pFrame->m_pCursor + nSize;
    pFrame->m_nLine = 1;
    g_pFrame = pFrame;
    ScriptLine = 1;
    if (g_pfnIncludeHook)
        g_pfnIncludeHook(pFrame->m_szName, pParent->m_szName, pParent->m_nLine);
    return true;
}

// The body runs to the end of the line; "\\" blanks the rest of its line and continues.
std::string ReadMacroBody(ScriptFrame& f, bool bContinued)
{
    std::string body;
    while (f.m_pCursor < f.m_pEnd) {
        const char c = *f.m_pCursor;
        if (c == '\n') {
            body.push_back('\n');
            ++f.m_pCursor;
            AdvanceLine(f);
            if (!bContinued)
                break;
            bContinued = false;
            continue;
        }
        if (c == '\\' && f.m_pEnd - f.m_pCursor > 1 && f.m_pCursor[1] == '\\') {
            while (f.m_pCursor < f.m_pEnd && *f.m_pCursor != '\n') {
                body.push_back(' ');
                ++f.m_pCursor;
            }
            bContinued = true;
            continue;
        }
        body.push_back(c);
        ++f.m_pCursor;
    }
    return body;
}

bool DefineMacro()
{
    if (g_nDefinitionLevels >= MAX_INCLUDES)
        return ScriptError("script file exceeded MAX_INCLUDES");
    CDefinitionLevel level;
    const int nLine = ScriptLine;
    if (!ScriptGetToken(false))
        return false;
    MacroDef macro;
    macro.m_Name = ScriptToken;
    macro.m_nLine = nLine;
    size_t nParamBytes = 0;
    bool bContinued = false;
    while (ScriptTokenAvailable()) {
        if (!ScriptGetToken(false))
            return false;
        if (strncmp(ScriptToken, "\\\\", 2) == 0) {
            bContinued = true;
            break;
        }
        nParamBytes += strlen(ScriptToken) + 1;
        if (nParamBytes > MACRO_PARAM_AREA || macro.m_Params.size() >= MAX_MACRO_PARAMS)
            return ScriptError("Macro buffer overflow\n");
        macro.m_Params.push_back(ScriptToken);
    }
    macro.m_Body = ReadMacroBody(*g_pFrame, bContinued);
    if (g_Macros.size() >= MAX_MACROS)
        return ScriptError("Too many macros (%d)\n", MAX_MACROS);
    g_Macros.push_back(std::move(macro));
    return true;
}

bool DefineVariable()
{
    if (g_nDefinitionLevels >= MAX_INCLUDES)
        return ScriptError("script file exceeded MAX_INCLUDES");
    CDefinitionLevel level;
    if (!ScriptGetToken(false))
        return false;
    std::string name = ScriptToken;
    if (!ScriptGetToken(false))
        return false;
    g_Variables.emplace_back(std::move(name), ScriptToken);
    return true;
}

// The index of the macro the token names, or -1.
int FindMacro(const char* pszToken)
{
    for (size_t i = 0; i < g_Macros.size(); ++i)
        if (K_CompareNoCase(g_Macros[i].m_Name.c_str(), pszToken + 1) == 0)
            return static_cast<int>(i);
    return -1;
}

// Pushes a frame for the macro with the parameters that follow (same line). Reading a parameter
// may define macros (the table grows) or invoke more macros, so the macro is held by its index
// and looked at again only once the parameters are read. False on an error.
bool InvokeMacro(int nMacro)
{
    if (IsStackFull())
        return ScriptError("script file exceeded MAX_INCLUDES");
    char area[MACRO_PARAM_AREA];
    int nOffsets[MAX_MACRO_PARAMS];
    int nUsed = 0;
    const size_t nParams = g_Macros[static_cast<size_t>(nMacro)].m_Params.size();
    {
        CFrameReservation reservation;
        for (size_t i = 0; i < nParams; ++i) {
            if (!ScriptGetToken(false))
                return false;
            const int nLength = static_cast<int>(strlen(ScriptToken));
            if (nUsed + nLength + 1 > MACRO_PARAM_AREA)
                return ScriptError("Macro buffer overflow\n");
            memcpy(area + nUsed, ScriptToken, static_cast<size_t>(nLength) + 1);
            nOffsets[i] = nUsed;
            nUsed += nLength + 1;
        }
    }
    ScriptFrame* pFrame = PushFrame();
    if (!pFrame)
        return false;
    const MacroDef& macro = g_Macros[static_cast<size_t>(nMacro)];
    memcpy(pFrame->m_ParamArea, area, static_cast<size_t>(nUsed));
    pFrame->m_nParams = static_cast<int>(nParams);
    for (int i = 0; i < pFrame->m_nParams; ++i) {
        pFrame->m_pParamNames[i] = macro.m_Params[static_cast<size_t>(i)].c_str();
        pFrame->m_pParamValues[i] = pFrame->m_ParamArea + nOffsets[i];
    }
    snprintf(pFrame->m_szName, sizeof(pFrame->m_szName), "%s", macro.m_Name.c_str());
    pFrame->m_pOwnedText.reset(new char[macro.m_Body.size() + 1]);
    memcpy(pFrame->m_pOwnedText.get(), macro.m_Body.c_str(), macro.m_Body.size() + 1);
    pFrame->m_pCursor = pFrame->m_pOwnedText.get();
    pFrame->m_pEnd = pFrame->m_pCursor + macro.m_Body.size();
    pFrame->m_nLine = macro.m_nLine;
    g_pFrame = pFrame;
    ScriptLine = pFrame->m_nLine;
    return true;
}

// What a finished token turns out to be.
enum class TokenKind {
    Plain,     // no directive: the token stands
    Directive, // a directive that ran: reading goes on with the next token
    Failed,    // a directive that failed
};

TokenKind RunDirective()
{
    bool bOk;
    if (K_CompareNoCase(ScriptToken, "$include") == 0)
        bOk = IncludeFile();
    else if (K_CompareNoCase(ScriptToken, "$definemacro") == 0)
        bOk = DefineMacro();
    else if (K_CompareNoCase(ScriptToken, "$definevariable") == 0)
        bOk = DefineVariable();
    else {
        const int nMacro = ScriptToken[0] == '$' ? FindMacro(ScriptToken) : -1;
        if (nMacro < 0)
            return TokenKind::Plain;
        bOk = InvokeMacro(nMacro);
    }
    return bOk ? TokenKind::Directive : TokenKind::Failed;
}

// Ends the current frame's text: true when a frame below goes on, false at the end of the
// input or on an error.
bool PopFrame(bool bCrossLine)
{
    if (!bCrossLine)
        return ScriptError("Line %i is incomplete\n", ScriptLine);
    if (!g_pFrame || g_pFrame->m_bMemory)
        return false;
    g_pFrame->m_pOwnedText.reset();
    if (g_pFrame == &g_Frames[0]) {
        g_pFrame = nullptr;
        return false;
    }
    --g_pFrame;
    ScriptLine = g_pFrame->m_nLine;
    return true;
}
} // namespace

void ScriptParseMemory(const char* pszText, int nLength, ScriptDirectives directives)
{
    for (ScriptFrame& frame : g_Frames)
        frame.m_pOwnedText.reset();
    g_bFailed = false;
    g_nReservedFrames = 0;
    g_nDefinitionLevels = 0;
    ScriptFrame& bottom = g_Frames[0];
    snprintf(bottom.m_szName, sizeof(bottom.m_szName), "%s", "memory buffer");
    bottom.m_pCursor = pszText;
    bottom.m_pEnd = pszText + (nLength > 0 ? nLength : 0);
    bottom.m_nLine = 1;
    bottom.m_bMemory = true;
    bottom.m_bDirectives = directives == ScriptDirectives::Enabled;
    bottom.m_nParams = 0;
    g_pFrame = &bottom;
    ScriptLine = 1;
    ScriptToken[0] = '\0';
}

bool ScriptEndOfFile(bool bCrossLine)
{
    return PopFrame(bCrossLine) && ScriptGetToken(bCrossLine);
}

// Directives and the ends of frames go on in the loop, not by calling again, so that a long run
// of them needs no deeper stack.
bool ScriptGetToken(bool bCrossLine)
{
    for (;;) {
        if (g_bFailed || !g_pFrame)
            return false;
        ScriptFrame& f = *g_pFrame;
        while (f.m_pCursor < f.m_pEnd && IsSpace(*f.m_pCursor)) {
            if (*f.m_pCursor == '\n') {
                if (!bCrossLine)
                    return ScriptError("Line %i is incomplete\n", ScriptLine);
                AdvanceLine(f);
            }
            ++f.m_pCursor;
        }
        if (f.m_pCursor >= f.m_pEnd) {
            if (!PopFrame(bCrossLine))
                return false;
            continue;
        }
        bool bError = false;
        if (SkipComment(f, bCrossLine, &bError))
            continue;
        if (bError)
            return false;
        const bool bQuoted = *f.m_pCursor == '"';
        if (!(bQuoted ? ReadQuotedToken(f) : ReadPlainToken(f)))
            return false;
        if (!f.m_bDirectives || bQuoted)
            return true;
        const TokenKind kind = RunDirective();
        if (kind != TokenKind::Directive)
            return kind == TokenKind::Plain;
    }
}

bool ScriptTokenAvailable()
{
    if (g_bFailed || !g_pFrame)
        return false;
    const ScriptFrame& f = *g_pFrame;
    for (const char* p = f.m_pCursor; p < f.m_pEnd; ++p) {
        if (*p == '\n')
            return false;
        if (IsSpace(*p))
            continue;
        if (*p == '#' || *p == ';' || (*p == '/' && p + 1 < f.m_pEnd && p[1] == '/'))
            return false;
        return true;
    }
    return false;
}

void ScriptClearDefinitions()
{
    // The memory goes too, so that how the tables grow while a script is read never depends on
    // the scripts read before it.
    std::vector<MacroDef>().swap(g_Macros);
    std::vector<std::pair<std::string, std::string>>().swap(g_Variables);
}

void ScriptSetIncludeHook(ScriptIncludeHookFn pfnHook)
{
    g_pfnIncludeHook = pfnHook;
}

ScriptErrorCapture::ScriptErrorCapture() : m_pPrevious(g_pCapture)
{
    g_pCapture = this;
}

ScriptErrorCapture::~ScriptErrorCapture()
{
    g_pCapture = m_pPrevious;
}

bool ScriptErrorCapture::HasError() const
{
    return g_bFailed;
}

const char* ScriptErrorCapture::GetError() const
{
    return g_bFailed ? g_szCapturedError : "";
}

void ScriptErrorCapture::Raise(const char* pszText)
{
    ScriptError("%s", pszText);
}
