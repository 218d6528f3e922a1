// The publish dialog as a window: its layout with the preview's rectangle kept free, the
// controls it requires (a missing one is fatal and named), labels that fit their texts, Tab in
// reading order with the focus shown at every stop, a scheme reload that keeps what was typed,
// and its end: "ChildClosed" to the browser and the dialog deleted.

#include "FilePublishDialogSupport.h"
#include "JPGImagePanel.h"
#include "corelib/keyvalues.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "tesk/itesktest.h"
#include "testsupport/FatalError.h"
#include "testsupport/ReferencePicture.h"
#include "toolkit/Button.h"
#include "toolkit/CheckButton.h"
#include "toolkit/TextEntry.h"
#include "trovash/ifilesystem.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace publish_test;

namespace {
// The layout text without the block of that control.
std::string LayoutWithout(const std::string& strLayout, const std::string& strControl)
{
    // Matches the layout's exact shape: a control's name and braces stand one tab deep. Deeper
    // closing braces have more tabs and do not end the block.
    const std::string strStart = "\t\"" + strControl + "\"\n\t{";
    const size_t nStart = strLayout.find(strStart);
    const size_t nEnd = strLayout.find("\n\t}\n", nStart);
    // For an unknown control both searches find nothing and the text comes back unchanged, which
    // callers can detect by comparing.
    if (nStart == std::string::npos || nEnd == std::string::npos)
        return strLayout;
    // The 4 skips the end mark itself: newline, tab, brace, newline. The newline before the block
    // stays, so the next control starts on its own line.
    return strLayout.substr(0, nStart) + strLayout.substr(nEnd + 4);
}
} // namespace

TEST_F(FilePublishDialogTest, LaysOutItsControlsAroundThePreview)
{
    CFilePublishDialog* pDialog = Open();
    for (const char* pszName : {"FileTitle", "FileDesc", "SourceFile", "ButtonPublish",
                                "CheckboxFabrion", "MapBrowse", "PreviewBrowse", "ViewTerms"})
        EXPECT_NE(pDialog->FindChildNamed(pszName), nullptr) << pszName;
    CJPGImagePanel* pPreview = pDialog->GetPreviewPanel();
    int x = 0, y = 0, nWide = 0, nTall = 0;
    pPreview->GetBounds(x, y, nWide, nTall);
    // These four numbers also give the limits used in the overlap test below: right edge 32 + 225
    // = 257, bottom edge 56 + 126 = 182. Change them together.
    EXPECT_EQ(x, 32);
    EXPECT_EQ(y, 56);
    EXPECT_EQ(nWide, 225);
    EXPECT_EQ(nTall, 126);
    EXPECT_TRUE(pPreview->IsVisible());
    // No control of the layout covers the preview.
    for (int i = 0; i < pDialog->GetChildCount(); ++i) {
        tesk::Panel* pChild = pDialog->GetChild(i);
        if (pChild == pPreview || !pChild->IsVisible() || pChild->GetName()[0] == '\0')
            continue;
        int cx = 0, cy = 0, cw = 0, ct = 0;
        pChild->GetBounds(cx, cy, cw, ct);
        // Strict comparisons, so a control that only touches the preview passes: one that starts
        // at x 257 does not overlap.
        const bool bOverlaps = cx < 257 && cx + cw > 32 && cy < 182 && cy + ct > 56;
        EXPECT_FALSE(bOverlaps) << pChild->GetName();
    }
    auto* pSource = dynamic_cast<tesk::TextEntry*>(pDialog->FindChildNamed("SourceFile"));
    ASSERT_NE(pSource, nullptr);
    EXPECT_FALSE(pSource->IsEditable());
    EXPECT_FALSE(IsPublishEnabled());

    // The layout is drawn for its one size: the corner grip sizes nothing.
    pDialog->GetSize(nWide, nTall);
    EXPECT_EQ(nWide, 600);
    EXPECT_EQ(nTall, 420);
    // A frame that could be sized would end at 700 x 480 after this drag.
    DragBy(pDialog->FindChildNamed("frame_brGrip"), 100, 60);
    pDialog->GetSize(nWide, nTall);
    EXPECT_EQ(nWide, 600);
    EXPECT_EQ(nTall, 420);
}

TEST_F(FilePublishDialogTest, AMissingRequiredControlIsFatalAndNamed)
{
    const std::string strLayout = testsupport::ReadWholeFile(
        std::string(QELMAP_PUBLISH_RESOURCE_DIR) + "/PublishFileDialog.res");
    ASSERT_FALSE(strLayout.empty());
    CTempFolder skin("publishdlg-skin");
    m.m_pFileSystem->AddSearchPath(skin.Path().c_str(), "SKIN");
    for (const char* pszControl : {"FileTitle", "SourceFile", "ButtonPublish", "CheckboxFabrion"}) {
        SCOPED_TRACE(pszControl);
        const std::string strBroken = LayoutWithout(strLayout, pszControl);
        // LayoutWithout returns its input when it finds no block; without this check the dialog
        // would load a complete layout and the case would test nothing.
        ASSERT_NE(strBroken, strLayout);
        // Opening the file truncates it, so each pass replaces the previous broken layout, and the
        // temporary stream closes it before the dialog reads it.
        std::ofstream(skin.File("PublishFileDialog.res")) << strBroken;
        // Made by hand, not with Open, which would show the dialog and run frames outside
        // EXPECT_FATAL. It is therefore not tracked by the fixture and is deleted below.
        auto* pDialog =
            new CFilePublishDialog(m_pRoot, "PublishFileDialog", nullptr, nullptr, &m_Settings);
        // The name is expected with its quotes, as in "FileTitle".
        EXPECT_FATAL(pDialog->ApplySchemeAndLayoutNow(), std::string("\"") + pszControl + "\"");
        delete pDialog;
    }
    // Without a description the dialog works, and its description is empty.
    std::ofstream(skin.File("PublishFileDialog.res")) << LayoutWithout(strLayout, "FileDesc");
    CFilePublishDialog* pDialog = Open();
    EXPECT_EQ(pDialog->FindChildNamed("FileDesc"), nullptr);
    EXPECT_NE(pDialog->FindChildNamed("FileTitle"), nullptr);
    // The folder object is local and is destroyed before TearDown runs, so its path is taken off
    // here.
    m.m_pFileSystem->RemoveSearchPaths("SKIN");
}

TEST_F(FilePublishDialogTest, ClosingTellsTheBrowserAndDeletesTheDialog)
{
    Open();
    CloseDialog();
    EXPECT_EQ(m_pBrowser->Count("ChildClosed"), 1);
    // Nothing was published, so the browser must not be told of a changed file.
    EXPECT_EQ(m_pBrowser->Count("ChangedFile"), 0);
}

TEST_F(FilePublishDialogTest, ReloadingTheSchemeKeepsWhatWasTypedAndChosen)
{
    const std::string strMap = WriteSharedMap("level.bsp");
    // The path strings only have to last until Open returns: the picture's is a temporary that
    // dies at the end of that statement.
    CFilePublishDialog* pDialog =
        Open(nullptr, nullptr, strMap.c_str(), WritePicture("shot.tga", 555, 312).c_str());
    tesk::Panel* pTitle = pDialog->FindChildNamed("FileTitle");
    // Typed keys go to the panel with the focus, so the focus is set and a frame run before the
    // typing.
    pTitle->RequestFocus(0);
    Step();
    User().Type("Typed title");
    Click(pDialog->FindChildNamed("CheckboxFabrion"));
    Step();
    // The starting point for the check after the reload: map, preview, title and ticked box
    // together enable the button.
    ASSERT_TRUE(IsPublishEnabled());
    // The same id after the reload shows that the preview kept its texture and did not get a new
    // one.
    const int nTexture = pDialog->GetPreviewPanel()->GetTextureId();

    pTitle->RequestFocus(0);
    Step();
    TypeWithCtrlShiftAlt(KEY_R);
    Step(2);
    // Checked before the old control pointers are used again; they would be invalid if the dialog
    // had gone.
    ASSERT_TRUE(IsAlive());
    char szText[256];
    dynamic_cast<tesk::TextEntry*>(pTitle)->GetText(szText, sizeof(szText));
    EXPECT_STREQ(szText, "Typed title");
    dynamic_cast<tesk::TextEntry*>(pDialog->FindChildNamed("SourceFile"))
        ->GetText(szText, sizeof(szText));
    // The field shows the file name alone, although Open was given the full path.
    EXPECT_STREQ(szText, "level.bsp");
    EXPECT_TRUE(IsPublishEnabled());
    EXPECT_EQ(pDialog->GetPreviewPanel()->GetTextureId(), nTexture);
    // No "Cooperative" here: this map lacks the info_coop_spawn entity that the map of the
    // reference picture test has.
    EXPECT_EQ(DialogTags(), (std::vector<std::string>{"Fabrion Enabled", "Custom Visuals"}));
    EXPECT_TRUE(OpenBoxTexts().empty());
}

TEST_F(FilePublishDialogTest, TabGoesInReadingOrderAndEveryStopShowsTheFocus)
{
    CFilePublishDialog* pDialog = Open(nullptr, nullptr, WriteSharedMap("level.bsp").c_str(),
                                       WritePicture("shot.tga", 555, 312).c_str());
    EXPECT_EQ(toolkit_test::LabelsThatCutTheirText(pDialog), std::vector<std::string>{});
    // Goes from the input's focus handle to the panel's name, and gives an empty string when
    // nothing has the focus.
    auto FocusName = [&] {
        tesk::SafePanelHandle hFocus;
        hFocus.SetHandle(m.m_pInput->GetFocus());
        return std::string(hFocus.Get() ? hFocus.Get()->GetName() : "");
    };
    // Tab from each stop to the next, once round; every button shows the focus as its border.
    auto TabRound = [&] {
        std::vector<std::string> stops;
        // Ends when the focus is back at the first stop. The limit of 9 is one more than the
        // longest round expected, so a Tab order that never returns yields nine names and fails
        // the comparison instead of looping for ever.
        for (int i = 0; i < 9 && (stops.empty() || FocusName() != stops[0]); ++i) {
            stops.push_back(FocusName());
            // A check button is a Button too but is left out here; its focus mark is looked for in
            // the pixels further down.
            if (auto* pButton =
                    dynamic_cast<tesk::Button*>(pDialog->FindChildNamed(stops.back().c_str()));
                pButton && !dynamic_cast<tesk::CheckButton*>(pButton)) {
                ITeskBorder* pBorder = pButton->GetBorder();
                EXPECT_STREQ(pBorder ? pBorder->GetName() : "", "ButtonKeyFocusBorder")
                    << stops.back();
            }
            // The frame after the key lets the focus move before the loop reads its name again.
            User().Press(KEY_TAB);
            Step();
        }
        return stops;
    };
    Step(2);
    EXPECT_EQ(TabRound(),
              (std::vector<std::string>{"FileTitle", "FileDesc", "PreviewBrowse", "MapBrowse",
                                        "CheckboxFabrion", "ViewTerms", "ButtonCancel"}))
        << "the disabled publish button is passed over";

    // The agreement box shows the focus (a dashed frame in the focus colour round its text);
    // ticked with Space, it lets the publish button into the round.
    tesk::Panel* pBox = pDialog->FindChildNamed("CheckboxFabrion");
    // Counts the pixels inside the box that have exactly the colour 255, 155, 0. Blended edge
    // pixels do not count, so the test below asks for a minimum and not for an exact number.
    auto FocusPixels = [&] {
        m.m_pSurfaceTest->RepaintAll();
        Step();
        int x = 0, y = 0, nWide = 0, nTall = 0;
        pBox->GetSize(nWide, nTall);
        // Starts from 0, 0, the box's own corner, and turns it into screen coordinates in place,
        // as ReadPixels needs them.
        pBox->LocalToScreen(x, y);
        std::vector<unsigned char> pixels(size_t(nWide) * nTall * 4);
        EXPECT_TRUE(m.m_pSurfaceTest->ReadPixels(x, y, nWide, nTall, pixels.data()));
        int nCount = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            nCount += pixels[i] == 255 && pixels[i + 1] == 155 && pixels[i + 2] == 0;
        return nCount;
    };
    // The round above ended on the title, so the box has no focus yet. Zero here proves that the
    // colour comes from the focus alone.
    EXPECT_EQ(FocusPixels(), 0);
    pBox->RequestFocus(0);
    Step(2);
    EXPECT_GT(FocusPixels(), 20);
    // Space goes to the focused box and ticks it, the last thing the publish button was waiting
    // for.
    User().Press(KEY_SPACE);
    Step();
    ASSERT_TRUE(IsPublishEnabled());
    // TabRound starts wherever the focus is; without this the list would begin with
    // "CheckboxFabrion".
    pDialog->FindChildNamed("FileTitle")->RequestFocus(0);
    Step(2);
    EXPECT_EQ(TabRound(), (std::vector<std::string>{"FileTitle", "FileDesc", "PreviewBrowse",
                                                    "MapBrowse", "CheckboxFabrion", "ViewTerms",
                                                    "ButtonPublish", "ButtonCancel"}));
}

TEST_F(FilePublishDialogTest, AClickOnTheDisabledPublishButtonLeavesTheKeysWithTheDescription)
{
    CFilePublishDialog* pDialog = Open();
    ASSERT_FALSE(IsPublishEnabled()) << "no map, no preview";
    tesk::Panel* pDesc = pDialog->FindChildNamed("FileDesc");
    Click(pDesc);
    // The click must not take the focus along: the text typed next has to reach the description
    // clicked before.
    Click(pDialog->FindChildNamed("ButtonPublish"));
    User().Type("typed");
    Step(2);
    EXPECT_EQ(m.m_pInput->GetFocus(), pDesc->GetPanelHandle());
    char szText[64] = "";
    dynamic_cast<tesk::TextEntry*>(pDesc)->GetText(szText, sizeof(szText));
    EXPECT_STREQ(szText, "typed");
    // Tab goes on from the description to the preview's chooser.
    User().Press(KEY_TAB);
    Step();
    // Shows that the click did not shift the starting point for Tab either.
    EXPECT_EQ(m.m_pInput->GetFocus(), pDialog->FindChildNamed("PreviewBrowse")->GetPanelHandle());
}

TEST_F(FilePublishDialogTest, TheFilledDialogMatchesItsReferencePicture)
{
    constexpr int kWide = 640, kTall = 480;
    CFilePublishDialog* pDialog =
        Open(nullptr, nullptr,
             WriteSharedMap("harbour.bsp", "{ \"classname\" \"info_coop_spawn\" }").c_str(),
             WritePicture("shot.tga", 1000, 500).c_str());
    TypeInto("FileTitle", u"Harbour at dusk");
    TypeInto("FileDesc", u"Two players, one crane.");
    Click(pDialog->FindChildNamed("CheckboxFabrion"));
    // Parks the pointer in the last column and row of the 640 x 480 screen, away from the
    // controls, so no hover look gets into the picture. The frames after it let the display
    // settle.
    User().MoveTo(639, 479);
    Step(15);
    ASSERT_TRUE(IsPublishEnabled());
    EXPECT_EQ(DialogTags(),
              (std::vector<std::string>{"Fabrion Enabled", "Cooperative", "Custom Visuals"}));
    std::vector<unsigned char> pixels(kWide * kTall * 4);
    ASSERT_TRUE(m.m_pSurfaceTest->ReadPixels(0, 0, kWide, kTall, pixels.data()));
    // When set, the variable is the path the current screen is written to. The test then goes on
    // and still compares with the reference file below.
    if (const char* pszWrite = getenv("QELMAP_WRITE_REFERENCE")) {
        ASSERT_TRUE(m.m_pSurfaceTest->WriteScreenshot(pszWrite));
    }

    const std::string strReference =
        std::string(QELMAP_PUBLISH_TEST_DATA_DIR) + "/publish_dialog_filled.png";
    int w = 0, t = 0;
    const std::vector<uint8_t> reference = ReadReferencePicture(strReference, w, t);
    ASSERT_FALSE(reference.empty()) << strReference;
    // The sizes must agree before the comparison, which is given one width and height for both
    // buffers.
    ASSERT_EQ(w, kWide);
    ASSERT_EQ(t, kTall);
    // Glyph edges may differ a little between font renderer builds; far fewer pixels than the
    // smallest element shown (the check mark) may differ at all.
    EXPECT_LE(CountDifferingPixels(pixels, reference, kWide, kTall), 48);

    // The comparison sees the preview go.
    pDialog->GetPreviewPanel()->SetPictureRGBA(nullptr, 0, 0);
    Step();
    ASSERT_TRUE(m.m_pSurfaceTest->ReadPixels(0, 0, kWide, kTall, pixels.data()));
    // The same limit the other way round: without the preview more than 48 pixels must differ, so
    // the tolerance above is not wide enough to hide its loss.
    EXPECT_GT(CountDifferingPixels(pixels, reference, kWide, kTall), 48);
}
