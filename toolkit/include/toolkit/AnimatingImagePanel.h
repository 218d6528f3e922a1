// tesk::AnimatingImagePanel: flips through a numbered series of images at a fixed frame time. The
// images are borrowed (shared scheme images). The panel is ticked every frame from its
// construction but advances only between StartAnimation and StopAnimation. UI thread only.
#pragma once

#include "corelib/utlgrowarray.h"
#include "corelib/utlheapstring.h"
#include "toolkit/Panel.h"

namespace tesk {

class IImage;

class AnimatingImagePanel : public Panel
{
    DECLARE_TESK_PANEL(AnimatingImagePanel, Panel);

  public:
    // Layouts may ask for at most this many frames.
    static constexpr int MAX_FRAMES = 1000;

    AnimatingImagePanel(Panel* pParent, const char* pszName);
    ~AnimatingImagePanel() override;

    // ---- Panel ----
    void PerformLayout() override;
    void PaintBackground() override;
    void ApplyResourceSettings(KeyValues* pBlock) override;
    void WriteResourceSettings(KeyValues* pBlock) override;
    const char* DescribeResourceSettings() override;
    void OnTickSignal() override { OnTick(); }

    // ---- Frames ----
    // Appends a frame; without scaling the panel takes the size of a non-null image.
    virtual void AddImage(IImage* pImage);
    // Frames "<base name>1" .. "<base name><count>" from the scheme manager, replacing the old.
    virtual void LoadAnimation(const char* pszBaseName, int nFrames);
    virtual void StartAnimation();
    virtual void StopAnimation();
    // An index outside the frames becomes 0.
    virtual void SetFrame(int nFrame);
    // Advances one frame when animating and the frame time has passed.
    virtual void OnTick();

    int GetFrame() const { return m_nCurrentFrame; }
    int GetFrameCount() const { return m_Frames.Count(); }
    IImage* GetFrameImage(int nFrame) const;
    int GetFrameTime() const { return m_nFrameTime; }
    bool IsAnimating() const { return m_bAnimating; }

  private:
    int m_nCurrentFrame = 0;
    int m_nNextFrameTime = 0; // UI core clock, milliseconds
    int m_nFrameTime = 100;   // milliseconds per frame; 0 advances at every tick
    CUtlGrowArray<IImage*> m_Frames;
    CUtlHeapString m_ImageName; // base name of the series; empty: none
    bool m_bAnimating = false;
    bool m_bFiltered = false;
    bool m_bScaleImage = false;
};

} // namespace tesk
