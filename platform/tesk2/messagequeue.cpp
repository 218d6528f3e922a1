/*
 * Holds posted messages in a map sorted by due time and then by sequence number, and gives them
 * out one at a time to a delivery pass. Post and TakeNext recycle map nodes through a small spare
 * list. Beside the map run three tallies, of targets, senders and pointer values, which let
 * PurgePanel tell without a walk that no queued message concerns a panel. They stay right only if
 * each message is counted in when queued and counted out with the same contents when it leaves or
 * changes.
 */
#include "messagequeue.h"

#include "corelib/keyvalues.h"

namespace tesk2 {

namespace {

constexpr size_t kMaxSpareNodes = 64; // a burst of messages does not keep its nodes for good

void CollectPointers(KeyValues* pNode, std::vector<const void*>& pointers)
{
    for (; pNode; pNode = pNode->NextSibling()) {
        if (pNode->ValueType() == KeyValues::TYPE_PTR) {
            if (const void* pValue = pNode->ReadPointer())
                pointers.push_back(pValue);
        }
        CollectPointers(pNode->FirstChild(), pointers);
    }
}

// A null pObject or pClient matches nothing, since null values are passed over first.
void NullPointers(KeyValues* pNode, const void* pObject, const void* pClient)
{
    for (; pNode; pNode = pNode->NextSibling()) {
        if (pNode->ValueType() == KeyValues::TYPE_PTR) {
            const void* pValue = pNode->ReadPointer();
            if (pValue && (pValue == pObject || pValue == pClient))
                pNode->WritePointer(nullptr, nullptr);
        }
        NullPointers(pNode->FirstChild(), pObject, pClient);
    }
}

} // namespace

// Entries that fall to zero are erased, so PurgePanel can take mere presence of a key as "still
// named".
template <typename T> void CMessageQueue::Count(Counts<T>& counts, T value, int nDelta)
{
    auto it = counts.try_emplace(value, 0).first;
    it->second += nDelta;
    if (it->second <= 0)
        counts.erase(it);
}

void CMessageQueue::CountMessage(const Message& message, int nDelta)
{
    if (!message.m_bToFocus)
        Count(m_Targets, message.m_hTarget, nDelta);
    Count(m_Senders, message.m_hSender, nDelta);
    for (const void* pValue : message.m_Pointers)
        Count(m_PointerValues, pValue, nDelta);
}

void CMessageQueue::Post(PanelHandle hTarget, KeyValues* pMessage, PanelHandle hSender,
                         int64_t nDueMillis, bool bToFocus, int nInputState)
{
    if (!pMessage)
        return;
    // The sequence makes each key unique and keeps equal due times in posting order: two posts due
    // at 100 get (100, 0) and (100, 1).
    const Key key(nDueMillis, m_nNextSequence++);
    Map::node_type node;
    if (!m_SpareNodes.empty()) {
        node = std::move(m_SpareNodes.back());
        m_SpareNodes.pop_back();
        node.key() = key;
    }
    // A reused node holds a moved-from message, so every field has to be set below.
    Message& message = node ? node.mapped() : m_Messages[key];
    message.m_hTarget = hTarget;
    message.m_hSender = hSender;
    message.m_pTree.Reset(pMessage);
    message.m_bToFocus = bToFocus;
    message.m_nInputState = nInputState;
    message.m_Pointers.clear();
    CollectPointers(pMessage, message.m_Pointers);
    CountMessage(message, 1);
    if (node)
        m_Messages.insert(std::move(node));
}

bool CMessageQueue::TakeNext(Pass& pass, Message& message)
{
    // Handlers may post and purge between two calls: the next message is looked up again.
    auto it = m_Messages.lower_bound(pass.m_Last);
    // Skips messages posted since the pass began: with m_nNow 50 and m_nLimit 7, key (40, 7) is
    // passed over and (45, 3) is taken.
    while (it != m_Messages.end() && it->first.first <= pass.m_nNow &&
           it->first.second >= pass.m_nLimit)
        ++it;
    if (it == m_Messages.end() || it->first.first > pass.m_nNow)
        return false;
    pass.m_Last = it->first;
    Map::node_type node = m_Messages.extract(it);
    // Counted out before the move, which would take m_Pointers away.
    CountMessage(node.mapped(), -1);
    message = std::move(node.mapped());
    if (m_SpareNodes.size() < kMaxSpareNodes)
        m_SpareNodes.push_back(std::move(node));
    return true;
}

void CMessageQueue::PurgePanel(PanelHandle hPanel, const void* pObject, const void* pClient)
{
    const bool bNamesObject =
        (pObject && m_PointerValues.count(pObject)) || (pClient && m_PointerValues.count(pClient));
    if (!bNamesObject && !m_Targets.count(hPanel) && !m_Senders.count(hPanel))
        return;
    for (auto it = m_Messages.begin(); it != m_Messages.end();) {
        Message& message = it->second;
        if (!message.m_bToFocus && message.m_hTarget == hPanel) {
            CountMessage(message, -1);
            it = m_Messages.erase(it);
            continue;
        }
        // Sender and pointers may change below, so the old values are counted out first and the
        // new ones counted in afterwards.
        CountMessage(message, -1);
        if (message.m_hSender == hPanel)
            message.m_hSender = INVALID_PANEL;
        if (bNamesObject) {
            NullPointers(message.m_pTree.Get(), pObject, pClient);
            message.m_Pointers.clear();
            CollectPointers(message.m_pTree.Get(), message.m_Pointers);
        }
        CountMessage(message, 1);
        ++it;
    }
}

// m_nNextSequence runs on, so the limit of a pass already begun still tells older messages from
// newer ones.
void CMessageQueue::Clear()
{
    m_Messages.clear();
    m_Targets.clear();
    m_Senders.clear();
    m_PointerValues.clear();
}

} // namespace tesk2
