// CMemoryStack: allocation commits in steps, freeing to a mark decommits down to what stays in
// use (never below the minimum), the reservation bounds the stack, physical stacks never commit.

#include "corelib/memstack.h"
#include "testsupport/LogCapture.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>

namespace {
// The commit step given to Init() in these tests, so committed sizes are expected in multiples of
// it.
constexpr size_t kStep = 64 * 1024;
}

TEST(CMemoryStack, CommitsInStepsAndDecommitsWhenFreed)
{
    CMemoryStack stack;
    // The last argument is the part committed from the start, which is also the floor when memory
    // is freed.
    ASSERT_TRUE(stack.Init("test stack", 16 * kStep, kStep, kStep));
    EXPECT_STREQ(stack.GetName(), "test stack");
    EXPECT_EQ(stack.GetCommitted(), kStep);
    EXPECT_TRUE(stack.IsRegistered());

    char* pFirst = static_cast<char*>(stack.Alloc(100));
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pFirst) % 16, 0u);
    const CMemoryStack::Mark_t mark = stack.GetCurrentAllocPoint();
    // The first 100 bytes already sit in step one, so three more whole steps reach into a fourth.
    // The flag asks for zeroed memory.
    char* pBig = static_cast<char*>(stack.Alloc(3 * kStep, true));
    ASSERT_NE(pBig, nullptr);
    EXPECT_EQ(pBig[3 * kStep - 1], 0);
    memset(pBig, 0x5A, 3 * kStep); // all of it is writable
    EXPECT_EQ(stack.GetCommitted(), 4 * kStep);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pBig) % 16, 0u);

    // What lies below the mark fits in one step, so the other three are given back.
    stack.FreeToAllocPoint(mark);
    EXPECT_EQ(stack.GetUsed(), mark);
    EXPECT_EQ(stack.GetCommitted(), kStep);
    stack.FreeAll();
    EXPECT_EQ(stack.GetCommitted(), kStep); // the minimum stays
    EXPECT_TRUE(stack.IsRegistered());
    // The reservation was kept, so the stack starts again at the same address.
    EXPECT_EQ(stack.Alloc(100), pFirst);
}

TEST(CMemoryStack, ReservationBoundsTheStack)
{
    CMemoryStack stack;
    ASSERT_TRUE(stack.Init(nullptr, 4 * kStep, kStep));
    EXPECT_STREQ(stack.GetName(), "CMemoryStack unattributed");
    EXPECT_EQ(stack.GetCommitted(), 0u);
    EXPECT_NE(stack.Alloc(3 * kStep), nullptr);
    // 3 + 2 steps exceed the 4 reserved. The failure must not move the stack, as the next request
    // needs what is left of the fourth step.
    EXPECT_EQ(stack.Alloc(2 * kStep), nullptr);
    EXPECT_NE(stack.Alloc(kStep - 16), nullptr);
    EXPECT_EQ(stack.GetCommitted(), 4 * kStep);
    EXPECT_FALSE(stack.CommitTo(static_cast<char*>(stack.GetBase()) + 5 * kStep));
}

TEST(CMemoryStack, DecommittingOwnedSpaceIsRefused)
{
    CMemoryStack stack;
    ASSERT_TRUE(stack.Init("owned", 8 * kStep, kStep));
    // The one extra byte opens a third step.
    ASSERT_NE(stack.Alloc(2 * kStep + 1), nullptr);
    CLogCapture log;
    // The call reports success although it decommits nothing: the message and the unchanged size
    // show the refusal.
    EXPECT_TRUE(stack.CommitTo(static_cast<char*>(stack.GetBase())));
    EXPECT_TRUE(log.Contains("ATTEMPTED TO DECOMMIT OWNED MEMORY STACK SPACE\n"));
    EXPECT_EQ(stack.GetCommitted(), 3 * kStep);
}

TEST(CMemoryStack, PhysicalStackIsAllocatedWhole)
{
    CMemoryStack stack;
    ASSERT_TRUE(stack.InitPhysical("physical", kStep));
    EXPECT_TRUE(stack.IsPhysical());
    EXPECT_FALSE(stack.CommitTo(static_cast<char*>(stack.GetBase()) + 10));
    EXPECT_NE(stack.Alloc(kStep / 2), nullptr);
    // Half is taken, so a whole kStep no longer fits.
    EXPECT_EQ(stack.Alloc(kStep), nullptr);
    stack.Term();
    EXPECT_EQ(stack.GetBase(), nullptr);
    // After Term() an allocation fails with null.
    EXPECT_EQ(stack.Alloc(1), nullptr);
    ASSERT_TRUE(stack.Init("again", kStep)); // usable again after Term
    EXPECT_NE(stack.Alloc(1), nullptr);
}
