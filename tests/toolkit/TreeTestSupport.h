// What the tree view's and the tree list control's tests share: items added from a text, and the
// small tree most of their cases start from.
#pragma once

#include "corelib/keyvalues.h"
#include "toolkit/TreeView.h"

namespace toolkit_test {

// Adds an item whose record holds "Text" and "Expand"; returns its index (-1 when refused).
inline int AddTreeItem(tesk::TreeView* pTree, const char* pszText, int nParent, int nExpand = 0)
{
    KeyValuesOwner data(new KeyValues("item", "Text", pszText));
    data->WriteInt("Expand", nExpand);
    return pTree->AddItem(data.Get(), nParent);
}

// A root "root" with children a (a1, a2) and b; root and a expanded.
struct SmallTree
{
    int m_nRoot, m_nA, m_nA1, m_nA2, m_nB;
};

inline SmallTree AddSmallTree(tesk::TreeView* pTree)
{
    SmallTree tree{};
    tree.m_nRoot = AddTreeItem(pTree, "root", -1);
    tree.m_nA = AddTreeItem(pTree, "a", tree.m_nRoot);
    tree.m_nA1 = AddTreeItem(pTree, "a1", tree.m_nA);
    tree.m_nA2 = AddTreeItem(pTree, "a2", tree.m_nA);
    tree.m_nB = AddTreeItem(pTree, "b", tree.m_nRoot);
    pTree->ExpandItem(tree.m_nRoot, true);
    pTree->ExpandItem(tree.m_nA, true);
    return tree;
}

} // namespace toolkit_test
