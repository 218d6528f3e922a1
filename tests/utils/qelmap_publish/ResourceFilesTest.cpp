// The tool's own staged files as the toolkit and the tool read them: the layouts name every
// control the windows look up and keep the preview's rectangle free, and the settings file
// gives every setting.

#include "PublishSettings.h"
#include "ToolSupport.h"
#include "corelib/keyvalues.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

using namespace tool_test;

namespace {
// The path starts at BinFolder(), so the text comes from the tree the tool itself runs from in
// these tests, not from the source folder.
std::string ReadStaged(const char* pszName)
{
    return testsupport::ReadWholeFile(BinFolder() + "/qelmap_publish/" + pszName);
}

// Both checks are EXPECTs, so an empty or unparsable file is reported but the tree is still
// returned, and callers may always look into it. The file name doubles as the name of the root key
// and as the label in the failure text.
KeyValuesOwner LoadLayout(const char* pszName)
{
    KeyValuesOwner pLayout(new KeyValues(pszName));
    const std::string strText = ReadStaged(pszName);
    EXPECT_FALSE(strText.empty()) << pszName;
    EXPECT_EQ(pLayout->LoadFromBufferAndFindError(pszName, strText.c_str()), 0) << pszName;
    return pLayout;
}
} // namespace

TEST(ResourceFiles, LayoutsNameEveryControlTheWindowsLookUp)
{
    struct Case
    {
        const char* pszLayout;
        const char* pszControl;
        const char* pszClass;
    };
    const Case cases[] = {
        {"PublishedFileBrowserDialog.res", "PublishedFileList", "ListPanel"},
        {"PublishedFileBrowserDialog.res", "AddFile", "Button"},
        {"PublishedFileBrowserDialog.res", "EditFile", "Button"},
        {"PublishedFileBrowserDialog.res", "DeleteFile", "Button"},
        {"PublishedFileBrowserDialog.res", "Refresh", "Button"},
        {"PublishFileDialog.res", "FileTitle", "TextEntry"},
        {"PublishFileDialog.res", "FileDesc", "TextEntry"},
        {"PublishFileDialog.res", "SourceFile", "TextEntry"},
        {"PublishFileDialog.res", "ButtonPublish", "Button"},
        {"PublishFileDialog.res", "CheckboxFabrion", "CheckButton"},
        {"PublishFileDialog.res", "MapBrowse", "Button"},
        {"PublishFileDialog.res", "PreviewBrowse", "Button"},
        {"PublishFileDialog.res", "ViewTerms", "Button"},
    };
    for (const Case& c : cases) {
        // The layout is loaded anew for each row and owns its blocks, so pBlock must not be used
        // past the end of this turn.
        KeyValuesOwner pLayout = LoadLayout(c.pszLayout);
        KeyValues* pBlock = pLayout->FindChild(c.pszControl);
        // This has to be an ASSERT, because the next two lines read through pBlock.
        ASSERT_NE(pBlock, nullptr) << c.pszLayout << " " << c.pszControl;
        EXPECT_STREQ(pBlock->ReadString("ControlName"), c.pszClass) << c.pszControl;
        // The key of a block and its fieldName must agree, so renaming a control means changing
        // both.
        EXPECT_STREQ(pBlock->ReadString("fieldName"), c.pszControl);
    }
    KeyValuesOwner pLayout = LoadLayout("PublishFileDialog.res");
    // A slash in the name leads into a child block: this reads "editable" inside "SourceFile".
    // Values are compared as text.
    EXPECT_STREQ(pLayout->ReadString("SourceFile/editable"), "0");
    EXPECT_STREQ(pLayout->ReadString("CheckboxFabrion/command"), "AgreementChanged");
    EXPECT_STREQ(pLayout->ReadString("ButtonPublish/command"), "Publish");
}

TEST(ResourceFiles, ThePublishLayoutKeepsThePreviewRectangleFree)
{
    KeyValuesOwner pLayout = LoadLayout("PublishFileDialog.res");
    EXPECT_EQ(pLayout->FindChild("PreviewImage"), nullptr);
    int nControls = 0;
    for (KeyValues* pBlock = pLayout->FirstChild(); pBlock; pBlock = pBlock->NextSibling()) {
        if (std::string(pBlock->KeyName()) == "PublishFileDialog")
            continue; // the frame itself
        ++nControls;
        const int x = pBlock->ReadInt("xpos"), y = pBlock->ReadInt("ypos");
        const int nRight = x + pBlock->ReadInt("wide"), nBottom = y + pBlock->ReadInt("tall");
        // The free rectangle runs from x 32 to 257 and from y 56 to 182. A control passes when it
        // lies wholly on one side of it, and touching an edge is allowed: x 10 with width 22 ends
        // at 32 and passes. A control at 20,60 sized 20x20 ends at 40,80, meets none of the four
        // conditions and fails.
        EXPECT_TRUE(nRight <= 32 || x >= 257 || nBottom <= 56 || y >= 182) << pBlock->KeyName();
    }
    // Without a lower bound, a layout with no controls would pass the loop above unchecked.
    EXPECT_GE(nControls, 9);
}

TEST(ResourceFiles, TheSettingsFileGivesEverySetting)
{
    CPublishSettings settings;
    ASSERT_TRUE(settings.LoadFromText(ReadStaged(kPublishSettingsFile).c_str()));
    EXPECT_GT(settings.GetConsumerAppId(), 0u);
    EXPECT_EQ(
        std::string(settings.GetCommunitySite(k_EServiceEnvironmentPublic)).rfind("https://", 0),
        0u);
    EXPECT_EQ(
        std::string(settings.GetCommunitySite(k_EServiceEnvironmentBeta)).rfind("https://", 0), 0u);
    // Two equal addresses would mean that one environment's entry was copied from the other.
    EXPECT_STRNE(settings.GetCommunitySite(k_EServiceEnvironmentPublic),
                 settings.GetCommunitySite(k_EServiceEnvironmentBeta));
    EXPECT_EQ(std::string(settings.GetMapHelpPage()).rfind("https://", 0), 0u);
}
