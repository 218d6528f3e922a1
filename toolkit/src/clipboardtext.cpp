// The clipboard side of the text controls.
#include "toolkit/clipboardtext.h"

#include "corelib/interface.h"
#include "tesk/itesksystem.h"

#include <cstddef>
#include <vector>

namespace tesk {

// Line ends become "\r\n" on the way: "a\nb" with nCount 3 grows to 4 characters. The zero is
// pushed after the size is taken, so the count passed on leaves the terminator out.
void CopyTextToClipboard(const kchar* pwszText, int nCount)
{
    if (!pwszText || nCount <= 0)
        return;
    std::vector<kchar> copied;
    copied.reserve(static_cast<size_t>(nCount) + 1);
    for (int i = 0; i < nCount; ++i) {
        if (pwszText[i] == '\n')
            copied.push_back('\r');
        copied.push_back(pwszText[i]);
    }
    const int nChars = static_cast<int>(copied.size());
    copied.push_back(0);
    g_pTeskSystem->SetClipboardTextWide(copied.data(), nChars);
}

} // namespace tesk
