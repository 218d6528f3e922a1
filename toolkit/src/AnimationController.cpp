/*
 * Moves panel variables from their present value to a target over time. The queueing methods turn
 * a request into a command with start and end times, and each frame update sets the clock and
 * plays the commands in turn, dropping those that are finished, cancelled or can no longer run.
 * Values travel through a KeyValues block, which the variable's property converter fills from the
 * panel and applies back to it. The clock and the command list are the state that queueing and
 * playing share.
 */
#include "toolkit/AnimationController.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/utlsymbol.h"
#include "tesk/itesksystem.h"
#include "toolkit/Controls.h"

#include <algorithm>
#include <cmath>

namespace tesk {

namespace {

int ClockMillis()
{
    return g_pTeskSystem ? g_pTeskSystem->GetTimeMillis() : 0;
}

int RoundToInt(float flValue)
{
    return static_cast<int>(std::lround(flValue));
}

int ColorByte(float flValue)
{
    // Rounds before clamping, so 254.6 gives 255 and -3 gives 0.
    return std::clamp(RoundToInt(flValue), 0, 255);
}

// Reads the variable's value as four floats; false for a value that cannot move by steps.
bool ReadValue(KeyValues* pValues, const char* pszName, int nType, float (&flValue)[4])
{
    switch (nType) {
        case KeyValues::TYPE_INT:
        case KeyValues::TYPE_FLOAT:
            // Numbers use only the first slot; the others are zeroed so that the same four-way
            // blend serves numbers and colours.
            flValue[0] = pValues->ReadFloat(pszName);
            flValue[1] = flValue[2] = flValue[3] = 0.0f;
            return true;
        case KeyValues::TYPE_COLOR: {
            const Color color = pValues->ReadColor(pszName);
            for (int i = 0; i < 4; ++i)
                flValue[i] = color[i];
            return true;
        }
        default:
            return false;
    }
}

void WriteValue(KeyValues* pValues, const char* pszName, int nType, const float (&flValue)[4])
{
    if (nType == KeyValues::TYPE_INT)
        pValues->WriteInt(pszName, RoundToInt(flValue[0]));
    else if (nType == KeyValues::TYPE_FLOAT)
        pValues->WriteFloat(pszName, flValue[0]);
    else
        pValues->WriteColor(pszName, Color(ColorByte(flValue[0]), ColorByte(flValue[1]),
                                           ColorByte(flValue[2]), ColorByte(flValue[3])));
}

} // namespace

void AnimationController::DeclareClassMaps(ClassMapBuilder<AnimationController>&) {}

AnimationController::AnimationController(Panel* pParent) : Panel(pParent)
{
    RegisterClassMapsOnce();
    m_nBaseMillis = ClockMillis();
}

AnimationController::~AnimationController() = default;

AnimationController* GetAnimationControllerInstance()
{
    static AnimationController* s_pController = nullptr;
    if (!s_pController) {
        // Made on the first call and kept from then on; it has no parent, and later calls return
        // the same controller.
        s_pController = new AnimationController(nullptr);
        s_pController->SetVisible(false);
        s_pController->SetProportional(true);
    }
    return s_pController;
}

// ---- Queueing ----

void AnimationController::QueueFloatAnimation(Panel* pPanel, const char* pszVariable,
                                              float flTarget, float flDelay, float flDuration,
                                              int nInterpolator, float flParameter)
{
    const float flEnd[4] = {flTarget, 0.0f, 0.0f, 0.0f};
    Queue(pPanel, pszVariable, flEnd, flDelay, flDuration, nInterpolator, flParameter);
}

void AnimationController::QueueColorAnimation(Panel* pPanel, const char* pszVariable, Color target,
                                              float flDelay, float flDuration, int nInterpolator,
                                              float flParameter)
{
    const float flEnd[4] = {static_cast<float>(target.r()), static_cast<float>(target.g()),
                            static_cast<float>(target.b()), static_cast<float>(target.a())};
    Queue(pPanel, pszVariable, flEnd, flDelay, flDuration, nInterpolator, flParameter);
}

void AnimationController::Queue(Panel* pPanel, const char* pszVariable, const float (&flEnd)[4],
                                float flDelay, float flDuration, int nInterpolator,
                                float flParameter)
{
    if (!pPanel || !pszVariable)
        return;
    // The clock otherwise moves only in frame updates, so without this the delay would count from
    // the last update instead of from now.
    AdvanceClock();
    const UtlNameId variable = GetAnimationControllerNames().AddString(pszVariable);
    // A new request replaces the one queued for the same panel and variable, whatever its
    // sequence, so two commands never pull one variable to different targets. The new one later
    // starts from wherever the old one left the value.
    RemoveQueuedAnimationByType(pPanel, variable, UTL_INVALID_NAME);
    AnimationCommand command;
    command.m_hPanel.Set(pPanel);
    command.m_VariableName = variable;
    for (int i = 0; i < 4; ++i)
        command.m_flEndValue[i] = flEnd[i];
    command.m_nInterpolator = nInterpolator;
    command.m_flInterpolatorParameter = flParameter;
    command.m_flStartTime = m_flCurrentTime + flDelay;
    command.m_flEndTime = command.m_flStartTime + flDuration;
    m_Commands.AddToTail(command);
    MarkFrameBusy();
}

void AnimationController::RemoveQueuedAnimationByType(Panel* pPanel, UtlNameId variable,
                                                      UtlNameId sequenceToIgnore)
{
    const SafePanelHandle hPanel(pPanel);
    for (int i = 0; i < m_Commands.Count(); ++i) {
        const AnimationCommand& command = m_Commands[i];
        // An invalid sequence name to ignore means no command is spared. Stopping at the first
        // match is enough for Queue, which clears the old command before it adds another.
        if (command.m_hPanel == hPanel && command.m_VariableName == variable &&
            (sequenceToIgnore == UTL_INVALID_NAME || command.m_SequenceName != sequenceToIgnore)) {
            m_Commands.Remove(i);
            return;
        }
    }
}

// ---- Playing ----

void AnimationController::AdvanceClock()
{
    // Seconds since construction. Subtracting as integers first keeps the float small and so
    // precise: base 5000 and clock 6500 give 1.5.
    m_flCurrentTime = static_cast<float>(ClockMillis() - m_nBaseMillis) * 0.001f;
}

void AnimationController::OnFrameUpdate()
{
    Panel::OnFrameUpdate();
    UpdateAnimations();
}

bool AnimationController::HasOwnFrameWork()
{
    return m_Commands.Count() > 0;
}

void AnimationController::UpdateAnimations()
{
    AdvanceClock();
    // The index moves on only when the command stays, since a removal brings the next one into the
    // same position.
    for (int i = 0; i < m_Commands.Count();) {
        if (m_Commands[i].m_bCancelled || !PlayCommand(m_Commands[i]))
            m_Commands.Remove(i);
        else
            ++i;
    }
}

// Returns true while the command must stay queued. A deleted panel, an unknown variable or a type
// without a converter ends it.
bool AnimationController::PlayCommand(AnimationCommand& command)
{
    Panel* pPanel = command.m_hPanel.Get();
    if (!pPanel)
        return false;
    // Still in its delay: the command waits without reading the panel, so changes made to the
    // variable meanwhile count towards the start value.
    if (m_flCurrentTime < command.m_flStartTime)
        return true;
    const char* pszName = GetAnimationControllerNames().String(command.m_VariableName);
    const AnimationVariableEntry* pEntry =
        FindAnimationVariable(pszName, pPanel->GetAnimationMap());
    IPanelAnimationPropertyConverter* pConverter =
        pEntry ? FindPropertyConverter(pEntry->m_pszTypeName) : nullptr;
    if (!pConverter)
        return false;

    const KeyValuesOwner pOwnedValues(new KeyValues("Animation"));
    KeyValues* pValues = pOwnedValues.Get();
    bool bPlaying = true;
    // The first turn after the delay samples the start value and its type; later turns reuse them,
    // as reading again would blend from an already moved value. A type that cannot move by steps
    // ends the command with the panel unchanged.
    if (command.m_nValueType == KeyValues::TYPE_NONE) {
        pConverter->GetData(pPanel, pValues, *pEntry);
        command.m_nValueType = pValues->ValueType(pEntry->m_pszScriptName);
        bPlaying = ReadValue(pValues, pEntry->m_pszScriptName, command.m_nValueType,
                             command.m_flStartValue);
    }
    if (bPlaying) {
        const float flLength = command.m_flEndTime - command.m_flStartTime;
        // Clamping makes a late frame land exactly on the target instead of past it, and a
        // duration of zero or less jumps there at once. From 0 to 200 over 2 s, the turn at 0.5 s
        // has fraction 0.25 and writes 50.
        const float flFraction =
            flLength > 0.0f
                ? std::clamp((m_flCurrentTime - command.m_flStartTime) / flLength, 0.0f, 1.0f)
                : 1.0f;
        float flValue[4];
        for (int i = 0; i < 4; ++i)
            flValue[i] = command.m_flStartValue[i] +
                         (command.m_flEndValue[i] - command.m_flStartValue[i]) * flFraction;
        // Written in the type that was read from the panel, under the script name by which the
        // value was read, so that the converter can apply it.
        WriteValue(pValues, pEntry->m_pszScriptName, command.m_nValueType, flValue);
        pConverter->SetData(pPanel, pValues, *pEntry);
        pPanel->RepaintAnimatedVariable(pEntry->m_pszScriptName);
        // The turn that reaches fraction 1 has already written the target, so the command can go.
        bPlaying = flFraction < 1.0f;
    }
    return bPlaying;
}

} // namespace tesk
