/*
 * Tests a one-slot handoff of shared_ptr objects from posters to a taker. A newer post replaces
 * one not yet taken, posting null empties the slot, and a clear request makes takeInto empty the
 * taker's pointer. Tracked counts live instances so each test sees when objects are destroyed,
 * including under two concurrent posters.
 */
#include "SingleSlotMailbox.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Keeps live equal to the number of Tracked objects still alive, so the counter must outlive every
// instance.
struct Tracked
{
    explicit Tracked (int v, std::atomic<int>& liveCount) : value (v), live (liveCount) { ++live; }
    ~Tracked() { --live; }
    int value;
    std::atomic<int>& live;
};
} // namespace

TEST (SingleSlotMailbox, aTakeMovesThePostedObjectInAndEmptiesTheSlot)
{
    std::atomic<int> live { 0 };
    SingleSlotMailbox<Tracked> mailbox;
    std::shared_ptr<Tracked> current;

    // With nothing posted, takeInto returns false and leaves current untouched.
    EXPECT_FALSE (mailbox.takeInto (current));

    mailbox.post (std::make_shared<Tracked> (1, live));
    mailbox.post (std::make_shared<Tracked> (2, live)); // replaces the one not taken
    // The first object is already destroyed once it is replaced, before any take.
    EXPECT_EQ (live.load(), 1);
    ASSERT_TRUE (mailbox.takeInto (current));
    EXPECT_EQ (current->value, 2);
    EXPECT_FALSE (mailbox.hasPending());
    EXPECT_FALSE (mailbox.takeInto (current));
    EXPECT_EQ (current->value, 2);
}

TEST (SingleSlotMailbox, postingAnEmptyPointerLeavesTheSlotEmptyAndTheCurrentObjectAlone)
{
    std::atomic<int> live { 0 };
    SingleSlotMailbox<Tracked> mailbox;
    std::shared_ptr<Tracked> current = std::make_shared<Tracked> (7, live);

    mailbox.post (std::make_shared<Tracked> (8, live));
    // Null replaces the pending object 8, so the slot is empty and the taker's object 7 stays.
    mailbox.post (nullptr);
    EXPECT_FALSE (mailbox.hasPending());
    EXPECT_FALSE (mailbox.takeInto (current));
    EXPECT_EQ (current->value, 7);
}

TEST (SingleSlotMailbox, aClearingRequestEmptiesTheCurrentObjectWithoutFreeingItOnTheTaker)
{
    std::atomic<int> live { 0 };
    SingleSlotMailbox<Tracked> mailbox;
    std::shared_ptr<Tracked> current = std::make_shared<Tracked> (3, live);

    mailbox.postClearRequest();
    EXPECT_TRUE (mailbox.isClearRequestPending());
    // A clear request counts as a take: true, with current set to null.
    ASSERT_TRUE (mailbox.takeInto (current));
    EXPECT_EQ (current, nullptr);
    // The released object travels back and is freed by the next poster.
    EXPECT_EQ (live.load(), 1);
    // Object 3 lives until freeReturned runs, so the taker never destroys it.
    mailbox.freeReturned();
    EXPECT_EQ (live.load(), 0);
}

TEST (SingleSlotMailbox, concurrentPostersAndOneTakerNeitherLoseNorLeakObjects)
{
    std::atomic<int> live { 0 };
    constexpr int postsPerThread = 20000;
    {
        SingleSlotMailbox<Tracked> mailbox;
        std::atomic<bool> postersDone { false };
        std::atomic<int> lastSeen { -1 };
        std::atomic<bool> sawBadValue { false };

        std::thread taker ([&] {
            std::shared_ptr<Tracked> current;
            // Drains the slot after the posters finish, so the last post is not missed.
            while (! postersDone.load() || mailbox.hasPending())
                if (mailbox.takeInto (current) && current != nullptr)
                {
                    // Posted values are t * 20000 + i, which lies in 0..39999.
                    if (current->value < 0 || current->value >= 2 * postsPerThread)
                        sawBadValue = true;
                    lastSeen = current->value;
                }
        });

        std::vector<std::thread> posters;
        for (int t = 0; t < 2; ++t)
            posters.emplace_back ([&, t] {
                for (int i = 0; i < postsPerThread; ++i)
                {
                    // Iterations 0, 97, 194 and so on send a clear request, interleaving clears
                    // with posts.
                    if (i % 97 == 0)
                        mailbox.postClearRequest();
                    else
                        mailbox.post (std::make_shared<Tracked> (t * postsPerThread + i, live));
                }
            });

        for (auto& p : posters)
            p.join();
        postersDone = true;
        taker.join();

        EXPECT_FALSE (sawBadValue.load());
        EXPECT_GE (lastSeen.load(), 0);
    }
    // Checked after the mailbox and the taker's pointer are gone, so any object still held would
    // leave live above 0.
    EXPECT_EQ (live.load(), 0);
}
