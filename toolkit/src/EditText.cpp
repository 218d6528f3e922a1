// tesk::EditText: the gap in the block and the undo text kept beside it.
#include "toolkit/EditText.h"

#include <algorithm>
#include <cstring>

namespace tesk {

namespace {
// A grown gap holds this many units, or a sixteenth of the text, beyond what the edit needs.
constexpr int kMinimumGap = 256;
} // namespace

void EditText::MoveGap(int nAt)
{
    kchar* pBlock = m_Block.Base();
    if (nAt < m_nGapAt)
        memmove(pBlock + nAt + m_nGap, pBlock + nAt,
                static_cast<size_t>(m_nGapAt - nAt) * sizeof(kchar));
    else if (nAt > m_nGapAt)
        memmove(pBlock + m_nGapAt, pBlock + m_nGapAt + m_nGap,
                static_cast<size_t>(nAt - m_nGapAt) * sizeof(kchar));
    m_nGapAt = nAt;
}

const kchar* EditText::Range(int nFrom, int nTo)
{
    if (nFrom < m_nGapAt && m_nGapAt < nTo)
        MoveGap(nTo);
    return m_Block.Base() + (nFrom < m_nGapAt ? nFrom : nFrom + m_nGap);
}

void EditText::CopyOut(int nFrom, int nTo, kchar* pOut) const
{
    const kchar* pBlock = m_Block.Base();
    const int nBefore = std::clamp(m_nGapAt - nFrom, 0, nTo - nFrom);
    std::copy_n(pBlock + nFrom, nBefore, pOut);
    std::copy(pBlock + nFrom + nBefore + m_nGap, pBlock + nTo + m_nGap, pOut + nBefore);
}

void EditText::Replace(int nAt, int nRemoved, const kchar* pInserted, int nInserted, bool bUndoable)
{
    if (bUndoable)
        KeepUndo(nAt, nRemoved);
    MoveGap(nAt);
    m_nGap += nRemoved;
    if (m_nGap < nInserted) {
        const int nGrow = nInserted - m_nGap + std::max(kMinimumGap, Count() / 16);
        m_Block.InsertManyAt(m_nGapAt + m_nGap, nGrow);
        m_nGap += nGrow;
    }
    kchar* pOut = m_Block.Base() + m_nGapAt;
    if (pInserted)
        std::copy_n(pInserted, nInserted, pOut);
    else
        std::fill_n(pOut, nInserted, static_cast<kchar>(' '));
    m_nGapAt += nInserted;
    m_nGap -= nInserted;
}

// An edit of units the text shares with the undo text first copies them aside.
void EditText::KeepUndo(int nAt, int nRemoved)
{
    const int nCount = Count();
    if (m_UndoPart.Count() == 0 && m_nUndoFrom + m_nUndoTail == nCount) {
        // Nothing differs yet: the differing part begins at the edit.
        m_nUndoFrom = nAt;
        m_nUndoTail = nCount - nAt;
    }
    if (nAt < m_nUndoFrom) {
        m_UndoPart.InsertManyAt(0, m_nUndoFrom - nAt);
        CopyOut(nAt, m_nUndoFrom, m_UndoPart.Base());
        m_nUndoFrom = nAt;
    }
    const int nTailStart = nCount - m_nUndoTail;
    if (nAt + nRemoved > nTailStart) {
        const int nKept = m_UndoPart.Count();
        m_UndoPart.AddManyToTail(nAt + nRemoved - nTailStart);
        CopyOut(nTailStart, nAt + nRemoved, m_UndoPart.Base() + nKept);
        m_nUndoTail = nCount - (nAt + nRemoved);
    }
}

void EditText::SaveUndo()
{
    m_UndoPart.RemoveAll();
    m_nUndoFrom = Count();
    m_nUndoTail = 0;
}

void EditText::Undo(int& nAt, int& nRemoved, int& nInserted)
{
    nAt = m_nUndoFrom;
    nRemoved = Count() - m_nUndoTail - m_nUndoFrom;
    nInserted = m_UndoPart.Count();
    Replace(nAt, nRemoved, m_UndoPart.Base(), nInserted, false);
    SaveUndo();
}

} // namespace tesk
