#pragma once

#include <atomic>
#include <memory>

/**
    A single-slot, lock-free hand-over of shared objects to the audio thread.

    The slot is empty or holds one entry: an object, or a request to clear the
    receiver's current object. A post replaces an entry that the audio thread
    has not taken yet; the audio thread takes the slot's content in one step.

    Threading: any number of non-audio threads may post concurrently; exactly
    one thread (the audio thread) takes. Taking never allocates, frees, locks or
    makes a system call: the audio thread swaps the new object into its current
    pointer and hands the one it replaced back through a lock-free return list,
    which the next post (or the destructor) frees on the poster's thread. So a
    model or response is never destroyed on the audio thread through this type.
*/
template <typename ObjectType>
class SingleSlotMailbox
{
public:
    using Pointer = std::shared_ptr<ObjectType>;

    SingleSlotMailbox() = default;
    explicit SingleSlotMailbox (Pointer initial) { post (std::move (initial)); }

    ~SingleSlotMailbox()
    {
        delete slot.exchange (nullptr);
        freeReturned();
    }

    SingleSlotMailbox (const SingleSlotMailbox&) = delete;
    SingleSlotMailbox& operator= (const SingleSlotMailbox&) = delete;

    /** Posts an object, replacing an entry not taken yet. Posting an empty
        pointer leaves the slot empty. Not for the audio thread (allocates). */
    void post (Pointer object)
    {
        freeReturned();
        Entry* entry = object != nullptr ? new Entry { std::move (object), false, nullptr } : nullptr;
        delete slot.exchange (entry, std::memory_order_acq_rel);
    }

    /** Posts a request that empties the receiver's current object. Not for the audio thread. */
    void postClearRequest()
    {
        freeReturned();
        delete slot.exchange (new Entry { nullptr, true, nullptr }, std::memory_order_acq_rel);
    }

    /** Audio thread: when an entry is pending, puts its object (or nothing, for
        a clearing request) into `current`, empties the slot and returns true.
        An empty slot changes nothing and returns false. Real-time safe. */
    bool takeInto (Pointer& current) noexcept
    {
        Entry* entry = slot.exchange (nullptr, std::memory_order_acq_rel);
        if (entry == nullptr)
            return false;

        // The entry now carries the replaced object back to a non-audio thread.
        current.swap (entry->object);
        pushReturned (entry);
        return true;
    }

    /** True while an entry waits to be taken. Any thread; a snapshot only. */
    [[nodiscard]] bool hasPending() const noexcept { return slot.load (std::memory_order_acquire) != nullptr; }

    /** The object waiting in the slot (empty for none or for a clearing request).
        For inspection while no audio thread runs (tests, diagnostics). */
    [[nodiscard]] Pointer peekPending() const
    {
        auto* entry = slot.load (std::memory_order_acquire);
        return entry != nullptr ? entry->object : Pointer {};
    }

    /** True when the waiting entry is a clearing request. Same rules as peekPending. */
    [[nodiscard]] bool isClearRequestPending() const noexcept
    {
        auto* entry = slot.load (std::memory_order_acquire);
        return entry != nullptr && entry->clearRequest;
    }

    /** Frees the objects the audio thread has handed back. Not for the audio thread. */
    void freeReturned()
    {
        for (auto* entry = returned.exchange (nullptr, std::memory_order_acq_rel); entry != nullptr;)
        {
            auto* next = entry->next;
            delete entry;
            entry = next;
        }
    }

private:
    struct Entry
    {
        Pointer object;
        bool clearRequest;
        Entry* next;
    };

    void pushReturned (Entry* entry) noexcept
    {
        // Only the audio thread pushes and consumers take the whole list at once,
        // so a plain compare-exchange loop has no ABA problem.
        entry->next = returned.load (std::memory_order_relaxed);
        while (! returned.compare_exchange_weak (entry->next, entry,
                                                 std::memory_order_release, std::memory_order_relaxed))
        {
        }
    }

    std::atomic<Entry*> slot { nullptr };
    std::atomic<Entry*> returned { nullptr };
};
