// Conditions of the key-value text format: a recursive-descent parser that builds a small
// expression tree (names are resolved while parsing), then evaluates it.

#include "corelib/kvcondition.h"

#include "corelib/strtools.h"
#include "kelm0/dbg.h"
#include "morvane/ikeyvaluessystem.h"

#include <cstdio>
#include <cstring>

namespace {
// Decides whether a condition such as "[$WIN32 || $X360]" holds. ConditionEvaluator::Evaluate
// strips the brackets, copies the text to a local buffer and gives it to a CConditionParser, whose
// parse methods add nodes to a fixed array and pass node indexes to one another. Symbol values
// come from the caller's callback or from DefaultSymbolValue, and errors go to a callback as well.
// Parse has to run before the parser's own Evaluate, which walks the finished nodes from the root
// index.
enum class ExprKind : unsigned char {
    Operator, // '&' or '|' with two operands
    Not,      // negation of the left operand
    Value,    // a truth value
};

// Operands are indexes into the parser's m_Nodes. A node is added only after its operands, so its
// links point to lower indexes.
struct ExprNode
{
    int m_nLeft;  // -1: no operand (counts as false)
    int m_nRight; // -1: no operand
    ExprKind m_Kind;
    char m_cData; // the operator, or the truth value
};

// Two nodes per character at most.
constexpr int kMaxNodes = 2 * (ConditionEvaluator::kMaxConditionLength + 2);

void DefaultError(const char* pszMessage)
{
    Warning("Conditional Error: %s\n", pszMessage);
}

inline bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Between parse steps m_cCurrent equals the character at m_nPos, with blanks already skipped. A
// method that moves m_nPos itself must restore this before it returns successfully.
class CConditionParser
{
  public:
    CConditionParser(const char* pszText, ConditionEvaluator::SymbolProc_t pfnSymbol,
                     ConditionEvaluator::ErrorProc_t pfnError)
        : m_pszText(pszText), m_pfnSymbol(pfnSymbol), m_pfnError(pfnError)
    {
    }

    // The root node, or -2 after an error.
    int Parse()
    {
        SkipBlanks();
        m_cCurrent = m_pszText[m_nPos];
        const int nRoot = ParseExpression();
        return m_bFailed ? -2 : nRoot;
    }

    bool Evaluate(int nNode) const
    {
        if (nNode < 0)
            return false;
        const ExprNode& node = m_Nodes[nNode];
        switch (node.m_Kind) {
            case ExprKind::Value:
                return node.m_cData != 0;
            case ExprKind::Not:
                return !Evaluate(node.m_nLeft);
            case ExprKind::Operator:
                // The right operand is skipped when the left one decides. No symbol callback is
                // lost by that, because they ran during parsing.
                if (node.m_cData == '&')
                    return Evaluate(node.m_nLeft) && Evaluate(node.m_nRight);
                return Evaluate(node.m_nLeft) || Evaluate(node.m_nRight);
        }
        return false;
    }

  private:
    void SkipBlanks()
    {
        while (m_pszText[m_nPos] == ' ')
            ++m_nPos;
    }

    // Moves past the current character, skips blanks and takes the next one.
    void Advance()
    {
        // The terminator is not stepped over, so further calls at the end of the text stay there.
        if (m_pszText[m_nPos])
            ++m_nPos;
        SkipBlanks();
        m_cCurrent = m_pszText[m_nPos];
    }

    void Fail(const char* pszMessage)
    {
        // Only the first error is reported; the flag stays set and makes the callers unwind
        // without more messages.
        if (!m_bFailed)
            m_pfnError(pszMessage);
        m_bFailed = true;
    }

    int NewNode(ExprKind kind, char cData, int nLeft, int nRight)
    {
        if (m_nNodes >= kMaxNodes) {
            Fail("Expression too complex");
            return -1;
        }
        m_Nodes[m_nNodes] = ExprNode{nLeft, nRight, kind, cData};
        return m_nNodes++;
    }

    // '&&' and '||' share one precedence level and group from the left: "1 || 0 && 0" is read as
    // (1 || 0) && 0 and gives false.
    int ParseExpression()
    {
        int nLeft = ParseTerm();
        while (!m_bFailed && (m_cCurrent == '&' || m_cCurrent == '|')) {
            const char cOperator = m_cCurrent;
            const char cSecond = m_pszText[m_nPos + 1];
            // The operator must be doubled with no blank between: "1 & 1" fails here, with a space
            // as cSecond.
            if (cSecond != cOperator) {
                char message[80];
                std::snprintf(message, sizeof(message),
                              "Bad expression operator: '%c%c', expected C style operator",
                              cOperator, cSecond);
                Fail(message);
                return -1;
            }
            ++m_nPos; // the first character; Advance passes the second
            Advance();
            const int nRight = ParseTerm();
            // After an error in the right term this may still add a node, but Parse drops the
            // index because m_bFailed is set.
            nLeft = NewNode(ExprKind::Operator, cOperator, nLeft, nRight);
        }
        return nLeft;
    }

    // For "!$X360" ParsePrimary returns -1 without consuming anything; the loop then takes the '!'
    // and wraps the operand in a Not node.
    int ParseTerm()
    {
        int nTerm = ParsePrimary();
        while (!m_bFailed && m_cCurrent == '!') {
            Advance();
            const int nOperand = ParsePrimary();
            nTerm = NewNode(ExprKind::Not, 0, nOperand, -1);
        }
        return nTerm;
    }

    int ParsePrimary()
    {
        if (m_bFailed)
            return -1;
        const char c = m_cCurrent;
        if (c == '!')
            return -1; // the term handles it
        if (c == '(') {
            Advance();
            const int nInner = ParseExpression();
            if (m_bFailed)
                return -1;
            // The inner expression ends at the first character that is no operator. For "(1 || 0"
            // that is the terminator, which is reported here.
            if (m_cCurrent != ')') {
                Fail("Bad expression: missing ')'");
                return -1;
            }
            Advance();
            return nInner;
        }
        if (c == '$')
            return ParseSymbol();
        if (c >= '0' && c <= '9')
            return ParseNumber();
        // An empty condition also ends up here, with the terminator as c, so "" and "[]" are
        // errors and not merely false.
        char message[40];
        std::snprintf(message, sizeof(message), "Bad expression token: %c", c);
        Fail(message);
        return -1;
    }

    int ParseSymbol()
    {
        char name[ConditionEvaluator::kMaxSymbolLength + 2];
        int nLength = 0;
        name[nLength++] = '$';
        ++m_nPos;
        while (IsNameChar(m_pszText[m_nPos])) {
            // The '$' takes the first slot, so kMaxSymbolLength name characters and the terminator
            // fill the buffer exactly; one more character is refused before it is written.
            if (nLength > ConditionEvaluator::kMaxSymbolLength) {
                Fail("Bad expression: symbol name too long");
                return -1;
            }
            name[nLength++] = m_pszText[m_nPos++];
        }
        name[nLength] = '\0';
        // The callback receives the name with its '$'.
        const bool bValue = m_pfnSymbol(name);
        // m_nPos already stands behind the name. Advance would skip one character too many here,
        // such as the ')' in "($X360)".
        SkipBlanks();
        m_cCurrent = m_pszText[m_nPos];
        return NewNode(ExprKind::Value, bValue ? 1 : 0, -1, -1);
    }

    int ParseNumber()
    {
        bool bNonZero = false;
        while (m_pszText[m_nPos] >= '0' && m_pszText[m_nPos] <= '9') {
            // Only zero or non-zero is kept, so a long row of digits cannot overflow: "000" is
            // false, "010" is true.
            bNonZero = bNonZero || m_pszText[m_nPos] != '0';
            ++m_nPos;
        }
        SkipBlanks();
        m_cCurrent = m_pszText[m_nPos];
        return NewNode(ExprKind::Value, bNonZero ? 1 : 0, -1, -1);
    }

    const char* m_pszText;
    ConditionEvaluator::SymbolProc_t m_pfnSymbol;
    ConditionEvaluator::ErrorProc_t m_pfnError;
    int m_nPos = 0;
    char m_cCurrent = 0;
    bool m_bFailed = false;
    ExprNode m_Nodes[kMaxNodes];
    int m_nNodes = 0;
};
} // namespace

// The return value tells whether the condition could be read, bResult whether it holds. On failure
// bResult is false.
bool ConditionEvaluator::Evaluate(bool& bResult, const char* pszCondition, SymbolProc_t pfnSymbol,
                                  ErrorProc_t pfnError) const
{
    bResult = false;
    if (!pszCondition)
        return false;
    if (!pfnSymbol)
        pfnSymbol = &DefaultSymbolValue;
    if (!pfnError)
        pfnError = &DefaultError;

    const char* pszText = pszCondition[0] == '[' ? pszCondition + 1 : pszCondition;
    size_t nLength = std::strlen(pszText);
    // Each bracket is optional by itself. The closing one is cut by shortening the length, as the
    // caller's text is const; the copy below then gets its own terminator.
    if (nLength > 0 && pszText[nLength - 1] == ']')
        --nLength;
    if (nLength > static_cast<size_t>(kMaxConditionLength)) {
        pfnError("Bad expression: condition too long");
        return false;
    }
    char text[kMaxConditionLength + 2];
    std::memcpy(text, pszText, nLength);
    text[nLength] = '\0';

    CConditionParser parser(text, pfnSymbol, pfnError);
    const int nRoot = parser.Parse();
    if (nRoot == -2)
        return false;
    bResult = parser.Evaluate(nRoot);
    return true;
}

bool ConditionEvaluator::DefaultSymbolValue(const char* pszName)
{
    if (!pszName)
        return false;
    if (*pszName == '$')
        ++pszName;
    static const char* const s_True[] = {"WIN32", "WINDOWS"};
    static const char* const s_False[] = {"X360",  "PS3",         "OSX", "LINUX",
                                          "POSIX", "GAMECONSOLE", "DEMO"};
    // These fixed names are settled before the key-values system is asked, so it has no say in
    // them.
    for (const char* pszKnown : s_True) {
        if (K_CompareNoCase(pszName, pszKnown) == 0)
            return true;
    }
    for (const char* pszKnown : s_False) {
        if (K_CompareNoCase(pszName, pszKnown) == 0)
            return false;
    }
    return KeyValuesSystem()->ConditionSymbolValue(pszName);
}

ConditionEvaluator& ConditionEvaluator::Instance()
{
    static ConditionEvaluator s_Evaluator;
    return s_Evaluator;
}
