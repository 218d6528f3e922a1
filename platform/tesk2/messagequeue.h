// The message queue of ITesk::PostMessage and of the input routing: messages ordered by due time,
// first in, first out among equal times. The queue owns every tree in it until a delivery pass
// takes it out. A pass takes only messages that were queued before the pass began, so messages
// posted while it runs wait for the next frame. One object for the module (Queue()).
#pragma once

#include "corelib/keyvalues.h"
#include "tesk/tesktypes.h"

#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tesk2 {

class CMessageQueue
{
    using Key = std::pair<int64_t, uint64_t>; // due time, sequence

  public:
    // A message as a pass hands it out, its tree owned.
    struct Message
    {
        PanelHandle m_hTarget = INVALID_PANEL;
        PanelHandle m_hSender = INVALID_PANEL;
        KeyValuesOwner m_pTree;
        bool m_bToFocus = false;
        int m_nInputState = -1;
        // The tree's non-null pointer values as posted (the queue alone changes queued trees).
        std::vector<const void*> m_Pointers;
    };

    // One delivery pass: the time it delivers for, the messages queued before it began, and
    // where it has got to.
    class Pass
    {
        friend class CMessageQueue;
        Pass(int64_t nNowMillis, uint64_t nLimit) : m_nNow(nNowMillis), m_nLimit(nLimit) {}
        int64_t m_nNow;
        uint64_t m_nLimit;
        Key m_Last{INT64_MIN, 0};
    };

    CMessageQueue() = default;
    CMessageQueue(const CMessageQueue&) = delete;
    CMessageQueue& operator=(const CMessageQueue&) = delete;
    ~CMessageQueue() { Clear(); }

    // Queues the tree, due at nDueMillis. A message with bToFocus goes to whichever panel holds
    // the focus when it is delivered (key input).
    // nInputState is the input state id of an input message (-1 for others), handed back at
    // delivery.
    void Post(PanelHandle hTarget, KeyValues* pMessage, PanelHandle hSender, int64_t nDueMillis,
              bool bToFocus = false, int nInputState = -1);

    // A pass over every message due at nNowMillis that is queued now.
    Pass BeginPass(int64_t nNowMillis) const { return Pass(nNowMillis, m_nNextSequence); }
    // Takes the pass's next message, in order, out of the queue into message; false when none is
    // left. Messages may be posted and purged between two calls.
    bool TakeNext(Pass& pass, Message& message);

    // Frees every message to the panel, and nulls every pointer value equal to pObject or
    // pClient in the remaining trees (a released panel's object must never be reached through
    // a queued message). Messages from the panel keep going, with sender 0. A panel that no
    // queued message names costs no walk of the queue.
    void PurgePanel(PanelHandle hPanel, const void* pObject, const void* pClient);

    void Clear();
    int GetCount() const { return static_cast<int>(m_Messages.size()); }

  private:
    using Map = std::map<Key, Message>;

    // How many queued messages name each target, sender and pointer value.
    template <typename T> using Counts = std::unordered_map<T, int>;
    template <typename T> static void Count(Counts<T>& counts, T value, int nDelta);
    void CountMessage(const Message& message, int nDelta);

    Map m_Messages;
    Counts<PanelHandle> m_Targets;
    Counts<PanelHandle> m_Senders;
    Counts<const void*> m_PointerValues;
    uint64_t m_nNextSequence = 0;
    // Nodes of delivered messages, reused by Post: the messages posted every frame (focus ticks)
    // then cost no heap call.
    std::vector<Map::node_type> m_SpareNodes;
};

} // namespace tesk2
