// ConditionEvaluator: the C-style conditions of the key-value text format, such as
// "[$WIN32 && !$X360]": "$"-names, decimal numbers, '!', '(' ')', "&&" and "||". The operators
// have equal precedence and combine from left to right. Evaluate keeps its state on the stack,
// so one process-wide instance serves every thread.
#pragma once

class ConditionEvaluator
{
  public:
    // The value of a "$NAME" (the name is passed with its '$').
    using SymbolProc_t = bool (*)(const char* pszName);
    // Receives the text of a parse error.
    using ErrorProc_t = void (*)(const char* pszMessage);

    // Longest condition text between the brackets.
    static constexpr int kMaxConditionLength = 510;
    // Longest name after the '$'.
    static constexpr int kMaxSymbolLength = 125;

    // Parses and evaluates the condition; a leading '[' and a trailing ']' are dropped. Returns
    // false (bResult false) when the text is null or cannot be parsed; the error callback then
    // has the reason. Null callbacks mean the built-in values and Warning "Conditional Error".
    bool Evaluate(bool& bResult, const char* pszCondition, SymbolProc_t pfnSymbol = nullptr,
                  ErrorProc_t pfnError = nullptr) const;

    // The built-in symbol values: "WIN32" and "WINDOWS" are true; "X360", "PS3", "OSX", "LINUX",
    // "POSIX", "GAMECONSOLE" and "DEMO" false; other names are asked of the key-value system.
    static bool DefaultSymbolValue(const char* pszName);

    static ConditionEvaluator& Instance();
};
