// The message queue of ITesk::PostMessage: messages ordered by due time, first in, first out
// among equal times. The queue owns every tree in it. A delivery pass takes only messages that
// were queued before the pass began, so messages posted while it runs wait for the next frame.
#pragma once

#include "corelib/keyvalues.h"
#include "tesk/tesktypes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tesk2 {

class CMessageQueue
{
  public:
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

    // Delivers, in order, every message due at nNowMillis that was queued before this call.
    // pfnResolve gives the focus target of focus messages (0 drops them); pfnDeliver gets each
    // message (target, tree, sender, input state id) and must not keep it: the queue frees it
    // afterwards.
    void Deliver(int64_t nNowMillis, const std::function<PanelHandle()>& pfnResolve,
                 const std::function<void(PanelHandle, KeyValues*, PanelHandle, int)>& pfnDeliver);

    // Frees every message to the panel, and nulls every pointer value equal to pObject or
    // pClient in the remaining trees (a released panel's object must never be reached through
    // a queued message). Messages from the panel keep going, with sender 0. A panel that no
    // queued message names costs no walk of the queue.
    void PurgePanel(PanelHandle hPanel, const void* pObject, const void* pClient);

    void Clear();
    int GetCount() const { return static_cast<int>(m_Messages.size()); }

  private:
    struct Message
    {
        PanelHandle m_hTarget;
        PanelHandle m_hSender;
        KeyValuesOwner m_pTree;
        bool m_bToFocus;
        int m_nInputState;
        // The tree's non-null pointer values as posted (the queue alone changes queued trees).
        std::vector<const void*> m_Pointers;
    };
    using Key = std::pair<int64_t, uint64_t>; // due time, sequence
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
