// File access through the module: text and binary reads, replacing writes and their failures,
// where writes go, sizes, times, the read-only mark, full paths and read buffers.
#include "TrovashFixture.h"
#include "corelib/utlbytestream.h"
#include "testsupport/Deadline.h"

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace trovash_test {
namespace {

// Exercises file access through m_pFiles and m_pFS against real folders, and checks the result
// with plain helpers that bypass the module. The fixture mounts one LOCAL and one MOD folder; with
// a null path ID, reads find files in MOD while new files land in LOCAL. A replacing write leaves
// the old file in place until Close succeeds, whereas append and update change the file directly.
// Names match without regard to case, and refused calls answer with null, false or -1.
class TrovashFileAccess : public TrovashTest
{
  protected:
    void SetUp() override
    {
        TrovashTest::SetUp();
        m_Mod = Folder("mod");
        m_Local = Folder("local");
        m_pFS->AddSearchPath(m_Local.c_str(), "LOCAL");
        m_pFS->AddSearchPath(m_Mod.c_str(), "MOD");
    }
    // Writes the text through the module; false when Open or Close fails.
    bool WriteThrough(const char* pszName, const char* pszPathID, const std::string& text)
    {
        FileHandle_t hFile = m_pFiles->Open(pszName, "wb", pszPathID);
        if (!hFile)
            return false;
        // The result of Write is not looked at, because a failed write also makes Close return
        // false.
        m_pFiles->Write(text.data(), static_cast<int>(text.size()), hFile);
        return m_pFiles->Close(hFile);
    }
    std::string m_Mod, m_Local;
};

TEST_F(TrovashFileAccess, TextModeFoldsCarriageReturnLineFeed)
{
    EXPECT_TRUE(WriteWholeFile(m_Mod + "/t.txt", "a\r\nb\rc\n\r\n\r\r\nend\r"));
    // A carriage return is dropped only when a line feed follows directly. The lone one after b
    // and the last byte stay, and "\r\r\n" becomes "\r\n", so 16 bytes read as 13.
    EXPECT_EQ(ReadThrough("t.txt", "MOD", "rt"), "a\nb\rc\n\n\r\nend\r");
    EXPECT_EQ(ReadThrough("t.txt", "MOD", "rb"), "a\r\nb\rc\n\r\n\r\r\nend\r");

    // One byte per call: a CR LF pair is never split into two results.
    FileHandle_t hFile = m_pFiles->Open("t.txt", "rt", "MOD");
    ASSERT_NE(hFile, nullptr);
    std::string text;
    char c;
    // To drop a carriage return the reader has to see the byte after it, even when one byte is
    // asked for. At the end of the file there is none, and the last one is still delivered.
    while (m_pFiles->Read(&c, 1, hFile) == 1)
        text += c;
    EXPECT_EQ(text, "a\nb\rc\n\n\r\nend\r");
    EXPECT_EQ(m_pFiles->Size(hFile), 16) << "the size is the size on disk";
    m_pFiles->Close(hFile);
}

TEST_F(TrovashFileAccess, AReplacingWriteShowsOnlyAtClose)
{
    EXPECT_TRUE(WriteWholeFile(m_Mod + "/r.txt", "old"));
    FileHandle_t hFile = m_pFiles->Open("r.txt", "wb", "MOD");
    ASSERT_NE(hFile, nullptr);
    EXPECT_EQ(m_pFiles->Write("new!", 4, hFile), 4);
    // Position and size describe the new data through the handle, while the name on disk still
    // shows the old file.
    EXPECT_EQ(m_pFiles->GetPosition(hFile), 4);
    EXPECT_EQ(m_pFiles->Size(hFile), 4);
    EXPECT_EQ(ReadWholeFile(m_Mod + "/r.txt"), "old");
    EXPECT_TRUE(m_pFiles->Close(hFile));
    EXPECT_EQ(ReadWholeFile(m_Mod + "/r.txt"), "new!");
    EXPECT_EQ(ListFolder(m_Mod), (std::vector<std::string>{"r.txt"})) << "no temporary left";
}

TEST_F(TrovashFileAccess, EveryReplacingWriteTakesNamesUpToTheSystemsLimit)
{
    // The temporary file beside the target must fit the folder-entry limit (255 bytes) too.
    for (const size_t nLength : {size_t(8), size_t(247), size_t(248), size_t(255)}) {
        // The length includes the ending: 255 means 251 letters and ".jpg".
        const std::string name = std::string(nLength - 4, 'n') + ".jpg";
        SCOPED_TRACE(nLength);
        EXPECT_TRUE(WriteWholeFile(m_Local + "/" + name, "old"));
        EXPECT_TRUE(WriteThrough(name.c_str(), "LOCAL", "opened"));
        EXPECT_EQ(ReadWholeFile(m_Local + "/" + name), "opened");

        // The same name goes through each way of replacing a file: an opened handle, a whole
        // buffer and an asynchronous request.
        CUtlByteStream buffer;
        buffer.WriteBytes("whole", 5);
        EXPECT_TRUE(m_pFiles->WriteWholeFile(name.c_str(), "LOCAL", buffer));
        EXPECT_EQ(ReadWholeFile(m_Local + "/" + name), "whole");

        FSAsyncControl_t request = 0;
        ASSERT_EQ(m_pFS->AsyncWriteFile(name.c_str(), "async", 5, false, false, &request),
                  FSASYNC_OK);
        EXPECT_EQ(m_pFS->FinishAsync(request, true), FSASYNC_OK);
        m_pFS->ReleaseAsync(request);
        EXPECT_EQ(ReadWholeFile(m_Local + "/" + name), "async");
        EXPECT_EQ(ListFolder(m_Local), (std::vector<std::string>{name})) << "no temporary left";
        // Removed so that the next round's folder listing again holds a single name.
        unlink((m_Local + "/" + name).c_str());
    }
}

TEST_F(TrovashFileAccess, AFailedWriteReportsFailureAndKeepsTheOldFile)
{
    EXPECT_TRUE(WriteWholeFile(m_Mod + "/keep.txt", "precious"));
    // A file-size limit makes the write fail at the system level.
    void (*pfnPrevious)(int) = signal(SIGXFSZ, SIG_IGN);
    rlimit previous;
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be put back
    // without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    const std::string big(100000, 'x');
    FileHandle_t hFile = m_pFiles->Open("keep.txt", "wb", "MOD");
    bool bClosed = true;
    int nWritten = -1;
    // A plain if instead of an ASSERT: leaving the test here would keep the small limit in force
    // for the rest of the process. The checks wait until it is restored.
    if (hFile) {
        nWritten = m_pFiles->Write(big.data(), static_cast<int>(big.size()), hFile);
        bClosed = m_pFiles->Close(hFile);
    }
    // A null request pointer is allowed; the caller then has no handle with which to learn the
    // outcome.
    const int nAsync = m_pFS->AsyncWriteFile((m_Mod + "/keep.txt").c_str(), big.data(),
                                             static_cast<int>(big.size()), false, false, nullptr);
    FSAsyncControl_t request = 0;
    m_pFS->AsyncWriteFile((m_Mod + "/keep.txt").c_str(), big.data(), static_cast<int>(big.size()),
                          false, false, &request);
    // Waits while the limit still applies. Requests run in order, so the one queued without a
    // handle has also finished by now.
    const int nStatus = m_pFS->FinishAsync(request, true);
    m_pFS->ReleaseAsync(request);

    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, pfnPrevious);
    // Checked before nWritten, whose starting value of -1 would pass the next comparison if the
    // file had never been opened.
    ASSERT_NE(hFile, nullptr);
    EXPECT_LT(nWritten, static_cast<int>(big.size()));
    EXPECT_FALSE(bClosed);
    EXPECT_EQ(nAsync, FSASYNC_OK) << "queued; the failure shows in the status";
    EXPECT_EQ(nStatus, FSASYNC_ERR_FAILURE);
    EXPECT_EQ(ReadWholeFile(m_Mod + "/keep.txt"), "precious");
    EXPECT_EQ(ListFolder(m_Mod), (std::vector<std::string>{"keep.txt"}));
}

TEST_F(TrovashFileAccess, WritesGoToTheFirstFolderOfTheirID)
{
    const std::string mod2 = Folder("mod2");
    m_pFS->AddSearchPath(mod2.c_str(), "MOD");
    // Only the second MOD folder has the file, yet the write must create one in the first and
    // leave this one alone.
    EXPECT_TRUE(WriteWholeFile(mod2 + "/cfg.txt", "second"));
    ASSERT_TRUE(WriteThrough("cfg.txt", "MOD", "first"));
    EXPECT_EQ(ReadWholeFile(m_Mod + "/cfg.txt"), "first");
    EXPECT_EQ(ReadWholeFile(mod2 + "/cfg.txt"), "second");

    // A differently cased existing file is replaced, not joined by a second spelling.
    EXPECT_TRUE(WriteWholeFile(m_Local + "/Thumb.JPG", "old"));
    ASSERT_TRUE(WriteThrough("thumb.jpg", "LOCAL", "new"));
    EXPECT_EQ(ListFolder(m_Local), (std::vector<std::string>{"Thumb.JPG"}));
    EXPECT_EQ(ReadWholeFile(m_Local + "/Thumb.JPG"), "new");

    // No folder is created on the way, and a folder is not a file.
    EXPECT_FALSE(WriteThrough("missing/x.txt", "MOD", "x"));
    // Creates a folder inside m_Mod, so the name "sub" exists there but cannot be opened as a
    // file, for writing or for reading.
    Folder("mod/sub");
    EXPECT_FALSE(WriteThrough("sub", "MOD", "x"));
    EXPECT_EQ(m_pFiles->Open("sub", "rb", "MOD"), nullptr);
}

TEST_F(TrovashFileAccess, AppendAndUpdateWorkOnTheFileItself)
{
    EXPECT_TRUE(WriteWholeFile(m_Mod + "/log.txt", "one\n"));
    FileHandle_t hFile = m_pFiles->Open("log.txt", "ab", "MOD");
    ASSERT_NE(hFile, nullptr);
    m_pFiles->Write("two\n", 4, hFile);
    // An append has no temporary file, so flushed bytes are visible under the name before Close.
    EXPECT_TRUE(m_pFiles->Flush(hFile));
    EXPECT_EQ(ReadWholeFile(m_Mod + "/log.txt"), "one\ntwo\n");
    EXPECT_TRUE(m_pFiles->Close(hFile));

    hFile = m_pFiles->Open("log.txt", "r+b", "MOD");
    ASSERT_NE(hFile, nullptr);
    // Offset 4 is the start of "two". Overwriting three bytes there leaves the line feed after
    // them and the length of 8 as they were.
    EXPECT_TRUE(m_pFiles->Seek(hFile, 4, FILESYSTEM_SEEK_HEAD));
    m_pFiles->Write("TWO", 3, hFile);
    // Tail offsets count from the end: 8 - 1 = 7.
    EXPECT_TRUE(m_pFiles->Seek(hFile, -1, FILESYSTEM_SEEK_TAIL));
    EXPECT_EQ(m_pFiles->GetPosition(hFile), 7);
    EXPECT_TRUE(m_pFiles->Close(hFile));
    EXPECT_EQ(ReadWholeFile(m_Mod + "/log.txt"), "one\nTWO\n");
}

TEST_F(TrovashFileAccess, ByNameQueriesReportSizeTimeAndTheReadOnlyMark)
{
    EXPECT_TRUE(WriteWholeFile(m_Mod + "/map.bsp", std::string(1234, 'm')));
    // The first value is the access time and the second the modification time. They differ so that
    // the check on GetFileTime can tell which one is reported.
    utimbuf times{1000000000, 1300000000};
    ASSERT_EQ(utime((m_Mod + "/map.bsp").c_str(), &times), 0);
    Folder("mod/maps");

    EXPECT_EQ(m_pFiles->SizeByName("MAP.BSP", "MOD"), 1234);
    EXPECT_EQ(m_pFiles->GetFileTime("map.bsp", nullptr), 1300000000);
    EXPECT_TRUE(m_pFiles->FileExists("map.bsp", "MOD"));
    EXPECT_TRUE(m_pFiles->IsFileWritable("map.bsp", "MOD"));
    ASSERT_EQ(chmod((m_Mod + "/map.bsp").c_str(), 0444), 0);
    EXPECT_FALSE(m_pFiles->IsFileWritable("map.bsp", "MOD"));

    // TrovashFolders are not files; missing names give -1.
    EXPECT_FALSE(m_pFiles->FileExists("maps", "MOD"));
    EXPECT_TRUE(m_pFS->IsFolder("MAPS", "MOD"));
    EXPECT_EQ(m_pFiles->SizeByName("maps", "MOD"), -1);
    EXPECT_EQ(m_pFiles->SizeByName("nothing.bsp", nullptr), -1);
    EXPECT_EQ(m_pFiles->GetFileTime("nothing.bsp", nullptr), -1);
    EXPECT_FALSE(m_pFiles->IsFileWritable("nothing.bsp", nullptr));
}

// A named pipe (a file a user may name) is no file: every read and query answers as for a
// missing name, at once, never waiting for a writer.
TEST_F(TrovashFileAccess, ANamedPipeReadsAsAMissingFileWithoutWaiting)
{
    // Mode 0600 lets this user read and write the pipe, so a refusal comes from its kind and not
    // from its permissions.
    ASSERT_EQ(mkfifo((m_Mod + "/pipe.bsp").c_str(), 0600), 0);
    const std::string strAbsolute = m_Mod + "/pipe.bsp";
    // A blocking open of a pipe for reading waits until a writer appears, and none does here, so
    // the whole set of calls runs under a time limit.
    testsupport::ExpectFinishesWithin(10000, [&] {
        // The spellings cover an exact match, a match that needs case folding and an absolute
        // path.
        for (const char* pszName : {"pipe.bsp", "PIPE.bsp", strAbsolute.c_str()}) {
            SCOPED_TRACE(pszName);
            for (const char* pszOptions : {"rb", "rt", "r+b"})
                EXPECT_EQ(m_pFiles->Open(pszName, pszOptions, "MOD"), nullptr) << pszOptions;
            CUtlByteStream buffer;
            EXPECT_FALSE(m_pFiles->ReadWholeFile(pszName, "MOD", buffer));
            EXPECT_FALSE(m_pFiles->FileExists(pszName, "MOD"));
            EXPECT_EQ(m_pFiles->SizeByName(pszName, "MOD"), -1);
            EXPECT_EQ(m_pFiles->GetFileTime(pszName, "MOD"), -1);
            EXPECT_FALSE(m_pFiles->IsFileWritable(pszName, "MOD"));
        }
    });
}

TEST_F(TrovashFileAccess, ResolveFullPathGivesTheFileOrWhereAWriteWouldGo)
{
    EXPECT_TRUE(WriteWholeFile(m_Mod + "/Dialog.res", "x"));
    char path[512];
    // Backslashes count as separators, and "resource\.." cancels out although no such folder was
    // made. The result carries the spelling found on disk.
    EXPECT_STREQ(m_pFS->ResolveFullPath("resource\\..\\dialog.res", "MOD", path, sizeof(path)),
                 (m_Mod + "/Dialog.res").c_str());
    EXPECT_STREQ(m_pFS->ResolveFullPath("dialog.res", nullptr, path, sizeof(path)),
                 (m_Mod + "/Dialog.res").c_str());
    // For a name that does not exist, the answer is where a write would create it: in the folder
    // of the given ID, or in LOCAL when the ID is null.
    EXPECT_STREQ(m_pFS->ResolveFullPath("new.res", "MOD", path, sizeof(path)),
                 (m_Mod + "/new.res").c_str());
    EXPECT_STREQ(m_pFS->ResolveFullPath("new.res", nullptr, path, sizeof(path)),
                 (m_Local + "/new.res").c_str());
    // A path that does not fit is not cut into another path.
    char small[8];
    // On failure the buffer is emptied too, so a caller that ignores the null finds no partial
    // path in it.
    EXPECT_EQ(m_pFS->ResolveFullPath("dialog.res", "MOD", small, sizeof(small)), nullptr);
    EXPECT_STREQ(small, "");

    EXPECT_STREQ(m_pFS->FindLocalPath("DIALOG.RES", path, sizeof(path)),
                 (m_Mod + "/Dialog.res").c_str());
    // Unlike ResolveFullPath, this answers only for files that exist and never with a place to
    // write.
    EXPECT_EQ(m_pFS->FindLocalPath("new.res", path, sizeof(path)), nullptr);
}

// A name that ends in a separator names a folder: nothing is opened for writing, nothing is
// made, and there is no full path for it.
TEST_F(TrovashFileAccess, ANameEndingInASeparatorIsNoFileToWrite)
{
    for (const char* pszName : {"fresh/", "fresh\\", "sub/fresh/"}) {
        SCOPED_TRACE(pszName);
        EXPECT_EQ(m_pFiles->Open(pszName, "wb", "MOD"), nullptr);
        EXPECT_EQ(m_pFiles->Open(pszName, "ab", nullptr), nullptr);
        // Filled beforehand so that the empty string below proves that the refused call cleared
        // it.
        char path[512] = "unchanged";
        EXPECT_EQ(m_pFS->ResolveFullPath(pszName, "MOD", path, sizeof(path)), nullptr);
        EXPECT_STREQ(path, "");
    }
    // Both folders are still empty: no file was made, and neither was the folder "sub".
    EXPECT_EQ(ListFolder(m_Mod), std::vector<std::string>{});
    EXPECT_EQ(ListFolder(m_Local), std::vector<std::string>{});
}

TEST_F(TrovashFileAccess, ReadBuffersHoldWhatTheCallerAsked)
{
    EXPECT_TRUE(WriteWholeFile(m_Mod + "/kv.txt", "\"Dialog\" { }"));
    FileHandle_t hFile = m_pFiles->Open("kv.txt", "rb", "MOD");
    ASSERT_NE(hFile, nullptr);
    int nOffset = 0, nSize = 0, nBuffer = 0;
    EXPECT_FALSE(m_pFS->GetReadAlignment(hFile, &nOffset, &nSize, &nBuffer));
    // The three values started at 0, so a sum of 3 shows that the call fills them although it
    // returns false.
    EXPECT_EQ(nOffset + nSize + nBuffer, 3);
    const int64_t nFileSize = m_pFiles->Size(hFile);
    ASSERT_EQ(nFileSize, 12);
    char* pBuffer = static_cast<char*>(m_pFS->AllocReadBuffer(hFile, 14));
    ASSERT_NE(pBuffer, nullptr);
    // A marker just past the first eight bytes, to show whether the next read writes beyond the
    // size it was given.
    pBuffer[8] = '#';
    // The second argument is the room in the buffer and the third the bytes wanted; the smaller
    // one wins, so 8 of 12 are read.
    EXPECT_EQ(m_pFS->ReadIntoBuffer(pBuffer, 8, 12, hFile), 8) << "never past the buffer";
    EXPECT_EQ(pBuffer[8], '#');
    // Continues at file offset 8 with 6 of the 14 bytes left and asks for the remaining 4, which
    // overwrite the marker.
    EXPECT_EQ(m_pFS->ReadIntoBuffer(pBuffer + 8, 6, 4, hFile), 4);
    EXPECT_EQ(std::string(pBuffer, 12), "\"Dialog\" { }");
    m_pFS->FreeReadBuffer(pBuffer);
    EXPECT_TRUE(m_pFiles->Close(hFile));
}

TEST_F(TrovashFileAccess, BadOptionsAndHandlesAreRefused)
{
    EXPECT_TRUE(WriteWholeFile(m_Mod + "/f.txt", "f"));
    EXPECT_EQ(m_pFiles->Open("f.txt", "", "MOD"), nullptr);
    EXPECT_EQ(m_pFiles->Open("f.txt", "x", "MOD"), nullptr);
    // A valid first letter is not enough; an unknown letter after it is refused as well.
    EXPECT_EQ(m_pFiles->Open("f.txt", "rq", "MOD"), nullptr);
    EXPECT_EQ(m_pFiles->Open(nullptr, "rb", "MOD"), nullptr);
    EXPECT_EQ(m_pFiles->Open("", "wb", "MOD"), nullptr);
    char c;
    // An invalid handle gives each call's own failure value: no bytes read, a size of -1, and
    // false from Close.
    EXPECT_EQ(m_pFiles->Read(&c, 1, FILESYSTEM_INVALID_HANDLE), 0);
    EXPECT_EQ(m_pFiles->Size(FILESYSTEM_INVALID_HANDLE), -1);
    EXPECT_FALSE(m_pFiles->Close(FILESYSTEM_INVALID_HANDLE));
}

TEST_F(TrovashFileAccess, ReadWholeFileAppendsTheRequestedBytes)
{
    EXPECT_TRUE(WriteWholeFile(m_Mod + "/map.bsp", "0123456789"));
    CUtlByteStream buffer;
    buffer.WriteBytes("head:", 5);
    ASSERT_TRUE(m_pFiles->ReadWholeFile("MAP.BSP", nullptr, buffer));
    EXPECT_EQ(std::string(static_cast<const char*>(buffer.Base()), buffer.TellMaxPut()),
              "head:0123456789");
    // The terminator sits just past the counted data: the size stays 5 + 10 = 15 and the zero byte
    // is at index 15.
    EXPECT_EQ(static_cast<const char*>(buffer.Base())[buffer.TellMaxPut()], '\0');

    struct Case
    {
        // A maximum of 0 means no limit, and the start is a byte offset: {3, 2} gives "234". A
        // start at or past the end, such as 10 or 99, still succeeds and reads nothing.
        int nMaxBytes, nStart;
        const char* pszExpected;
    };
    const Case cases[] = {{0, 0, "0123456789"}, {4, 0, "0123"}, {0, 7, "789"},
                          {3, 2, "234"},        {0, 10, ""},    {5, 99, ""}};
    for (const Case& c : cases) {
        CUtlByteStream part;
        ASSERT_TRUE(m_pFiles->ReadWholeFile("map.bsp", "MOD", part, c.nMaxBytes, c.nStart))
            << c.nMaxBytes << " " << c.nStart;
        // A read of no bytes may leave the buffer without memory, so a null base is replaced by an
        // empty string.
        EXPECT_EQ(std::string(static_cast<const char*>(part.Base() ? part.Base() : ""),
                              part.TellMaxPut()),
                  c.pszExpected)
            << c.nMaxBytes << " " << c.nStart;
    }

    // An emptied buffer whose memory still holds older bytes is read into in place: exactly the
    // file, terminated.
    CUtlByteStream reused;
    const std::string junk(64, 'j');
    reused.WriteBytes(junk.data(), 64);
    // Clear resets the positions but keeps the 64 old bytes. After the 7 new ones the next byte
    // would still be 'j' unless the read terminates the data itself.
    reused.Clear();
    ASSERT_TRUE(m_pFiles->ReadWholeFile("map.bsp", "MOD", reused, 0, 3));
    EXPECT_EQ(std::string(static_cast<const char*>(reused.Base()), reused.TellMaxPut()), "3456789");
    EXPECT_EQ(static_cast<const char*>(reused.Base())[reused.TellMaxPut()], '\0');
    EXPECT_EQ(reused.TellPut(), 7);

    // A missing file or an unmounted ID leaves the buffer as it was.
    EXPECT_FALSE(m_pFiles->ReadWholeFile("none.bsp", nullptr, buffer));
    EXPECT_FALSE(m_pFiles->ReadWholeFile("map.bsp", "SKIN", buffer));
    // Neither failed read added to or cut the 15 bytes from the first read.
    EXPECT_EQ(buffer.TellMaxPut(), 15);
    EXPECT_TRUE(buffer.IsValid());
}

TEST_F(TrovashFileAccess, ReadWholeFileUsesTheCallersAllocator)
{
    EXPECT_TRUE(WriteWholeFile(m_Mod + "/pic.png", "PNGDATA"));
    // Static because a lambda that converts to a plain function pointer cannot capture. It is set
    // to zero separately, since a static keeps its value if the test is repeated in one process.
    static int s_nCalls;
    s_nCalls = 0;
    auto pfnAlloc = [](const char*, unsigned int nBytes) -> void* {
        ++s_nCalls;
        return malloc(nBytes);
    };
    CUtlByteStream buffer;
    ASSERT_TRUE(m_pFiles->ReadWholeFile("pic.png", "MOD", buffer, 0, 0, pfnAlloc));
    EXPECT_EQ(s_nCalls, 1);
    EXPECT_TRUE(buffer.IsExternallyAllocated());
    EXPECT_EQ(std::string(static_cast<const char*>(buffer.Base()), buffer.TellMaxPut()), "PNGDATA");
    // The buffer does not own this block, so the pointer is fetched before ClearAndFree lets go of
    // it, and the test frees it with the partner of malloc.
    void* pBlock = buffer.Base();
    buffer.ClearAndFree();
    free(pBlock);
}

TEST_F(TrovashFileAccess, WriteWholeFileReplacesTheFileWithTheData)
{
    EXPECT_TRUE(WriteWholeFile(m_Local + "/out.jpg", "old old old"));
    CUtlByteStream buffer;
    buffer.WriteBytes("JPEG\0bytes", 10);
    buffer.SeekRead(CUtlByteStream::SEEK_HEAD, 3); // the read position plays no part
    ASSERT_TRUE(m_pFiles->WriteWholeFile("OUT.jpg", "LOCAL", buffer));
    // The length is given because the data holds a zero byte: 4 + 1 + 5 = 10. Built from the
    // literal alone, the expected string would stop after "JPEG".
    EXPECT_EQ(ReadWholeFile(m_Local + "/out.jpg"), std::string("JPEG\0bytes", 10));
    EXPECT_EQ(ListFolder(m_Local), (std::vector<std::string>{"out.jpg"}));

    CUtlByteStream empty;
    // An empty buffer is valid input and creates an empty file, in LOCAL because the ID is null.
    ASSERT_TRUE(m_pFiles->WriteWholeFile("empty.txt", nullptr, empty));
    EXPECT_EQ(ReadWholeFile(m_Local + "/empty.txt"), "");
    // A missing folder is not created on the way, and an ID that is not mounted has nowhere to
    // write, so both calls fail.
    EXPECT_FALSE(m_pFiles->WriteWholeFile("no/folder.txt", "LOCAL", buffer));
    EXPECT_FALSE(m_pFiles->WriteWholeFile("x.txt", "SKIN", buffer));
}

} // namespace
} // namespace trovash_test
