// tesk::EditText against a plain string doing the same edits: its units read one by one, copied
// out and as one range after edits that move and grow the gap, and its undo text after the
// edits since the last save, wherever they fell.
#include "toolkit/EditText.h"

#include <gtest/gtest.h>
#include <string>

namespace toolkit_test {
namespace {

struct Edit
{
    int nAt, nRemoved;
    const char16_t* pszInserted; // null: that many spaces
    int nSpaces;
};

std::u16string Inserted(const Edit& edit)
{
    return edit.pszInserted ? std::u16string(edit.pszInserted)
                            : std::u16string(static_cast<size_t>(edit.nSpaces), u' ');
}

void Apply(tesk::EditText& text, std::u16string& model, const Edit& edit)
{
    const std::u16string inserted = Inserted(edit);
    text.Replace(edit.nAt, edit.nRemoved, edit.pszInserted, static_cast<int>(inserted.size()));
    model.replace(static_cast<size_t>(edit.nAt), static_cast<size_t>(edit.nRemoved), inserted);
}

void ExpectSame(tesk::EditText& text, const std::u16string& model)
{
    ASSERT_EQ(text.Count(), static_cast<int>(model.size()));
    std::u16string units, copied(model.size(), u'#');
    for (int i = 0; i < text.Count(); ++i)
        units += text[i];
    EXPECT_EQ(units, model);
    text.CopyOut(0, text.Count(), copied.data());
    EXPECT_EQ(copied, model);
    const int nMiddle = text.Count() / 2;
    if (text.Count() > 0) {
        EXPECT_EQ(std::u16string(text.Range(1, nMiddle + 1), static_cast<size_t>(nMiddle)),
                  model.substr(1, static_cast<size_t>(nMiddle)));
    }
}

TEST(EditTextTest, EditsAnywhereReadAsTheStringAndUndoGivesTheSavedText)
{
    // Edits after a save: at its place and beyond it, before it, across it, long enough to grow
    // the gap, removals that empty the text.
    const std::u16string long600(600, u'L');
    const Edit edits[] = {
        {0, 0, u"hello world", 0}, {5, 0, u",", 0},          {12, 0, u"!", 0},
        {0, 1, u"H", 0},           {3, 4, nullptr, 2},       {6, 0, long600.c_str(), 0},
        {600, 7, u"\n", 0},        {1, 0, u"x", 0},          {0, 0, nullptr, 300},
        {250, 100, u"mid", 0},     {100, 0, u"yz", 0},       {0, 556, nullptr, 0},
        {0, 0, u"again", 0},       {5, 0, u" and again", 0}, {2, 10, u"", 0},
    };
    tesk::EditText text;
    std::u16string model;
    for (size_t nSave = 0; nSave < std::size(edits); ++nSave) {
        SCOPED_TRACE("saved before edit " + std::to_string(nSave));
        text = tesk::EditText();
        model.clear();
        std::u16string saved;
        for (size_t i = 0; i < std::size(edits); ++i) {
            if (i == nSave) {
                text.SaveUndo();
                saved = model;
            }
            Apply(text, model, edits[i]);
            ExpectSame(text, model);
        }
        int nAt = 0, nRemoved = 0, nInserted = 0;
        text.Undo(nAt, nRemoved, nInserted);
        ExpectSame(text, saved);
        // What changed, as a replacement of the text before the undo.
        std::u16string replaced = model;
        replaced.replace(static_cast<size_t>(nAt), static_cast<size_t>(nRemoved),
                         saved.substr(static_cast<size_t>(nAt), static_cast<size_t>(nInserted)));
        EXPECT_EQ(replaced, saved);
        Apply(text, model = saved, {0, 0, u"after", 0});
        text.Undo(nAt, nRemoved, nInserted);
        ExpectSame(text, saved);
    }
}

} // namespace
} // namespace toolkit_test
