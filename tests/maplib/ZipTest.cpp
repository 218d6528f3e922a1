/*
 * Tests CZip from both sides: packages it saves are inspected byte by byte and parsed again, and
 * packages made by ZipBuilder or damaged on purpose are given to its parser. Most tests work in
 * memory, with Save() and ReadEntry() moving data out of the class; the later ones also use files,
 * descriptors and the temporary-file mode. The offsets in the checks are those of the zip format's
 * local header, central header and end record.
 */
#include "maplib/zip.h"

#include "MapTestSupport.h"
#include "corelib/utlbytestream.h"
#include "testsupport/Deadline.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {
// A failed read gives "<missing>", which keeps it apart from an entry that exists but is empty.
// The length is explicit, so zero bytes in the data survive.
std::string ReadEntry(CZip& zip, const char* pszName, bool bText = false)
{
    CUtlByteStream buffer;
    if (!zip.ReadFile(pszName, bText, buffer))
        return "<missing>";
    return std::string(static_cast<const char*>(buffer.Base()),
                       static_cast<size_t>(buffer.TellPut()));
}

// Returns a copy, as the buffer ends with the call. EXPECT_TRUE is used because the ASSERT macros
// cannot stand in a function that returns a value.
Bytes Save(CZip& zip)
{
    CUtlByteStream buffer;
    EXPECT_TRUE(zip.SaveToBuffer(buffer));
    const auto* p = static_cast<const uint8_t*>(buffer.Base());
    return Bytes(p, p + buffer.TellPut());
}

// Joins four bytes, lowest first: 50 4B 03 04 gives 0x04034B50. The top byte is made unsigned
// before its shift, so a value from 0x80 up does not run into the sign bit. The caller must make
// sure that at + 3 is inside the data.
uint32_t Read32(const Bytes& b, size_t at)
{
    return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) |
           static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t Read16(const Bytes& b, size_t at)
{
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// Adds entries of 11, 3 and 700 bytes. The mixed-case name is for lookups in another case, and the
// last entry is longer than the largest alignment used with it, 512.
void Fill(CZip& zip)
{
    zip.AddFileFromBuffer("Maps/First.txt", "first entry", 11, false);
    zip.AddFileFromBuffer("b.bin", "\x01\x02\x03", 3, false);
    const std::string big(700, 'z');
    zip.AddFileFromBuffer("materials/big.vtf", big.data(), static_cast<int>(big.size()), false);
}
} // namespace

TEST(CZip, RoundTripsWithEveryAlignment)
{
    // 0 stands for no alignment, and then the first argument of ForceAlignment is false as well.
    for (int nAlignment : {0, 4, 512}) {
        std::unique_ptr<CZip> zip(NewZipPackage(nullptr, false));
        zip->ForceAlignment(nAlignment > 0, true, nAlignment);
        Fill(*zip);
        const Bytes package = Save(*zip);
        EXPECT_EQ(zip->EstimateSize(), package.size()) << nAlignment;
        // The comment names the format and the alignment.
        const std::string comment(package.end() - 32, package.end());
        // The saved comment takes the last 32 bytes of the package; c_str() ends the comparison at
        // its first zero.
        EXPECT_EQ(std::string(comment.c_str()), "XZP1 " + std::to_string(nAlignment));

        std::unique_ptr<CZip> back(NewZipPackage(nullptr, false));
        ASSERT_TRUE(back->ParseFromBuffer(package.data(), static_cast<int>(package.size())));
        EXPECT_EQ(back->GetAlignment(), static_cast<unsigned int>(nAlignment));
        EXPECT_EQ(back->GetEntryCount(), 3);
        EXPECT_EQ(ReadEntry(*back, "maps/first.txt"), "first entry");
        EXPECT_EQ(ReadEntry(*back, "B.BIN"), "\x01\x02\x03");
        EXPECT_EQ(ReadEntry(*back, "materials/big.vtf"), std::string(700, 'z'));
        // Every entry's data starts on the alignment; the checksums match zlib's.
        for (size_t at = 0; Read32(package, at) == 0x04034B50;) {
            // The data follows 30 fixed bytes, the name and the extra field, which carries the
            // padding. With alignment 512, a header at 0 and a name of 14 bytes reach 44, so an
            // extra length of 468 puts the data at 512.
            const size_t nData = at + 30 + Read16(package, at + 26) + Read16(package, at + 28);
            if (nAlignment) {
                EXPECT_EQ(nData % static_cast<size_t>(nAlignment), 0u);
            }
            const uint32_t nSize = Read32(package, at + 18);
            EXPECT_EQ(Read32(package, at + 14),
                      static_cast<uint32_t>(crc32(0, package.data() + nData, nSize)));
            // The next header follows the data directly. After the last entry the central
            // directory's signature is found here, and the loop ends.
            at = nData + nSize;
        }
        // Saving the parsed package again gives the same bytes.
        EXPECT_EQ(Save(*back), package) << nAlignment;
    }
}

TEST(CZip, HeaderEndingOnABoundaryGetsAFullAlignment)
{
    CZip zip(nullptr, false);
    zip.ForceAlignment(true, true, 4);
    zip.AddFileFromBuffer("ab", "x", 1, false); // 30 + 2 = 32, on a boundary
    const Bytes package = Save(zip);
    // The extra length is 4 and not 0, so the data starts at 36. EstimateSize has to count these
    // four bytes too.
    EXPECT_EQ(Read16(package, 28), 4);
    EXPECT_EQ(zip.EstimateSize(), package.size());
}

TEST(CZip, NamesIgnoreCase)
{
    CZip zip(nullptr, false);
    zip.AddFileFromBuffer("Sound/Mixed.WAV", "x", 1, false);
    EXPECT_TRUE(zip.FileExists("SOUND/mixed.wav"));
    EXPECT_EQ(ReadEntry(zip, "sound/MIXED.wav"), "x");
    // The same name in another case replaces the entry, so the count stays 1 and the new data is
    // read under either spelling.
    zip.AddFileFromBuffer("sound/mixed.wav", "yy", 2, false);
    EXPECT_EQ(zip.GetEntryCount(), 1);
    EXPECT_EQ(ReadEntry(zip, "Sound/Mixed.WAV"), "yy");
    char szName[64];
    int nSize = 0;
    // Passing -1 starts the walk, and each call returns the index to pass next, or -1 at the end.
    // The names come back in lower case.
    EXPECT_EQ(zip.NextFileName(-1, szName, sizeof(szName), nSize), 0);
    EXPECT_STREQ(szName, "sound/mixed.wav");
    EXPECT_EQ(nSize, 2);
    EXPECT_EQ(zip.NextFileName(0, szName, sizeof(szName), nSize), -1);
    zip.RemoveFile("SOUND/MIXED.WAV");
    EXPECT_FALSE(zip.FileExists("sound/mixed.wav"));
}

TEST(CZip, TextEntriesStoreCarriageReturns)
{
    CZip zip(nullptr, false);
    zip.AddFileFromBuffer("t.txt", "a\nb\n", 4, true);
    int nSize = 0;
    char szName[16];
    zip.NextFileName(-1, szName, sizeof(szName), nSize);
    // Each of the two newlines gains a carriage return, so 4 bytes become 6. The stored form is
    // seen by a binary read, while a text read turns it back.
    EXPECT_EQ(nSize, 6);
    EXPECT_EQ(ReadEntry(zip, "t.txt"), "a\r\nb\r\n");
    const std::string text = ReadEntry(zip, "t.txt", true);
    // Compared only up to the first zero byte, whatever the buffer holds after the text.
    EXPECT_EQ(std::string(text.c_str()), "a\nb\n");
}

TEST(CZip, ForeignPackagesUseTheLocalHeadersOwnLengths)
{
    ZipBuilder::Entry a;
    a.name = "Dir/A.txt";
    a.data = ToBytes("alpha");
    // The local and central lengths differ on purpose. The data of this entry lies at 30 + 9 + 9 =
    // 48; the central extra length of 2 would give 41, inside the filler.
    a.nLocalExtra = 9;
    a.nCentralExtra = 2;
    a.nCentralComment = 3;
    ZipBuilder::Entry b;
    b.name = "b.txt";
    b.data = ToBytes("beta");
    b.nCentralExtra = 12;
    const Bytes package = ZipBuilder().Add(a).Add(b).SetComment("made elsewhere").Build();
    CZip zip(nullptr, false);
    ASSERT_TRUE(zip.ParseFromBuffer(package.data(), static_cast<int>(package.size())));
    // The comment names no known format, so the package counts as a compatible one without
    // alignment.
    EXPECT_TRUE(zip.IsCompatibleFormat());
    EXPECT_EQ(zip.GetAlignment(), 0u);
    EXPECT_EQ(ReadEntry(zip, "dir/a.txt"), "alpha");
    EXPECT_EQ(ReadEntry(zip, "b.txt"), "beta");
}

TEST(CZip, FormatFlagsAreResetForEveryParse)
{
    CZip writer(nullptr, false);
    writer.ForceAlignment(true, false, 8);
    writer.AddFileFromBuffer("x", "1", 1, false);
    const Bytes special = Save(writer);
    // The same object parses both packages: the alignment of 8 and the incompatible format from
    // the first must not remain after the second.
    CZip zip(nullptr, false);
    ASSERT_TRUE(zip.ParseFromBuffer(special.data(), static_cast<int>(special.size())));
    EXPECT_FALSE(zip.IsCompatibleFormat());
    EXPECT_EQ(zip.GetAlignment(), 8u);
    const Bytes plain = ZipBuilder().Add("y", "2").Build();
    ASSERT_TRUE(zip.ParseFromBuffer(plain.data(), static_cast<int>(plain.size())));
    EXPECT_TRUE(zip.IsCompatibleFormat());
    EXPECT_EQ(zip.GetAlignment(), 0u);
    EXPECT_EQ(ReadEntry(zip, "y"), "2");
}

// The comment "XZP<format> <alignment>" is recognised in any case; the alignment counts only
// when it is a power of two whose padding fits the 16-bit extra-field length.
TEST(CZip, TheCommentNamesTheFormatAndTheAlignment)
{
    // A package comment and what the three getters must return once a package carrying it is
    // parsed.
    struct Case
    {
        const char* pszComment;
        bool bCompatible;
        bool bSpecial;
        unsigned int nAlignment;
    };
    // XZP1 is the compatible format, XZP3 the special one, and XZP2 neither. With 65536 and 768
    // the format still counts and only the alignment is dropped. XZA2 is no format name, so its
    // package is treated as a plain zip.
    const Case cases[] = {
        {"XZP2 512", false, false, 512},     {"xzp2 512", false, false, 512},
        {"xZp3 64", false, true, 64},        {"XZP1 16", true, false, 16},
        {"XZP2 32768", false, false, 32768}, {"XZP2 65536", false, false, 0},
        {"XZP2 768", false, false, 0},       {"XZA2 512", true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszComment);
        const Bytes package = ZipBuilder().Add("a.txt", "alpha").SetComment(c.pszComment).Build();
        CZip zip(nullptr, false);
        ASSERT_TRUE(zip.ParseFromBuffer(package.data(), static_cast<int>(package.size())));
        EXPECT_EQ(zip.IsCompatibleFormat(), c.bCompatible);
        EXPECT_EQ(zip.IsSpecialFormat(), c.bSpecial);
        EXPECT_EQ(zip.GetAlignment(), c.nAlignment);
        // The data lies at 30 + 5 = 35, on none of the alignments named. It must be found through
        // its header and not worked out from the comment.
        EXPECT_EQ(ReadEntry(zip, "a.txt"), "alpha");
    }
}

// Names are cut to their first 511 characters: names that differ only after those are the
// same entry.
TEST(CZip, LongNamesAreCutToTheLimit)
{
    CZip zip(nullptr, false);
    // Fills the limit exactly, so whatever is appended to it is cut off. The third suffix below
    // therefore finds the entry as well.
    const std::string stem(ZIP_MAX_NAME, 'N');
    zip.AddFileFromBuffer((stem + "First").c_str(), "1", 1, false);
    zip.AddFileFromBuffer((stem + "Second").c_str(), "22", 2, false);
    EXPECT_EQ(zip.GetEntryCount(), 1);
    EXPECT_EQ(ReadEntry(zip, (stem + "x").c_str()), "22");
    char szName[1024];
    int nSize = 0;
    EXPECT_EQ(zip.NextFileName(-1, szName, sizeof(szName), nSize), 0);
    EXPECT_EQ(std::string(szName), std::string(ZIP_MAX_NAME, 'n'));
}

// A package of no entries is its end record alone, found at the start of the data: the search
// for it runs down to offset 0, with or without a comment after it.
TEST(CZip, APackageWithNoEntriesParses)
{
    CZip empty(nullptr, false);
    const Bytes saved = Save(empty);
    for (const Bytes& package :
         {ZipBuilder().Build(), ZipBuilder().SetComment("nothing here").Build(), saved}) {
        // 22 bytes is the length of an end record without a comment.
        ASSERT_GE(package.size(), 22u);
        ASSERT_EQ(Read32(package, 0), 0x06054B50u) << "the end record starts the package";
        CZip zip(nullptr, false);
        zip.AddFileFromBuffer("left", "x", 1, false); // a parse replaces what was there
        EXPECT_TRUE(zip.ParseFromBuffer(package.data(), static_cast<int>(package.size())))
            << package.size() << " bytes";
        EXPECT_EQ(zip.GetEntryCount(), 0);
        EXPECT_EQ(ReadEntry(zip, "left"), "<missing>");
    }
}

TEST(CZip, BrokenPackagesAreRefusedWhole)
{
    // Each entry takes 30 + 4 + 4 = 38 bytes, so the directory starts at 76. Its two records of 46
    // + 4 bytes end at 176, where the end record begins. There is no comment, so that record is
    // exactly the last 22 bytes.
    const Bytes good = ZipBuilder().Add("aaaa", "data").Add("bbbb", "more").Build();
    const size_t nEnd = good.size() - 22;
    const size_t nCentral = Read32(good, nEnd + 16);
    struct Case
    {
        const char* pszWhat;
        size_t nAt;
        uint32_t nValue;
        int nBytes;
    };
    // Each case damages one field and leaves the rest valid, so a refusal can be traced to that
    // field. The offsets are relative to the end record, to the first central header, or to the
    // first local header at 0.
    const Case cases[] = {
        {"directory offset", nEnd + 16, 0xFFFFFF00u, 4},
        {"directory size", nEnd + 12, 0x7FFFFFFFu, 4},
        {"entry count", nEnd + 10, 60000, 2},
        {"name length", nCentral + 28, 0xFFFF, 2},
        {"data size", nCentral + 20, 0x7FFFFFF0u, 4},
        {"local header offset", nCentral + 42, 0x7FFFFFF0u, 4},
        {"local name length", 26, 0xFFFF, 2},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        // Writes the low byte first, as the format stores its numbers.
        for (int i = 0; i < c.nBytes; ++i)
            bad[c.nAt + static_cast<size_t>(i)] = static_cast<uint8_t>(c.nValue >> (8 * i));
        CZip zip(nullptr, false);
        EXPECT_FALSE(zip.ParseFromBuffer(bad.data(), static_cast<int>(bad.size()))) << c.pszWhat;
        // A refused package must leave nothing behind, not even entries that were read before the
        // bad field.
        EXPECT_EQ(zip.GetEntryCount(), 0) << c.pszWhat;
    }
    CZip zip(nullptr, false);
    // The first 30 bytes are just the first local header.
    EXPECT_FALSE(zip.ParseFromBuffer(good.data(), 30)) << "no end record";
    // Tries lengths 0, 7, 14 and so on up to 196 of the 198 bytes. The results are not compared.
    for (size_t nCut = 0; nCut < good.size(); nCut += 7)
        zip.ParseFromBuffer(good.data(), static_cast<int>(nCut)); // must stay in bounds
}

TEST(CZip, ParseFromDiskReadsEntriesThroughTheHandle)
{
    TempDir dir;
    const std::string path = dir.Write("p.zip", ZipBuilder().Add("Doc.txt", "on disk").Build());
    chmod(path.c_str(), 0444); // a read-only package opens all the same
    CZip zip(nullptr, false);
    // On success the result is an open descriptor, which the caller passes to ReadFileFromHandle
    // and must close. On failure it is -1.
    const int nFd = zip.ParseFromDisk(path.c_str());
    ASSERT_GE(nFd, 0);
    CUtlByteStream buffer;
    ASSERT_TRUE(zip.ReadFileFromHandle(nFd, "doc.txt", false, buffer));
    EXPECT_EQ(std::string(static_cast<const char*>(buffer.Base()), 7), "on disk");
    EXPECT_EQ(fcntl(nFd, F_GETFL) & O_ACCMODE, O_RDONLY);
    close(nFd);

    ZipBuilder::Entry deflated;
    deflated.name = "c.txt";
    deflated.data = ToBytes("xx");
    // Method 8 is deflate. One such entry makes the whole package fail, although the entry before
    // it is stored plainly.
    deflated.nMethod = 8;
    const std::string compressed =
        dir.Write("c.zip", ZipBuilder().Add("a", "1").Add(deflated).Build());
    EXPECT_EQ(zip.ParseFromDisk(compressed.c_str()), -1);
    // The object still held Doc.txt from the first package; the failed parse has dropped that too.
    EXPECT_EQ(zip.GetEntryCount(), 0);
    EXPECT_EQ(zip.ParseFromDisk(dir.File("missing.zip").c_str()), -1);
    // One byte less than the smallest end record.
    EXPECT_EQ(zip.ParseFromDisk(dir.Write("short.zip", Bytes(21)).c_str()), -1);
}

// A named pipe is no package and no file to add: refused as a missing file, never waited on.
TEST(CZip, ANamedPipeIsRefusedWithoutWaiting)
{
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.File("pipe.zip").c_str(), 0600), 0);
    // Opening a pipe for reading normally blocks until a writer appears, and here none does. The
    // deadline turns such a wait into a test failure.
    testsupport::ExpectFinishesWithin(10000, [&] {
        CZip zip(nullptr, false);
        EXPECT_EQ(zip.ParseFromDisk(dir.File("pipe.zip").c_str()), -1);
        zip.AddFileFromDisk("pipe.zip", dir.File("pipe.zip").c_str());
        EXPECT_EQ(zip.GetEntryCount(), 0);
    });
}

TEST(CZip, TemporaryFileModeWritesEveryEntry)
{
    TempDir dir;
    // Kept outside the inner block, because the file is looked for after the CZip that owns it has
    // been destroyed.
    std::string tempName;
    {
        // A folder in place of nullptr turns the temporary-file mode on.
        CZip zip(dir.Path().c_str(), false);
        ASSERT_TRUE(zip.IsTempFileMode());
        tempName = zip.GetTempFileName();
        EXPECT_EQ(tempName.rfind(dir.Path(), 0), 0u);
        Fill(zip);
        EXPECT_EQ(ReadEntry(zip, "b.bin"), "\x01\x02\x03");
        const Bytes package = Save(zip);
        EXPECT_EQ(zip.EstimateSize(), package.size());
        CZip back(nullptr, false);
        ASSERT_TRUE(back.ParseFromBuffer(package.data(), static_cast<int>(package.size())));
        EXPECT_EQ(back.GetEntryCount(), 3);
        EXPECT_EQ(ReadEntry(back, "maps/first.txt"), "first entry");
    }
    EXPECT_NE(access(tempName.c_str(), F_OK), 0) << "the temporary file is deleted";
}

TEST(CZip, SpecialFormatRefusesWhatItCannotWriteWhole)
{
    CZip zip(nullptr, false);
    // Gives the special format without an alignment, which the comment then states as "XZP3 0".
    zip.ForceAlignment(false, false, -1);
    zip.AddFileFromBuffer("one", "1", 1, false);
    const Bytes single = Save(zip);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(single.data() + single.size() - 32)),
              "XZP3 0");
    zip.AddFileFromBuffer("two", "2", 1, false);
    CUtlByteStream buffer;
    // One entry can be saved in this format; with a second one the save must fail and not write a
    // part.
    EXPECT_FALSE(zip.SaveToBuffer(buffer));
}

TEST(CZip, WritesToFilesAndDescriptors)
{
    TempDir dir;
    CZip zip(nullptr, false);
    Fill(zip);
    const Bytes expected = Save(zip);
    FILE* pFile = fopen(dir.File("a.zip").c_str(), "wb");
    ASSERT_TRUE(zip.SaveToStdioFile(pFile));
    // Closed before the comparison, since stdio may still hold the last bytes in its buffer.
    fclose(pFile);
    EXPECT_EQ(ReadWholeFileBytes(dir.File("a.zip")), expected);
    const int nFd = open(dir.File("b.zip").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_TRUE(zip.SaveToHandle(nFd));
    close(nFd);
    EXPECT_EQ(ReadWholeFileBytes(dir.File("b.zip")), expected);
    // The name inside the package is given apart from the path on disk, and the two need not
    // match.
    zip.AddFileFromDisk("copy.zip", dir.File("b.zip").c_str());
    EXPECT_EQ(ReadEntry(zip, "copy.zip").size(), expected.size());
}
