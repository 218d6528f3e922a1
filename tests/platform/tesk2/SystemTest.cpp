// System services and the module entry: the factory's names, the clock, the clipboard in UTF-16,
// the shell-open rules, user configuration and drives; the virtual screen's pixels.
#include "TeskTestSupport.h"

namespace tesk2_test {
namespace {

class TeskSystem : public TeskTest
{
};

TEST_F(TeskSystem, TheFactoryAnswersEveryInterfaceName)
{
    // Each name is asked for three ways: through the factory with a return code, through the
    // factory with a null one, and through ITesk::GetInterface. The last two must yield the same
    // pointer.
    for (const char* pszName :
         {"TESK_itesk008", "TESK_Panel009", "TESK_Surface031", "TESK_Input005", "TESK_Scheme010",
          "TESK_System010", "Localize_001", "TESK_Test001"}) {
        // Declared inside the loop, so the code written for one name cannot pass for the next
        // one's.
        int nCode = -1;
        EXPECT_NE(m.m_pfnFactory(pszName, &nCode), nullptr) << pszName;
        EXPECT_EQ(nCode, IFACE_OK) << pszName;
        EXPECT_EQ(m.m_pTesk->GetInterface(pszName), m.m_pfnFactory(pszName, nullptr)) << pszName;
    }
    int nCode = -1;
    // One digit away from the known TESK_itesk008: names match whole, version included, and a miss
    // must both return null and write the failure code.
    EXPECT_EQ(m.m_pfnFactory("TESK_itesk007", &nCode), nullptr);
    EXPECT_EQ(nCode, IFACE_FAILED);
    EXPECT_EQ(m.m_pTesk->GetDependencyList(), nullptr);
}

TEST_F(TeskSystem, TheClockIsMonotonicFarFromZeroAndPinnable)
{
    // SetUp pinned the clock, so the real one shows only after a release.
    m.m_pTest->ReleaseClock();
    const int nFirst = m.m_pSystem->GetTimeMillis();
    EXPECT_GT(nFirst, 1000000);
    // Not strictly greater: both reads may fall within the same millisecond.
    EXPECT_GE(m.m_pSystem->GetTimeMillis(), nFirst);
    m.m_pTest->SetClock(123456789);
    EXPECT_EQ(m.m_pSystem->GetTimeMillis(), 123456789);
    // Advancing moves the pinned time: 123456789 + 11 = 123456800.
    m.m_pTest->AdvanceClock(11);
    EXPECT_EQ(m.m_pSystem->GetTimeMillis(), 123456800);
}

TEST_F(TeskSystem, ClipboardRoundTripsUTF16WithCRLFLineEnds)
{
    // SetUp and TearDown leave this switch alone, so the last line of the test turns it off again;
    // the checks are EXPECTs, which let the test run on to that line.
    m.m_pTest->UseInProcessClipboard(true);
    // 20 UTF-16 units: 8 + 2 for the first line, 6 + 2 for the second, and a surrogate pair for
    // the emoji.
    const std::u16string text = u"line one\r\nzwei €\r\n😀";
    m.m_pSystem->SetClipboardTextWide(text.c_str(), static_cast<int>(text.size()));
    EXPECT_EQ(m.m_pSystem->GetClipboardTextCount(), static_cast<int>(text.size()) + 1)
        << "characters including the terminator";
    kchar szBuffer[64];
    // The buffer size goes in as bytes, while the result counts UTF-16 units without the
    // terminator, here 20.
    EXPECT_EQ(m.m_pSystem->GetClipboardText(0, szBuffer, sizeof(szBuffer)),
              static_cast<int>(text.size()));
    EXPECT_EQ(std::u16string(szBuffer), text);
    // The offset counts units too: 10 is the z right after the first line end, which leaves 10
    // units.
    EXPECT_EQ(m.m_pSystem->GetClipboardText(10, szBuffer, sizeof(szBuffer)),
              static_cast<int>(text.size()) - 10);
    EXPECT_EQ(std::u16string(szBuffer), text.substr(10));

    // Cut to fit, terminated, never half a surrogate pair.
    kchar szSmall[4];
    // Eight bytes hold three units and the terminator.
    EXPECT_EQ(m.m_pSystem->GetClipboardText(0, szSmall, sizeof(szSmall)), 3);
    EXPECT_EQ(std::u16string(szSmall), u"lin");
    // Index 18, the first half of the emoji's surrogate pair.
    const int nEmoji = static_cast<int>(text.size()) - 2;
    // Six bytes hold two units and the terminator. From index 17 these would be the line feed and
    // half the emoji, so only the line feed may come back.
    EXPECT_EQ(m.m_pSystem->GetClipboardText(nEmoji - 1, szSmall, 3 * 2), 1);
    EXPECT_EQ(std::u16string(szSmall), u"\n");

    // Ten bytes in and ten units out, by different sums: the two UTF-8 bytes of the umlaut become
    // one unit and the bare line feed becomes two.
    m.m_pSystem->SetClipboardText("narrow \xC3\xA4\n", 10);
    EXPECT_EQ(m.m_pSystem->GetClipboardText(0, szBuffer, sizeof(szBuffer)), 10);
    EXPECT_EQ(std::u16string(szBuffer), u"narrow ä\r\n");
    m.m_pSystem->SetClipboardTextWide(u"", 0);
    // Empty text counts 0, not 1 for a lone terminator.
    EXPECT_EQ(m.m_pSystem->GetClipboardTextCount(), 0);
    m.m_pTest->UseInProcessClipboard(false);
}

TEST_F(TeskSystem, ShellOpenRefusesEverythingButWebAddressesAndFolders)
{
    // Only refusals are run here: an accepted target would start the desktop's opener.
    const char* const refused[][2] = {
        {"open", "file:///etc/passwd"},
        {"open", "javascript:alert(1)"},
        {"open", "http://"},
        {"open", "http://a b"},
        {"open", "https://x\n--help"},
        {"open", "--help"},
        {"open", "/no/such/folder"},
        {"open", "/etc/passwd"},
        {"edit", "https://example.invalid/"},
        {"open", ""},
    };
    // The pairs are verb and target. Among them are an address without a host, blanks and line
    // breaks inside an address, an option-like string, a file where a folder is needed, and a good
    // address under the wrong verb.
    for (const auto& pair : refused)
        EXPECT_FALSE(m.m_pSystem->ShellOpen(pair[0], pair[1])) << pair[0] << " " << pair[1];
    EXPECT_FALSE(m.m_pSystem->ShellOpen(nullptr, "https://example.invalid/"));
    EXPECT_FALSE(m.m_pSystem->ShellOpen("open", nullptr));
}

TEST_F(TeskSystem, UserConfigDataIsOneBlockPerDialogAndDrivesAreTheRoot)
{
    KeyValues* pData = m.m_pSystem->GetUserConfigData("BuildModeDialog", 0);
    ASSERT_NE(pData, nullptr);
    pData->WriteInt("wide", 300);
    // The same name and number give the same block, so the value written above is found by a later
    // lookup; another number gives another block.
    EXPECT_EQ(m.m_pSystem->GetUserConfigData("BuildModeDialog", 0), pData);
    EXPECT_NE(m.m_pSystem->GetUserConfigData("BuildModeDialog", 2), pData);
    EXPECT_EQ(m.m_pSystem->GetUserConfigData("BuildModeDialog", 0)->ReadInt("wide"), 300);
    EXPECT_EQ(m.m_pSystem->GetUserConfigData("", 0), nullptr);
    char szDrives[512];
    // Filled with a non-zero byte so that the zeros checked below can only come from the call.
    memset(szDrives, 'x', sizeof(szDrives));
    EXPECT_EQ(m.m_pSystem->GetAvailableDrives(szDrives, sizeof(szDrives)), 1);
    EXPECT_STREQ(szDrives, "/");
    EXPECT_EQ(szDrives[3], 0);
}

// The headless screen's pixels (in huge pages where the system gives them: a 1280 x 800 screen
// is two) hold the whole screen: black everywhere but where a panel in its far corner paints,
// and that corner lands at the screen's last pixels.
TEST_F(TeskSystem, TheVirtualScreenIsBlackButForAFillInItsFarCorner)
{
    int nWide = 0, nTall = 0;
    m.m_pSurface->GetScreenSize(nWide, nTall);
    // The positions and loops below build on this size, so a mismatch ends the test here.
    ASSERT_EQ(nWide, 1280);
    ASSERT_EQ(nTall, 800);
    tesk2_support::PaintPanel corner;
    m.m_pPanel->SetPos(corner.Handle(), nWide - 10, nTall - 10);
    m.m_pPanel->SetSize(corner.Handle(), 10, 10);
    // Coordinates are the panel's own: PaintTree pushes the panel's context before it calls this,
    // so 0, 0 lands at 1270, 790 on the screen.
    corner.m_OnPaint = [](ITeskSurface* s) {
        s->SetDrawColorRGBA(255, 255, 255, 255);
        s->FillRect(0, 0, 10, 10);
    };
    m.m_pSurface->CreatePopupWindow(corner.Handle(), false, true, false, true, true);
    Frame();
    const tesk2_support::Picture screen = tesk2_support::ReadScreen(0, 0, nWide, nTall);
    ASSERT_EQ(screen.m_nWide, nWide);
    ASSERT_EQ(screen.m_nTall, nTall);
    int nLit = 0, nLitOutside = 0;
    for (int y = 0; y < nTall; ++y)
        for (int x = 0; x < nWide; ++x) {
            const unsigned char* p = screen.At(x, y);
            if (p[0] == 0 && p[1] == 0 && p[2] == 0)
                continue;
            ++nLit;
            // The comparison adds 0 or 1; outside means x below 1270 or y below 790.
            nLitOutside += x < nWide - 10 || y < nTall - 10;
        }
    // 10 x 10 pixels lit and none of them outside means the corner square is filled completely.
    EXPECT_EQ(nLit, 100);
    EXPECT_EQ(nLitOutside, 0);
    EXPECT_EQ(screen.At(nWide - 1, nTall - 1)[0], 255);
}

} // namespace
} // namespace tesk2_test
