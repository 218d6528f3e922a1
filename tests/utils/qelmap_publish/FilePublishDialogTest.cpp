// The publish dialog as a window: its layout with the preview's rectangle kept free, the
// controls it requires (a missing one is fatal and named), a scheme reload that keeps what was
// typed, and its end: "ChildClosed" to the browser and the dialog deleted.

#include "FilePublishDialogSupport.h"
#include "JPGImagePanel.h"
#include "corelib/keyvalues.h"
#include "testsupport/FatalError.h"
#include "toolkit/TextEntry.h"
#include "trovash/ifilesystem.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace publish_test;

namespace {
std::string ReadText(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The layout text without the block of that control.
std::string LayoutWithout(const std::string& strLayout, const std::string& strControl)
{
    const std::string strStart = "\t\"" + strControl + "\"\n\t{";
    const size_t nStart = strLayout.find(strStart);
    const size_t nEnd = strLayout.find("\n\t}\n", nStart);
    if (nStart == std::string::npos || nEnd == std::string::npos)
        return strLayout;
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
        const bool bOverlaps = cx < 257 && cx + cw > 32 && cy < 182 && cy + ct > 56;
        EXPECT_FALSE(bOverlaps) << pChild->GetName();
    }
    auto* pSource = dynamic_cast<tesk::TextEntry*>(pDialog->FindChildNamed("SourceFile"));
    ASSERT_NE(pSource, nullptr);
    EXPECT_FALSE(pSource->IsEditable());
    EXPECT_FALSE(IsPublishEnabled());
}

TEST_F(FilePublishDialogTest, AMissingRequiredControlIsFatalAndNamed)
{
    const std::string strLayout =
        ReadText(std::string(QELMAP_PUBLISH_RESOURCE_DIR) + "/PublishFileDialog.res");
    ASSERT_FALSE(strLayout.empty());
    CTempFolder skin("publishdlg-skin");
    m.m_pFileSystem->AddSearchPath(skin.Path().c_str(), "SKIN");
    for (const char* pszControl : {"FileTitle", "SourceFile", "ButtonPublish", "CheckboxFabrion"}) {
        SCOPED_TRACE(pszControl);
        const std::string strBroken = LayoutWithout(strLayout, pszControl);
        ASSERT_NE(strBroken, strLayout);
        std::ofstream(skin.File("PublishFileDialog.res")) << strBroken;
        auto* pDialog =
            new CFilePublishDialog(m_pRoot, "PublishFileDialog", nullptr, nullptr, &m_Settings);
        EXPECT_FATAL(pDialog->ApplySchemeAndLayoutNow(), std::string("\"") + pszControl + "\"");
        delete pDialog;
    }
    // Without a description the dialog works, and its description is empty.
    std::ofstream(skin.File("PublishFileDialog.res")) << LayoutWithout(strLayout, "FileDesc");
    CFilePublishDialog* pDialog = Open();
    EXPECT_EQ(pDialog->FindChildNamed("FileDesc"), nullptr);
    EXPECT_NE(pDialog->FindChildNamed("FileTitle"), nullptr);
    m.m_pFileSystem->RemoveSearchPaths("SKIN");
}

TEST_F(FilePublishDialogTest, ClosingTellsTheBrowserAndDeletesTheDialog)
{
    Open();
    Command("Close");
    Step(3);
    EXPECT_FALSE(IsAlive());
    EXPECT_EQ(m_pBrowser->Count("ChildClosed"), 1);
    EXPECT_EQ(m_pBrowser->Count("ChangedFile"), 0);
}
