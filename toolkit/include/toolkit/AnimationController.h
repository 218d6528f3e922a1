// The process-wide animation controller: timed changes of panel variables named as in the
// animation-variable maps ("alpha", "BgColor"). Each frame it reads the UI core's clock, takes a
// command's start value when the command starts, moves the variable linearly towards the end
// value through the variable's property converter, and drops commands that have finished or whose
// panel is gone. The controller is a hidden panel without parent, created on first use and kept
// until the process ends. UI thread only.
#pragma once

#include "corelib/color.h"
#include "corelib/utlgrowarray.h"
#include "corelib/utlname.h"
#include "toolkit/Panel.h"
#include "toolkit/SafePanelHandle.h"

namespace tesk {

// One queued change of one panel variable. Times are the controller's seconds.
struct AnimationCommand
{
    SafePanelHandle m_hPanel;
    UtlNameId m_SequenceName = UTL_INVALID_NAME; // none for queued commands
    UtlNameId m_VariableName = UTL_INVALID_NAME; // in the controller's name table
    bool m_bCancelled = false;
    float m_flStartValue[4] = {0, 0, 0, 0}; // taken when the command starts
    float m_flEndValue[4] = {0, 0, 0, 0};   // a number uses [0]; a colour r, g, b, a
    int m_nInterpolator = 0;                // every interpolator plays linearly
    float m_flInterpolatorParameter = 0.0f;
    float m_flStartTime = 0.0f;
    float m_flEndTime = 0.0f;
    int m_nSpline = 0;
    int m_nTerminate = 0;
    // How the variable's value reads and writes (a KeyValueType); TYPE_NONE until started.
    int m_nValueType = 0;
};

class AnimationController : public Panel
{
    DECLARE_TESK_PANEL(AnimationController, Panel);

  public:
    explicit AnimationController(Panel* pParent);
    ~AnimationController() override;

    // Replaces a queued change of the same panel and variable, then appends this one, starting
    // after flDelay seconds and lasting flDuration.
    void QueueFloatAnimation(Panel* pPanel, const char* pszVariable, float flTarget, float flDelay,
                             float flDuration, int nInterpolator = 0, float flParameter = 0.0f);
    void QueueColorAnimation(Panel* pPanel, const char* pszVariable, Color target, float flDelay,
                             float flDuration, int nInterpolator = 0, float flParameter = 0.0f);

    // Brings the time up to the UI core's clock and plays the commands; run every frame.
    void UpdateAnimations();
    void OnFrameUpdate() override;
    bool HasOwnFrameWork() override; // while commands are queued

    float GetCurrentTime() const { return m_flCurrentTime; }
    int GetCommandCount() const { return m_Commands.Count(); }
    const AnimationCommand& GetCommand(int nIndex) const { return m_Commands[nIndex]; }

  private:
    void Queue(Panel* pPanel, const char* pszVariable, const float (&flEnd)[4], float flDelay,
               float flDuration, int nInterpolator, float flParameter);
    // Removes the first command of the panel and variable whose sequence differs from the one
    // given; UTL_INVALID_NAME (no sequence) matches any sequence.
    void RemoveQueuedAnimationByType(Panel* pPanel, UtlNameId variable, UtlNameId sequenceToIgnore);
    void AdvanceClock();
    // False when the command can no longer play (its panel or variable is gone).
    bool PlayCommand(AnimationCommand& command);

    float m_flCurrentTime = 0.0f;
    CUtlGrowArray<AnimationCommand> m_Commands; // in the order queued
    int m_nBaseMillis = 0;                      // the UI core's clock at time 0
};

// The one controller, created on first use: no parent, invisible, proportional.
AnimationController* GetAnimationControllerInstance();

} // namespace tesk
