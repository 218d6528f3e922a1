// Makes the platform module's fatal Error testable: while a ScopedFatalHook lives, Error throws
// FatalError with its formatted text instead of ending the process. Not thread-safe: install it
// on the test's own thread.
#pragma once

#include "kelm0/dbg.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

struct FatalError : std::runtime_error
{
    explicit FatalError(const char* pszText) : std::runtime_error(pszText) {}
};

class ScopedFatalHook
{
public:
    ScopedFatalHook() : m_pfnPrevious(Plat_SetErrorHook(&ScopedFatalHook::Throw)) {}
    ~ScopedFatalHook() { Plat_SetErrorHook(m_pfnPrevious); }
    ScopedFatalHook(const ScopedFatalHook&) = delete;
    ScopedFatalHook& operator=(const ScopedFatalHook&) = delete;

private:
    static void Throw(const char* pszText) { throw FatalError(pszText); }
    ErrorHookFn m_pfnPrevious;
};

// Runs the statement under the hook and expects Error with a text that contains the fragment.
#define EXPECT_FATAL(statement, fragment)                                                          \
    do                                                                                             \
    {                                                                                              \
        ScopedFatalHook fatalHook_;                                                                \
        try                                                                                        \
        {                                                                                          \
            statement;                                                                             \
            ADD_FAILURE() << "expected a fatal error containing \"" << (fragment) << '"';          \
        }                                                                                          \
        catch (const FatalError& e_)                                                               \
        {                                                                                          \
            EXPECT_NE(std::string(e_.what()).find(fragment), std::string::npos)                    \
                << "fatal text: " << e_.what();                                                    \
        }                                                                                          \
    } while (false)
