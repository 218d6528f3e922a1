// The staged tool end to end, as a person uses it: started under an X server of the test's own
// on a fresh state root, driven with real X input, its windows looked at and the local
// service's state read afterwards.
#include "ToolUnderX.h"
#include "imagelib/ImageFixtures.h"
#include "maplib/MapTestSupport.h"
#include "testsupport/XClipboard.h"
#include "testsupport/XdoTool.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tool_test;

namespace {

constexpr const char* kBrowserLayout = "PublishedFileBrowserDialog.res";
constexpr const char* kPublishLayout = "PublishFileDialog.res";

// A compiled map made for sharing, with the entities of three more tags.
constexpr const char* kMapEntities = "{ \"classname\" \"worldspawn\" }\n"
                                     "{ \"classname\" \"info_player_start\" }\n"
                                     "{ \"classname\" \"prop_glimmerway\" }\n"
                                     "{ \"classname\" \"logic_relay\" \"targetname\" "
                                     "\"@relay_kvo_level_end\" }\n";
const std::set<std::string> kMapTags = {"Singleplayer", "Glimmerway", "Fabrion Enabled",
                                        "Custom Visuals"};

// A picture twice the preview's size, coded by position, as a JPEG.
imagetest::Bytes MakePreviewJPEG()
{
    constexpr int kWide = 1110, kTall = 624;
    imagetest::Bytes rgb(size_t(kWide) * kTall * 3);
    for (int y = 0; y < kTall; ++y)
        for (int x = 0; x < kWide; ++x) {
            uint8_t* p = &rgb[(size_t(y) * kWide + x) * 3];
            p[0] = uint8_t(x * 255 / kWide);
            p[1] = uint8_t(y * 255 / kTall);
            p[2] = uint8_t(((x / 74 + y / 52) % 2) * 200 + 30);
        }
    return imagetest::MakeJPEG(kWide, kTall, rgb, 3, 95);
}

std::set<std::string> SplitTags(const char* pszTags)
{
    std::set<std::string> tags;
    std::istringstream list(pszTags);
    for (std::string strTag; std::getline(list, strTag, ',');)
        tags.insert(strTag);
    return tags;
}

struct JPEGFacts
{
    int m_nWide = 0, m_nTall = 0, m_nComponents = 0;
    bool m_bBaseline = false;
};

// What a decoder reads of a JPEG file's header; all zero when it is none.
JPEGFacts ReadJPEGFacts(const std::string& strFile)
{
    JPEGFacts facts;
    if (strFile.size() < 4 || static_cast<unsigned char>(strFile[0]) != 0xFF ||
        static_cast<unsigned char>(strFile[1]) != 0xD8)
        return facts;
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(strFile.data()),
                 static_cast<unsigned long>(strFile.size()));
    if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK) {
        facts.m_nWide = int(info.image_width);
        facts.m_nTall = int(info.image_height);
        facts.m_nComponents = info.num_components;
        facts.m_bBaseline = !info.progressive_mode && !info.arith_code &&
                            strFile.find("\xFF\xC0") != std::string::npos;
    }
    jpeg_destroy_decompress(&info);
    return facts;
}

class ToolWindowTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!StartTestDisplay()) {
            const char* pszSkip = getenv("KELM_SKIP_XVFB_TESTS");
            if (pszSkip && pszSkip[0] == '1')
                GTEST_SKIP() << "Xvfb could not start (KELM_SKIP_XVFB_TESTS=1)";
            FAIL() << "Xvfb (/usr/bin/Xvfb, package xvfb) could not start";
        }
        ASSERT_TRUE(testsupport::HasXdotool()) << "xdotool is not installed";
        ASSERT_TRUE(m_Tool.IsReady()) << "the run folder could not be made";
        m_strBrowserTitle = ToolText("QelMapPublish_BrowserTitle");
        m_strPublishTitle = ToolText("QelMapPublish_PublishTitle");
    }

    // The map and preview files of a run, made in its folder.
    void WriteFiles()
    {
        m_strMap = m_Tool.Folder() + "/e2e_level.bsp";
        m_MapBytes = MapBuilder::Minimal(kMapEntities).Build();
        ASSERT_TRUE(testsupport::WriteWholeFile(m_strMap, m_MapBytes));
        m_strPreview = m_Tool.Folder() + "/e2e_preview.jpg";
        ASSERT_TRUE(testsupport::WriteWholeFile(m_strPreview, MakePreviewJPEG()));
    }

    // The window as it looks with the keyboard focus (as a window manager gives it) and the
    // pointer off every window, so that nothing is drawn as hovered.
    static tool_x::ScreenPicture FocusedPicture(const tool_x::XWindowInfo& window)
    {
        EXPECT_TRUE(CToolUnderX::Focus(window));
        EXPECT_TRUE(CToolUnderX::MovePointer(0, 0));
        return CToolUnderX::SettledPicture(window);
    }

    // Clicks a text entry of the window and types into it, replacing what it held.
    static void TypeInto(const tool_x::XWindowInfo& window, const char* pszLayout,
                         const char* pszControl, const std::string& strText)
    {
        ASSERT_TRUE(CToolUnderX::Click(window, LayoutRect(pszLayout, pszControl))) << pszControl;
        ASSERT_TRUE(CToolUnderX::Key("ctrl+a BackSpace"));
        ASSERT_TRUE(CToolUnderX::Type(strText));
    }

    // In the file-open dialog that the publish dialog opened: the path typed into its name box
    // and Enter; then the publish dialog has the keyboard again.
    void ChooseFile(const std::string& strPath, tool_x::XWindowInfo& dialog)
    {
        tool_x::XWindowInfo chooser;
        ASSERT_TRUE(
            m_Tool.WaitForWindows({"Select File", m_strPublishTitle, m_strBrowserTitle}, chooser))
            << m_Tool.Output();
        ASSERT_TRUE(CToolUnderX::Focus(chooser));
        ASSERT_TRUE(CToolUnderX::Type(strPath));
        ASSERT_TRUE(CToolUnderX::Key("Return"));
        ASSERT_TRUE(m_Tool.WaitForWindows({m_strPublishTitle, m_strBrowserTitle}, dialog))
            << m_Tool.Output();
        ASSERT_TRUE(CToolUnderX::Focus(dialog));
    }

    // The service answers each request this long after it was asked (its settings, read when
    // the tool starts), so that each wait box stays up while a person acts on it; 0 at once.
    void SetServiceLatency(int nMillis)
    {
        ASSERT_TRUE(testsupport::WriteWholeFile(
            m_Tool.StateRoot() + "/settings.txt",
            "\"PlovikLocal\"\n{\n\t\"UserId\"\t\"" + std::to_string(CToolUnderX::kUserId) +
                "\"\n\t\"LatencyMs\"\t\"" + std::to_string(nMillis) + "\"\n}\n"));
    }

    // Waits until the mapped windows are exactly the wait box of that title over these windows
    // and gives it the keyboard. No settled pictures are asked for: the box is up only while
    // the service takes its time.
    void FocusWaitBox(const std::string& strBoxTitle, const std::vector<std::string>& under,
                      tool_x::XWindowInfo& box)
    {
        std::vector<std::string> wanted = {strBoxTitle};
        wanted.insert(wanted.end(), under.begin(), under.end());
        std::sort(wanted.begin(), wanted.end());
        std::vector<std::string> shown;
        const bool bShown = WaitUntil(
            [&] {
                shown.clear();
                for (const tool_x::XWindowInfo& info : tool_x::ListMappedWindows())
                    shown.push_back(info.m_strTitle);
                std::sort(shown.begin(), shown.end());
                return shown == wanted;
            },
            60000);
        std::string strShown;
        for (const std::string& strTitle : shown)
            strShown += " \"" + strTitle + "\"";
        ASSERT_TRUE(bShown) << "the wait box \"" << strBoxTitle << "\" never came; shown:"
                            << strShown << ". " << m_Tool.Output();
        ASSERT_TRUE(CToolUnderX::FindWindow(strBoxTitle, box));
        ASSERT_TRUE(CToolUnderX::Focus(box));
    }

    // Then tries to close it as a person would: Escape and Alt+F4 typed into it, and the window
    // manager's close request.
    void TryToCloseWaitBox(const std::string& strBoxTitle, const std::vector<std::string>& under)
    {
        tool_x::XWindowInfo box;
        ASSERT_NO_FATAL_FAILURE(FocusWaitBox(strBoxTitle, under, box));
        ASSERT_TRUE(CToolUnderX::Key("Escape"));
        ASSERT_TRUE(CToolUnderX::Key("alt+F4"));
        ASSERT_TRUE(tool_x::SendCloseRequest(box.m_nWindow));
    }

    // A click on the title-bar close button of the window of that title. The pointer comes to
    // it from the screen's corner, as a hand's would (the window may not have seen it move since
    // a box came and went).
    static void ClickCloseButton(const std::string& strTitle)
    {
        tool_x::XWindowInfo window;
        ASSERT_TRUE(CToolUnderX::FindWindow(strTitle, window)) << strTitle;
        ASSERT_TRUE(CToolUnderX::MovePointer(0, 0));
        ASSERT_TRUE(CToolUnderX::ClickAt(window.m_nX + window.m_nWide - 16, window.m_nY + 17));
    }

    // A click on a control of the window of that title, the pointer coming as above.
    static void ClickControl(const std::string& strTitle, const char* pszLayout,
                             const char* pszControl)
    {
        tool_x::XWindowInfo window;
        ASSERT_TRUE(CToolUnderX::FindWindow(strTitle, window)) << strTitle;
        ASSERT_TRUE(CToolUnderX::MovePointer(0, 0));
        ASSERT_TRUE(CToolUnderX::Click(window, LayoutRect(pszLayout, pszControl))) << pszControl;
    }

    // Starts the tool in -map mode with these arguments, types the texts into its publish
    // dialog, ticks the agreement and sends the entry (publish or update); the tool then ends by
    // itself once its request is answered.
    void PublishInMapMode(const std::vector<std::string>& args, const std::string& strTitle,
                          const std::string& strDescription)
    {
        ASSERT_TRUE(m_Tool.Start(args));
        tool_x::XWindowInfo dialog;
        ASSERT_TRUE(m_Tool.WaitForWindows({m_strPublishTitle, m_strBrowserTitle}, dialog))
            << m_Tool.Output();
        TypeInto(dialog, kPublishLayout, "FileTitle", strTitle);
        TypeInto(dialog, kPublishLayout, "FileDesc", strDescription);
        ASSERT_TRUE(CToolUnderX::Click(dialog, LayoutRect(kPublishLayout, "CheckboxFabrion")));
        ASSERT_TRUE(CToolUnderX::Click(dialog, LayoutRect(kPublishLayout, "ButtonPublish")));
    }

    // The same, and the tool has ended with code 0.
    void SendInMapMode(const std::vector<std::string>& args, const std::string& strTitle,
                       const std::string& strDescription)
    {
        ASSERT_NO_FATAL_FAILURE(PublishInMapMode(args, strTitle, strDescription));
        ASSERT_EQ(m_Tool.WaitForExit(15000), 0) << m_Tool.Output();
    }

    // Once the tool has ended with code 0: the service holds one entry, of that title (copied
    // out). The service answers the test's own reading at once.
    void ExpectOneEntryOnceEnded(const char* pszTitle,
                                 RemoteStorageGetPublishedFileDetailsResult_t& entry)
    {
        ASSERT_EQ(m_Tool.WaitForExit(30000), 0) << m_Tool.Output();
        ASSERT_NO_FATAL_FAILURE(SetServiceLatency(0));
        std::vector<RemoteStorageGetPublishedFileDetailsResult_t> entries;
        ASSERT_TRUE(m_Tool.ReadPublishedEntries(entries));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_STREQ(entries[0].m_rgchTitle, pszTitle);
        entry = entries[0];
    }

    static constexpr int kLatencyMs = 5000;

    // A click of the second button on the dialog's control, once its edit menu (a window
    // without a title) shows over the windows. Two clicks in a row at one spot would make a
    // double click, which opens no menu: each click goes to the other half of the control.
    void OpenEditMenu(const tool_x::XWindowInfo& dialog, const char* pszControl,
                      tool_x::XWindowInfo& menu)
    {
        ControlRect half = LayoutRect(kPublishLayout, pszControl);
        half.m_nWide /= 2;
        half.m_nX += (m_nMenusOpened++ % 2) * half.m_nWide;
        ASSERT_TRUE(CToolUnderX::Click(dialog, half, 3));
        ASSERT_TRUE(m_Tool.WaitForMappedWindows({"", m_strPublishTitle, m_strBrowserTitle}, menu))
            << pszControl;
    }
    // A click on the row of the open menu of three rows (cut, copy, paste), then the windows
    // without the menu.
    void ChooseRow(const tool_x::XWindowInfo& menu, int nRow)
    {
        ASSERT_TRUE(CToolUnderX::ClickAt(menu.m_nX + menu.m_nWide / 2,
                                         menu.m_nY + menu.m_nTall * (2 * nRow + 1) / 6));
        WaitForTheDialog();
    }
    void WaitForTheDialog()
    {
        tool_x::XWindowInfo dialog;
        ASSERT_TRUE(m_Tool.WaitForMappedWindows({m_strPublishTitle, m_strBrowserTitle}, dialog))
            << "only the menu closes";
    }
    // The clipboard once it holds the text (the entry acts a frame after the menu closed), as
    // another program reads it; what it last held when it never does.
    static std::string XClipboardOnce(const std::string& strWanted)
    {
        std::string strText;
        WaitUntil([&] { return testsupport::ReadXClipboard(strText) && strText == strWanted; },
                  5000);
        return strText;
    }

    CToolUnderX m_Tool;
    int m_nMenusOpened = 0;
    std::string m_strBrowserTitle, m_strPublishTitle;
    std::string m_strMap, m_strPreview;
    imagetest::Bytes m_MapBytes;
};

TEST_F(ToolWindowTest, ClosingItsWindowEndsTheToolWithExitCode0)
{
    WriteFiles();
    struct Case
    {
        const char* pszName;
        std::vector<std::string> args;
        bool bMapMode;
    };
    const Case cases[] = {
        {"the browser's Close button", {}, false},
        {"the publish dialog's title-bar close in -map mode",
         {"-map", m_strMap, "-preview", m_strPreview},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        ASSERT_TRUE(m_Tool.Start(c.args));
        tool_x::XWindowInfo window;
        if (c.bMapMode) {
            ASSERT_TRUE(m_Tool.WaitForWindows({m_strPublishTitle, m_strBrowserTitle}, window))
                << m_Tool.Output();
            // The frame's close button sits at the right end of its title bar.
            ASSERT_TRUE(CToolUnderX::ClickAt(window.m_nX + window.m_nWide - 16, window.m_nY + 17));
        } else {
            ASSERT_TRUE(m_Tool.WaitForWindows({m_strBrowserTitle}, window)) << m_Tool.Output();
            ASSERT_TRUE(CToolUnderX::Click(window, LayoutRect(kBrowserLayout, "CloseButton")));
        }
        EXPECT_EQ(m_Tool.WaitForExit(), 0) << m_Tool.Output();
    }
    std::vector<RemoteStorageGetPublishedFileDetailsResult_t> entries;
    ASSERT_TRUE(m_Tool.ReadPublishedEntries(entries));
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(m_Tool.OpenedAddresses().empty());
}

// One stop signal while an error box is up ends the tool and its box at once, with the code of
// a failure: the box before the UI core starts (the service is off) and the box of a fatal
// error while the windows are up (a damaged layout).
TEST_F(ToolWindowTest, AStopSignalEndsTheToolAndItsErrorBoxAtOnce)
{
    struct Case
    {
        const char* pszName;
        int nSignal;
    };
    const Case cases[] = {{"the service is off", SIGTERM}, {"a damaged layout", SIGINT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CToolUnderX tool;
        ASSERT_TRUE(tool.IsReady());
        if (c.nSignal == SIGTERM)
            std::ofstream(tool.StateRoot() + "/settings.txt")
                << "\"PlovikLocal\"\n{\n\"ServiceRunning\" \"0\"\n}\n";
        else
            std::ofstream(tool.Folder() + "/tree/quendry/" + kBrowserLayout)
                << "\"PublishedFileBrowserDialog.res\"\n{\n}\n";
        ASSERT_TRUE(tool.Start());
        tool_x::XWindowInfo box;
        ASSERT_TRUE(WaitUntil([&] { return CToolUnderX::FindWindow("Error", box); }, 15000))
            << tool.Output();
        tool.Signal(c.nSignal);
        EXPECT_EQ(tool.WaitForExit(3000), 255) << tool.Output();
        EXPECT_TRUE(tool.WaitForWindowGone("Error", 3000)) << "the box outlived the tool";
    }
}

TEST_F(ToolWindowTest, PublishesUpdatesAndDeletesAnEntry)
{
    WriteFiles();
    const std::string strSite = "https://community.plovik.example";
    tool_x::XWindowInfo dialog, browser;

    // Publish: "-map" and "-preview" open the dialog on them once the empty listing is done.
    ASSERT_TRUE(m_Tool.Start({"-map", m_strMap, "-preview", m_strPreview}));
    ASSERT_TRUE(m_Tool.WaitForWindows({m_strPublishTitle, m_strBrowserTitle}, dialog))
        << m_Tool.Output();
    TypeInto(dialog, kPublishLayout, "FileTitle", "Glimmer Run");
    TypeInto(dialog, kPublishLayout, "FileDesc", "Two rooms and a relay.");
    ASSERT_TRUE(CToolUnderX::Click(dialog, LayoutRect(kPublishLayout, "ViewTerms")));
    ASSERT_TRUE(WaitUntil([this] { return !m_Tool.OpenedAddresses().empty(); }, 5000));
    EXPECT_EQ(m_Tool.OpenedAddresses()[0], strSite + "/fabrion/fabrionlegalagreement");
    ASSERT_TRUE(CToolUnderX::Click(dialog, LayoutRect(kPublishLayout, "CheckboxFabrion")));
    const tool_x::ScreenPicture publishPicture = FocusedPicture(dialog);
    EXPECT_EQ(CountDifferingFromReference(publishPicture, "e2e_publish_dialog.png"), 0);
    ASSERT_TRUE(CToolUnderX::Click(dialog, LayoutRect(kPublishLayout, "ButtonPublish")));
    // In -map mode the browser closes once the entry is published, and the tool ends.
    ASSERT_EQ(m_Tool.WaitForExit(15000), 0) << m_Tool.Output();

    std::vector<RemoteStorageGetPublishedFileDetailsResult_t> entries;
    ASSERT_TRUE(m_Tool.ReadPublishedEntries(entries));
    ASSERT_EQ(entries.size(), 1u);
    const RemoteStorageGetPublishedFileDetailsResult_t& entry = entries[0];
    EXPECT_STREQ(entry.m_rgchTitle, "Glimmer Run");
    EXPECT_STREQ(entry.m_rgchDescription, "Two rooms and a relay.");
    EXPECT_EQ(SplitTags(entry.m_rgchTags), kMapTags);
    const std::string strMapBytes(m_MapBytes.begin(), m_MapBytes.end());
    EXPECT_EQ(m_Tool.ReadCloudFile("mymaps/e2e_level.bsp"), strMapBytes);
    const JPEGFacts thumbnail = ReadJPEGFacts(m_Tool.ReadCloudFile("mymaps/e2e_level_thumb.jpg"));
    EXPECT_EQ(thumbnail.m_nWide, 555);
    EXPECT_EQ(thumbnail.m_nTall, 312);
    EXPECT_EQ(thumbnail.m_nComponents, 3);
    EXPECT_TRUE(thumbnail.m_bBaseline);
    // A bin folder that can be written keeps the thumbnail; no per-user folder is made.
    EXPECT_EQ(testsupport::ReadWholeFile(m_Tool.BinFolder() + "/e2e_level_thumb.jpg"),
              m_Tool.ReadCloudFile("mymaps/e2e_level_thumb.jpg"));
    EXPECT_NE(access(m_Tool.UserFilesFolder().c_str(), F_OK), 0);
    ASSERT_EQ(m_Tool.OpenedAddresses().size(), 2u);
    EXPECT_EQ(m_Tool.OpenedAddresses()[1],
              strSite + "/sharedfiles/filedetails/?id=" + std::to_string(entry.m_nPublishedFileId));

    // Update: the same map again opens the entry for editing, with its texts.
    ASSERT_NO_FATAL_FAILURE(
        SendInMapMode({"-map", m_strMap}, "Glimmer Run II", "Three rooms now."));
    ASSERT_TRUE(m_Tool.ReadPublishedEntries(entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].m_nPublishedFileId, entry.m_nPublishedFileId);
    EXPECT_STREQ(entries[0].m_rgchTitle, "Glimmer Run II");
    EXPECT_STREQ(entries[0].m_rgchDescription, "Three rooms now.");
    EXPECT_EQ(SplitTags(entries[0].m_rgchTags), kMapTags);
    EXPECT_EQ(m_Tool.OpenedAddresses().size(), 2u); // an update opens no page

    // Delete: the browser lists the entry; its row is chosen, deleted and confirmed.
    ASSERT_TRUE(m_Tool.Start());
    ASSERT_TRUE(m_Tool.WaitForWindows({m_strBrowserTitle}, browser)) << m_Tool.Output();
    const ControlRect list = LayoutRect(kBrowserLayout, "PublishedFileList");
    const tool_x::ScreenPicture browserPicture = FocusedPicture(browser);
    // The "Last Updated" cell of the row shows today's date.
    const ControlRect dateCell = {list.m_nX + 400, list.m_nY + 20, list.m_nWide - 400, 24};
    EXPECT_EQ(CountDifferingFromReference(browserPicture, "e2e_browser_list.png", {dateCell}), 0);
    ASSERT_TRUE(CToolUnderX::ClickAt(browser.m_nX + list.m_nX + 60, browser.m_nY + list.m_nY + 28));
    ASSERT_TRUE(CToolUnderX::Click(browser, LayoutRect(kBrowserLayout, "DeleteFile")));
    tool_x::XWindowInfo confirm;
    ASSERT_TRUE(m_Tool.WaitForWindows({"Delete File", m_strBrowserTitle}, confirm))
        << m_Tool.Output();
    ASSERT_TRUE(CToolUnderX::Focus(confirm));
    ASSERT_TRUE(CToolUnderX::Key("Return"));
    ASSERT_TRUE(m_Tool.WaitForWindowGone("Delete File"));
    ASSERT_TRUE(CToolUnderX::Click(browser, LayoutRect(kBrowserLayout, "CloseButton")));
    ASSERT_EQ(m_Tool.WaitForExit(), 0) << m_Tool.Output();
    ASSERT_TRUE(m_Tool.ReadPublishedEntries(entries));
    EXPECT_TRUE(entries.empty());
}

TEST_F(ToolWindowTest, AReadOnlyInstallKeepsThePlayersFilesInTheirOwnFolder)
{
    WriteFiles();
    const std::string strSecondPreview = m_Tool.Folder() + "/e2e_second.jpg";
    const imagetest::Bytes grey(size_t(600) * 400 * 3, 90);
    ASSERT_TRUE(
        testsupport::WriteWholeFile(strSecondPreview, imagetest::MakeJPEG(600, 400, grey, 3, 95)));
    if (!m_Tool.CanMakeTreeReadOnly())
        GTEST_SKIP() << "this system gives a child no mount namespace of its own";
    m_Tool.SetTreeReadOnly(true);
    const std::string strThumbnail = m_Tool.UserFilesFolder() + "/e2e_level_thumb.jpg";
    tool_x::XWindowInfo dialog, browser;

    // A publish, then an update with another preview: each thumbnail is written beside the
    // player's other files and stored in the cloud.
    std::string strLastThumbnail;
    for (const std::string& strPreview : {m_strPreview, strSecondPreview}) {
        SCOPED_TRACE(strPreview);
        ASSERT_NO_FATAL_FAILURE(SendInMapMode({"-map", m_strMap, "-preview", strPreview},
                                              "Read-only Run",
                                              "Published from a system-wide install."));
        const std::string strCloud = m_Tool.ReadCloudFile("mymaps/e2e_level_thumb.jpg");
        EXPECT_EQ(ReadJPEGFacts(strCloud).m_nWide, 555);
        EXPECT_EQ(testsupport::ReadWholeFile(strThumbnail), strCloud);
        EXPECT_NE(strCloud, strLastThumbnail) << "the new preview was sent";
        strLastThumbnail = strCloud;
        EXPECT_NE(access((m_Tool.BinFolder() + "/e2e_level_thumb.jpg").c_str(), F_OK), 0);
    }
    std::vector<RemoteStorageGetPublishedFileDetailsResult_t> entries;
    ASSERT_TRUE(m_Tool.ReadPublishedEntries(entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_STREQ(entries[0].m_rgchTitle, "Read-only Run");

    // Editing the entry from the list downloads its thumbnail to the same folder.
    ASSERT_TRUE(m_Tool.Start());
    ASSERT_TRUE(m_Tool.WaitForWindows({m_strBrowserTitle}, browser)) << m_Tool.Output();
    const ControlRect list = LayoutRect(kBrowserLayout, "PublishedFileList");
    ASSERT_TRUE(CToolUnderX::ClickAt(browser.m_nX + list.m_nX + 60, browser.m_nY + list.m_nY + 28));
    ASSERT_TRUE(CToolUnderX::Click(browser, LayoutRect(kBrowserLayout, "EditFile")));
    ASSERT_TRUE(m_Tool.WaitForWindows({m_strPublishTitle, m_strBrowserTitle}, dialog))
        << m_Tool.Output();
    const std::string strDownloaded = m_Tool.UserFilesFolder() + "/" +
                                      std::to_string(entries[0].m_nPublishedFileId) + "_thumb.jpg";
    EXPECT_TRUE(WaitUntil(
        [&] { return testsupport::ReadWholeFile(strDownloaded) == strLastThumbnail; }, 10000))
        << m_Tool.Output();
    m_Tool.Signal(SIGTERM);
    EXPECT_EQ(m_Tool.WaitForExit(), 0) << m_Tool.Output();
}

// Publish, Escape on "Publishing file, please wait...", Publish again: the box stays until the
// result, the second Publish does not reach the dialog, and one entry is made, whose page
// opens.
TEST_F(ToolWindowTest, PublishEscapePublishMakesOneEntry)
{
    WriteFiles();
    ASSERT_NO_FATAL_FAILURE(SetServiceLatency(kLatencyMs));
    ASSERT_NO_FATAL_FAILURE(PublishInMapMode({"-map", m_strMap, "-preview", m_strPreview},
                                             "Once Only", "Published once."));
    tool_x::XWindowInfo box;
    ASSERT_NO_FATAL_FAILURE(FocusWaitBox("", {m_strPublishTitle, m_strBrowserTitle}, box));
    ASSERT_TRUE(CToolUnderX::Key("Escape"));
    ASSERT_NO_FATAL_FAILURE(ClickControl(m_strPublishTitle, kPublishLayout, "ButtonPublish"));
    RemoteStorageGetPublishedFileDetailsResult_t entry;
    ASSERT_NO_FATAL_FAILURE(ExpectOneEntryOnceEnded("Once Only", entry));
    EXPECT_EQ(m_Tool.OpenedAddresses(),
              std::vector<std::string>{"https://community.plovik.example/sharedfiles/"
                                       "filedetails/?id=" +
                                       std::to_string(entry.m_nPublishedFileId)});
}

// Each wait box of the windows stays up through Escape, Alt+F4 and the window manager's close
// until its request ends, and a click behind it meanwhile does nothing: the listing's box (Add
// behind it), the edit dialog's "Updating, please wait..." and "Retrieving file information..."
// (the dialog's close button behind them) and the listing's box after an update (Add).
TEST_F(ToolWindowTest, EachWaitBoxStaysUntilItsRequestEnds)
{
    WriteFiles();
    tool_x::XWindowInfo window;
    ASSERT_NO_FATAL_FAILURE(SetServiceLatency(kLatencyMs));
    ASSERT_TRUE(m_Tool.Start());
    ASSERT_NO_FATAL_FAILURE(TryToCloseWaitBox("", {m_strBrowserTitle}));
    ASSERT_NO_FATAL_FAILURE(ClickControl(m_strBrowserTitle, kBrowserLayout, "AddFile"));
    ASSERT_TRUE(m_Tool.WaitForWindows({m_strBrowserTitle}, window)) << m_Tool.Output();
    ASSERT_TRUE(CToolUnderX::Click(window, LayoutRect(kBrowserLayout, "CloseButton")));
    ASSERT_EQ(m_Tool.WaitForExit(), 0) << m_Tool.Output();

    ASSERT_NO_FATAL_FAILURE(SetServiceLatency(0));
    ASSERT_NO_FATAL_FAILURE(PublishInMapMode({"-map", m_strMap, "-preview", m_strPreview},
                                             "Glimmer Run", "Two rooms."));
    ASSERT_EQ(m_Tool.WaitForExit(15000), 0) << m_Tool.Output();

    // The same map again opens the entry for editing.
    ASSERT_NO_FATAL_FAILURE(SetServiceLatency(kLatencyMs));
    ASSERT_TRUE(m_Tool.Start({"-map", m_strMap}));
    ASSERT_TRUE(m_Tool.WaitForWindows({m_strPublishTitle, m_strBrowserTitle}, window, 60000))
        << m_Tool.Output();
    ASSERT_NO_FATAL_FAILURE(TypeInto(window, kPublishLayout, "FileTitle", "Glimmer Run II"));
    ASSERT_TRUE(CToolUnderX::Click(window, LayoutRect(kPublishLayout, "CheckboxFabrion")));
    ASSERT_TRUE(CToolUnderX::Click(window, LayoutRect(kPublishLayout, "ButtonPublish")));
    ASSERT_NO_FATAL_FAILURE(TryToCloseWaitBox("", {m_strPublishTitle, m_strBrowserTitle}));
    ASSERT_NO_FATAL_FAILURE(ClickCloseButton(m_strPublishTitle));
    // In -map mode the tool ends once the entry is updated.
    RemoteStorageGetPublishedFileDetailsResult_t entry;
    ASSERT_NO_FATAL_FAILURE(ExpectOneEntryOnceEnded("Glimmer Run II", entry));
    ASSERT_NO_FATAL_FAILURE(SetServiceLatency(kLatencyMs));

    // Edited from the list: after the update the listing asks for the entry again. The browser
    // shows before the listing's box comes over it, and a click meanwhile would reach nothing:
    // the rows are there once that box has come and gone.
    ASSERT_TRUE(m_Tool.Start());
    tool_x::XWindowInfo listingBox;
    ASSERT_NO_FATAL_FAILURE(FocusWaitBox("", {m_strBrowserTitle}, listingBox));
    ASSERT_TRUE(m_Tool.WaitForWindows({m_strBrowserTitle}, window, 60000)) << m_Tool.Output();
    const ControlRect list = LayoutRect(kBrowserLayout, "PublishedFileList");
    ASSERT_TRUE(CToolUnderX::ClickAt(window.m_nX + list.m_nX + 60, window.m_nY + list.m_nY + 28));
    ASSERT_TRUE(CToolUnderX::Click(window, LayoutRect(kBrowserLayout, "EditFile")));
    ASSERT_NO_FATAL_FAILURE(TryToCloseWaitBox("", {m_strPublishTitle, m_strBrowserTitle}));
    ASSERT_NO_FATAL_FAILURE(ClickCloseButton(m_strPublishTitle));
    ASSERT_TRUE(m_Tool.WaitForWindows({m_strPublishTitle, m_strBrowserTitle}, window))
        << m_Tool.Output();
    ASSERT_TRUE(CToolUnderX::Click(window, LayoutRect(kPublishLayout, "CheckboxFabrion")));
    ASSERT_TRUE(CToolUnderX::Click(window, LayoutRect(kPublishLayout, "ButtonPublish")));
    ASSERT_NO_FATAL_FAILURE(TryToCloseWaitBox("Downloading (1 of 1)", {m_strBrowserTitle}));
    ASSERT_NO_FATAL_FAILURE(ClickControl(m_strBrowserTitle, kBrowserLayout, "AddFile"));
    ASSERT_TRUE(m_Tool.WaitForWindows({m_strBrowserTitle}, window)) << m_Tool.Output();
    ASSERT_TRUE(CToolUnderX::Click(window, LayoutRect(kBrowserLayout, "CloseButton")));
    ASSERT_EQ(m_Tool.WaitForExit(), 0) << m_Tool.Output();
}

TEST_F(ToolWindowTest, PublishesWithTheKeyboardAlone)
{
    WriteFiles();
    ASSERT_TRUE(m_Tool.Start());
    tool_x::XWindowInfo browser, dialog;
    ASSERT_TRUE(m_Tool.WaitForWindows({m_strBrowserTitle}, browser)) << m_Tool.Output();
    // The window has the keyboard as a window manager gives it; the pointer stays away.
    ASSERT_TRUE(CToolUnderX::MovePointer(0, 0));
    ASSERT_TRUE(CToolUnderX::Focus(browser));
    // The list has the focus first; Tab reaches Add.
    ASSERT_TRUE(CToolUnderX::Key("Tab space"));
    ASSERT_TRUE(m_Tool.WaitForWindows({m_strPublishTitle, m_strBrowserTitle}, dialog))
        << m_Tool.Output();
    ASSERT_TRUE(CToolUnderX::Focus(dialog));
    // The title has the focus first, then the description, then the preview's and the map's
    // choosers, each a file-open dialog whose name box takes a typed path and Enter.
    ASSERT_TRUE(CToolUnderX::Type("Keyed Level"));
    ASSERT_TRUE(CToolUnderX::Key("Tab"));
    ASSERT_TRUE(CToolUnderX::Type("Chosen, typed and sent with keys."));
    const std::pair<const char*, std::string> choices[] = {{"Tab space", m_strPreview},
                                                           {"Tab space", m_strMap}};
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.second);
        ASSERT_TRUE(CToolUnderX::Key(choice.first));
        ASSERT_NO_FATAL_FAILURE(ChooseFile(choice.second, dialog));
    }
    // The agreement is ticked with Space; past the terms, Enter on Publish sends the entry.
    ASSERT_TRUE(CToolUnderX::Key("Tab space Tab Tab Return"));
    ASSERT_TRUE(m_Tool.WaitForWindowGone(m_strPublishTitle, 15000)) << m_Tool.Output();
    ASSERT_TRUE(m_Tool.WaitForWindows({m_strBrowserTitle}, browser)) << m_Tool.Output();
    ASSERT_TRUE(CToolUnderX::Focus(browser));
    ASSERT_TRUE(CToolUnderX::Key("alt+F4"));
    ASSERT_EQ(m_Tool.WaitForExit(), 0) << m_Tool.Output();

    std::vector<RemoteStorageGetPublishedFileDetailsResult_t> entries;
    ASSERT_TRUE(m_Tool.ReadPublishedEntries(entries));
    ASSERT_EQ(entries.size(), 1u) << "Enter published once";
    EXPECT_STREQ(entries[0].m_rgchTitle, "Keyed Level");
    EXPECT_STREQ(entries[0].m_rgchDescription, "Chosen, typed and sent with keys.");
    EXPECT_EQ(SplitTags(entries[0].m_rgchTags), kMapTags);
    const std::string strMapBytes(m_MapBytes.begin(), m_MapBytes.end());
    EXPECT_EQ(m_Tool.ReadCloudFile("mymaps/e2e_level.bsp"), strMapBytes);
    EXPECT_EQ(ReadJPEGFacts(m_Tool.ReadCloudFile("mymaps/e2e_level_thumb.jpg")).m_nWide, 555);
}

// The text entries' edit menu inside the publish dialog: Escape closes only the menu, and its
// rows chosen with the mouse or with the keys cut, copy and paste; each entry's text and the
// clipboard are read back as any other program reads the clipboard.
TEST_F(ToolWindowTest, TheEditMenuInThePublishDialogTakesItsKeysAndItsClicks)
{
    WriteFiles();
    ASSERT_TRUE(m_Tool.Start({"-map", m_strMap, "-preview", m_strPreview}));
    tool_x::XWindowInfo dialog, menu;
    ASSERT_TRUE(m_Tool.WaitForWindows({m_strPublishTitle, m_strBrowserTitle}, dialog))
        << m_Tool.Output();
    ASSERT_NO_FATAL_FAILURE(TypeInto(dialog, kPublishLayout, "FileTitle", "Hello"));
    ASSERT_TRUE(CToolUnderX::Key("ctrl+a"));
    ASSERT_NO_FATAL_FAILURE(OpenEditMenu(dialog, "FileTitle", menu));
    ASSERT_TRUE(CToolUnderX::Key("Escape"));
    ASSERT_NO_FATAL_FAILURE(WaitForTheDialog());

    // Copy with the mouse; Home first where the keys choose, as the pointer lights a row.
    ASSERT_TRUE(CToolUnderX::Key("ctrl+a"));
    ASSERT_NO_FATAL_FAILURE(OpenEditMenu(dialog, "FileTitle", menu));
    ASSERT_NO_FATAL_FAILURE(ChooseRow(menu, 1));
    EXPECT_EQ(XClipboardOnce("Hello"), "Hello");
    ASSERT_NO_FATAL_FAILURE(TypeInto(dialog, kPublishLayout, "FileDesc", "Draft"));
    ASSERT_TRUE(CToolUnderX::Key("ctrl+a"));
    ASSERT_NO_FATAL_FAILURE(OpenEditMenu(dialog, "FileDesc", menu));
    ASSERT_TRUE(CToolUnderX::Key("Home Return")); // cut
    ASSERT_NO_FATAL_FAILURE(WaitForTheDialog());
    EXPECT_EQ(XClipboardOnce("Draft"), "Draft");
    ASSERT_NO_FATAL_FAILURE(OpenEditMenu(dialog, "FileDesc", menu));
    ASSERT_NO_FATAL_FAILURE(ChooseRow(menu, 2)); // paste
    // The description holds the pasted text: a mark typed after it, the whole copied.
    ASSERT_TRUE(CToolUnderX::Key("End question ctrl+a ctrl+c"));
    EXPECT_EQ(XClipboardOnce("Draft?"), "Draft?");
    ASSERT_TRUE(CToolUnderX::Click(dialog, LayoutRect(kPublishLayout, "FileTitle")));
    ASSERT_TRUE(CToolUnderX::Key("End"));
    ASSERT_NO_FATAL_FAILURE(OpenEditMenu(dialog, "FileTitle", menu));
    ASSERT_TRUE(CToolUnderX::Key("Home Down Down Return")); // paste
    ASSERT_NO_FATAL_FAILURE(WaitForTheDialog());
    ASSERT_TRUE(CToolUnderX::Key("ctrl+a ctrl+c"));
    EXPECT_EQ(XClipboardOnce("HelloDraft?"), "HelloDraft?");
    m_Tool.Signal(SIGTERM);
    EXPECT_EQ(m_Tool.WaitForExit(), 0) << m_Tool.Output();
}

// The file dialog opened from the publish dialog: its "Files of type" list takes Escape and
// Enter while it is open, and only then does Escape reach the file dialog.
TEST_F(ToolWindowTest, TheFileDialogsTypeListTakesItsKeysInsideThePublishDialog)
{
    WriteFiles();
    ASSERT_TRUE(m_Tool.Start({"-map", m_strMap, "-preview", m_strPreview}));
    tool_x::XWindowInfo dialog, chooser, list;
    ASSERT_TRUE(m_Tool.WaitForWindows({m_strPublishTitle, m_strBrowserTitle}, dialog))
        << m_Tool.Output();
    ASSERT_TRUE(CToolUnderX::Click(dialog, LayoutRect(kPublishLayout, "PreviewBrowse")));
    const std::vector<std::string> windows = {"Select File", m_strPublishTitle, m_strBrowserTitle};
    ASSERT_TRUE(m_Tool.WaitForWindows(windows, chooser)) << m_Tool.Output();
    // The list's box sits 12 pixels above the dialog's bottom edge, 24 tall; the two clicks go
    // to two places of it, so that they never make a double click.
    const std::pair<const char*, int> cases[] = {{"Escape", 150}, {"Down Return", 250}};
    for (const auto& [pszKeys, x] : cases) {
        SCOPED_TRACE(pszKeys);
        ASSERT_TRUE(CToolUnderX::ClickAt(chooser.m_nX + x, chooser.m_nY + chooser.m_nTall - 24));
        ASSERT_TRUE(m_Tool.WaitForMappedWindows(
            {"", "Select File", m_strPublishTitle, m_strBrowserTitle}, list));
        ASSERT_TRUE(CToolUnderX::Key(pszKeys));
        ASSERT_TRUE(m_Tool.WaitForWindows(windows, chooser)) << "only the list closes";
    }
    ASSERT_TRUE(CToolUnderX::Key("Escape"));
    ASSERT_TRUE(m_Tool.WaitForMappedWindows({m_strPublishTitle, m_strBrowserTitle}, dialog));
}

TEST_F(ToolWindowTest, AnEmptyCommunityAddressOpensNothing)
{
    WriteFiles();
    m_Tool.OverrideToolSettings("\"QelMapPublishSettings\"\n{\n\t\"ConsumerAppId\"\t\"97101\"\n"
                                "\t\"CommunitySite\"\t\"\"\n\t\"CommunitySiteBeta\"\t\"\"\n}\n");
    ASSERT_TRUE(m_Tool.Start({"-map", m_strMap, "-preview", m_strPreview}));
    tool_x::XWindowInfo dialog;
    ASSERT_TRUE(m_Tool.WaitForWindows({m_strPublishTitle, m_strBrowserTitle}, dialog))
        << m_Tool.Output();
    TypeInto(dialog, kPublishLayout, "FileTitle", "Quiet");
    ASSERT_TRUE(CToolUnderX::Click(dialog, LayoutRect(kPublishLayout, "ViewTerms")));
    ASSERT_TRUE(CToolUnderX::Click(dialog, LayoutRect(kPublishLayout, "CheckboxFabrion")));
    ASSERT_TRUE(CToolUnderX::Click(dialog, LayoutRect(kPublishLayout, "ButtonPublish")));
    // The tool has ended: neither the agreement nor the entry's page was opened meanwhile.
    ASSERT_EQ(m_Tool.WaitForExit(15000), 0) << m_Tool.Output();
    std::vector<RemoteStorageGetPublishedFileDetailsResult_t> entries;
    ASSERT_TRUE(m_Tool.ReadPublishedEntries(entries));
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_TRUE(m_Tool.OpenedAddresses().empty());
}

} // namespace

TEST_F(ToolWindowTest, AfterAPublishAndAnUpdateOnlyOneButtonOfTheWindowIsFramed)
{
    // The buttons of the window with orange pixels (the key-focus border) inside.
    auto FramedButtons = [](const tool_x::XWindowInfo& window) {
        const tool_x::ScreenPicture picture = CToolUnderX::SettledPicture(window);
        if (picture.m_Bytes.empty())
            return std::vector<std::string>{"no settled picture"};
        std::vector<std::string> framed;
        for (const char* pszButton :
             {"AddFile", "EditFile", "DeleteFile", "Refresh", "CloseButton"}) {
            const ControlRect rect = LayoutRect(kBrowserLayout, pszButton);
            int nOrange = 0;
            for (int y = rect.m_nY; y < rect.m_nY + rect.m_nTall; ++y)
                for (int x = rect.m_nX; x < rect.m_nX + rect.m_nWide; ++x) {
                    const uint8_t* p = &picture.m_Bytes[(size_t(y) * picture.m_nWide + x) * 4];
                    nOrange += p[0] > 230 && std::abs(p[1] - 155) < 25 && p[2] < 25;
                }
            if (nOrange > 20)
                framed.push_back(pszButton);
        }
        return framed;
    };
    WriteFiles();
    ASSERT_TRUE(m_Tool.Start());
    tool_x::XWindowInfo browser, dialog;
    ASSERT_TRUE(m_Tool.WaitForWindows({m_strBrowserTitle}, browser)) << m_Tool.Output();
    const ControlRect list = LayoutRect(kBrowserLayout, "PublishedFileList");
    // Opens the dialog with the button, types the title, lets the dialog's own buttons do the
    // rest and sends the entry; then the window frames only the button given, and none once the
    // first row has been clicked.
    auto SendThroughDialog = [&](const char* pszOpen, const char* pszTitle,
                                 const std::vector<const char*>& chooseWith,
                                 const char* pszFramedAfter) {
        SCOPED_TRACE(pszOpen);
        ASSERT_TRUE(CToolUnderX::Click(browser, LayoutRect(kBrowserLayout, pszOpen)));
        ASSERT_TRUE(m_Tool.WaitForWindows({m_strPublishTitle, m_strBrowserTitle}, dialog))
            << m_Tool.Output();
        TypeInto(dialog, kPublishLayout, "FileTitle", pszTitle);
        for (const char* pszChooser : chooseWith) {
            ASSERT_TRUE(CToolUnderX::Click(dialog, LayoutRect(kPublishLayout, pszChooser)));
            ASSERT_NO_FATAL_FAILURE(ChooseFile(
                std::string(pszChooser) == "MapBrowse" ? m_strMap : m_strPreview, dialog));
        }
        ASSERT_TRUE(CToolUnderX::Click(dialog, LayoutRect(kPublishLayout, "CheckboxFabrion")));
        ASSERT_TRUE(CToolUnderX::Click(dialog, LayoutRect(kPublishLayout, "ButtonPublish")));
        ASSERT_TRUE(m_Tool.WaitForWindowGone(m_strPublishTitle, 15000)) << m_Tool.Output();
        ASSERT_TRUE(m_Tool.WaitForWindows({m_strBrowserTitle}, browser)) << m_Tool.Output();
        EXPECT_EQ(FramedButtons(browser), std::vector<std::string>{pszFramedAfter});
        ASSERT_TRUE(
            CToolUnderX::ClickAt(browser.m_nX + list.m_nX + 60, browser.m_nY + list.m_nY + 28));
        EXPECT_EQ(FramedButtons(browser), std::vector<std::string>{}) << "the row has the focus";
    };
    // A new entry keeps the focus on Add; an update disables Edit as the list is read again,
    // and the focus moves on to Refresh.
    SendThroughDialog("AddFile", "Glimmer Run", {"PreviewBrowse", "MapBrowse"}, "AddFile");
    SendThroughDialog("EditFile", "Glimmer Run II", {}, "Refresh");

    ASSERT_TRUE(CToolUnderX::Click(browser, LayoutRect(kBrowserLayout, "CloseButton")));
    ASSERT_EQ(m_Tool.WaitForExit(), 0) << m_Tool.Output();
    std::vector<RemoteStorageGetPublishedFileDetailsResult_t> entries;
    ASSERT_TRUE(m_Tool.ReadPublishedEntries(entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_STREQ(entries[0].m_rgchTitle, "Glimmer Run II");
}

// The rows a notch moves within the window's kept pixels reach the X server with those painted
// anew: notches down and as many up show the window as it was.
TEST_F(ToolWindowTest, WheelNotchesOverTheListMoveItsRowsAndBackAgain)
{
    std::vector<std::string> titles;
    for (int i = 0; i < 40; ++i)
        titles.push_back("Level " + std::to_string(i));
    ASSERT_TRUE(m_Tool.PublishEntries(titles));
    ASSERT_TRUE(m_Tool.Start());
    tool_x::XWindowInfo browser;
    ASSERT_TRUE(m_Tool.WaitForWindows({m_strBrowserTitle}, browser)) << m_Tool.Output();
    const ControlRect list = LayoutRect(kBrowserLayout, "PublishedFileList");
    const int x = browser.m_nX + list.m_nX + list.m_nWide / 2;
    const int y = browser.m_nY + list.m_nY + list.m_nTall / 2;
    ASSERT_TRUE(CToolUnderX::MovePointer(x, y));
    const tool_x::ScreenPicture before = CToolUnderX::SettledPicture(browser);
    ASSERT_FALSE(before.m_Bytes.empty());
    // Pixels of the two pictures that differ.
    auto Differing = [](const tool_x::ScreenPicture& a, const tool_x::ScreenPicture& b) {
        size_t nDiffering = 0;
        for (size_t i = 0; i + 2 < std::min(a.m_Bytes.size(), b.m_Bytes.size()); i += 4)
            nDiffering += a.m_Bytes[i] != b.m_Bytes[i] || a.m_Bytes[i + 1] != b.m_Bytes[i + 1] ||
                          a.m_Bytes[i + 2] != b.m_Bytes[i + 2];
        return nDiffering;
    };
    // The list starts at its first row: a notch down, then two sent at once, then three up
    // again, as fast as they go, bring back the first picture.
    ASSERT_TRUE(CToolUnderX::ClickAt(x, y, 5));
    const tool_x::ScreenPicture oneDown = CToolUnderX::SettledPicture(browser);
    EXPECT_GT(Differing(before, oneDown), 0u) << "a notch down moved nothing";
    ASSERT_TRUE(CToolUnderX::ClickAt(x, y, 5));
    ASSERT_TRUE(CToolUnderX::ClickAt(x, y, 5));
    const tool_x::ScreenPicture threeDown = CToolUnderX::SettledPicture(browser);
    EXPECT_GT(Differing(oneDown, threeDown), 0u) << "two notches down moved nothing";
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(CToolUnderX::ClickAt(x, y, 4));
    const tool_x::ScreenPicture after = CToolUnderX::SettledPicture(browser);
    EXPECT_EQ(after.m_nWide, before.m_nWide);
    EXPECT_EQ(Differing(before, after), 0u);
    ASSERT_TRUE(CToolUnderX::Click(browser, LayoutRect(kBrowserLayout, "CloseButton")));
    ASSERT_EQ(m_Tool.WaitForExit(), 0) << m_Tool.Output();
}
