// tesk::EditText: the text of an edit control with its one step of undo. The units lie in one
// block with a gap where the last edit was, so that a run of edits at one place (keys typed, a
// paste) moves the units after it once rather than once a unit. Saving the undo text copies
// nothing: the undo text is the text but for the part the edits since have changed, which each
// edit first copies aside. UI thread only.
#pragma once

#include "corelib/utlgrowarray.h"
#include "morvane/morvane.h"

namespace tesk {

class EditText
{
  public:
    int Count() const { return m_Block.Count() - m_nGap; }
    kchar operator[](int nIndex) const
    {
        return m_Block[nIndex < m_nGapAt ? nIndex : nIndex + m_nGap];
    }
    // Units nFrom .. nTo - 1 in one piece (the gap moves out of them); valid until the next edit.
    const kchar* Range(int nFrom, int nTo);
    void CopyOut(int nFrom, int nTo, kchar* pOut) const;
    // Units nAt .. nAt + nRemoved - 1 give way to nInserted units (spaces when pInserted is
    // null). Without bUndoable the undo text is not kept up: only for a change taken back before
    // the next edit or undo (a composition shown while painting).
    void Replace(int nAt, int nRemoved, const kchar* pInserted, int nInserted,
                 bool bUndoable = true);
    void SaveUndo();
    // The text becomes the undo text, which stays; nAt, nRemoved and nInserted tell what changed
    // as Replace would.
    void Undo(int& nAt, int& nRemoved, int& nInserted);

  private:
    void MoveGap(int nAt);
    void KeepUndo(int nAt, int nRemoved);

    CUtlGrowArray<kchar> m_Block;
    int m_nGapAt = 0; // the gap: m_nGap units from m_nGapAt of the block
    int m_nGap = 0;
    // The undo text: the text with units m_nUndoFrom .. Count() - m_nUndoTail - 1 replaced by
    // m_UndoPart.
    CUtlGrowArray<kchar> m_UndoPart;
    int m_nUndoFrom = 0;
    int m_nUndoTail = 0;
};

} // namespace tesk
