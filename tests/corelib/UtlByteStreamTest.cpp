// The byte buffer: growth, positions, binary and text reads, writes, caller memory.
#include "corelib/utlbytestream.h"

#include "corelib/CanaryBuffer.h"
#include "corelib/utlcharconversion.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Copies by length, so zero bytes inside the data are kept and the terminator after the end is
// left out. The end must not be negative: -1 would become a huge size_t.
std::string Data(const CUtlByteStream& buf)
{
    return std::string(static_cast<const char*>(buf.Base()), static_cast<size_t>(buf.TellMaxPut()));
}

// A text-mode, read-only buffer over a copy of the text (no terminator after it).
struct TextFixture
{
    explicit TextFixture(const std::string& text, uint8_t nExtraFlags = 0)
        : m_Text(text), m_Buffer(m_Text.data(), static_cast<int>(m_Text.size()),
                                 static_cast<uint8_t>(CUtlByteStream::READ_ONLY |
                                                      CUtlByteStream::TEXT_BUFFER | nExtraFlags))
    {
    }
    // Must stay declared before m_Buffer. Members are initialised in declaration order, and the
    // buffer points into this string instead of holding a copy.
    std::string m_Text;
    CUtlByteStream m_Buffer;
};

} // namespace

TEST(CUtlByteStream, OwnedBufferTerminatesWithoutCountingTheTerminator)
{
    CUtlByteStream buf;
    EXPECT_EQ(buf.Base(), nullptr);
    buf.WriteBytes("abc", 3);
    EXPECT_EQ(buf.TellMaxPut(), 3);
    EXPECT_EQ(buf.TellPut(), 3);
    // The terminator lies at index 3, one past the counted data, so Base() can be used as a C
    // string.
    EXPECT_EQ(static_cast<const char*>(buf.Base())[3], '\0');
    EXPECT_EQ(buf.Size(), 32); // the byte rule's first allocation
    EXPECT_TRUE(buf.IsValid());

    // The first argument is the grow size and the second the initial size. Even before a write the
    // memory starts with a terminator.
    CUtlByteStream sized(0, 10);
    EXPECT_EQ(sized.Size(), 10);
    EXPECT_EQ(static_cast<const char*>(sized.Base())[0], '\0');
}

TEST(CUtlByteStream, WritesGrowByDoublingOrByTheGrowSize)
{
    CUtlByteStream doubling;
    const std::string text(33, 'x');
    doubling.WriteBytes(text.data(), 32);
    EXPECT_EQ(doubling.Size(), 64); // 32 bytes plus the terminator
    // 32 + 33 bytes and the terminator need 66, more than the 64 held, so the size doubles once to
    // 128.
    doubling.WriteBytes(text.data(), 33);
    EXPECT_EQ(doubling.Size(), 128);
    EXPECT_EQ(doubling.TellMaxPut(), 65);

    // With a grow size of 10 the memory is a multiple of 10: 11 bytes and the terminator need 12,
    // which gives 20.
    CUtlByteStream stepped(10);
    stepped.WriteBytes(text.data(), 11);
    EXPECT_EQ(stepped.Size(), 20);
    EXPECT_EQ(Data(stepped), text.substr(0, 11));
}

TEST(CUtlByteStream, ReadsPastTheEndSetTheGetErrorAndGiveNothing)
{
    CUtlByteStream buf;
    buf.WriteBytes("ab", 2);
    EXPECT_EQ(buf.ReadChar(), 'a');
    char two[2] = {'?', '?'};
    // One byte is left and two are asked for. A read is all or nothing, so the destination keeps
    // its '?' and the position stays at 1.
    buf.ReadBytes(two, 2);
    EXPECT_EQ(two[0], '?');
    EXPECT_EQ(buf.TellGet(), 1);
    EXPECT_EQ(buf.GetErrorFlags(), CUtlByteStream::GET_OVERFLOW);
    EXPECT_EQ(buf.ReadChar(), 0); // the error sticks until a good seek
    // A seek to a valid position clears the get error, which makes the byte 'b' readable again.
    buf.SeekRead(CUtlByteStream::SEEK_HEAD, 1);
    EXPECT_TRUE(buf.IsValid());
    EXPECT_EQ(buf.ReadChar(), 'b');
    EXPECT_EQ(buf.ReadChar(), 0);
    EXPECT_FALSE(buf.IsValid());
}

TEST(CUtlByteStream, SeekReadOrigins)
{
    CUtlByteStream buf;
    buf.WriteBytes("0123456789", 10);
    struct Case
    {
        CUtlByteStream::SeekType eOrigin;
        int nOffset;
        int nGet; // expected position, -1 for an error
    };
    // SEEK_TAIL counts backwards from the end, so an offset of 2 gives 10 - 2 = 8. SEEK_CURRENT
    // starts from 4, so 3 gives 7, and INT_MAX checks that a sum beyond the int range is refused
    // and does not wrap. Position 10, the end itself, is valid; 11 is not.
    const Case cases[] = {
        {CUtlByteStream::SEEK_HEAD, 4, 4},           {CUtlByteStream::SEEK_CURRENT, 3, 7},
        {CUtlByteStream::SEEK_TAIL, 2, 8},           {CUtlByteStream::SEEK_TAIL, 0, 10},
        {CUtlByteStream::SEEK_HEAD, 11, -1},         {CUtlByteStream::SEEK_HEAD, -1, -1},
        {CUtlByteStream::SEEK_CURRENT, INT_MAX, -1},
    };
    for (const Case& c : cases) {
        // Puts each case at position 4 and clears the error that a failing case before it left
        // behind.
        buf.SeekRead(CUtlByteStream::SEEK_HEAD, 4);
        buf.SeekRead(c.eOrigin, c.nOffset);
        if (c.nGet < 0) {
            EXPECT_EQ(buf.GetErrorFlags(), CUtlByteStream::GET_OVERFLOW) << c.nOffset;
            // A refused seek leaves the position where it was.
            EXPECT_EQ(buf.TellGet(), 4);
        } else {
            EXPECT_TRUE(buf.IsValid());
            EXPECT_EQ(buf.TellGet(), c.nGet);
        }
    }
}

TEST(CUtlByteStream, SeekWritePastTheEndZeroFillsTheGap)
{
    CUtlByteStream buf;
    // Non-zero junk is needed here, because in fresh memory a gap that was never filled could pass
    // for a zeroed one.
    const std::string junk(64, 'j');
    buf.WriteBytes(junk.data(), 64);
    buf.Clear(); // the memory still holds the junk
    buf.WriteBytes("abc", 3);
    // The end moves from 3 to 10, so bytes 3 to 9 are zeroed and the terminator goes to index 10.
    buf.SeekWrite(CUtlByteStream::SEEK_HEAD, 10);
    EXPECT_EQ(buf.TellMaxPut(), 10);
    EXPECT_EQ(Data(buf), std::string("abc") + std::string(7, '\0'));
    EXPECT_EQ(static_cast<const char*>(buf.Base())[10], '\0');
    buf.WriteBytes("Z", 1);
    EXPECT_EQ(buf.TellMaxPut(), 11);

    // Past the allocation: the memory grows through the handler and the new bytes are zero.
    buf.SeekWrite(CUtlByteStream::SEEK_CURRENT, 200);
    // The put position was 11 after the 'Z', and 11 + 200 = 211. The terminator needs one byte
    // more, hence a size of at least 212.
    EXPECT_EQ(buf.TellMaxPut(), 211);
    EXPECT_GE(buf.Size(), 212);
    const std::string data = Data(buf);
    EXPECT_EQ(data.substr(11), std::string(200, '\0'));

    // Backwards: the end stays.
    buf.SeekWrite(CUtlByteStream::SEEK_HEAD, 1);
    // Overwrites index 1 and leaves the put position at 2. The end moves only when a write passes
    // it, so it remains 211 and the bytes behind are kept.
    buf.WriteBytes("B", 1);
    EXPECT_EQ(buf.TellMaxPut(), 211);
    EXPECT_EQ(Data(buf).substr(0, 3), "aBc");
}

TEST(CUtlByteStream, PutUnfilledLeavesTheBytesToTheCallerAndTerminates)
{
    CUtlByteStream buf;
    const std::string junk(64, 'j');
    buf.WriteBytes(junk.data(), 64);
    buf.Clear();
    buf.WriteBytes("ab", 2);
    // Moves the put position and the end from 2 to 7 at once and returns the address of the old
    // put position. The five bytes hold old memory until the caller fills them, so they must be
    // written before the data is read.
    void* pBytes = buf.PutUnfilled(5);
    ASSERT_EQ(pBytes, static_cast<char*>(buf.Base()) + 2);
    memcpy(pBytes, "cdefg", 5);
    EXPECT_EQ(buf.TellPut(), 7);
    EXPECT_EQ(buf.TellMaxPut(), 7);
    EXPECT_EQ(Data(buf), "abcdefg");
    EXPECT_EQ(static_cast<const char*>(buf.Base())[7], '\0');
    // A count of zero also gives null, but without an error, so null alone does not mean that the
    // call failed.
    EXPECT_EQ(buf.PutUnfilled(0), nullptr);
    EXPECT_EQ(buf.TellMaxPut(), 7);
    // Past the allocation the memory grows, as for a write.
    ASSERT_NE(buf.PutUnfilled(500), nullptr);
    // 7 + 500 = 507 bytes of data, plus one for the terminator. Growth may move the memory, which
    // makes a pointer from an earlier call unusable.
    EXPECT_EQ(buf.TellMaxPut(), 507);
    EXPECT_GE(buf.Size(), 508);
    EXPECT_TRUE(buf.IsValid());

    // Fixed caller memory: what does not fit with its terminator changes nothing.
    CanaryBuffer<16> memory;
    CUtlByteStream fixed;
    fixed.SetExternalBuffer(memory.Data(), 16, 0);
    EXPECT_EQ(fixed.PutUnfilled(17), nullptr);
    EXPECT_EQ(fixed.GetErrorFlags(), CUtlByteStream::PUT_OVERFLOW);
    EXPECT_EQ(fixed.TellMaxPut(), 0);
    EXPECT_TRUE(memory.CanaryIntact());
    // A new stream over the same memory, because the one above carries the put error.
    CUtlByteStream roomy;
    roomy.SetExternalBuffer(memory.Data(), 16, 0);
    // 15 bytes and the terminator fill the 16 exactly, with the terminator in the last byte.
    EXPECT_EQ(roomy.PutUnfilled(15), memory.Data());
    EXPECT_EQ(memory.m_Bytes[15], '\0');
    EXPECT_TRUE(memory.CanaryIntact());
    CUtlByteStream readOnly;
    readOnly.SetReadOnlyBuffer("xyz", 3);
    // A read-only buffer hands out no address to write to, and its end stays at 3.
    EXPECT_EQ(readOnly.PutUnfilled(1), nullptr);
    EXPECT_EQ(readOnly.TellMaxPut(), 3);
}

TEST(CUtlByteStream, SeekWriteInCallerMemoryStaysInside)
{
    CanaryBuffer<16> memory;
    // The fill byte shows later which places the stream has written.
    memset(memory.Data(), 0xEE, 16);
    CUtlByteStream buf;
    buf.SetExternalBuffer(memory.Data(), 16, 0);
    buf.WriteBytes("ab", 2);
    buf.SeekWrite(CUtlByteStream::SEEK_HEAD, 8);
    // Nine bytes have been written: "ab", six zeros for the gap from 2 to 7, and the terminator at
    // 8.
    EXPECT_EQ(std::string(memory.Data(), 9), std::string("ab") + std::string(7, '\0'));
    // Past the memory: no growth is allowed, so the seek fails and the end of data stays
    // within the memory (a reader of Base() and TellMaxPut() must never run off it).
    buf.SeekWrite(CUtlByteStream::SEEK_HEAD, 40);
    EXPECT_TRUE(memory.CanaryIntact());
    EXPECT_EQ(buf.GetErrorFlags(), CUtlByteStream::PUT_OVERFLOW);
    EXPECT_EQ(buf.TellMaxPut(), 8);
    EXPECT_EQ(buf.TellPut(), 8);
    // The failed seek must not have zeroed part of its gap before giving up, so bytes 9 to 15
    // still hold the fill.
    for (int i = 9; i < 16; ++i)
        EXPECT_EQ(memory.m_Bytes[i], static_cast<char>(0xEE)) << i;
    // One byte would fit at position 8, yet the error of the failed seek is still reported: a
    // later write does not clear it.
    buf.WriteBytes("x", 1);
    EXPECT_EQ(buf.GetErrorFlags(), CUtlByteStream::PUT_OVERFLOW);
    EXPECT_TRUE(memory.CanaryIntact());
}

TEST(CUtlByteStream, CallerMemoryNeverGrowsUnlessAllowedToMove)
{
    CanaryBuffer<8> memory;
    CUtlByteStream fixed;
    fixed.SetExternalBuffer(memory.Data(), 8, 0);
    // Seven bytes and the terminator use the 8 bytes exactly.
    fixed.WriteBytes("1234567", 7);
    EXPECT_TRUE(fixed.IsValid());
    EXPECT_EQ(memory.m_Bytes[7], '\0');
    fixed.WriteBytes("8", 1); // fits, but the terminator does not: no error for that
    EXPECT_TRUE(fixed.IsValid());
    // The ninth byte has no room at all, and this is what raises the put error. The end stays at
    // 8.
    fixed.WriteBytes("9", 1);
    EXPECT_EQ(fixed.GetErrorFlags(), CUtlByteStream::PUT_OVERFLOW);
    // An empty write at the very end must not put a terminator behind the memory.
    fixed.WriteBytes("", 0);
    EXPECT_TRUE(memory.CanaryIntact());
    EXPECT_EQ(fixed.TellMaxPut(), 8);

    CanaryBuffer<8> movable;
    CUtlByteStream grows;
    grows.SetExternalBuffer(movable.Data(), 8, 0, CUtlByteStream::EXTERNAL_GROWABLE);
    grows.WriteBytes("abcdef", 6);
    // 12 bytes do not fit in 8. With EXTERNAL_GROWABLE the stream copies the first six into memory
    // of its own and goes on there, so Base() changes and the stream no longer counts as
    // externally allocated.
    grows.WriteBytes("ghijkl", 6);
    EXPECT_TRUE(grows.IsValid());
    EXPECT_FALSE(grows.IsExternallyAllocated());
    EXPECT_NE(grows.Base(), movable.Data());
    EXPECT_EQ(Data(grows), "abcdefghijkl");
    EXPECT_EQ(std::string(movable.Data(), 6), "abcdef"); // caller memory left as it was
    EXPECT_TRUE(movable.CanaryIntact());
}

TEST(CUtlByteStream, EnsureCapacity)
{
    CUtlByteStream owned;
    owned.EnsureCapacity(100);
    // The capacity asked for is data only; one byte is added for the terminator.
    EXPECT_EQ(owned.Size(), 101);
    // A smaller request does not shrink the memory.
    owned.EnsureCapacity(10);
    EXPECT_EQ(owned.Size(), 101);

    char memory[8];
    CUtlByteStream fixed;
    fixed.SetExternalBuffer(memory, 8, 0);
    // Without EXTERNAL_GROWABLE the request has no effect: both size and address stay, so a caller
    // must check Size() before relying on the room.
    fixed.EnsureCapacity(100);
    EXPECT_EQ(fixed.Size(), 8);
    EXPECT_EQ(fixed.Base(), memory);

    CUtlByteStream movable;
    movable.SetExternalBuffer(memory, 8, 0, CUtlByteStream::EXTERNAL_GROWABLE);
    // Here the stream may leave the caller's 8 bytes, and it allocates 100 + 1 of its own.
    movable.EnsureCapacity(100);
    EXPECT_EQ(movable.Size(), 101);
    EXPECT_FALSE(movable.IsExternallyAllocated());
}

TEST(CUtlByteStream, ReadOnlyBufferIgnoresEveryWrite)
{
    const char text[] = "const";
    CUtlByteStream buf(text, 5, CUtlByteStream::READ_ONLY);
    EXPECT_EQ(buf.TellMaxPut(), 5);
    // The put position starts at the end of the given data, not at 0.
    EXPECT_EQ(buf.TellPut(), 5);
    buf.WriteBytes("xx", 2);
    buf.PutChar('y');
    buf.PutText("z\r\n", 3);
    buf.PutString("w");
    buf.SeekWrite(CUtlByteStream::SEEK_HEAD, 0);
    buf.WriteBytes("v", 1);
    buf.SeekWrite(CUtlByteStream::SEEK_HEAD, 50); // would move the end past the memory
    buf.EnsureCapacity(100);
    // Writes to a read-only buffer are dropped without an error flag, unlike writes that do not
    // fit in writable caller memory. Valid therefore does not mean that anything was written.
    EXPECT_TRUE(buf.IsValid());
    EXPECT_EQ(buf.TellMaxPut(), 5);
    EXPECT_STREQ(text, "const");
    char out[6] = {};
    buf.ReadBytes(out, 5);
    EXPECT_STREQ(out, "const");
}

TEST(CUtlByteStream, ExternalBufferWithAnInitialEnd)
{
    char memory[16] = "key value";
    CUtlByteStream buf;
    // The memory is 16 bytes but the data ends at 9, the length of "key value". Reads are bounded
    // by that end and not by the size of the memory.
    buf.SetExternalBuffer(memory, sizeof(memory), 9,
                          CUtlByteStream::TEXT_BUFFER | CUtlByteStream::READ_ONLY);
    char word[16];
    buf.ReadString(word);
    EXPECT_STREQ(word, "key");
    buf.ReadString(word);
    EXPECT_STREQ(word, "value");

    CUtlByteStream nothing;
    // An end of -1 is kept as it is and not raised to 0. The stream starts with nothing to read,
    // and the first read sets the get error.
    nothing.SetExternalBuffer(memory, sizeof(memory), -1, CUtlByteStream::READ_ONLY);
    EXPECT_EQ(nothing.TellMaxPut(), -1);
    EXPECT_EQ(nothing.ReadChar(), 0);
    EXPECT_FALSE(nothing.IsValid());

    CUtlByteStream writable;
    // The end at 3 cuts "key value" down to "key": the terminator replaces the space, so this call
    // already changes the caller's memory.
    writable.SetExternalBuffer(memory, sizeof(memory), 3);
    EXPECT_EQ(memory[3], '\0'); // terminated at the initial end
    // The write goes over the terminator at 3 and puts a new one at 4, where the 'v' was.
    writable.WriteBytes("!", 1);
    EXPECT_EQ(std::string(memory), "key!");
}

TEST(CUtlByteStream, TextReadStringSplitsAtWhiteSpace)
{
    TextFixture fx("  alpha beta");
    char word[16];
    fx.m_Buffer.ReadString(word);
    EXPECT_STREQ(word, "alpha");
    fx.m_Buffer.ReadString(word);
    EXPECT_STREQ(word, "beta");
    // A token that ends with the data is no error. The flag is set only by the next read, which
    // finds no token and still gives an empty, terminated string.
    EXPECT_TRUE(fx.m_Buffer.IsValid());
    fx.m_Buffer.ReadString(word);
    EXPECT_STREQ(word, "");
    EXPECT_EQ(fx.m_Buffer.GetErrorFlags(), CUtlByteStream::GET_OVERFLOW);
    fx.m_Buffer.ReadString(word);
    EXPECT_STREQ(word, "");
}

TEST(CUtlByteStream, ReadStringCutsAndSkipsTheRest)
{
    struct Case
    {
        // A std::string, because the binary cases hold zero bytes that a plain C string would be
        // cut at.
        std::string data;
        bool bText;
        int nSize;
        const char* pszExpected;
        int nGetAfter;
    };
    using namespace std::string_literals;
    // A token too long for the destination is still consumed whole: "abcdef" with size 4 stores
    // "abc" and leaves the position at 6. Text mode stops in front of the white space, while
    // binary mode steps over the zero byte, so "abcdef" there ends at 7. With size 1 there is room
    // for the terminator alone, and the token is skipped.
    const Case cases[] = {
        {"abcdef next"s, true, 4, "abc", 6}, {"abc def"s, true, 4, "abc", 3},
        {"abc"s, true, 4, "abc", 3},         {"\tab\ncd"s, true, 8, "ab", 3},
        {"ab\0cd\0"s, false, 8, "ab", 3},    {"abcdef\0x"s, false, 4, "abc", 7},
        {"a b\0"s, false, 8, "a b", 4},      {"abc"s, true, 1, "", 3},
    };
    for (const Case& c : cases) {
        CUtlByteStream buf(c.data.data(), static_cast<int>(c.data.size()),
                           static_cast<uint8_t>(CUtlByteStream::READ_ONLY |
                                                (c.bText ? CUtlByteStream::TEXT_BUFFER : 0)));
        CanaryBuffer<8> out;
        buf.ReadString(out.Data(), c.nSize);
        EXPECT_EQ(out.Text(), c.pszExpected) << c.data;
        EXPECT_EQ(buf.TellGet(), c.nGetAfter) << c.data;
        EXPECT_TRUE(out.CanaryIntact());
        // Bytes from nSize on must keep the 'X' the buffer was filled with, which also catches
        // writes that stay inside the 8 bytes but go past the size given.
        for (int i = c.nSize; i < 8; ++i)
            EXPECT_EQ(out.m_Bytes[i], 'X') << "written past the size: " << c.data;
    }
}

TEST(CUtlByteStream, ReadStringNeedsRoomForTheTerminator)
{
    TextFixture fx("word");
    CanaryBuffer<4> out;
    // With size 0 not even a terminator fits, so nothing is stored and the token stays unread for
    // another try.
    fx.m_Buffer.ReadString(out.Data(), 0);
    EXPECT_EQ(out.m_Bytes[0], 'X');
    EXPECT_EQ(fx.m_Buffer.TellGet(), 0);
    EXPECT_TRUE(out.CanaryIntact());
}

TEST(CUtlByteStream, LongTokensAreScannedPastThePeekStep)
{
    const std::string token(300, 't');
    TextFixture fx("   " + token + " tail");
    // The length leaves out the three leading spaces and counts the terminator: 300 + 1. It can be
    // used directly as the size of a destination.
    EXPECT_EQ(fx.m_Buffer.PeekStringLength(), 301);
    EXPECT_EQ(fx.m_Buffer.PeekWhitespaceLength(0), 3);
    static char out[512];
    fx.m_Buffer.ReadString(out, sizeof(out));
    EXPECT_EQ(std::string(out), token);
    fx.m_Buffer.ReadString(out, sizeof(out));
    EXPECT_STREQ(out, "tail");
}

// With only white space left there is no non-white byte: the given offset comes back, and no
// string is found.
TEST(CUtlByteStream, PeekWhitespaceLengthGivesTheOffsetWhenOnlyWhiteSpaceIsLeft)
{
    struct Case
    {
        std::string data;
        // nWhite is the offset of the first byte that is not white space, counted from the read
        // position and not from nOffset. nString counts the terminator.
        int nOffset, nWhite, nString;
    };
    // In "  ab  " with offset 4 the two last spaces lead nowhere, so 4 comes back. The string
    // length does not depend on that offset and is still 3, for "ab" and its terminator.
    const Case cases[] = {
        {std::string(200, ' '), 0, 0, 0},
        {std::string(200, ' '), 150, 150, 0},
        {" \t\n", 1, 1, 0},
        {"", 0, 0, 0},
        {"  ab", 0, 2, 3},
        {"ab  ", 0, 0, 3},
        {std::string(130, ' ') + "x", 0, 130, 2},
        {"  ab  ", 4, 4, 3},
    };
    for (const Case& c : cases) {
        TextFixture fx(c.data);
        EXPECT_EQ(fx.m_Buffer.PeekWhitespaceLength(c.nOffset), c.nWhite) << '"' << c.data << '"';
        EXPECT_EQ(fx.m_Buffer.PeekStringLength(), c.nString) << '"' << c.data << '"';
        // Running into the end while peeking is no error, unlike SkipWhitespace.
        EXPECT_TRUE(fx.m_Buffer.IsValid());
    }
}

TEST(CUtlByteStream, ReadQuotedWithCStringEscapes)
{
    TextFixture fx(" \"a\\tb\\\"c\" rest");
    CanaryBuffer<16> out;
    // Leading white space is skipped and the delimiters are dropped. The escaped quote becomes
    // data and does not end the string.
    fx.m_Buffer.ReadQuoted(GetCStringConversion(), out.Data(), 16);
    EXPECT_EQ(out.Text(), "a\tb\"c");
    char word[8];
    fx.m_Buffer.ReadString(word);
    EXPECT_STREQ(word, "rest");

    // An escape without a pair gives the byte 0; the next byte is then ordinary.
    TextFixture unknown("\"x\\qy\"");
    char raw[8];
    // The fill shows that the terminator at index 4 was really written.
    memset(raw, '#', sizeof(raw));
    unknown.m_Buffer.ReadQuoted(GetCStringConversion(), raw, sizeof(raw));
    // The bytes are compared by length, since the zero from the unknown escape would end a C
    // string after 'x'. The 'q' follows as data.
    EXPECT_EQ(std::string(raw, 4), std::string("x\0qy", 4));
    EXPECT_EQ(raw[4], '\0');
    EXPECT_TRUE(unknown.m_Buffer.IsValid());
}

TEST(CUtlByteStream, ReadQuotedLeavesTheDestinationWithoutADelimiter)
{
    TextFixture fx("  plain");
    CanaryBuffer<8> out;
    fx.m_Buffer.ReadQuoted(GetCStringConversion(), out.Data(), 8);
    // Without a delimiter the destination does not even get a terminator, so a caller must give it
    // a value beforehand.
    EXPECT_EQ(out.m_Bytes[0], 'X');
    EXPECT_EQ(fx.m_Buffer.TellGet(), 2); // white space skipped, nothing else read
}

TEST(CUtlByteStream, ReadQuotedIsBounded)
{
    TextFixture fx("\"abcdefghij\" next");
    CanaryBuffer<4> out;
    fx.m_Buffer.ReadQuoted(GetCStringConversion(), out.Data(), 4);
    EXPECT_EQ(out.Text(), "abc");
    EXPECT_TRUE(out.CanaryIntact());
    EXPECT_EQ(fx.m_Buffer.TellGet(), 12); // the whole quoted string was consumed

    // A missing closing delimiter still delivers the text read so far, terminated, but the get
    // error tells it apart from a complete string.
    TextFixture open("\"no end");
    CanaryBuffer<16> rest;
    open.m_Buffer.ReadQuoted(GetCStringConversion(), rest.Data(), 16);
    EXPECT_EQ(rest.Text(), "no end");
    EXPECT_EQ(open.m_Buffer.GetErrorFlags(), CUtlByteStream::GET_OVERFLOW);

    // The data ends right after an escape character. It adds nothing to the result.
    TextFixture trailingEscape("\"ab\\");
    CanaryBuffer<16> esc;
    trailingEscape.m_Buffer.ReadQuoted(GetCStringConversion(), esc.Data(), 16);
    EXPECT_EQ(esc.Text(), "ab");
    EXPECT_TRUE(esc.CanaryIntact());

    CanaryBuffer<4> none;
    TextFixture zero("\"abc\"");
    // With size 0 the destination is not touched, not even for a terminator.
    zero.m_Buffer.ReadQuoted(GetCStringConversion(), none.Data(), 0);
    EXPECT_EQ(none.m_Bytes[0], 'X');
}

TEST(CUtlByteStream, ReadQuotedWithoutEscapes)
{
    // The literal is split because \x7Fb would be taken as one hexadecimal escape.
    TextFixture fx("\"c:\\path\\x\" \"a\x7F"
                   "b\"");
    char out[32];
    // This conversion has 0x7F as its escape character, so backslashes pass through as ordinary
    // bytes.
    fx.m_Buffer.ReadQuoted(GetNoEscConversion(), out, sizeof(out));
    EXPECT_STREQ(out, "c:\\path\\x");
    fx.m_Buffer.ReadQuoted(GetNoEscConversion(), out, sizeof(out));
    EXPECT_STREQ(out, "a"); // 0x7F ends the text
    EXPECT_TRUE(fx.m_Buffer.IsValid());
    // Although the text came back as "a", the input was consumed up to and including the closing
    // quote.
    EXPECT_EQ(fx.m_Buffer.GetBytesRemaining(), 0);

    // Binary mode or no conversion: a plain string read.
    CUtlByteStream binary("\"q\"\0", 4, CUtlByteStream::READ_ONLY);
    // The fourth byte is the zero that ends a binary string. The quotes are plain data here and
    // come back with the q.
    binary.ReadQuoted(GetCStringConversion(), out, sizeof(out));
    EXPECT_STREQ(out, "\"q\"");
}

TEST(CUtlByteStream, GetIntNeverReadsPastTheData)
{
    // The data is "123"; the memory after it holds more digits.
    const char memory[] = "123456";
    // Parsing up to the first non-digit would run on into the memory behind and give 123456. The
    // stream must stop at its own end, after three bytes.
    CUtlByteStream buf(memory, 3, CUtlByteStream::READ_ONLY | CUtlByteStream::TEXT_BUFFER);
    EXPECT_EQ(buf.GetInt(), 123);
    EXPECT_EQ(buf.TellGet(), 3);
    EXPECT_EQ(buf.GetInt(), 0);

    struct Case
    {
        const char* pszText;
        int nValue;
        int nGetAfter;
    };
    // "  -42 x" stops at 5, two spaces and three characters. Text without a number gives 0 and
    // consumes nothing, so only the position tells "x1" from a real zero. Values outside the int
    // range are clamped, and their digits are consumed all the same: 11 for the first, 12 with the
    // sign.
    const Case cases[] = {
        {"  -42 x", -42, 5},           {"+7", 7, 2},     {"x1", 0, 0}, {"99999999999", INT_MAX, 11},
        {"-99999999999", INT_MIN, 12}, {"12abc", 12, 2}, {"", 0, 0},
    };
    for (const Case& c : cases) {
        TextFixture fx(c.pszText);
        EXPECT_EQ(fx.m_Buffer.GetInt(), c.nValue) << c.pszText;
        EXPECT_EQ(fx.m_Buffer.TellGet(), c.nGetAfter) << c.pszText;
    }
}

TEST(CUtlByteStream, BinaryIntsAndFloatsSwapWhenAsked)
{
    // Read as little-endian, the first four bytes are 0x11223344 and the next four 0x3FC00000,
    // which is 1.5f. The single byte left is too short for another int.
    const unsigned char bytes[] = {0x44, 0x33, 0x22, 0x11, 0x00, 0x00, 0xC0, 0x3F, 0x01};
    CUtlByteStream plain(bytes, sizeof(bytes), CUtlByteStream::READ_ONLY);
    EXPECT_EQ(plain.GetInt(), 0x11223344);
    EXPECT_FLOAT_EQ(plain.GetFloat(), 1.5f);
    EXPECT_EQ(plain.GetInt(), 0);
    EXPECT_FALSE(plain.IsValid());

    CUtlByteStream swapped(bytes, sizeof(bytes), CUtlByteStream::READ_ONLY);
    // Swapping reverses the bytes of each value, so 44 33 22 11 is read in the order it stands.
    swapped.SetByteSwapping(true);
    EXPECT_TRUE(swapped.GetSwapper().IsTargetBigEndian());
    EXPECT_EQ(swapped.GetInt(), 0x44332211);

    TextFixture text(" 2.5e1 x");
    EXPECT_FLOAT_EQ(text.m_Buffer.GetFloat(), 25.0f);
    // One space and the five characters of "2.5e1" are consumed; the exponent belongs to the
    // number.
    EXPECT_EQ(text.m_Buffer.TellGet(), 6);
}

TEST(CUtlByteStream, PeeksChangeNothing)
{
    TextFixture fx("// note\nkey");
    // The data has 11 bytes: the comment with its newline takes 0 to 7, and "key" stands at 8 to
    // 10.
    EXPECT_TRUE(fx.m_Buffer.PeekMatch(0, "//", 2));
    EXPECT_FALSE(fx.m_Buffer.PeekMatch(0, "key", 3));
    EXPECT_TRUE(fx.m_Buffer.PeekMatch(8, "key", 3));
    EXPECT_FALSE(fx.m_Buffer.PeekMatch(9, "key", 3)); // runs past the data
    // The size comes first here and the offset second, the reverse of PeekMatch. 8 + 4 = 12 passes
    // the 11 bytes, while 8 + 3 just fits.
    EXPECT_EQ(fx.m_Buffer.PeekPointer(4, 8), nullptr);
    EXPECT_NE(fx.m_Buffer.PeekPointer(3, 8), nullptr);
    int nSize = 100;
    // The wanted size is cut to what is there: from offset 5, 11 - 5 = 6 bytes remain.
    EXPECT_TRUE(fx.m_Buffer.CheckPeek(5, &nSize));
    EXPECT_EQ(nSize, 6);
    nSize = 1;
    // Offset 11 is the end itself, where not a single byte can be read.
    EXPECT_FALSE(fx.m_Buffer.CheckPeek(11, &nSize));
    EXPECT_TRUE(fx.m_Buffer.IsValid());
    EXPECT_EQ(fx.m_Buffer.TellGet(), 0);

    // The newline is skipped together with the comment, which puts the position at 8, on the 'k'.
    EXPECT_TRUE(fx.m_Buffer.SkipLineComment());
    EXPECT_EQ(fx.m_Buffer.TellGet(), 8);
    EXPECT_FALSE(fx.m_Buffer.SkipLineComment());

    TextFixture unterminated("//to the end");
    // The end of the data closes a comment as well as a newline does, and the call still reports
    // success.
    EXPECT_TRUE(unterminated.m_Buffer.SkipLineComment());
    EXPECT_EQ(unterminated.m_Buffer.GetBytesRemaining(), 0);
}

TEST(CUtlByteStream, SkipWhitespaceSetsTheGetErrorAtTheEnd)
{
    TextFixture fx(" \t\r\n\v\fx  ");
    fx.m_Buffer.SkipWhitespace();
    EXPECT_EQ(fx.m_Buffer.ReadChar(), 'x');
    // Only two spaces are left, so no further byte is found and the get error is set.
    fx.m_Buffer.SkipWhitespace();
    EXPECT_EQ(fx.m_Buffer.GetErrorFlags(), CUtlByteStream::GET_OVERFLOW);

    CUtlByteStream binary(" x", 2, CUtlByteStream::READ_ONLY);
    binary.SkipWhitespace(); // binary mode: nothing
    EXPECT_EQ(binary.TellGet(), 0);
}

TEST(CUtlByteStream, PutTextFoldsLineEndsAndIndents)
{
    CUtlByteStream buf(0, 0, CUtlByteStream::TEXT_BUFFER);
    buf.SetTabDepth(1);
    // "\r\n" becomes "\n", and depth 1 puts one tab in front of the next line. PutText also writes
    // a zero that counts as data, which makes five bytes out of four.
    buf.PutText("a\r\nb", 4);
    EXPECT_EQ(Data(buf), std::string("a\n\tb\0", 5));

    CUtlByteStream lone(0, 0, CUtlByteStream::TEXT_BUFFER);
    // A '\r' without a '\n' behind it is kept, including the one in the last place, where there is
    // no next byte to look at.
    lone.PutText("x\ry\r", 4);
    EXPECT_EQ(Data(lone), std::string("x\ry\r\0", 5));

    CUtlByteStream noTabs(0, 0, CUtlByteStream::TEXT_BUFFER | CUtlByteStream::AUTO_TABS_DISABLED);
    noTabs.SetTabDepth(3);
    // AUTO_TABS_DISABLED wins over the tab depth. In text mode PutString adds no counted zero, so
    // the data is three bytes.
    noTabs.PutString("a\nb");
    EXPECT_EQ(Data(noTabs), "a\nb");

    CUtlByteStream binary;
    binary.SetTabDepth(2);
    // Binary mode ignores the tab depth, and PutString writes the zero as part of the data: four
    // bytes. A binary ReadString needs it to find the end.
    binary.PutString("a\nb");
    EXPECT_EQ(Data(binary), std::string("a\nb\0", 4));
}

TEST(CUtlByteStream, ClearAndFreeReleasesOwnedMemoryOnly)
{
    CUtlByteStream buf;
    buf.WriteBytes("abc", 3);
    buf.ReadChar();
    // Two bytes are left, so this read fails and sets the get error, which ClearAndFree has to
    // clear along with the positions.
    buf.ReadBytes(nullptr, 10);
    buf.ClearAndFree();
    EXPECT_EQ(buf.Base(), nullptr);
    EXPECT_EQ(buf.Size(), 0);
    EXPECT_EQ(buf.TellGet(), 0);
    EXPECT_EQ(buf.TellMaxPut(), 0);
    EXPECT_TRUE(buf.IsValid());
    buf.WriteBytes("x", 1);
    EXPECT_EQ(Data(buf), "x");

    char memory[8] = "keep";
    CUtlByteStream external;
    external.SetExternalBuffer(memory, 8, 4);
    // The memory belongs to the caller, here an array on the stack, so it is neither freed nor
    // changed.
    external.ClearAndFree();
    EXPECT_STREQ(memory, "keep");
}

namespace {

int s_nGetCalls = 0;
// Returning false means that the handler could not provide the bytes. The count shows whether the
// stream asked at all.
bool CountingGetOverflow(CUtlByteStream&, int)
{
    ++s_nGetCalls;
    return false;
}
// Refuses growth, which makes an owned buffer behave like fixed memory.
bool RefusingPutOverflow(CUtlByteStream&, int)
{
    return false;
}

} // namespace

TEST(CUtlByteStream, OverflowHandlersDecide)
{
    // Four bytes of memory: "abc" and its terminator fill them exactly.
    CUtlByteStream buf(0, 4);
    buf.SetOverflowFuncs(CountingGetOverflow, RefusingPutOverflow);
    buf.WriteBytes("abc", 3); // fits with its terminator
    EXPECT_TRUE(buf.IsValid());
    // The refused write is dropped whole and sets the put error; "abc" stays as it was.
    buf.WriteBytes("de", 2);
    EXPECT_EQ(buf.GetErrorFlags(), CUtlByteStream::PUT_OVERFLOW);
    EXPECT_EQ(Data(buf), "abc");
    // The counter is shared at file scope, so it is reset just before the reads it is meant to
    // watch.
    s_nGetCalls = 0;
    buf.ReadBytes(nullptr, 0);
    char out[3];
    buf.ReadBytes(out, 3);
    EXPECT_EQ(std::string(out, 3), "abc");
    EXPECT_EQ(s_nGetCalls, 0); // inside the window: no handler
}
