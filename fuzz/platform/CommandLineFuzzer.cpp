// The process command line from arbitrary text: the arguments it splits into must survive being
// joined and split again (GetCmdLine quotes arguments that hold blanks), option look-ups must
// agree with each other, and appending and removing options must keep the rest.
#include "kelm0/commandline.h"
#include "testsupport/FuzzSupport.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {
std::vector<std::string> Arguments()
{
    std::vector<std::string> args;
    for (int i = 0; i < CommandLine()->ArgC(); ++i)
        args.emplace_back(CommandLine()->ArgV(i));
    return args;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize > 4096)
        return 0;
    const std::string text(reinterpret_cast<const char*>(pData), nSize);
    ICommandLine* pLine = CommandLine();
    pLine->CreateFromString(text.c_str());
    const std::vector<std::string> args = Arguments();
    FuzzCheck(pLine->ArgV(pLine->ArgC())[0] == '\0');
    FuzzCheck(pLine->ArgV(-1)[0] == '\0');

    // An argument holding a quote cannot be written back; every other one must be.
    bool bQuotes = false;
    for (const std::string& arg : args)
        bQuotes = bQuotes || arg.find('"') != std::string::npos;
    if (!bQuotes) {
        const std::string joined = pLine->GetCmdLine();
        pLine->CreateFromString(joined.c_str());
        FuzzCheck(Arguments() == args);
    }

    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    pLine->CreateFromArgs(static_cast<int>(argv.size()), argv.data());
    FuzzCheck(Arguments() == args);
    for (size_t i = 1; i < args.size(); ++i) {
        const char* pszValue = nullptr;
        const int nIndex = pLine->FindOption(args[i].c_str(), &pszValue);
        FuzzCheck(pLine->HasOption(args[i].c_str()) == (nIndex > 0));
        const char* pszDefault = "<default>";
        const char* pszGot = pLine->GetOptionValue(args[i].c_str(), pszDefault);
        FuzzCheck(pszGot == pszDefault || (pszValue && std::strcmp(pszGot, pszValue) == 0));
        pLine->GetOptionValueInt(args[i].c_str(), 7);
        pLine->GetOptionValueFloat(args[i].c_str(), 7.0f);
    }
    pLine->AppendOption("-kelmfuzz", "value");
    FuzzCheck(std::strcmp(pLine->GetOptionValue("-KELMFUZZ", ""), "value") == 0 ||
              pLine->FindOption("-kelmfuzz") < pLine->ArgC() - 2); // an earlier one wins
    pLine->RemoveOption("-kelmfuzz");
    FuzzCheck(!pLine->HasOption("-kelmfuzz"));
    return 0;
}
