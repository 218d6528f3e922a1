/*
 * Stores the panel tree as slots addressed by generation-checked handles, and answers questions
 * about geometry, visibility, order and clients from it. Each public call resolves its handle
 * first, so a released panel's handle finds nothing and the call falls back to a neutral result.
 * Slots and their small heads sit in two arrays with the same index. Changes raise a tree or shape
 * version and tell the display which panel is affected. GetTreeOrder lays the tree out as a flat
 * list, and a two-level bitmap over that list marks the panels that are not idle.
 */
#include "panelstore.h"

#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "display.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace tesk2 {

namespace {

// A handle holds the slot index in its low 20 bits and the generation above them: slot 5 in
// generation 3 is 3 << 20 | 5 = 3145733.
constexpr uint32_t kSlotBits = 20;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
// That leaves 11 bits, so generations go up to 2047.
constexpr uint32_t kMaxGeneration = (1u << (31 - kSlotBits)) - 1; // the top bit stays clear
constexpr int kMaxPinDepth = 256;  // bounds pin chains, which may loop (a pinned to b, b to a)
constexpr size_t kMinReclaim = 64; // front removals before a child list may move its handles

uint32_t SlotOf(PanelHandle hPanel)
{
    return hPanel & kSlotMask;
}
uint32_t GenerationOf(PanelHandle hPanel)
{
    return hPanel >> kSlotBits;
}

// Positions and sizes are any ints a caller sets; sums of them are taken in 64 bits and cut to
// the int range, which lies far off any screen.
int Saturate(int64_t n)
{
    return int(std::clamp<int64_t>(n, INT_MIN, INT_MAX));
}

// Offset of a corner within a rectangle of that size.
void CornerOffset(int nCorner, int nWide, int nTall, int& dx, int& dy)
{
    // Any other corner value, the top left included, gives 0, 0. For a 200 by 50 rectangle the
    // bottom right corner gives 200, 50.
    dx = (nCorner == PIN_TOPRIGHT || nCorner == PIN_BOTTOMRIGHT) ? nWide : 0;
    dy = (nCorner == PIN_BOTTOMLEFT || nCorner == PIN_BOTTOMRIGHT) ? nTall : 0;
}

} // namespace

// Index 0 is filled with a dummy slot and head, so real panels start at 1. FindHead turns index 0
// down and the loops over all slots begin after it.
CPanelStore::CPanelStore() : m_Slots(1), m_Heads(1) {}

// nIndex counts from the first live handle, not from the start of m_Handles. Removals at the front
// leave a gap there, which an insertion at index 0 fills without shifting anything.
void CPanelStore::ChildList::Insert(size_t nIndex, PanelHandle hChild)
{
    if (nIndex == 0 && m_nFirst > 0) {
        m_Handles[--m_nFirst] = hChild;
        return;
    }
    m_Handles.insert(m_Handles.begin() + static_cast<std::ptrdiff_t>(m_nFirst + nIndex), hChild);
}

// Both ends are tried before the search, so emptying a list from either end does not shift the
// rest each time. Returns false when the child is not listed.
bool CPanelStore::ChildList::Remove(PanelHandle hChild)
{
    if (empty())
        return false;
    if (m_Handles.back() == hChild) {
        m_Handles.pop_back();
    } else if (m_Handles[m_nFirst] == hChild) {
        // The handle stays in the vector, but lies before the live range from now on.
        ++m_nFirst;
    } else {
        const auto it = std::find(m_Handles.begin() + static_cast<std::ptrdiff_t>(m_nFirst),
                                  m_Handles.end(), hChild);
        if (it == m_Handles.end())
            return false;
        m_Handles.erase(it);
    }
    if (empty()) {
        m_Handles.clear();
        // Drops the gap once it makes up at least half of the vector, for example 64 dead handles
        // out of 128. The shift then moves no more live handles than the gap held.
        m_nFirst = 0;
    } else if (m_nFirst >= kMinReclaim && m_nFirst * 2 >= m_Handles.size()) {
        m_Handles.erase(m_Handles.begin(),
                        m_Handles.begin() + static_cast<std::ptrdiff_t>(m_nFirst));
        m_nFirst = 0;
    }
    return true;
}

// Setters that move, hide or re-parent a panel call this before the change as well as after it, so
// that the display hears of the panel in its old state and in its new one.
void CPanelStore::Changed(PanelHandle hPanel)
{
    ++m_nShapeVersion;
    Display_InvalidatePanel(hPanel);
}

// Panels pinned to this one take their position from it, so they are reported too, and then those
// pinned to them. Two panels pinned to each other would recurse for ever without the depth limit.
void CPanelStore::Moved(PanelHandle hPanel, int nDepth)
{
    Changed(hPanel);
    const Slot* pSlot = Find(hPanel);
    if (!pSlot || nDepth >= kMaxPinDepth)
        return;
    for (PanelHandle hPinned : pSlot->m_PinnedBy)
        Moved(hPinned, nDepth + 1);
}

// Computes the part of a panel that its ancestors leave showing, in the coordinates of the popup
// or root it ends at, which becomes hRoot. Returns false, with the outputs untouched, when the
// panel or an ancestor on the way is hidden or nothing is left. Example: a 100 by 20 panel at (90,
// 5) in a 120 by 50 root at (10, 10) is cut to x 90..120 and comes out as 30 by 20 at (100, 15).
bool CPanelStore::GetShownArea(PanelHandle hPanel, PanelHandle& hRoot, int& x, int& y, int& nWide,
                               int& nTall)
{
    const Slot* pSlot = Find(hPanel);
    if (!pSlot)
        return false;
    // The rectangle in the coordinates of the panel reached so far, cut by each ancestor.
    int64_t x0 = 0, y0 = 0, x1 = pSlot->m_nWide, y1 = pSlot->m_nTall;
    for (;;) {
        const SlotHead& head = HeadOf(*pSlot);
        if (!head.m_bVisible || x0 >= x1 || y0 >= y1)
            return false;
        int px, py;
        GetEffectivePos(*pSlot, px, py, 0);
        // From here on the rectangle is in the parent's coordinates, which is what lets it be cut
        // by 0 and the parent's size below.
        x0 += px;
        x1 += px;
        y0 += py;
        y1 += py;
        const Slot* pParent = head.m_bPopup ? nullptr : Find(pSlot->m_hParent);
        if (!pParent)
            break; // a popup or a root stands in screen coordinates
        x0 = std::max<int64_t>(x0, 0);
        y0 = std::max<int64_t>(y0, 0);
        x1 = std::min<int64_t>(x1, pParent->m_nWide);
        y1 = std::min<int64_t>(y1, pParent->m_nTall);
        hPanel = pSlot->m_hParent;
        pSlot = pParent;
    }
    if (x0 >= x1 || y0 >= y1)
        return false;
    hRoot = hPanel;
    x = Saturate(x0);
    y = Saturate(y0);
    nWide = Saturate(x1 - x0);
    nTall = Saturate(y1 - y0);
    return true;
}

// Freed slots are reused oldest first, which spreads the limited generations over many slots.
// Returns INVALID_PANEL when no freed slot waits and the index range is used up.
PanelHandle CPanelStore::Allocate()
{
    uint32_t nSlot;
    if (m_nFreeHead < m_FreeSlots.size()) {
        nSlot = m_FreeSlots[m_nFreeHead++];
        // Used entries at the front are dropped only when they are more than half of a long list,
        // so the erase is rare compared with the allocations.
        if (m_nFreeHead > 1024 && m_nFreeHead * 2 > m_FreeSlots.size()) {
            m_FreeSlots.erase(m_FreeSlots.begin(), m_FreeSlots.begin() + m_nFreeHead);
            m_nFreeHead = 0;
        }
    } else {
        // The last index that fits in 20 bits is 1048575; one more would spill into the
        // generation.
        if (m_Slots.size() > kSlotMask)
            return INVALID_PANEL;
        nSlot = static_cast<uint32_t>(m_Slots.size());
        m_Slots.emplace_back();
        m_Heads.emplace_back();
    }
    Slot& slot = m_Slots[nSlot];
    SlotHead& head = m_Heads[nSlot];
    // Read before the head is reset and stored back one higher, so handles to the slot's former
    // panel stop matching.
    const uint32_t nGeneration = head.m_nGeneration + 1;
    slot = Slot();
    head = SlotHead();
    head.m_nGeneration = nGeneration;
    head.m_bAlive = true;
    // The highest number so far puts a new panel in front of siblings with the same z.
    slot.m_nOrder = m_nNextFrontOrder++;
    ++m_nLive;
    ++m_nTreeVersion;
    return nGeneration << kSlotBits | nSlot;
}

// Unhooks the panel from parent, children and pins before its slot is reset, since all those links
// are read from the slot. Returns false for a handle that is no longer live.
bool CPanelStore::Release(PanelHandle hPanel)
{
    Slot* pSlot = Find(hPanel);
    if (!pSlot)
        return false;
    Detach(hPanel, *pSlot);
    // Children become roots; their own owners decide what happens to them.
    for (PanelHandle hChild : pSlot->m_Children)
        if (Slot* pChild = Find(hChild))
            pChild->m_hParent = INVALID_PANEL;
    // Pins to the released panel fall back to the plain position.
    SetPinTarget(hPanel, *pSlot, INVALID_PANEL);
    // The pins are cleared directly: SetPinTarget would erase from m_PinnedBy while this loop runs
    // over it.
    for (PanelHandle hPinned : pSlot->m_PinnedBy)
        if (Slot* pPinned = Find(hPinned))
            pPinned->m_hPinSibling = INVALID_PANEL;
    // Otherwise a walk over the current order would still stop at the entry of a panel that is
    // gone.
    if (pSlot->m_nWalkPos >= 0)
        SetBusy(static_cast<size_t>(pSlot->m_nWalkPos), false);
    SlotHead& head = HeadOf(*pSlot);
    // The generation has to survive the reset, because Allocate derives the slot's next handle
    // from it.
    const uint32_t nGeneration = head.m_nGeneration;
    *pSlot = Slot();
    head = SlotHead();
    head.m_nGeneration = nGeneration;
    // A slot whose generation cannot grow any more is retired: reusing it would give a handle
    // that an old, released handle equals.
    if (nGeneration < kMaxGeneration)
        m_FreeSlots.push_back(SlotOf(hPanel));
    --m_nLive;
    ++m_nTreeVersion;
    return true;
}

// Counts from the heads, not the bitmap, so panels made since the last GetTreeOrder are included.
int CPanelStore::GetBusyCount() const
{
    int nBusy = 0;
    for (const SlotHead& head : m_Heads)
        nBusy += head.m_bAlive && !head.m_bFrameIdle;
    return nBusy;
}

void CPanelStore::SetAllFrameBusy()
{
    for (uint32_t i = 1; i < m_Slots.size(); ++i) {
        if (!m_Heads[i].m_bAlive || !m_Heads[i].m_bFrameIdle)
            continue;
        m_Heads[i].m_bFrameIdle = false;
        const int nPos = m_Slots[i].m_nWalkPos;
        // A panel without a place in the current order has no bit to set; GetTreeOrder reads its
        // flag when it next builds the order.
        if (nPos >= 0 && static_cast<size_t>(nPos) < m_nOrderSize)
            SetBusy(static_cast<size_t>(nPos), true);
    }
}

void CPanelStore::GetAllPanels(std::vector<PanelHandle>& out) const
{
    out.clear();
    // The handles come out in slot order, which says nothing about the tree.
    for (uint32_t i = 1; i < m_Slots.size(); ++i)
        if (m_Heads[i].m_bAlive)
            out.push_back(m_Heads[i].m_nGeneration << kSlotBits | i);
}

// Lists each parent before its children, and siblings from back to front, each with its whole
// subtree: a root R with children A and B, where A has a child C, gives R, A, C, B. The explicit
// stack keeps deep trees off the call stack. The new positions replace the old ones, so the busy
// bitmap is rebuilt along with them.
void CPanelStore::GetTreeOrder(std::vector<WalkEntry>& out)
{
    out.clear();
    m_TreeStack.clear();
    for (uint32_t i = 1; i < m_Slots.size(); ++i) {
        if (!m_Heads[i].m_bAlive || m_Slots[i].m_hParent != INVALID_PANEL)
            continue;
        m_TreeStack.push_back(m_Heads[i].m_nGeneration << kSlotBits | i);
        while (!m_TreeStack.empty()) {
            const PanelHandle hPanel = m_TreeStack.back();
            m_TreeStack.pop_back();
            Slot* pSlot = Find(hPanel);
            if (!pSlot)
                continue;
            // The panel's index in out, by which later idle changes find their bit without a
            // search.
            pSlot->m_nWalkPos = static_cast<int>(out.size());
            out.push_back({hPanel, pSlot->m_pClient});
            // Pushed last to first, so that the first child is popped first.
            for (const PanelHandle* p = pSlot->m_Children.end(); p != pSlot->m_Children.begin();)
                m_TreeStack.push_back(*--p);
        }
    }
    m_nOrderSize = out.size();
    // One bit per entry, then one summary bit per word: 5000 entries need 79 words and 2 summary
    // words.
    m_BusyWords.assign((m_nOrderSize + 63) / 64, 0);
    m_BusySummary.assign((m_BusyWords.size() + 63) / 64, 0);
    for (size_t i = 0; i < m_nOrderSize; ++i)
        if (!FindHead(out[i].m_hPanel)->m_bFrameIdle)
            SetBusy(i, true);
}

// Keeps the rule that a summary bit is set exactly when its word is not zero; NextBusyWord relies
// on it. Position 4200 is bit 40 of word 65, which is bit 1 of summary word 1. nPos must lie
// within the current order.
void CPanelStore::SetBusy(size_t nPos, bool bBusy)
{
    const size_t nWord = nPos / 64;
    const uint64_t nBit = uint64_t{1} << (nPos % 64);
    const uint64_t nWordBit = uint64_t{1} << (nWord % 64);
    if (bBusy) {
        m_BusyWords[nWord] |= nBit;
        // Clearing one entry drops the summary bit only if no other entry of the word is busy.
        m_BusySummary[nWord / 64] |= nWordBit;
    } else if ((m_BusyWords[nWord] &= ~nBit) == 0) {
        m_BusySummary[nWord / 64] &= ~nWordBit;
    }
}

// Finds the first word at or after nFrom with a busy entry, reading one summary word for each 64
// words. Returns the number of words when there is none.
size_t CPanelStore::NextBusyWord(size_t nFrom) const
{
    if (nFrom >= m_BusyWords.size())
        return m_BusyWords.size();
    size_t nSummary = nFrom / 64;
    // Masks off the words before nFrom, which share the same summary word.
    uint64_t nBits = m_BusySummary[nSummary] & (~uint64_t{0} << (nFrom % 64));
    while (nBits == 0) {
        if (++nSummary >= m_BusySummary.size())
            return m_BusyWords.size();
        nBits = m_BusySummary[nSummary];
    }
    // __builtin_ctzll is undefined for zero; the loop above leaves only with a bit set.
    return nSummary * 64 + static_cast<size_t>(__builtin_ctzll(nBits));
}

// Finds the first busy position at or after nFrom, or m_nOrderSize when none is left. With 3 and
// 200 busy, a search from 4 finds word 0 empty after masking, gets word 3 from NextBusyWord and
// returns 3 * 64 + 8 = 200.
size_t CPanelStore::NextBusyEntry(size_t nFrom) const
{
    if (nFrom >= m_nOrderSize)
        return m_nOrderSize;
    size_t nWord = nFrom / 64;
    uint64_t nBits = m_BusyWords[nWord] & (~uint64_t{0} << (nFrom % 64));
    if (nBits == 0) {
        nWord = NextBusyWord(nWord + 1);
        if (nWord >= m_BusyWords.size())
            return m_nOrderSize;
        nBits = m_BusyWords[nWord];
    }
    return nWord * 64 + static_cast<size_t>(__builtin_ctzll(nBits));
}

// Changes the flag in the head and the bit in the bitmap together, so that a walk already under
// way sees the change. Without a position in the order only the flag is changed.
void CPanelStore::SetFrameUpdateIdle(PanelHandle hPanel, bool bIdle)
{
    SlotHead* pHead = FindHead(hPanel);
    if (!pHead || pHead->m_bFrameIdle == bIdle)
        return;
    pHead->m_bFrameIdle = bIdle;
    const int nPos = m_Slots[SlotOf(hPanel)].m_nWalkPos;
    if (nPos >= 0 && static_cast<size_t>(nPos) < m_nOrderSize)
        SetBusy(static_cast<size_t>(nPos), !bIdle);
}

void CPanelStore::GetClientPointers(PanelHandle hPanel, void*& pObject, void*& pClient) const
{
    const Slot* pSlot = Find(hPanel);
    pObject = pSlot ? pSlot->m_pObject : nullptr;
    pClient = pSlot ? pSlot->m_pClient : nullptr;
}

// Every handle lookup ends here. The slot must be in range, alive and of the handle's own
// generation: once slot 5 has gone from generation 3 to 4, the handle 3 << 20 | 5 finds nothing.
CPanelStore::SlotHead* CPanelStore::FindHead(PanelHandle hPanel)
{
    const uint32_t nSlot = SlotOf(hPanel);
    if (nSlot == 0 || nSlot >= m_Heads.size())
        return nullptr;
    SlotHead& head = m_Heads[nSlot];
    return (head.m_bAlive && head.m_nGeneration == GenerationOf(hPanel)) ? &head : nullptr;
}

CPanelStore::Slot* CPanelStore::Find(PanelHandle hPanel)
{
    return FindHead(hPanel) ? &m_Slots[SlotOf(hPanel)] : nullptr;
}

const CPanelStore::Slot* CPanelStore::Find(PanelHandle hPanel) const
{
    // The cast only shares the lookup, which changes nothing.
    return const_cast<CPanelStore*>(this)->Find(hPanel);
}

tesk::IClientPanel* CPanelStore::Client(PanelHandle hPanel)
{
    Slot* pSlot = Find(hPanel);
    return pSlot ? pSlot->m_pClient : nullptr;
}

// Makes the panel a root. The parent's cached list of visible children may name the panel, so it
// is marked for rebuilding.
void CPanelStore::Detach(PanelHandle hPanel, Slot& slot)
{
    if (Slot* pParent = Find(slot.m_hParent)) {
        pParent->m_Children.Remove(hPanel);
        pParent->m_bVisibleChildrenStale = true;
    }
    slot.m_hParent = INVALID_PANEL;
    ++m_nTreeVersion;
}

// Puts a child where its z and order number belong, so both must be set before the call. bListed
// says that the child is already in this parent's list.
void CPanelStore::PlaceChild(Slot& parent, PanelHandle hChild, bool bListed)
{
    // The other children stay in order, so one search finds the child's place: by z, then by
    // the order of the last move to the front or back (unique per panel).
    ChildList& children = parent.m_Children;
    parent.m_bVisibleChildrenStale = true;
    // Taken out first: its keys may have changed, and the binary search needs a list that is
    // sorted throughout.
    if (bListed)
        children.Remove(hChild);
    const auto before = [this](PanelHandle a, PanelHandle b) {
        // Neither result is checked for null, because Release detaches a panel before its slot
        // goes and so lists hold live handles only.
        const Slot* pA = Find(a);
        const Slot* pB = Find(b);
        if (pA->z != pB->z)
            return pA->z < pB->z;
        return pA->m_nOrder < pB->m_nOrder;
    };
    // With siblings of z 0, 0 and 5, a child of z 0 with the highest order number lands at index
    // 2, just before the 5.
    const PanelHandle* pPlace = std::upper_bound(children.begin(), children.end(), hChild, before);
    children.Insert(static_cast<size_t>(pPlace - children.begin()), hChild);
    ++m_nTreeVersion;
}

void CPanelStore::SetPopup(PanelHandle hPanel, bool bPopup)
{
    if (SlotHead* pHead = FindHead(hPanel); pHead && pHead->m_bPopup != bPopup) {
        // The flag decides whether the position counts from the parent or from the screen, so the
        // panel is reported on both sides of the switch.
        Changed(hPanel);
        pHead->m_bPopup = bPopup;
        Changed(hPanel);
    }
}

// Finds the nearest popup, starting with the panel itself. A chain that reaches its root without
// one gives INVALID_PANEL.
PanelHandle CPanelStore::GetPopupRoot(PanelHandle hPanel)
{
    for (;;) {
        const Slot* pSlot = Find(hPanel);
        if (!pSlot)
            return INVALID_PANEL;
        if (HeadOf(*pSlot).m_bPopup)
            return hPanel;
        hPanel = pSlot->m_hParent;
    }
}

// Goes on through popups to the topmost ancestor, unlike GetPopupRoot. Only a dead handle gives
// INVALID_PANEL.
PanelHandle CPanelStore::GetRoot(PanelHandle hPanel)
{
    for (;;) {
        const Slot* pSlot = Find(hPanel);
        if (!pSlot)
            return INVALID_PANEL;
        if (!Find(pSlot->m_hParent))
            return hPanel;
        hPanel = pSlot->m_hParent;
    }
}

// ---- Geometry ----

void CPanelStore::SetPos(PanelHandle hPanel, int x, int y)
{
    if (Slot* pSlot = Find(hPanel); pSlot && (pSlot->x != x || pSlot->y != y)) {
        // Reported at the old place and again at the new one, along with the panels pinned to it.
        Moved(hPanel);
        pSlot->x = x;
        pSlot->y = y;
        Moved(hPanel);
    }
}

void CPanelStore::GetPos(PanelHandle hPanel, int& x, int& y)
{
    const Slot* pSlot = Find(hPanel);
    x = pSlot ? pSlot->x : 0;
    y = pSlot ? pSlot->y : 0;
}

// The minimum size wins over the size asked for. The client is told only when the size that
// results differs from the current one.
void CPanelStore::SetSize(PanelHandle hPanel, int nWide, int nTall)
{
    Slot* pSlot = Find(hPanel);
    if (!pSlot)
        return;
    nWide = std::max(nWide, pSlot->m_nMinWide);
    nTall = std::max(nTall, pSlot->m_nMinTall);
    if (nWide == pSlot->m_nWide && nTall == pSlot->m_nTall)
        return;
    Moved(hPanel);
    pSlot->m_nWide = nWide;
    pSlot->m_nTall = nTall;
    Moved(hPanel);
    // The client may change the tree from here: use nothing of the slot afterwards.
    if (tesk::IClientPanel* pClient = pSlot->m_pClient)
        pClient->OnSizeChanged(nWide, nTall);
}

void CPanelStore::GetSize(PanelHandle hPanel, int& nWide, int& nTall)
{
    const Slot* pSlot = Find(hPanel);
    nWide = pSlot ? pSlot->m_nWide : 0;
    nTall = pSlot ? pSlot->m_nTall : 0;
}

// A negative minimum counts as 0.
void CPanelStore::SetMinimumSize(PanelHandle hPanel, int nWide, int nTall)
{
    Slot* pSlot = Find(hPanel);
    if (!pSlot)
        return;
    pSlot->m_nMinWide = std::max(nWide, 0);
    pSlot->m_nMinTall = std::max(nTall, 0);
    // SetSize does the growing, so the client hears of it: a 50 by 20 panel given a minimum of 80
    // by 10 becomes 80 by 20.
    if (pSlot->m_nWide < pSlot->m_nMinWide || pSlot->m_nTall < pSlot->m_nMinTall)
        SetSize(hPanel, pSlot->m_nWide, pSlot->m_nTall);
}

void CPanelStore::GetMinimumSize(PanelHandle hPanel, int& nWide, int& nTall)
{
    const Slot* pSlot = Find(hPanel);
    nWide = pSlot ? pSlot->m_nMinWide : 0;
    nTall = pSlot ? pSlot->m_nMinTall : 0;
}

void CPanelStore::SetZPos(PanelHandle hPanel, int z)
{
    Slot* pSlot = Find(hPanel);
    if (!pSlot || pSlot->z == z)
        return;
    // Stored before PlaceChild, whose comparison reads it.
    pSlot->z = z;
    if (Slot* pParent = Find(pSlot->m_hParent))
        PlaceChild(*pParent, hPanel, true);
    Changed(hPanel);
}

int CPanelStore::GetZPos(PanelHandle hPanel)
{
    const Slot* pSlot = Find(hPanel);
    return pSlot ? pSlot->z : 0;
}

// Gives the position within the parent, with a sibling pin worked in. A pinned panel has its own
// corner laid on the sibling's corner and is then shifted by its x and y. Example: with the
// sibling at (100, 50), sized 200 by 30, a panel at (0, 4) pinned by its top left to the sibling's
// bottom left stands at (100, 84).
void CPanelStore::GetEffectivePos(const Slot& slot, int& x, int& y, int nDepth)
{
    x = slot.x;
    y = slot.y;
    const Slot* pSibling = Find(slot.m_hPinSibling);
    // At the depth limit the plain position is used, which ends pin loops.
    if (!pSibling || nDepth >= kMaxPinDepth || pSibling == &slot)
        return;
    int sx, sy, dx, dy, ox, oy;
    // The sibling may be pinned as well, so its own effective position is needed.
    GetEffectivePos(*pSibling, sx, sy, nDepth + 1);
    CornerOffset(slot.m_nPinSiblingCorner, pSibling->m_nWide, pSibling->m_nTall, dx, dy);
    CornerOffset(slot.m_nPinMyCorner, slot.m_nWide, slot.m_nTall, ox, oy);
    x = Saturate(int64_t(sx) + dx + slot.x - ox);
    y = Saturate(int64_t(sy) + dy + slot.y - oy);
}

// Adds up effective positions from the panel to the nearest popup or the root. A dead handle gives
// 0, 0.
void CPanelStore::GetAbsPos(PanelHandle hPanel, int& x, int& y)
{
    x = y = 0;
    const Slot* pSlot = Find(hPanel);
    while (pSlot) {
        int px, py;
        GetEffectivePos(*pSlot, px, py, 0);
        x = Saturate(int64_t(x) + px);
        y = Saturate(int64_t(y) + py);
        if (HeadOf(*pSlot).m_bPopup)
            return; // a popup stands in screen coordinates
        pSlot = Find(pSlot->m_hParent);
    }
}

// Gives the panel's rectangle in screen coordinates, cut by its ancestors, with x1 and y1 just
// past the edge. Hidden panels are not treated specially. When nothing is left the edges cross
// instead of being reset: a panel at x 150 in a parent covering 0..100 gives x0 = 150 and x1 =
// 100, so callers must test for that.
void CPanelStore::GetClipRect(PanelHandle hPanel, int& x0, int& y0, int& x1, int& y1)
{
    x0 = y0 = x1 = y1 = 0;
    const Slot* pSlot = Find(hPanel);
    if (!pSlot)
        return;
    GetAbsPos(hPanel, x0, y0);
    x1 = Saturate(int64_t(x0) + pSlot->m_nWide);
    y1 = Saturate(int64_t(y0) + pSlot->m_nTall);
    // Every non-popup ancestor cuts the rectangle; a popup is not clipped by its parent.
    while (!HeadOf(*pSlot).m_bPopup) {
        // The loop tests the parent next, so a popup still cuts its children while nothing above
        // it does.
        const PanelHandle hParent = pSlot->m_hParent;
        pSlot = Find(hParent);
        if (!pSlot)
            break;
        int px, py;
        GetAbsPos(hParent, px, py);
        x0 = std::max(x0, px);
        y0 = std::max(y0, py);
        x1 = std::min(x1, Saturate(int64_t(px) + pSlot->m_nWide));
        y1 = std::min(y1, Saturate(int64_t(py) + pSlot->m_nTall));
    }
}

void CPanelStore::SetInset(PanelHandle hPanel, int nLeft, int nTop, int nRight, int nBottom)
{
    Slot* pSlot = Find(hPanel);
    // GetInset reads the values back in this same order.
    const int insets[4] = {nLeft, nTop, nRight, nBottom};
    if (pSlot && memcmp(pSlot->m_Insets, insets, sizeof(insets)) != 0) {
        memcpy(pSlot->m_Insets, insets, sizeof(insets));
        Changed(hPanel);
    }
}

void CPanelStore::GetInset(PanelHandle hPanel, int& nLeft, int& nTop, int& nRight, int& nBottom)
{
    const Slot* pSlot = Find(hPanel);
    nLeft = pSlot ? pSlot->m_Insets[0] : 0;
    nTop = pSlot ? pSlot->m_Insets[1] : 0;
    nRight = pSlot ? pSlot->m_Insets[2] : 0;
    nBottom = pSlot ? pSlot->m_Insets[3] : 0;
}

// ---- Visibility and input switches ----

void CPanelStore::SetVisible(PanelHandle hPanel, bool bVisible)
{
    if (SlotHead* pHead = FindHead(hPanel); pHead && pHead->m_bVisible != bVisible) {
        Changed(hPanel); // where it showed, when it hides
        pHead->m_bVisible = bVisible;
        // The parent's cached list holds visible children only, so it has to be built again.
        if (Slot* pParent = Find(m_Slots[SlotOf(hPanel)].m_hParent))
            pParent->m_bVisibleChildrenStale = true;
        Changed(hPanel);
        // What a frame call does may depend on whether the panel is shown.
        SetFrameUpdateIdle(hPanel, false);
    }
}

// Tells the panel's own flag only; IsFullyVisible takes the ancestors into account.
bool CPanelStore::IsVisible(PanelHandle hPanel)
{
    const SlotHead* pHead = FindHead(hPanel);
    return pHead && pHead->m_bVisible;
}

bool CPanelStore::IsFullyVisible(PanelHandle hPanel)
{
    const Slot* pSlot = Find(hPanel);
    if (!pSlot)
        return false;
    // Does not stop at popups, so a popup below a hidden parent counts as not fully visible,
    // although GetShownArea ignores that parent.
    for (; pSlot; pSlot = Find(pSlot->m_hParent))
        if (!HeadOf(*pSlot).m_bVisible)
            return false;
    return true;
}

void CPanelStore::SetEnabled(PanelHandle hPanel, bool bEnabled)
{
    if (Slot* pSlot = Find(hPanel); pSlot && pSlot->m_bEnabled != bEnabled) {
        pSlot->m_bEnabled = bEnabled;
        Changed(hPanel);
        // What a frame call does may depend on whether the panel is enabled.
        SetFrameUpdateIdle(hPanel, false);
    }
}

bool CPanelStore::IsEnabled(PanelHandle hPanel)
{
    const Slot* pSlot = Find(hPanel);
    return pSlot && pSlot->m_bEnabled;
}

void CPanelStore::SetMouseInputEnabled(PanelHandle hPanel, bool bEnabled)
{
    if (Slot* pSlot = Find(hPanel); pSlot && pSlot->m_bMouseInput != bEnabled) {
        pSlot->m_bMouseInput = bEnabled;
        // Nothing looks different, so only the version is raised and no redraw is asked for.
        ++m_nShapeVersion;
    }
}

void CPanelStore::SetKeyboardInputEnabled(PanelHandle hPanel, bool bEnabled)
{
    if (Slot* pSlot = Find(hPanel); pSlot && pSlot->m_bKeyboardInput != bEnabled) {
        pSlot->m_bKeyboardInput = bEnabled;
        ++m_nShapeVersion; // whether a popup is an overlay or a window of its own
    }
}

bool CPanelStore::IsMouseInputEnabled(PanelHandle hPanel)
{
    const Slot* pSlot = Find(hPanel);
    return pSlot && pSlot->m_bMouseInput;
}

bool CPanelStore::IsKeyboardInputEnabled(PanelHandle hPanel)
{
    const Slot* pSlot = Find(hPanel);
    return pSlot && pSlot->m_bKeyboardInput;
}

// ---- Tree ----

void CPanelStore::SetParent(PanelHandle hPanel, PanelHandle hNewParent)
{
    Slot* pSlot = Find(hPanel);
    if (!pSlot)
        return;
    // A dead or invalid parent handle means no parent, which makes the panel a root.
    Slot* pNewParent = Find(hNewParent);
    if (!pNewParent)
        hNewParent = INVALID_PANEL;
    if (pSlot->m_hParent == hNewParent)
        return;
    // A panel cannot become its own ancestor, at any depth; every walk up the tree relies on it.
    if (hNewParent && HasParent(hNewParent, hPanel))
        return;
    // Reported while the panel still hangs at its old place.
    Changed(hPanel);
    Detach(hPanel, *pSlot);
    if (!pNewParent)
        return;
    pSlot->m_hParent = hNewParent;
    // The panel arrives in front of its new siblings of equal z, whatever its order was before.
    pSlot->m_nOrder = m_nNextFrontOrder++;
    PlaceChild(*pNewParent, hPanel, false);
    Changed(hPanel);
    // Comes last, since the client may change the tree from inside the call.
    if (tesk::IClientPanel* pClient = pNewParent->m_pClient)
        pClient->OnChildAdded(hPanel);
}

PanelHandle CPanelStore::GetParent(PanelHandle hPanel)
{
    const Slot* pSlot = Find(hPanel);
    return pSlot ? pSlot->m_hParent : INVALID_PANEL;
}

int CPanelStore::GetChildCount(PanelHandle hPanel)
{
    const Slot* pSlot = Find(hPanel);
    return pSlot ? static_cast<int>(pSlot->m_Children.size()) : 0;
}

PanelHandle CPanelStore::GetChild(PanelHandle hPanel, int nIndex)
{
    const Slot* pSlot = Find(hPanel);
    if (!pSlot || nIndex < 0 || nIndex >= static_cast<int>(pSlot->m_Children.size()))
        return INVALID_PANEL;
    return pSlot->m_Children[nIndex];
}

// Returns the children whose own flag is set, in back to front order, from a list rebuilt only
// after a child was added, removed, reordered, shown or hidden. The pointer leads into that list,
// so it must not be kept across such changes. An empty list gives null.
const PanelHandle* CPanelStore::GetVisibleChildList(PanelHandle hPanel, int* pnCount)
{
    Slot* pSlot = Find(hPanel);
    if (!pSlot) {
        if (pnCount)
            *pnCount = 0;
        return nullptr;
    }
    if (pSlot->m_bVisibleChildrenStale) {
        pSlot->m_VisibleChildren.clear();
        for (PanelHandle hChild : pSlot->m_Children)
            if (m_Heads[SlotOf(hChild)].m_bVisible)
                pSlot->m_VisibleChildren.push_back(hChild);
        pSlot->m_bVisibleChildrenStale = false;
    }
    if (pnCount)
        *pnCount = static_cast<int>(pSlot->m_VisibleChildren.size());
    return pSlot->m_VisibleChildren.empty() ? nullptr : pSlot->m_VisibleChildren.data();
}

// The pointer leads into the live child list, so adding, removing or reordering children makes it
// unusable. An empty list gives null.
const PanelHandle* CPanelStore::GetChildList(PanelHandle hPanel, int* pnCount)
{
    const Slot* pSlot = Find(hPanel);
    if (pnCount)
        *pnCount = pSlot ? static_cast<int>(pSlot->m_Children.size()) : 0;
    return (pSlot && !pSlot->m_Children.empty()) ? pSlot->m_Children.begin() : nullptr;
}

// A live panel counts as its own ancestor here, which is how SetParent also refuses to put a panel
// under itself.
bool CPanelStore::HasParent(PanelHandle hPanel, PanelHandle hAncestor)
{
    if (!Find(hAncestor))
        return false;
    for (const Slot* pSlot = Find(hPanel); pSlot; pSlot = Find(pSlot->m_hParent)) {
        if (hPanel == hAncestor)
            return true;
        hPanel = pSlot->m_hParent;
    }
    return false;
}

// Front means last among siblings of the same z; a sibling with a higher z stays in front.
void CPanelStore::MoveToFront(PanelHandle hPanel)
{
    Slot* pSlot = Find(hPanel);
    if (!pSlot)
        return;
    pSlot->m_nOrder = m_nNextFrontOrder++;
    if (Slot* pParent = Find(pSlot->m_hParent))
        PlaceChild(*pParent, hPanel, true);
    Changed(hPanel);
}

void CPanelStore::MoveToBack(PanelHandle hPanel)
{
    Slot* pSlot = Find(hPanel);
    if (!pSlot)
        return;
    // This counter runs downwards, so the panel moved back most recently lies behind those moved
    // back before it.
    pSlot->m_nOrder = m_nNextBackOrder--;
    if (Slot* pParent = Find(pSlot->m_hParent))
        PlaceChild(*pParent, hPanel, true);
    Changed(hPanel);
}

// ---- Popups, pins, opaque values ----

bool CPanelStore::IsPopup(PanelHandle hPanel)
{
    const SlotHead* pHead = FindHead(hPanel);
    return pHead && pHead->m_bPopup;
}

void CPanelStore::SetTopmostPopup(PanelHandle hPanel, bool bTopmost)
{
    if (Slot* pSlot = Find(hPanel))
        pSlot->m_bTopmost = bTopmost;
}

bool CPanelStore::IsTopmostPopup(PanelHandle hPanel)
{
    const Slot* pSlot = Find(hPanel);
    return pSlot && pSlot->m_bTopmost;
}

void CPanelStore::SetSiblingPin(PanelHandle hPanel, PanelHandle hSibling, int nMyCorner,
                                int nSiblingCorner)
{
    Slot* pSlot = Find(hPanel);
    if (!pSlot)
        return;
    // The pin changes the effective position, so the panel is reported under the old pin and again
    // under the new one.
    Moved(hPanel);
    // Pinning a panel to itself or to a dead handle removes the pin.
    SetPinTarget(hPanel, *pSlot, (hSibling != hPanel && Find(hSibling)) ? hSibling : INVALID_PANEL);
    pSlot->m_nPinMyCorner = nMyCorner;
    pSlot->m_nPinSiblingCorner = nSiblingCorner;
    Moved(hPanel);
}

// Keeps the two ends of a pin in step: the panel's m_hPinSibling and the target's m_PinnedBy,
// which Moved and Release follow. Returning early on an unchanged target keeps the panel from
// being listed twice.
void CPanelStore::SetPinTarget(PanelHandle hPanel, Slot& slot, PanelHandle hSibling)
{
    if (slot.m_hPinSibling == hSibling)
        return;
    if (Slot* pOld = Find(slot.m_hPinSibling)) {
        std::vector<PanelHandle>& pinned = pOld->m_PinnedBy;
        pinned.erase(std::remove(pinned.begin(), pinned.end(), hPanel), pinned.end());
    }
    slot.m_hPinSibling = hSibling;
    if (Slot* pNew = Find(hSibling))
        pNew->m_PinnedBy.push_back(hPanel);
}

void CPanelStore::SetInheritedContext(PanelHandle hPanel, int nValue)
{
    if (Slot* pSlot = Find(hPanel))
        pSlot->m_nInheritedContext = nValue;
}

int CPanelStore::GetInheritedContext(PanelHandle hPanel)
{
    const Slot* pSlot = Find(hPanel);
    return pSlot ? pSlot->m_nInheritedContext : 0;
}

void CPanelStore::SetPanelState(PanelHandle hPanel, int nState)
{
    if (Slot* pSlot = Find(hPanel))
        pSlot->m_nPanelState = nState;
}

int CPanelStore::GetPanelState(PanelHandle hPanel)
{
    const Slot* pSlot = Find(hPanel);
    return pSlot ? pSlot->m_nPanelState : 0;
}

// ---- The client face ----

void CPanelStore::BindClientPanel(PanelHandle hPanel, tesk::IClientPanel* pClient)
{
    Slot* pSlot = Find(hPanel);
    if (!pSlot)
        return;
    pSlot->m_pClient = pClient;
    // Asked for once here, so GetClientPointers can answer without calling the client.
    pSlot->m_pObject = pClient ? static_cast<void*>(pClient->GetPanel()) : nullptr;
    // A new client has said nothing yet. The order is taken again, so no bit needs setting.
    HeadOf(*pSlot).m_bFrameIdle = false;
    // The entries of GetTreeOrder carry client pointers, so an order taken earlier is out of date
    // now.
    ++m_nTreeVersion;
}

tesk::IClientPanel* CPanelStore::GetClientPanel(PanelHandle hPanel)
{
    return Client(hPanel);
}

// Gives the object out only to a caller that names the client's own module, compared without
// regard to case; any mismatch or null name gives null.
tesk::Panel* CPanelStore::GetPanelObject(PanelHandle hPanel, const char* pszModuleName)
{
    tesk::IClientPanel* pClient = Client(hPanel);
    if (!pClient || !pszModuleName)
        return nullptr;
    // The same name's text is the toolkit's usual case: no comparison for it.
    const char* pszOwn = pClient->GetModuleName();
    const bool bSame =
        pszOwn && (pszOwn == pszModuleName || K_CompareNoCase(pszOwn, pszModuleName) == 0);
    return bSame ? pClient->GetPanel() : nullptr;
}

// Runs the client's handler at once, without the message queue. Nothing here frees pMessage.
void CPanelStore::SendMessage(PanelHandle hPanel, KeyValues* pMessage, PanelHandle hFrom)
{
    tesk::IClientPanel* pClient = Client(hPanel);
    if (!pClient || !pMessage)
        return;
    pClient->DispatchPanelMessage(pMessage, hFrom);
}

bool CPanelStore::RequestInfo(PanelHandle hPanel, KeyValues* pOutData)
{
    tesk::IClientPanel* pClient = Client(hPanel);
    return pClient && pOutData && pClient->QueryInfo(pOutData);
}

bool CPanelStore::RequestFocusPrevious(PanelHandle hPanel, PanelHandle hExisting)
{
    tesk::IClientPanel* pClient = Client(hPanel);
    return pClient && pClient->RequestFocusPrevious(hExisting);
}

bool CPanelStore::RequestFocusNext(PanelHandle hPanel, PanelHandle hExisting)
{
    tesk::IClientPanel* pClient = Client(hPanel);
    return pClient && pClient->RequestFocusNext(hExisting);
}

PanelHandle CPanelStore::GetCurrentKeyFocus(PanelHandle hPanel)
{
    tesk::IClientPanel* pClient = Client(hPanel);
    return pClient ? pClient->GetKeyFocusHandle() : INVALID_PANEL;
}

int CPanelStore::GetTabPosition(PanelHandle hPanel)
{
    tesk::IClientPanel* pClient = Client(hPanel);
    return pClient ? pClient->GetTabPosition() : 0;
}

// The result is never null: a dead handle, a panel without a client and a client without a name
// all give "".
const char* CPanelStore::GetName(PanelHandle hPanel)
{
    tesk::IClientPanel* pClient = Client(hPanel);
    const char* pszName = pClient ? pClient->GetName() : nullptr;
    return pszName ? pszName : "";
}

const char* CPanelStore::GetClassName(PanelHandle hPanel)
{
    tesk::IClientPanel* pClient = Client(hPanel);
    const char* pszName = pClient ? pClient->GetClassName() : nullptr;
    return pszName ? pszName : "";
}

SchemeHandle CPanelStore::GetScheme(PanelHandle hPanel)
{
    tesk::IClientPanel* pClient = Client(hPanel);
    return pClient ? pClient->GetScheme() : INVALID_SCHEME;
}

bool CPanelStore::IsProportional(PanelHandle hPanel)
{
    tesk::IClientPanel* pClient = Client(hPanel);
    return pClient && pClient->IsProportional();
}

bool CPanelStore::IsAutoDeleteSet(PanelHandle hPanel)
{
    tesk::IClientPanel* pClient = Client(hPanel);
    return pClient && pClient->IsAutoDelete();
}

// The slot is looked up only after the client call, because the handle may be dead by then.
void CPanelStore::DeletePanel(PanelHandle hPanel)
{
    if (tesk::IClientPanel* pClient = Client(hPanel))
        pClient->DeletePanel(); // normally ends in ReleasePanel
    // Whatever the client did, the panel leaves its parent, so the parent's loop over its
    // children moves on.
    if (Slot* pSlot = Find(hPanel))
        Detach(hPanel, *pSlot);
}

void CPanelStore::PaintChildTree(PanelHandle hPanel, bool bForceRepaint, bool bAllowForce)
{
    const Slot* pSlot = Find(hPanel);
    if (!pSlot || !pSlot->m_pClient)
        return;
    // A partial repaint passes over a subtree outside the area it paints: a subtree draws
    // within its top panel's rectangle (popups are painted as roots of their own).
    int x0, y0, x1, y1;
    // When no paint region is reported, the subtree is painted without this test.
    if (Display_GetPaintRegion(x0, y0, x1, y1)) {
        int x, y;
        GetAbsPos(hPanel, x, y);
        // Rectangles that merely touch do not overlap, so a panel starting exactly at x1 is
        // skipped. The sums are taken in 64 bits because a saturated position plus a size could
        // overflow an int.
        if (x >= x1 || y >= y1 || int64_t(x) + pSlot->m_nWide <= x0 ||
            int64_t(y) + pSlot->m_nTall <= y0)
            return;
    }
    pSlot->m_pClient->PaintTree(bForceRepaint, bAllowForce);
}

// The client does the search through its subtree; a panel without a client is never hit.
PanelHandle CPanelStore::HitTestSubtree(PanelHandle hPanel, int x, int y, bool bIncludePopups)
{
    tesk::IClientPanel* pClient = Client(hPanel);
    return pClient ? pClient->HitTest(x, y, bIncludePopups) : INVALID_PANEL;
}

} // namespace tesk2
