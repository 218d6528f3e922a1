// Input routing: OS events become queued messages to the capture panel, the panel under the
// cursor or the focus; the focus follows the active top level's GetKeyFocusHandle chain.
#include "teskinput.h"

#include "corelib/keyvalues.h"
#include "display.h"
#include "messagequeue.h"
#include "morvane/morvane.h"
#include "panelstore.h"
#include "tesk/itesksurface.h"
#include "teskobjects.h"
#include "tesksystem.h"
#include "xpointer.h"

#include <SDL.h>
#include <algorithm>
#include <cstring>
#include <string>

namespace tesk2 {

namespace {

constexpr int kMaxFocusChain = 64;

bool InRange(int nCode)
{
    return nCode > 0 && nCode < BUTTON_CODE_COUNT;
}

KeyValues* CodeMessage(const char* pszName, int nCode)
{
    return new KeyValues(pszName, "code", nCode);
}

// SDL scancodes to the UI core's key codes.
int KeyCodeFromScancode(SDL_Scancode scancode)
{
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return KEY_A + (scancode - SDL_SCANCODE_A);
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return KEY_1 + (scancode - SDL_SCANCODE_1);
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
        return KEY_PAD_1 + (scancode - SDL_SCANCODE_KP_1);
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return KEY_F1 + (scancode - SDL_SCANCODE_F1);
    switch (scancode) {
        // clang-format off
        case SDL_SCANCODE_0: return KEY_0;
        case SDL_SCANCODE_KP_0: return KEY_PAD_0;
        case SDL_SCANCODE_KP_DIVIDE: return KEY_PAD_DIVIDE;
        case SDL_SCANCODE_KP_MULTIPLY: return KEY_PAD_MULTIPLY;
        case SDL_SCANCODE_KP_MINUS: return KEY_PAD_MINUS;
        case SDL_SCANCODE_KP_PLUS: return KEY_PAD_PLUS;
        case SDL_SCANCODE_KP_ENTER: return KEY_PAD_ENTER;
        case SDL_SCANCODE_KP_PERIOD: return KEY_PAD_DECIMAL;
        case SDL_SCANCODE_LEFTBRACKET: return KEY_LBRACKET;
        case SDL_SCANCODE_RIGHTBRACKET: return KEY_RBRACKET;
        case SDL_SCANCODE_SEMICOLON: return KEY_SEMICOLON;
        case SDL_SCANCODE_APOSTROPHE: return KEY_APOSTROPHE;
        case SDL_SCANCODE_GRAVE: return KEY_BACKQUOTE;
        case SDL_SCANCODE_COMMA: return KEY_COMMA;
        case SDL_SCANCODE_PERIOD: return KEY_PERIOD;
        case SDL_SCANCODE_SLASH: return KEY_SLASH;
        case SDL_SCANCODE_BACKSLASH: return KEY_BACKSLASH;
        case SDL_SCANCODE_MINUS: return KEY_MINUS;
        case SDL_SCANCODE_EQUALS: return KEY_EQUAL;
        case SDL_SCANCODE_RETURN: return KEY_ENTER;
        case SDL_SCANCODE_SPACE: return KEY_SPACE;
        case SDL_SCANCODE_BACKSPACE: return KEY_BACKSPACE;
        case SDL_SCANCODE_TAB: return KEY_TAB;
        case SDL_SCANCODE_CAPSLOCK: return KEY_CAPSLOCK;
        case SDL_SCANCODE_NUMLOCKCLEAR: return KEY_NUMLOCK;
        case SDL_SCANCODE_ESCAPE: return KEY_ESCAPE;
        case SDL_SCANCODE_SCROLLLOCK: return KEY_SCROLLLOCK;
        case SDL_SCANCODE_INSERT: return KEY_INSERT;
        case SDL_SCANCODE_DELETE: return KEY_DELETE;
        case SDL_SCANCODE_HOME: return KEY_HOME;
        case SDL_SCANCODE_END: return KEY_END;
        case SDL_SCANCODE_PAGEUP: return KEY_PAGEUP;
        case SDL_SCANCODE_PAGEDOWN: return KEY_PAGEDOWN;
        case SDL_SCANCODE_PAUSE: return KEY_BREAK;
        case SDL_SCANCODE_LSHIFT: return KEY_LSHIFT;
        case SDL_SCANCODE_RSHIFT: return KEY_RSHIFT;
        case SDL_SCANCODE_LALT: return KEY_LALT;
        case SDL_SCANCODE_RALT: return KEY_RALT;
        case SDL_SCANCODE_LCTRL: return KEY_LCONTROL;
        case SDL_SCANCODE_RCTRL: return KEY_RCONTROL;
        case SDL_SCANCODE_LGUI: return KEY_LWIN;
        case SDL_SCANCODE_RGUI: return KEY_RWIN;
        case SDL_SCANCODE_APPLICATION: return KEY_APP;
        case SDL_SCANCODE_UP: return KEY_UP;
        case SDL_SCANCODE_LEFT: return KEY_LEFT;
        case SDL_SCANCODE_DOWN: return KEY_DOWN;
        case SDL_SCANCODE_RIGHT: return KEY_RIGHT;
        default: return KEY_NONE;
            // clang-format on
    }
}

// Letters and digits by the layout's symbol (Ctrl+Z is where the layout has its Z), every other
// key by its position.
int KeyCodeFromKeysym(const SDL_Keysym& keysym)
{
    if (keysym.sym >= SDLK_a && keysym.sym <= SDLK_z)
        return KEY_A + (keysym.sym - SDLK_a);
    if (keysym.sym >= SDLK_0 && keysym.sym <= SDLK_9)
        return KEY_0 + (keysym.sym - SDLK_0);
    return KeyCodeFromScancode(keysym.scancode);
}

int MouseCodeFromButton(int nButton)
{
    switch (nButton) {
        case SDL_BUTTON_LEFT:
            return MOUSE_LEFT;
        case SDL_BUTTON_RIGHT:
            return MOUSE_RIGHT;
        case SDL_BUTTON_MIDDLE:
            return MOUSE_MIDDLE;
        case SDL_BUTTON_X1:
            return MOUSE_4;
        case SDL_BUTTON_X2:
            return MOUSE_5;
        default:
            return KEY_NONE;
    }
}

} // namespace

void CTeskInput::BeginFrame()
{
    // A still frame pressed and released nothing: its tables are clear already.
    if (m_bPressedOrReleased) {
        memset(m_Pressed, 0, sizeof(m_Pressed));
        memset(m_Released, 0, sizeof(m_Released));
        m_bPressedOrReleased = false;
    }
    m_nSnapshotBase += static_cast<int>(m_Snapshots.size());
    m_Snapshots.clear();
    m_bStateChanged = true;
}

int CTeskInput::GetPostingState()
{
    if (!m_bHandlingEvents)
        return -1;
    if (m_bStateChanged) {
        Snapshot snapshot;
        memcpy(snapshot.m_Down, m_Down, sizeof(m_Down));
        snapshot.m_nCursorX = m_nCursorX;
        snapshot.m_nCursorY = m_nCursorY;
        m_Snapshots.push_back(snapshot);
        m_bStateChanged = false;
    }
    return m_nSnapshotBase + static_cast<int>(m_Snapshots.size()) - 1;
}

const CTeskInput::Snapshot* CTeskInput::DeliveryState() const
{
    const int nIndex = m_nDeliveryState - m_nSnapshotBase;
    if (m_nDeliveryState < 0 || nIndex < 0 || nIndex >= static_cast<int>(m_Snapshots.size()))
        return nullptr;
    return &m_Snapshots[nIndex];
}

void CTeskInput::QueueCursor(int x, int y)
{
    InputEvent move{InputEvent::Type::CursorMove};
    move.m_nX = m_nQueuedX = x;
    move.m_nY = m_nQueuedY = y;
    QueueEvent(move);
}

// With OS windows that move (a frame dragged by its caption), a position relative to a window
// is stale by the time it is read. The pointer comes from the X event that carried it (its root
// position when the event happened), else from the global mouse state, read once per pump.
void CTeskInput::GetGlobalPointer(uint32_t nWindowId, int& x, int& y)
{
    if (m_bHaveEventPointer) {
        x = m_nEventPointerX;
        y = m_nEventPointerY;
        m_bHaveEventPointer = false;
        return;
    }
    if (!m_bPumpPointerRead) {
        if (!QueryXPointer(nWindowId, m_nPumpPointerX, m_nPumpPointerY))
            SDL_GetGlobalMouseState(&m_nPumpPointerX, &m_nPumpPointerY);
        m_bPumpPointerRead = true;
    }
    x = m_nPumpPointerX;
    y = m_nPumpPointerY;
}

void CTeskInput::FinishOSEvents()
{
    const bool bMultiWindow = Display_IsMultiWindow();
    const bool bRead = m_bPointerUnsure;
    m_bPointerUnsure = false;
    int x = 0, y = 0;
    if (bRead)
        GetGlobalPointer(m_nPointerWindowId, x, y);
    m_bPumpPointerRead = false;
    if (!bRead)
        return;
    if (!bMultiWindow) {
        // The virtual screen's window shows the screen from its top-left corner.
        int wx = 0, wy = 0;
        if (!Display_GetWindowScreenPos(m_nPointerWindowId, wx, wy))
            return;
        x -= wx;
        y -= wy;
    }
    if (x != m_nQueuedX || y != m_nQueuedY)
        QueueCursor(x, y);
}

void CTeskInput::QueueOSEvent(const SDL_Event& event)
{
    switch (event.type) {
        case SDL_MOUSEMOTION:
            QueueOSPointer(event.motion.windowID, event.motion.x, event.motion.y, false);
            break;
        case SDL_SYSWMEVENT:
            OnXPointerEvent(event);
            break;
        case SDL_WINDOWEVENT:
            // Without X events to say where the pointer went, the global state tells.
            if (!m_bXPointer && (event.window.event == SDL_WINDOWEVENT_LEAVE ||
                                 event.window.event == SDL_WINDOWEVENT_ENTER)) {
                m_nPointerWindowId = event.window.windowID;
                m_bPointerUnsure = true;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // The press happens where the button went down.
            QueueOSPointer(event.button.windowID, event.button.x, event.button.y, true);
            QueueOSButton(event);
            break;
        case SDL_MOUSEWHEEL: {
            InputEvent wheel{InputEvent::Type::Wheel};
            wheel.m_nNotches =
                event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            QueueEvent(wheel);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            QueueOSKey(event);
            break;
        case SDL_TEXTINPUT:
        case SDL_TEXTEDITING:
        case SDL_TEXTEDITING_EXT:
            QueueOSText(event);
            break;
        default:
            break;
    }
}

// A pointer position in an SDL window, queued as a cursor move in screen coordinates when it
// differs from the last one; bKeep: a position that cannot be placed keeps the last one.
void CTeskInput::QueueOSPointer(uint32_t nWindowId, int x, int y, bool bKeep)
{
    if (Display_IsMultiWindow() || m_bHaveEventPointer) {
        GetGlobalPointer(nWindowId, x, y);
    } else if (!Display_WindowToScreen(nWindowId, x, y)) {
        if (!bKeep)
            return;
        x = m_nQueuedX;
        y = m_nQueuedY;
    }
    if (x != m_nQueuedX || y != m_nQueuedY)
        QueueCursor(x, y);
}

void CTeskInput::QueueOSButton(const SDL_Event& event)
{
    InputEvent button{InputEvent::Type::Button};
    button.m_nCode = MouseCodeFromButton(event.button.button);
    button.m_nClicks = event.button.clicks;
    button.m_bDown = event.type == SDL_MOUSEBUTTONDOWN;
    if (button.m_nCode)
        QueueEvent(button);
    // Without a window manager no one else gives the clicked window the keyboard.
    if (button.m_bDown)
        Display_ClaimInputFocus();
}

void CTeskInput::QueueOSKey(const SDL_Event& event)
{
    InputEvent key{InputEvent::Type::Key};
    key.m_nCode = KeyCodeFromKeysym(event.key.keysym);
    key.m_bDown = event.type == SDL_KEYDOWN;
    key.m_bRepeat = event.key.repeat != 0;
    if (key.m_nCode)
        QueueEvent(key);
}

// Typed text, and the input method's composition (whole, however long).
void CTeskInput::QueueOSText(const SDL_Event& event)
{
    InputEvent text{event.type == SDL_TEXTINPUT ? InputEvent::Type::Text
                                                : InputEvent::Type::Composition};
    if (event.type == SDL_TEXTINPUT)
        text.m_Text = event.text.text;
    else if (event.type == SDL_TEXTEDITING)
        text.m_Text = event.edit.text;
    else if (event.editExt.text) {
        text.m_Text = event.editExt.text;
        SDL_free(event.editExt.text);
    }
    QueueEvent(text);
}

// An X pointer event comes just before the SDL event made from it: its position serves that
// event. Entering or leaving a window moves the cursor there at once (outside every window, the
// panel under the cursor is none).
void CTeskInput::OnXPointerEvent(const SDL_Event& event)
{
    XPointerEvent pointer;
    if (!ReadXPointerEvent(event, pointer))
        return;
    m_bXPointer = true;
    const bool bMultiWindow = Display_IsMultiWindow();
    m_nEventPointerX = bMultiWindow ? pointer.m_nRootX : pointer.m_nWindowX;
    m_nEventPointerY = bMultiWindow ? pointer.m_nRootY : pointer.m_nWindowY;
    m_bHaveEventPointer = !pointer.m_bCrossing;
    if (pointer.m_bCrossing && (m_nEventPointerX != m_nQueuedX || m_nEventPointerY != m_nQueuedY))
        QueueCursor(m_nEventPointerX, m_nEventPointerY);
}

void CTeskInput::HandlePendingEvents()
{
    m_FrameEvents.clear();
    m_FrameEvents.swap(m_PendingEvents); // both keep their storage from frame to frame
    for (const InputEvent& event : m_FrameEvents)
        HandleEvent(event);
}

void CTeskInput::HandleEvent(const InputEvent& event)
{
    m_bHandlingEvents = true;
    switch (event.m_Type) {
        case InputEvent::Type::CursorMove:
            OnCursorMove(event.m_nX, event.m_nY);
            break;
        case InputEvent::Type::Button:
            OnButton(event.m_nCode, event.m_bDown, event.m_nClicks);
            break;
        case InputEvent::Type::Wheel:
            if (event.m_nNotches != 0)
                PostTo(MouseTarget(HitTest(m_nCursorX, m_nCursorY)),
                       new KeyValues("MouseWheeled", "delta", event.m_nNotches));
            break;
        case InputEvent::Type::Key:
            OnKey(event.m_nCode, event.m_bDown, event.m_bRepeat);
            break;
        case InputEvent::Type::Text:
            OnText(event.m_Text);
            break;
        case InputEvent::Type::Composition:
            OnComposition(event.m_Text);
            break;
    }
    m_bHandlingEvents = false;
}

// Input messages are due now.
void CTeskInput::PostTo(PanelHandle hTarget, KeyValues* pMessage)
{
    KeyValuesOwner message(pMessage);
    if (Store().IsValid(hTarget))
        Queue().Post(hTarget, message.Release(), INVALID_PANEL, System().GetTime64(), false,
                     GetPostingState());
}

void CTeskInput::PostToFocus(KeyValues* pMessage)
{
    Queue().Post(INVALID_PANEL, pMessage, INVALID_PANEL, System().GetTime64(), true,
                 GetPostingState());
}

void CTeskInput::DeliverMessages(int64_t nNowMillis)
{
    CMessageQueue& queue = Queue();
    CMessageQueue::Pass pass = queue.BeginPass(nNowMillis);
    CMessageQueue::Message message;
    while (queue.TakeNext(pass, message)) {
        PanelHandle hTarget = message.m_hTarget;
        if (message.m_bToFocus) {
            UpdateFocus();
            hTarget = m_hFocus;
        }
        if (hTarget) {
            m_nDeliveryState = message.m_nInputState;
            Store().SendMessage(hTarget, message.m_pTree.Get(), message.m_hSender);
            m_nDeliveryState = -1;
            UpdateFocus();
        }
        message.m_pTree.Reset(); // freed before the next one is looked up
    }
}

// ---- Mouse ----

bool CTeskInput::PassesSubTreeGate(PanelHandle hPanel)
{
    if (!Store().IsValid(m_hModalSubTree))
        return true;
    return Store().HasParent(hPanel, m_hModalSubTree) == m_bModalSubTreeGetsInput;
}

bool CTeskInput::MayGetMouse(PanelHandle hPanel)
{
    if (!Store().IsValid(hPanel))
        return false;
    if (Store().IsValid(m_hModal) && !Store().HasParent(hPanel, m_hModal))
        return false;
    return PassesSubTreeGate(hPanel);
}

PanelHandle CTeskInput::HitTest(int x, int y)
{
    const PanelHandle hHit = RawHitTest(x, y);
    return MayGetMouse(hHit) ? hHit : INVALID_PANEL;
}

PanelHandle CTeskInput::RawHitTest(int x, int y)
{
    CPanelStore& store = Store();
    PanelHandle hHit = INVALID_PANEL;
    if (ITeskSurface* pSurface = Display_GetSurface()) {
        // Popups from the front, then the embedded panel.
        for (int i = pSurface->GetPopupCount() - 1; i >= 0 && !hHit; --i) {
            const PanelHandle hPopup = pSurface->GetPopup(i);
            if (store.IsVisible(hPopup) && store.IsMouseInputEnabled(hPopup))
                hHit = store.HitTestSubtree(hPopup, x, y, false);
        }
        // With OS windows the embedded panel has none: the desktop lies outside the popups.
        if (!hHit && !Display_IsMultiWindow())
            hHit = store.HitTestSubtree(pSurface->GetEmbeddedPanel(), x, y, false);
    }
    return hHit;
}

PanelHandle CTeskInput::MouseTarget(PanelHandle hHit) const
{
    return Store().IsValid(m_hCapture) ? m_hCapture : hHit;
}

void CTeskInput::OnCursorMove(int x, int y)
{
    m_nCursorX = x;
    m_nCursorY = y;
    m_bStateChanged = true;
    UpdateMouseOver();
    KeyValues* pMessage = new KeyValues("CursorMoved", "xpos", x, "ypos", y);
    PostTo(MouseTarget(m_hMouseOver), pMessage);
}

bool CTeskInput::GateInputs::operator==(const GateInputs& other) const
{
    return m_nShapeVersion == other.m_nShapeVersion && m_hModal == other.m_hModal &&
           m_hModalSubTree == other.m_hModalSubTree &&
           m_bModalSubTreeGetsInput == other.m_bModalSubTreeGetsInput;
}

CTeskInput::GateInputs CTeskInput::CurrentGateInputs()
{
    GateInputs gates;
    gates.m_nShapeVersion = Store().GetShapeVersion();
    gates.m_hModal = m_hModal;
    gates.m_hModalSubTree = m_hModalSubTree;
    gates.m_bModalSubTreeGetsInput = m_bModalSubTreeGetsInput;
    return gates;
}

bool CTeskInput::HitInputs::operator==(const HitInputs& other) const
{
    return m_nCursorX == other.m_nCursorX && m_nCursorY == other.m_nCursorY &&
           m_Gates == other.m_Gates && m_hEmbedded == other.m_hEmbedded &&
           m_nPopups == other.m_nPopups && m_nPopupOrder == other.m_nPopupOrder;
}

// What a hit test at the cursor depends on: the cursor, the shapes of the panels, the roots and
// the order of the popups, and the gates of the modal panel and subtree.
CTeskInput::HitInputs CTeskInput::CurrentHitInputs()
{
    HitInputs inputs;
    inputs.m_nCursorX = m_nCursorX;
    inputs.m_nCursorY = m_nCursorY;
    inputs.m_Gates = CurrentGateInputs();
    if (ITeskSurface* pSurface = Display_GetSurface()) {
        inputs.m_hEmbedded = pSurface->GetEmbeddedPanel();
        inputs.m_nPopups = pSurface->GetPopupCount();
        for (int i = 0; i < inputs.m_nPopups; ++i)
            inputs.m_nPopupOrder = inputs.m_nPopupOrder * 31 + pSurface->GetPopup(i);
    }
    return inputs;
}

void CTeskInput::UpdateMouseOver()
{
    // A still frame asks no panel again where the cursor is.
    const HitInputs inputs = CurrentHitInputs();
    if (m_bMouseOverKnown && inputs == m_MouseOverInputs)
        return;
    m_MouseOverInputs = inputs;
    m_bMouseOverKnown = true;
    const PanelHandle hHit = HitTest(m_nCursorX, m_nCursorY);
    if (hHit == m_hMouseOver)
        return;
    const PanelHandle hOld = m_hMouseOver;
    m_hMouseOver = hHit;
    PostTo(hOld, new KeyValues("CursorExited"));
    PostTo(hHit, new KeyValues("CursorEntered"));
}

void CTeskInput::OnButton(int nCode, bool bDown, int nClicks)
{
    if (!InRange(nCode))
        return;
    m_Down[nCode] = bDown;
    m_bStateChanged = true;
    (bDown ? m_Pressed : m_Released)[nCode] = true;
    m_bPressedOrReleased = true;
    const PanelHandle hHit = HitTest(m_nCursorX, m_nCursorY);
    if (!bDown) {
        PostTo(MouseTarget(hHit), CodeMessage("MouseReleased", nCode));
        return;
    }
    if (!Store().IsValid(m_hCapture) && !hHit) {
        const PanelHandle hRaw = RawHitTest(m_nCursorX, m_nCursorY);
        if (Store().IsValid(hRaw) && !PassesSubTreeGate(hRaw))
            PostTo(m_hModalSubTreeListener, CodeMessage("UnhandledMouseClick", nCode));
    }
    // A press inside a popup activates it; a press elsewhere gives the embedded panel back its
    // turn as the active top level.
    if (!Store().IsValid(m_hCapture) && hHit) {
        const PanelHandle hPopup = Store().GetPopupRoot(hHit);
        if (hPopup && Store().IsKeyboardInputEnabled(hPopup)) {
            if (ITeskSurface* pSurface = Display_GetSurface())
                pSurface->MovePopupToFront(hPopup);
            ActivatePopup(hPopup, true);
        } else if (!hPopup) {
            m_hActivePopup = INVALID_PANEL;
        }
    }
    // The second click of a double click is only a double press; the third is a plain press
    // again (the toolkit detects triples itself).
    const bool bDouble = nClicks >= 2 && nClicks % 2 == 0;
    PostTo(MouseTarget(hHit), CodeMessage(bDouble ? "MouseDoublePressed" : "MousePressed", nCode));
}

void CTeskInput::GetCursorPos(int& x, int& y)
{
    const Snapshot* pState = DeliveryState();
    x = pState ? pState->m_nCursorX : m_nCursorX;
    y = pState ? pState->m_nCursorY : m_nCursorY;
}

void CTeskInput::SetCursorPos(int x, int y)
{
    m_nCursorX = x;
    m_nCursorY = y;
    m_bStateChanged = true;
}

void CTeskInput::SetMouseCapture(PanelHandle hPanel)
{
    if (!Store().IsValid(hPanel))
        hPanel = INVALID_PANEL;
    if (hPanel == m_hCapture)
        return;
    const PanelHandle hOld = m_hCapture;
    m_hCapture = hPanel;
    if (Store().IsValid(hOld))
        Queue().Post(hOld, new KeyValues("MouseCaptureLost"), INVALID_PANEL, System().GetTime64());
}

// ---- Keys ----

void CTeskInput::OnKey(int nCode, bool bDown, bool bRepeat)
{
    if (!InRange(nCode))
        return;
    m_bStateChanged = m_bStateChanged || m_Down[nCode] != bDown;
    if (!bDown) {
        m_Down[nCode] = false;
        m_Released[nCode] = true;
        m_bPressedOrReleased = true;
        PostToFocus(CodeMessage("KeyCodeReleased", nCode));
        return;
    }
    if (!bRepeat) {
        m_Down[nCode] = true;
        m_Pressed[nCode] = true;
        m_bPressedOrReleased = true;
        PostToFocus(CodeMessage("KeyCodePressed", nCode));
    }
    PostToFocus(CodeMessage("KeyCodeTyped", nCode));
}

void CTeskInput::OnText(const std::string& text)
{
    std::u16string units(text.size() + 1, u'\0');
    K_UTF8ToUnicode(text.c_str(), &units[0], static_cast<int>(units.size() * 2));
    for (const char16_t* p = units.c_str(); *p; ++p)
        PostToFocus(new KeyValues("KeyTyped", "unichar", static_cast<int>(*p)));
}

void CTeskInput::OnComposition(const std::string& text)
{
    std::u16string units(text.size() + 1, u'\0');
    K_UTF8ToUnicode(text.c_str(), &units[0], static_cast<int>(units.size() * 2));
    PostToFocus(new KeyValues("DoCompositionString", "string", units.c_str()));
}

bool CTeskInput::IsKeyDown(KeyCode nCode)
{
    const Snapshot* pState = DeliveryState();
    return InRange(nCode) && (pState ? pState->m_Down : m_Down)[nCode];
}

bool CTeskInput::WasKeyPressed(KeyCode nCode)
{
    return InRange(nCode) && m_Pressed[nCode];
}

bool CTeskInput::WasKeyReleased(KeyCode nCode)
{
    return InRange(nCode) && m_Released[nCode];
}

bool CTeskInput::PassUnhandledKey(KeyCode)
{
    return true; // nothing outside the toolkit wants keys
}

// ---- Focus ----

// The ticks go straight to their panels, after the frame's due messages, as one shared message
// each that nobody frees: a still frame makes no heap call for them. The focus rule runs again
// at the frame's end.
void CTeskInput::SendFrameTicks()
{
    static KeyValues* const s_pKeyTick = new KeyValues("KeyFocusTicked");
    static KeyValues* const s_pMouseTick = new KeyValues("MouseFocusTicked");
    CPanelStore& store = Store();
    if (store.IsValid(m_hFocus))
        store.SendMessage(m_hFocus, s_pKeyTick, INVALID_PANEL);
    const PanelHandle hMouse = MouseTarget(m_hMouseOver);
    if (store.IsValid(hMouse))
        store.SendMessage(hMouse, s_pMouseTick, INVALID_PANEL);
}

// While a panel is modal, only a popup of its subtree may be the active top level: its own
// frames and what its controls open (menus and lists are parented to the control that opens
// them).
bool CTeskInput::MayBeActiveUnderModal(PanelHandle hPopup)
{
    return !Store().IsValid(m_hModal) || Store().HasParent(hPopup, m_hModal);
}

void CTeskInput::ActivatePopup(PanelHandle hPanel, bool bKeyboardFocus)
{
    // A keyboard-disabled popup (the drag helper, tooltips) never takes the focus away.
    if (!bKeyboardFocus || !Store().IsValid(hPanel) || !Store().IsKeyboardInputEnabled(hPanel))
        return;
    if (!MayBeActiveUnderModal(hPanel))
        return;
    m_hActivePopup = hPanel;
    m_GivenUpPopups.erase(std::remove(m_GivenUpPopups.begin(), m_GivenUpPopups.end(), hPanel),
                          m_GivenUpPopups.end());
}

void CTeskInput::DeactivatePopup(PanelHandle hPanel)
{
    if (std::find(m_GivenUpPopups.begin(), m_GivenUpPopups.end(), hPanel) == m_GivenUpPopups.end())
        m_GivenUpPopups.push_back(hPanel);
    if (m_hActivePopup != hPanel)
        return;
    m_hActivePopup = INVALID_PANEL;
    const PanelHandle hNext = NextActivePopup(hPanel);
    if (ITeskSurface* pSurface = Display_GetSurface(); pSurface && hNext)
        pSurface->SetTopLevelFocus(hNext); // raises its OS window and activates it
}

PanelHandle CTeskInput::NextActivePopup(PanelHandle hPanel)
{
    ITeskSurface* pSurface = Display_GetSurface();
    if (!pSurface)
        return INVALID_PANEL;
    CPanelStore& store = Store();
    for (int i = pSurface->GetPopupCount() - 1; i >= 0; --i) {
        const PanelHandle hNext = pSurface->GetPopup(i);
        if (hNext != hPanel && store.IsVisible(hNext) && store.IsKeyboardInputEnabled(hNext) &&
            std::find(m_GivenUpPopups.begin(), m_GivenUpPopups.end(), hNext) ==
                m_GivenUpPopups.end())
            return hNext;
    }
    return INVALID_PANEL;
}

PanelHandle CTeskInput::ActiveTopLevel()
{
    CPanelStore& store = Store();
    // An active popup that was hidden without giving up its turn (a frame closed before it
    // could fade, a menu that chose) hands the turn on as DeactivatePopup would.
    if (store.IsValid(m_hActivePopup) &&
        !(store.IsPopup(m_hActivePopup) && store.IsVisible(m_hActivePopup)))
        m_hActivePopup = NextActivePopup(m_hActivePopup);
    // A menu the modal panel's subtree opened takes the keys; anything else waits behind it.
    if (store.IsValid(m_hModal))
        return store.IsValid(m_hActivePopup) && MayBeActiveUnderModal(m_hActivePopup)
                   ? m_hActivePopup
                   : m_hModal;
    if (store.IsValid(m_hActivePopup))
        return m_hActivePopup;
    ITeskSurface* pSurface = Display_GetSurface();
    return pSurface ? pSurface->GetEmbeddedPanel() : INVALID_PANEL;
}

namespace {

// Visible and enabled from the panel up to its popup or root: a disabled control, or one inside
// a disabled panel, holds no focus, so no key goes into it. The store refuses parent cycles, so
// the walk ends at a root at any depth.
bool IsShownAndEnabled(CPanelStore& store, PanelHandle hPanel)
{
    while (store.IsValid(hPanel)) {
        if (!store.IsVisible(hPanel) || !store.IsEnabled(hPanel))
            return false;
        if (store.IsPopup(hPanel) || !store.GetParent(hPanel))
            return true;
        hPanel = store.GetParent(hPanel);
    }
    return false;
}

} // namespace

// Frame updates watch whether the focus is inside their panels, which changes with the focus and
// its ancestors: when those change, every panel is made busy for a frame. The ancestors are read
// again only after a change of the tree.
void CTeskInput::NoteFocusChain(PanelHandle hFocus)
{
    CPanelStore& store = Store();
    if (hFocus == m_hFocus && store.GetTreeVersion() == m_nFocusTreeVersion)
        return;
    m_nFocusTreeVersion = store.GetTreeVersion();
    bool bChanged = hFocus != m_hFocus;
    size_t nDepth = 0;
    for (PanelHandle hPanel = hFocus; hPanel && nDepth < m_FocusChain.size();
         hPanel = store.GetParent(hPanel), ++nDepth) {
        bChanged = bChanged || m_FocusChain[nDepth] != hPanel;
        m_FocusChain[nDepth] = hPanel;
    }
    bChanged = bChanged || (nDepth < m_FocusChain.size() && m_FocusChain[nDepth]);
    if (nDepth < m_FocusChain.size())
        m_FocusChain[nDepth] = INVALID_PANEL;
    if (bChanged)
        store.SetAllFrameBusy();
}

// Whether the panel the clients name may hold the focus: shown and enabled up to its root, taking
// keys, inside the modal panel and through the subtree gate. The store's shape version changes
// with everything the store's part depends on (the tree, visibility, enabling, input switches,
// the popup flag), so the answer is kept while it and the candidate and gates stay.
bool CTeskInput::PassesFocusGates(PanelHandle hCandidate)
{
    CPanelStore& store = Store();
    FocusGate gate;
    gate.m_hCandidate = hCandidate;
    gate.m_Gates = CurrentGateInputs();
    if (m_FocusGate.m_bKnown && gate.m_hCandidate == m_FocusGate.m_hCandidate &&
        gate.m_Gates == m_FocusGate.m_Gates)
        return m_FocusGate.m_bPasses;
    gate.m_bPasses = IsShownAndEnabled(store, hCandidate) &&
                     store.IsKeyboardInputEnabled(hCandidate) &&
                     (!store.IsValid(m_hModal) || store.HasParent(hCandidate, m_hModal)) &&
                     PassesSubTreeGate(hCandidate);
    gate.m_bKnown = true;
    m_FocusGate = gate;
    return gate.m_bPasses;
}

void CTeskInput::UpdateFocus()
{
    if (m_bInFocusUpdate)
        return;
    CPanelStore& store = Store();
    PanelHandle hFocus = ActiveTopLevel();
    for (int nDepth = 0; hFocus && nDepth < kMaxFocusChain; ++nDepth) {
        const PanelHandle hNext = store.GetCurrentKeyFocus(hFocus);
        if (!hNext || hNext == hFocus || !store.IsValid(hNext))
            break;
        hFocus = hNext;
    }
    if (hFocus && !PassesFocusGates(hFocus))
        hFocus = INVALID_PANEL;
    NoteFocusChain(hFocus);
    if (hFocus == m_hFocus)
        return;
    const PanelHandle hOld = m_hFocus;
    m_hFocus = hFocus;
    // The old focus hears of it first; both are told at once, so "this frame" state (buttons
    // pressed, the cursor) is still what caused the change.
    m_bInFocusUpdate = true;
    if (store.IsValid(hOld)) {
        const KeyValuesOwner pKill(new KeyValues("KillFocus"));
        store.SendMessage(hOld, pKill.Get(), INVALID_PANEL);
    }
    if (store.IsValid(hFocus) && hFocus == m_hFocus) {
        const KeyValuesOwner pSet(new KeyValues("SetFocus"));
        store.SendMessage(hFocus, pSet.Get(), INVALID_PANEL);
    }
    m_bInFocusUpdate = false;
}

// ---- Modality ----

void CTeskInput::SetModalPanel(PanelHandle hPanel)
{
    const PanelHandle hModal = Store().IsValid(hPanel) ? hPanel : INVALID_PANEL;
    if (hModal != m_hModal)
        Store().SetAllFrameBusy(); // frames watch which panel is modal
    m_hModal = hModal;
}

void CTeskInput::SetModalSubTree(PanelHandle hSubTree, PanelHandle hUnhandledMouseClickListener,
                                 bool bRestrictMessagesToSubTree)
{
    m_hModalSubTree = Store().IsValid(hSubTree) ? hSubTree : INVALID_PANEL;
    m_hModalSubTreeListener = hUnhandledMouseClickListener;
    m_bModalSubTreeGetsInput = bRestrictMessagesToSubTree;
}

void CTeskInput::ReleaseModalSubTree()
{
    m_hModalSubTree = INVALID_PANEL;
    m_hModalSubTreeListener = INVALID_PANEL;
    m_bModalSubTreeGetsInput = false;
}

void CTeskInput::PanelReleased(PanelHandle hPanel)
{
    m_GivenUpPopups.erase(std::remove(m_GivenUpPopups.begin(), m_GivenUpPopups.end(), hPanel),
                          m_GivenUpPopups.end());
    // The active popup's turn goes on to the next one, not to the embedded panel.
    if (m_hActivePopup == hPanel)
        m_hActivePopup = NextActivePopup(hPanel);
    PanelHandle* const refs[] = {
        &m_hFocus,       &m_hMouseOver,           &m_hCapture, &m_hModal, &m_hModalSubTree,
        &m_hActivePopup, &m_hModalSubTreeListener};
    for (PanelHandle* pRef : refs)
        if (*pRef == hPanel)
            *pRef = INVALID_PANEL;
}

// ---- Input method (the system's own window serves) ----

void CTeskInput::GetInputLanguageShortName(kchar* pwszBuffer, int nBufferChars)
{
    if (!pwszBuffer || nBufferChars <= 0)
        return;
    const kchar szName[] = u"EN";
    int i = 0;
    for (; i < nBufferChars - 1 && szName[i]; ++i)
        pwszBuffer[i] = szName[i];
    pwszBuffer[i] = 0;
}

void CTeskInput::GetCandidate(int, kchar* pwszBuffer, int nBufferBytes)
{
    if (pwszBuffer && nBufferBytes >= 2)
        pwszBuffer[0] = 0;
}

void CTeskInput::SetCandidateWindowPos(int x, int y)
{
    Display_SetTextInputPos(x, y);
}

} // namespace tesk2
