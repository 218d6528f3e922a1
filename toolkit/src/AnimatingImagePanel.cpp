/*
 * Plays a list of images as a flip-book in the panel's background. Resource settings fill the list
 * and set the frame time, OnTick moves the current index on while the animation runs, and
 * PaintBackground draws the frame at that index. Loading replaces the list but leaves the index
 * alone, so reads of it are checked against the list's range.
 */
#include "toolkit/AnimatingImagePanel.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "tesk/iimage.h"
#include "tesk/itesk.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "tesk/itesksystem.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace tesk {

void AnimatingImagePanel::DeclareClassMaps(ClassMapBuilder<AnimatingImagePanel>&) {}

AnimatingImagePanel::AnimatingImagePanel(Panel* pParent, const char* pszName)
    : Panel(pParent, pszName)
{
    RegisterClassMapsOnce();
    g_pTeskCore->AddTickSignal(GetPanelHandle(), 0);
}

AnimatingImagePanel::~AnimatingImagePanel() = default;

void AnimatingImagePanel::AddImage(IImage* pImage)
{
    // A null image still takes a slot, which keeps later frames at their numbers; it paints as
    // nothing.
    m_Frames.AddToTail(pImage);
    if (m_bScaleImage || !pImage)
        return;
    int w = 0, t = 0;
    pImage->GetSize(w, t);
    SetSize(w, t);
}

void AnimatingImagePanel::LoadAnimation(const char* pszBaseName, int nFrames)
{
    m_Frames.RemoveAll();
    // Names count from 1: "spin" with 3 frames asks for spin1, spin2 and spin3, stored at 0 to 2.
    for (int i = 1; i <= nFrames; ++i) {
        char szName[512];
        K_Format(szName, sizeof(szName), "%s%d", pszBaseName ? pszBaseName : "", i);
        AddImage(g_pTeskScheme->GetImage(szName, m_bFiltered));
    }
}

void AnimatingImagePanel::StartAnimation()
{
    m_bAnimating = true;
}

void AnimatingImagePanel::StopAnimation()
{
    m_bAnimating = false;
}

void AnimatingImagePanel::SetFrame(int nFrame)
{
    // Falling back to 0 is what loops the animation: with 4 frames, the step from 3 to 4 lands on
    // 0.
    m_nCurrentFrame = m_Frames.IsValidIndex(nFrame) ? nFrame : 0;
    Repaint();
}

IImage* AnimatingImagePanel::GetFrameImage(int nFrame) const
{
    return nFrame >= 0 && nFrame < m_Frames.Count() ? m_Frames.Base()[nFrame] : nullptr;
}

void AnimatingImagePanel::OnTick()
{
    if (!m_bAnimating)
        return;
    const int nNow = g_pTeskSystem->GetTimeMillis();
    if (nNow < m_nNextFrameTime)
        return;
    // Counted from now, not from the missed deadline, so a late tick never causes a burst: with
    // 100 ms frames due at 1100, a tick at 1130 shows one frame and sets 1230. The 64-bit sum is
    // capped so it cannot overflow.
    const int64_t nNext = static_cast<int64_t>(nNow) + m_nFrameTime;
    m_nNextFrameTime = static_cast<int>(std::min<int64_t>(nNext, INT_MAX));
    SetFrame(m_nCurrentFrame + 1);
}

void AnimatingImagePanel::PerformLayout()
{
    Panel::PerformLayout();
    Repaint();
}

void AnimatingImagePanel::PaintBackground()
{
    IImage* pImage = GetFrameImage(m_nCurrentFrame);
    if (!pImage)
        return;
    g_pTeskSurface->SetDrawColorRGBA(255, 255, 255, 255);
    pImage->SetPos(0, 0);
    if (!m_bScaleImage) {
        pImage->Paint();
        return;
    }
    // Scheme images are shared: the stretch is undone after the paint.
    int w = 0, t = 0;
    pImage->GetSize(w, t);
    pImage->SetSize(GetWide(), GetTall());
    pImage->SetColor(Color(255, 255, 255, 255));
    pImage->Paint();
    pImage->SetSize(w, t);
}

void AnimatingImagePanel::ApplyResourceSettings(KeyValues* pBlock)
{
    Panel::ApplyResourceSettings(pBlock);
    if (KeyValues* pImage = pBlock->FindChild("image")) {
        // Must be set before the frames load, because AddImage resizes the panel to the image
        // unless scaling is on.
        m_bScaleImage = pBlock->ReadInt("scaleImage", 0) == 1;
        m_ImageName.SetText(pImage->ReadString());
        const int nFrames = std::clamp(pBlock->ReadInt("frames", 0), 0, MAX_FRAMES);
        LoadAnimation(m_ImageName.Text(), nFrames);
    }
    // Read even without an image; a negative time becomes 0, which advances a frame on each tick.
    m_nFrameTime = std::max(0, pBlock->ReadInt("anim_framerate", 100));
}

void AnimatingImagePanel::WriteResourceSettings(KeyValues* pBlock)
{
    Panel::WriteResourceSettings(pBlock);
    if (!m_ImageName.IsEmpty())
        pBlock->WriteString("image", m_ImageName.Text());
}

const char* AnimatingImagePanel::DescribeResourceSettings()
{
    static char s_szDescription[1024];
    K_Format(s_szDescription, sizeof(s_szDescription), "%s, string image",
             Panel::DescribeResourceSettings());
    return s_szDescription;
}

} // namespace tesk
