// Fontconfig's answers kept on disk from one run of a program to the next, so that a start whose
// fonts were all asked for before needs no set-up of fontconfig (it parses its whole
// configuration, some 35 files of rules, in every process) until a question comes that they do
// not answer. They hold while all they rest on is as it was when fontconfig gave them:
// fontconfig's version, the program, the environment fontconfig reads, and each file and folder
// of its configuration and its fonts (with the folders where a configuration of the user's own
// would appear) by identity, size and change times; any difference drops them all. One file per
// program, in $XDG_CACHE_HOME/tesk2 (else ~/.cache/tesk2). Frame-loop thread only, except the
// two static readers, which fontconfig's set-up thread may call.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

typedef struct _FcConfig FcConfig;

namespace tesk2 {

// A question to fontconfig: family, weight, slant and the character the font must hold (0: any).
using FontQuestion = std::tuple<std::string, int, bool, int>;

// Its answer: the font file and the face's index in it; "" when no font matched.
struct FontAnswer
{
    std::string m_File;
    int m_nIndex = 0;
};

class CKeptFontAnswers
{
  public:
    // The environment as fontconfig reads it, one "NAME=value" (or "NAME" when unset) per
    // variable that can change an answer.
    static std::vector<std::string> ReadEnvironment();
    // The files and folders the answers of that configuration rest on, as they are now, one line
    // each: its configuration files and their folders, its font folders and theirs, and where a
    // configuration of the user's own would appear.
    static std::vector<std::string> ReadStamps(FcConfig* pConfig,
                                               const std::vector<std::string>& environment);

    // Whether answers kept from an earlier run hold now (read from disk on the first call), until
    // fontconfig is set up in this process.
    bool Holds();
    // The kept answer to the question while they hold; null when there is none or the
    // environment is no longer the one they hold in.
    const FontAnswer* Find(const FontQuestion& question) const;
    // Fontconfig has set itself up in that environment, its configuration resting on those
    // stamps: the answers are its own from now on. Kept answers that rest on the same stay.
    void Restart(const std::vector<std::string>& environment,
                 const std::vector<std::string>& stamps);
    // An answer fontconfig gave since Restart; kept while the environment is still the one it
    // was set up in.
    void Add(const FontQuestion& question, const FontAnswer& answer);
    // Writes the answers when fontconfig gave any that were not kept yet.
    void Save();

  private:
    // Takes the answers of a kept file's text when everything it names is as it was.
    bool TakeIfCurrent(const std::string& strText);
    std::string Text() const;

    bool m_bRead = false;
    bool m_bHold = false;    // answers read from disk that still hold
    bool m_bFresh = false;   // fontconfig is set up: the answers are its own
    bool m_bChanged = false; // answers not on disk yet
    std::vector<std::string> m_Environment;
    std::vector<std::string> m_Stamps;
    std::map<FontQuestion, FontAnswer> m_Answers;
};

} // namespace tesk2
