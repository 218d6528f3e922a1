/*
 * Checks CEndianSwapper on plain arrays and on records described by DataDescMap tables. The tables
 * at the top describe one synthetic byte record, and kSpans states separately what should become
 * of each byte range, so the field walk is compared with a hand-written answer. Pattern fills the
 * source, SwapFields converts it, and ExpectSpans compares the destination byte by byte. Any
 * change to the record's fields has to be mirrored in kSpans, since nothing derives one from the
 * other.
 */
#include "corelib/endianswap.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {
// Returns a swapper with its swap switch set explicitly, so each test runs the same calls in
// swapping or copying mode without relying on the constructed state.
CEndianSwapper Swapper(bool bSwap)
{
    CEndianSwapper swapper;
    swapper.ActivateByteSwapping(bSwap);
    return swapper;
}

// An element of 8 bytes: int16 at 0, char at 2, int32 at 4.
const DataDescField kElementFields[] = {
    DataDescPlainField(DataDescFieldType::Int16, "a", 0),
    DataDescPlainField(DataDescFieldType::Char, "c", 2),
    DataDescPlainField(DataDescFieldType::Int32, "b", 4),
};
// The count 3 has to match kElementFields. No field covers byte 3 of an element, so with elements
// at 56 and 64 the record's bytes 59 and 67 must stay as they were.
const DataDescMap kElementMap = {kElementFields, 3, "Element_t", nullptr, {0, 0}};

// An element whose first described field is not at offset 0: two int32, listed in reverse.
const DataDescField kReversedFields[] = {
    DataDescPlainField(DataDescFieldType::Int32, "second", 4),
    DataDescPlainField(DataDescFieldType::Int32, "first", 0),
};
// Embedded at offset 108, the first listed field lies at 108 + 4 = 112 and the second at 108. Both
// must still be converted from the element's own start, not from its first listed field.
const DataDescMap kReversedMap = {kReversedFields, 2, "Reversed_t", nullptr, {0, 0}};

// Covers bytes 0 to 3, which kRecordFields leaves out. They are converted only if SwapFields also
// follows the base map.
const DataDescField kBaseFields[] = {DataDescPlainField(DataDescFieldType::Int32, "base", 0)};
const DataDescMap kBaseMap = {kBaseFields, 1, "Base_t", nullptr, {0, 0}};

// A 144-byte record with one field of every type, laid out on a byte image.
const DataDescField kRecordFields[] = {
    DataDescPlainField(DataDescFieldType::Float, "f", 4),
    DataDescPlainField(DataDescFieldType::Vector, "v", 8),
    DataDescPlainField(DataDescFieldType::Float4, "q", 20),
    DataDescPlainField(DataDescFieldType::Int32, "i", 36),
    DataDescPlainField(DataDescFieldType::Bool, "flag", 40),
    DataDescPlainField(DataDescFieldType::Int16, "s", 42, 3),
    DataDescPlainField(DataDescFieldType::Char, "name", 48, 4),
    DataDescPlainField(DataDescFieldType::Color32, "color", 52),
    DataDescEmbeddedField("elements", 56, 2, &kElementMap, 8),
    DataDescPlainField(DataDescFieldType::Float2, "uv", 72),
    DataDescPlainField(DataDescFieldType::Int64, "big", 80),
    DataDescPlainField(DataDescFieldType::Bytes16, "blob", 88),
    DataDescPlainField(static_cast<DataDescFieldType>(2), "unknown", 104, 4),
    DataDescEmbeddedField("reversed", 108, 1, &kReversedMap, 8),
    DataDescPlainField(DataDescFieldType::Int32, "zero", 116, 0),
};
// The field count is computed from the array, so adding a field needs no second edit here, but it
// does need a matching entry in kSpans.
const DataDescMap kRecordMap = {kRecordFields,
                                static_cast<int>(sizeof(kRecordFields) / sizeof(kRecordFields[0])),
                                "Record_t",
                                &kBaseMap,
                                {0, 0}};
// The last field, at 116, has a count of 0, so bytes 116 to 143 belong to no value. They are there
// to reveal writes past the described data.
constexpr size_t kRecordSize = 144;

// Keep stands for padding, and also for fields that are described but not converted: the Bytes16
// blob, the unknown type and the field with a count of 0.
enum class Expect {
    Swap, // values of nSize bytes reversed
    Copy, // bytes as in the source
    Keep  // the destination's old bytes
};
// Offsets count from the start of the record. nBytes must be a multiple of nValueSize, because
// ExpectSpans splits the span into whole values starting at nOffset.
struct Span
{
    size_t nOffset;
    size_t nBytes;
    size_t nValueSize;
    Expect expect;
};
// What each byte range of the record becomes when swapping is on; everything not listed is
// padding that no field describes.
const Span kSpans[] = {
    {0, 4, 4, Expect::Swap},   {4, 4, 4, Expect::Swap},   {8, 12, 4, Expect::Swap},
    {20, 16, 4, Expect::Swap}, {36, 4, 4, Expect::Swap},  {40, 1, 1, Expect::Copy},
    {41, 1, 1, Expect::Keep},  {42, 6, 2, Expect::Swap},  {48, 4, 1, Expect::Copy},
    {52, 4, 1, Expect::Copy},  {56, 2, 2, Expect::Swap},  {58, 1, 1, Expect::Copy},
    {59, 1, 1, Expect::Keep},  {60, 4, 4, Expect::Swap},  {64, 2, 2, Expect::Swap},
    {66, 1, 1, Expect::Copy},  {67, 1, 1, Expect::Keep},  {68, 4, 4, Expect::Swap},
    {72, 8, 4, Expect::Swap},  {80, 8, 8, Expect::Swap},  {88, 16, 1, Expect::Keep},
    {104, 4, 1, Expect::Keep}, {108, 8, 4, Expect::Swap}, {116, 28, 1, Expect::Keep},
};

// For 144 bytes the values run from 1 to 144 without repeats, so a byte that lands in the wrong
// place can't look right by chance. Values repeat only once n exceeds 256.
std::vector<unsigned char> Pattern(size_t n)
{
    std::vector<unsigned char> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>(i + 1);
    return bytes;
}

// nOld is the value the destination was filled with before the conversion. Without swapping, Swap
// spans are expected as plain copies, while Keep spans still hold nOld.
void ExpectSpans(const std::vector<unsigned char>& dest, const std::vector<unsigned char>& source,
                 unsigned char nOld, bool bSwapped)
{
    for (const Span& span : kSpans) {
        for (size_t i = 0; i < span.nBytes; ++i) {
            const size_t nAt = span.nOffset + i;
            unsigned char nWant = nOld;
            if (span.expect == Expect::Copy || (span.expect == Expect::Swap && !bSwapped))
                nWant = source[nAt];
            else if (span.expect == Expect::Swap) {
                // Mirrors the index inside its value. In the span at 42 with 2-byte values, i = 3
                // gives nAt 45 and a value start of 44, so the byte wanted is source[44 + 2 - 1 -
                // 1], which is source[44].
                const size_t nValueStart = nAt - i % span.nValueSize;
                nWant = source[nValueStart + span.nValueSize - 1 - i % span.nValueSize];
            }
            EXPECT_EQ(dest[nAt], nWant) << "byte " << nAt;
        }
    }
}
} // namespace

// Two elements per array show that bytes turn around inside each value while the values keep their
// order: 0x1122, 0x3344 becomes 0x2211, 0x4433.
TEST(CEndianSwapper, ArraysAreReversedPerValueWhenSwapping)
{
    const CEndianSwapper swapper = Swapper(true);
    const uint16_t shorts[2] = {0x1122, 0x3344};
    const uint32_t ints[2] = {0x11223344u, 0xA1B2C3D4u};
    const uint64_t longs[1] = {0x0102030405060708ull};
    uint16_t outShorts[2] = {};
    uint32_t outInts[2] = {};
    uint64_t outLongs[1] = {};
    swapper.SwapTwoByteArray(outShorts, shorts, 2);
    swapper.SwapFourByteArray(outInts, ints, 2);
    swapper.SwapArray64(outLongs, longs, 1);
    EXPECT_EQ(outShorts[0], 0x2211);
    EXPECT_EQ(outShorts[1], 0x4433);
    EXPECT_EQ(outInts[0], 0x44332211u);
    EXPECT_EQ(outInts[1], 0xD4C3B2A1u);
    EXPECT_EQ(outLongs[0], 0x0807060504030201ull);
}

TEST(CEndianSwapper, NullSourceConvertsInPlaceAndUnalignedMemoryWorks)
{
    const CEndianSwapper swapper = Swapper(true);
    unsigned char bytes[11] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Two values occupy bytes 1 to 8. Bytes 0, 9 and 10 lie outside them and must come through
    // unchanged.
    swapper.SwapFourByteArray(bytes + 1, nullptr, 2);
    const unsigned char expected[11] = {0, 4, 3, 2, 1, 8, 7, 6, 5, 9, 10};
    EXPECT_EQ(memcmp(bytes, expected, sizeof(bytes)), 0);
    // Naming the destination as its own source must act like the null source. Reversing a second
    // time brings back 1 to 8.
    swapper.SwapFourByteArray(bytes + 1, bytes + 1, 2);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes[8], 8);
}

TEST(CEndianSwapper, WithoutSwappingArraysAreCopied)
{
    const CEndianSwapper swapper = Swapper(false);
    const uint32_t ints[3] = {1, 2, 3};
    uint32_t out[3] = {};
    swapper.SwapFourByteArray(out, ints, 3);
    EXPECT_EQ(out[2], 3u);
    uint64_t value = 0x0102030405060708ull, swapped = 0;
    CEndianSwapper::SwapValue64(&swapped, &value); // whatever the flags
    EXPECT_EQ(swapped, 0x0807060504030201ull);
}

// The final check on value covers the calls with counts 0 and -1. The calls with a null
// destination pass by returning without a write.
TEST(CEndianSwapper, ZeroCountOrNullDestinationConvertsNothing)
{
    const CEndianSwapper swapper = Swapper(true);
    uint32_t value = 0x11223344u;
    const uint32_t source = 0x55667788u;
    swapper.SwapFourByteArray(&value, &source, 0);
    swapper.SwapFourByteArray(&value, &source, -1);
    swapper.SwapTwoByteArray(nullptr, &source, 2);
    swapper.SwapFourByteArray(nullptr, &source, 1);
    swapper.SwapArray64(nullptr, &source, 1);
    EXPECT_EQ(value, 0x11223344u);
}

TEST(CEndianSwapper, FlagsKeepSwapAndTargetBitsApart)
{
    // Swapping is bit 1 and the big-endian target is bit 2, so both together read 3. Setting the
    // target alone must not start swapping, and clearing it must not stop it.
    CEndianSwapper swapper;
    swapper.SetTargetBigEndian(true);
    EXPECT_EQ(swapper.GetFlags(), 2u);
    EXPECT_FALSE(swapper.IsSwappingBytes());
    swapper.ActivateByteSwapping(true);
    EXPECT_EQ(swapper.GetFlags(), 3u);
    swapper.SetTargetBigEndian(false);
    EXPECT_TRUE(swapper.IsSwappingBytes());
    EXPECT_EQ(swapper.GetFlags(), 1u);
}

TEST(CEndianSwapper, SwapFieldsConvertsEveryFieldByItsType)
{
    for (bool bSwap : {true, false}) {
        const std::vector<unsigned char> source = Pattern(kRecordSize);
        // 0xEE is 238, outside the pattern's 1 to 144, so an untouched byte can't be mistaken for
        // a copied one.
        std::vector<unsigned char> dest(kRecordSize, 0xEE);
        Swapper(bSwap).SwapFields(dest.data(), source.data(), &kRecordMap);
        SCOPED_TRACE(bSwap ? "swapping" : "copying");
        ExpectSpans(dest, source, 0xEE, bSwap);
    }
}

TEST(CEndianSwapper, SwapFieldsInPlaceReversesValuesAndLeavesBytes)
{
    const std::vector<unsigned char> original = Pattern(kRecordSize);
    std::vector<unsigned char> record = original;
    Swapper(true).SwapFields(record.data(), record.data(), &kRecordMap);
    // In place, kept fields and padding hold the original bytes.
    for (const Span& span : kSpans) {
        for (size_t i = 0; i < span.nBytes; ++i) {
            const size_t nAt = span.nOffset + i;
            const size_t nWithin = i % span.nValueSize;
            // With source and destination the same, Copy and Keep give the same result, so only
            // Swap spans need the mirrored index.
            const unsigned char nWant =
                span.expect == Expect::Swap
                    ? original[nAt - nWithin + span.nValueSize - 1 - nWithin]
                    : original[nAt];
            EXPECT_EQ(record[nAt], nWant) << "byte " << nAt;
        }
    }
    // A null source converts the record in place. Since reversal undoes itself, every byte must
    // return to the original.
    Swapper(true).SwapFields(record.data(), nullptr, &kRecordMap);
    EXPECT_EQ(record, original) << "a second conversion restores the record";
}

TEST(CEndianSwapper, SwappedIntAndCharAsInTheRecordLayout)
{
    struct Pair
    {
        int32_t nValue;
        char szTag[4];
    };
    // The map holds a pointer to this array, so both must outlive the SwapFields call. Offsets
    // come from offsetof and follow the real struct layout.
    const DataDescField fields[] = {
        DataDescPlainField(DataDescFieldType::Int32, "nValue", offsetof(Pair, nValue)),
        DataDescPlainField(DataDescFieldType::Char, "szTag", offsetof(Pair, szTag), 4)};
    const DataDescMap map = {fields, 2, "Pair", nullptr, {0, 0}};
    const Pair source = {0x11223344, {'a', 'b', 'c', 0}};
    Pair dest = {};
    Swapper(true).SwapFields(&dest, &source, &map);
    // The integer is reversed as one value, while the four chars are single-byte values and keep
    // their order, so the text stays readable.
    EXPECT_EQ(dest.nValue, 0x44332211);
    EXPECT_STREQ(dest.szTag, "abc");
}
