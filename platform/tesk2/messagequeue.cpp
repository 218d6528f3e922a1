#include "messagequeue.h"

#include "corelib/keyvalues.h"

namespace tesk2 {

namespace {

constexpr size_t kMaxSpareNodes = 64; // a burst of messages does not keep its nodes for good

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

void CMessageQueue::Post(PanelHandle hTarget, KeyValues* pMessage, PanelHandle hSender,
                         int64_t nDueMillis, bool bToFocus, int nInputState)
{
    if (!pMessage)
        return;
    const Key key(nDueMillis, m_nNextSequence++);
    Message message{hTarget, hSender, KeyValuesOwner(pMessage), bToFocus, nInputState};
    if (m_SpareNodes.empty()) {
        m_Messages.emplace(key, std::move(message));
        return;
    }
    Map::node_type node = std::move(m_SpareNodes.back());
    m_SpareNodes.pop_back();
    node.key() = key;
    node.mapped() = std::move(message);
    m_Messages.insert(std::move(node));
}

bool CMessageQueue::TakeNext(Pass& pass, Message& message)
{
    // Handlers may post and purge between two calls: the next message is looked up again.
    auto it = m_Messages.lower_bound(pass.m_Last);
    while (it != m_Messages.end() && it->first.first <= pass.m_nNow &&
           it->first.second >= pass.m_nLimit)
        ++it;
    if (it == m_Messages.end() || it->first.first > pass.m_nNow)
        return false;
    pass.m_Last = it->first;
    Map::node_type node = m_Messages.extract(it);
    message = std::move(node.mapped());
    if (m_SpareNodes.size() < kMaxSpareNodes)
        m_SpareNodes.push_back(std::move(node));
    return true;
}

void CMessageQueue::PurgePanel(PanelHandle hPanel, const void* pObject, const void* pClient)
{
    for (auto it = m_Messages.begin(); it != m_Messages.end();) {
        Message& message = it->second;
        if (!message.m_bToFocus && message.m_hTarget == hPanel) {
            it = m_Messages.erase(it);
            continue;
        }
        if (message.m_hSender == hPanel)
            message.m_hSender = INVALID_PANEL;
        if (pObject || pClient)
            NullPointers(message.m_pTree.Get(), pObject, pClient);
        ++it;
    }
}

void CMessageQueue::Clear()
{
    m_Messages.clear();
}

} // namespace tesk2
