// The script tokenizer: a line-oriented tokenizer with comments, quoted tokens, an include stack,
// macros with parameters and text variables. One input at a time, process-wide state, one
// thread. Errors end the process through Error, except while a ScriptErrorCapture lives: then
// the first error is kept, and every tokenizer call returns false until the next input starts.
#pragma once

#include <cstdint>

constexpr int MAXTOKEN = 1024;
constexpr int MAX_INCLUDES = 15;
constexpr int MAX_MACRO_PARAMS = 64;
constexpr int MACRO_PARAM_AREA = 4096;
constexpr int MAX_MACROS = 1024;

// The current token (at most 1023 characters and the terminator) and line.
extern char ScriptToken[MAXTOKEN];
extern int ScriptLine;

enum class ScriptDirectives {
    Enabled,  // $include, $definemacro, $definevariable, macro calls and $name$ expansion
    Disabled, // every token is returned as it stands (text from outside, such as map entities)
};

// Starts reading the caller's text (not copied, not freed; it must outlive the reads).
void ScriptParseMemory(const char* pszText, int nLength,
                       ScriptDirectives directives = ScriptDirectives::Enabled);
// Reads the next token into ScriptToken; false at the end of the input. With bCrossLine false
// the token must be on the current line.
bool ScriptGetToken(bool bCrossLine);
// True when another token follows on the current line.
bool ScriptTokenAvailable();
// Called at the end of a frame's text; pops an include or macro frame and goes on reading.
bool ScriptEndOfFile(bool bCrossLine);
// Forgets every macro and variable (they otherwise stay for the rest of the process).
void ScriptClearDefinitions();

// Called after each include is opened (file, including frame's name or null, its line or 0).
using ScriptIncludeHookFn = void (*)(const char* pszFileName, const char* pszIncludedFrom,
                                     int nIncludedAtLine);
void ScriptSetIncludeHook(ScriptIncludeHookFn pfnHook);

// While one lives, tokenizer errors are recorded instead of ending the process.
class ScriptErrorCapture
{
  public:
    ScriptErrorCapture();
    ~ScriptErrorCapture();
    ScriptErrorCapture(const ScriptErrorCapture&) = delete;
    ScriptErrorCapture& operator=(const ScriptErrorCapture&) = delete;

    bool HasError() const;
    const char* GetError() const;
    // Records an error of the caller's own (the entity parser) as if the tokenizer raised it.
    void Raise(const char* pszText);

  private:
    ScriptErrorCapture* m_pPrevious;
};
