/*
 * Exercises a table that hands out 32-bit handles for pointers, with the entry index in the low 20
 * bits and the entry's serial number above them. Each test builds its own table and drives it
 * through AddHandle, SetData, Get and RemoveHandle; the tests share just g_nValues, whose
 * addresses serve as data. Once an entry is reused, the serial is what tells the new handle from
 * the old one, so the reuse tests check the two parts separately.
 */
#include "corelib/utlserialhandle.h"

#include <gtest/gtest.h>

namespace {
int g_nValues[4];

uint32_t IndexOf(CUtlSerialHandle handle)
{
    return handle & 0xFFFFF;
}
uint32_t SerialOf(CUtlSerialHandle handle)
{
    return handle >> 20;
}
} // namespace

TEST(CUtlSerialHandleTable, HandlesCarryIndexAndSerial)
{
    CUtlSerialHandleTable<int*> table;
    const CUtlSerialHandle a = table.AddHandle();
    const CUtlSerialHandle b = table.AddHandle();
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 1u);
    EXPECT_EQ(table.Get(a), nullptr) << "new handles have no data";
    table.SetData(a, &g_nValues[0]);
    table.SetData(b, &g_nValues[1]);
    EXPECT_EQ(table.Get(a), &g_nValues[0]);
    EXPECT_EQ(table.Get(b), &g_nValues[1]);
    EXPECT_EQ(table.GetHandleCount(), 2);
}

TEST(CUtlSerialHandleTable, ForeignAndInvalidHandlesReadNull)
{
    CUtlSerialHandleTable<int*> table;
    const CUtlSerialHandle a = table.AddHandle();
    table.SetData(a, &g_nValues[0]);
    // In order: the invalid constant; indices 1 and 0xFFFFF, beyond the single entry; index 0 with
    // serial 1 while the entry still has serial 0; and index 0 with serial 2047.
    const CUtlSerialHandle foreign[] = {kInvalidSerialHandle, 1u, 0xFFFFFu, (1u << 20) | 0u,
                                        0x7FF00000u};
    for (CUtlSerialHandle h : foreign) {
        EXPECT_EQ(table.Get(h), nullptr) << std::hex << h;
        EXPECT_FALSE(table.IsHandleValid(h)) << std::hex << h;
        // This write must be dropped. If one of these handles reached entry 0, the final check
        // would read g_nValues[3] instead.
        table.SetData(h, &g_nValues[3]);
    }
    EXPECT_EQ(table.Get(a), &g_nValues[0]);
}

TEST(CUtlSerialHandleTable, ReusedEntryGetsTheNextSerialAndTheOldHandleGoesStale)
{
    CUtlSerialHandleTable<int*> table;
    const CUtlSerialHandle a = table.AddHandle();
    table.AddHandle();
    table.SetData(a, &g_nValues[0]);
    table.RemoveHandle(a);
    EXPECT_EQ(table.Get(a), nullptr);
    EXPECT_EQ(table.GetHandleCount(), 1);
    const CUtlSerialHandle again = table.AddHandle();
    EXPECT_EQ(IndexOf(again), IndexOf(a));
    EXPECT_EQ(SerialOf(again), SerialOf(a) + 1);
    EXPECT_EQ(table.Get(again), nullptr) << "a reused entry starts without data";
    table.SetData(a, &g_nValues[1]); // stale: ignored
    EXPECT_EQ(table.Get(again), nullptr);
    EXPECT_EQ(table.Get(a), nullptr);
}

TEST(CUtlSerialHandleTable, FreeEntriesAreReusedOldestFirst)
{
    CUtlSerialHandleTable<int*> table;
    CUtlSerialHandle handles[3];
    for (CUtlSerialHandle& h : handles)
        h = table.AddHandle();
    // Freeing 2 before 0 tells a queue from a stack: a stack would give 0 back first. Once both
    // are taken again, the table has to grow to index 3.
    table.RemoveHandle(handles[2]);
    table.RemoveHandle(handles[0]);
    EXPECT_EQ(IndexOf(table.AddHandle()), 2u);
    EXPECT_EQ(IndexOf(table.AddHandle()), 0u);
    EXPECT_EQ(IndexOf(table.AddHandle()), 3u);
}

TEST(CUtlSerialHandleTable, RemovingAStaleOrFreeHandleChangesNothing)
{
    CUtlSerialHandleTable<int*> table;
    const CUtlSerialHandle a = table.AddHandle();
    table.RemoveHandle(a);
    table.RemoveHandle(a);                           // already removed
    table.RemoveHandle((SerialOf(a) + 1) << 20 | 0); // the entry's current serial, but free
    const CUtlSerialHandle b = table.AddHandle();
    ASSERT_EQ(IndexOf(b), 0u);
    EXPECT_EQ(SerialOf(b), 1u) << "the serial moved on once";
    table.SetData(b, &g_nValues[2]);
    table.RemoveHandle(a); // stale: must not end b
    EXPECT_EQ(table.Get(b), &g_nValues[2]);
    EXPECT_EQ(table.GetHandleCount(), 1);
    const CUtlSerialHandle c = table.AddHandle();
    EXPECT_NE(IndexOf(c), IndexOf(b)) << "the entry was queued for reuse only once";
    EXPECT_EQ(table.Get(b), &g_nValues[2]);
}

TEST(CUtlSerialHandleTable, EntryIsRetiredWhenItsSerialReaches2047)
{
    CUtlSerialHandleTable<int*> table;
    // Entry 0 is the one free entry in each round, so it comes back with serials 0 to 2046. The
    // removal after serial 2046 moves it on to 2047 and takes it out of use.
    for (uint32_t nSerial = 0; nSerial < 2047; ++nSerial) {
        const CUtlSerialHandle h = table.AddHandle();
        ASSERT_EQ(IndexOf(h), 0u);
        ASSERT_EQ(SerialOf(h), nSerial);
        // The largest serial handed out gives 2046 << 20 = 0x7FE00000, so the top bit stays clear.
        ASSERT_EQ(h & 0x80000000u, 0u);
        table.RemoveHandle(h);
    }
    const CUtlSerialHandle next = table.AddHandle();
    EXPECT_EQ(IndexOf(next), 1u) << "entry 0 is not handed out again";
    EXPECT_EQ(SerialOf(next), 0u);
    EXPECT_EQ(table.GetEntryCount(), 2);
    // The last handle given out for the retired entry must be stale like the ones before it.
    EXPECT_EQ(table.Get(2046u << 20), nullptr);
}
