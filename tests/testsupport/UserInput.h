// What a person does with a keyboard and a mouse, fed to the UI core through its test hook with
// the timing real devices have: each change of a key or a button is its own event with a frame
// after it, so a modifier is down a frame before the key it modifies and up a frame after it, a
// key is held for a frame before it comes up, and a click is a move, a press and a release a
// frame apart. (The UI core records the keys and buttons held with each event, so a modifier let
// go in the key's own frame would still count; the frames between are how a hand does it.)
// Typed text is one text event per character, a frame each; the wheel is one event per notch,
// as the X server sends them. Screen coordinates; the step runs one frame.
#pragma once

#include "tesk/itesktest.h"

#include <functional>
#include <string>
#include <utility>

namespace testsupport {

class UserInput
{
  public:
    enum Modifiers {
        NoModifiers = 0,
        Shift = 1,
        Ctrl = 2,
        Alt = 4,
    };

    UserInput(ITeskTest* pTest, std::function<void()> step)
        : m_pTest(pTest), m_Step(std::move(step))
    {
    }

    // ---- keyboard ----

    // The key pressed and released with the modifiers held around it.
    void Press(KeyCode nCode, int nModifiers = NoModifiers)
    {
        Hold(nModifiers);
        KeyDown(nCode);
        KeyUp(nCode);
        LetGo(nModifiers);
    }
    void KeyDown(KeyCode nCode)
    {
        Event([&] { m_pTest->InjectKey(nCode, true); });
    }
    void KeyUp(KeyCode nCode)
    {
        Event([&] { m_pTest->InjectKey(nCode, false); });
    }
    // The modifiers go down (Hold) or up (LetGo), left-hand keys, in the order Shift, Ctrl, Alt.
    void Hold(int nModifiers) { Modifier(nModifiers, true); }
    void LetGo(int nModifiers) { Modifier(nModifiers, false); }
    // Typed text (UTF-8): one text event per character (code point), a frame after each.
    void Type(const std::string& utf8)
    {
        for (size_t i = 0; i < utf8.size();) {
            size_t n = 1;
            while (i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80)
                ++n;
            const std::string character = utf8.substr(i, n);
            Event([&] { m_pTest->InjectText(character.c_str()); });
            i += n;
        }
    }

    // ---- mouse ----

    void MoveTo(int x, int y)
    {
        Event([&] { m_pTest->InjectCursorMove(x, y); });
    }
    // nClicks is the OS click count: 2 for the second press of a double click.
    void ButtonDown(MouseCode nCode = MOUSE_LEFT, int nClicks = 1)
    {
        Event([&] { m_pTest->InjectMouseButton(nCode, true, nClicks); });
    }
    void ButtonUp(MouseCode nCode = MOUSE_LEFT, int nClicks = 1)
    {
        Event([&] { m_pTest->InjectMouseButton(nCode, false, nClicks); });
    }
    // A move to the point, then nClicks presses and releases there (2: a double click), with
    // the modifiers held around them.
    void Click(int x, int y, MouseCode nCode = MOUSE_LEFT, int nClicks = 1,
               int nModifiers = NoModifiers)
    {
        MoveTo(x, y);
        Hold(nModifiers);
        for (int i = 1; i <= nClicks; ++i) {
            ButtonDown(nCode, i);
            ButtonUp(nCode, i);
        }
        LetGo(nModifiers);
    }
    // A press at (x0, y0), the pointer moved to (x1, y1) in nSteps even steps, a frame after
    // each, and the release there.
    void Drag(int x0, int y0, int x1, int y1, int nSteps = 1, MouseCode nCode = MOUSE_LEFT)
    {
        MoveTo(x0, y0);
        ButtonDown(nCode);
        for (int i = 1; i <= nSteps; ++i)
            MoveTo(x0 + (x1 - x0) * i / nSteps, y0 + (y1 - y0) * i / nSteps);
        ButtonUp(nCode);
    }
    // Notches of the wheel (positive away from the user), one event each, all in one frame as
    // a quick turn delivers them.
    void Wheel(int nNotches)
    {
        Event([&] {
            for (int i = 0; i < (nNotches < 0 ? -nNotches : nNotches); ++i)
                m_pTest->InjectMouseWheel(nNotches < 0 ? -1 : 1);
        });
    }

  private:
    void Event(const std::function<void()>& inject)
    {
        inject();
        m_Step();
    }
    void Modifier(int nModifiers, bool bDown)
    {
        const std::pair<int, KeyCode> keys[] = {
            {Shift, KEY_LSHIFT}, {Ctrl, KEY_LCONTROL}, {Alt, KEY_LALT}};
        for (const auto& key : keys) {
            if (nModifiers & key.first)
                Event([&] { m_pTest->InjectKey(key.second, bDown); });
        }
    }

    ITeskTest* m_pTest;
    std::function<void()> m_Step;
};

} // namespace testsupport
