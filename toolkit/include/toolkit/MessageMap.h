// The three class tables every panel class registers once per process under its class name: the
// message map (named messages, typed parameters, the handler), the animation-variable map
// (members set and queried by name) and the key-binding map. Each table links to its base
// class's, so lookups walk from the most derived class to tesk::Panel. The registries own the
// maps for the life of the process; rows and entries are never removed. UI thread only.
//
// A class declares its tables with DECLARE_TESK_PANEL(Class, Base) in its body and lists its rows
// in Class::DeclareClassMaps:
//
//     void Label::DeclareClassMaps(tesk::ClassMapBuilder<Label>& maps)
//     {
//         maps.Message<&Label::OnSetText>("SetText", "text");
//         TESK_ANIMATION_VARIABLE(maps, m_clrText, "FgColor", "Color", "White");
//     }
//
// Parameter types follow from the handler's own parameters (const char* string, int int,
// float float, bool bool, KeyValues* the sub-key, const kchar* wide string, uint64_t unsigned
// 64-bit, PanelHandle a serial turned into a handle, any other pointer a pointer key).
#pragma once

#include "corelib/utlgrowarray.h"
#include "morvane/ikeyvaluessystem.h"
#include "tesk/tesktypes.h"

#include <cstdint>
#include <typeinfo>

class KeyValues;

namespace tesk {

class Panel;

enum class MessageParamType : uint8_t {
    None = 0,
    String = 1,
    Int = 2,
    Float = 3,
    Pointer = 4,
    Bool = 5,
    KeyValues = 6, // the named sub-key, or the whole message when the parameter has no name
    WideString = 7,
    Uint64 = 8,
    Handle = 9, // an int serial (ITesk::PanelToHandle) turned into a PanelHandle
};

// One decoded parameter, as the dispatcher hands it to a row's thunk. Int, bool, unsigned
// 64-bit and handle values all travel in m_nInteger.
struct MessageArg
{
    const char* m_pszString = nullptr;
    const kchar* m_pwszString = nullptr;
    void* m_pPointer = nullptr;
    KeyValues* m_pKeyValues = nullptr;
    uint64_t m_nInteger = 0;
    float m_flValue = 0.0f;
};

// Calls the row's handler on the panel with the decoded parameters (0 to 2 of them).
using MessageThunkFn = void (*)(Panel* pPanel, const MessageArg* pArgs);
using ClassNameFn = const char* (*)();

struct MessageMapRow
{
    const char* m_pszName; // static text
    MessageThunkFn m_pfnThunk;
    int m_nParams;
    MessageParamType m_FirstType;
    const char* m_pszFirstName;
    MessageParamType m_SecondType;
    const char* m_pszSecondName;
    // Symbols of the names; filled by the dispatcher on the map's first use.
    HKeySymbol m_NameSymbol;
    HKeySymbol m_FirstSymbol;
    HKeySymbol m_SecondSymbol;
};

// A row found for a message name, kept by the map the search began at; valid while no map has
// changed since (the maps' generation).
struct FoundMessageRow
{
    HKeySymbol m_NameSymbol = INVALID_KEY_SYMBOL;
    uint32_t m_nGeneration = 0;
    const MessageMapRow* m_pRow = nullptr; // null: no row of the chain has that name
};

struct ClassMessageMap
{
    CUtlGrowArray<MessageMapRow> m_Rows; // registration order; the first match wins
    bool m_bPrepared = false;
    ClassMessageMap* m_pBase = nullptr; // null for tesk::Panel
    ClassNameFn m_pfnClassName = nullptr;
    // Whether the class or one between it and Panel overrides FrameUpdate, OnFrameUpdate or
    // ApplyPendingScheme (the frame walk never passes such a panel over), and the class's own
    // type, which tells a panel of a class derived without DECLARE_TESK_PANEL (see
    // Panel::HasFrameWork).
    bool m_bAddsToFrameUpdate = true;
    // Whether the class that overrides OnFrameUpdate last also says when it has work
    // (Panel::HasOwnFrameWork), and FrameUpdate and ApplyPendingScheme are Panel's own.
    bool m_bAsksFrameWork = false;
    const std::type_info* m_pClassType = nullptr;
    // The last rows found from this class, by the name's symbol modulo the count: the messages
    // of every frame (the focus ticks climbing the tree) find their rows without a search.
    FoundMessageRow m_Found[8];
};

// Returns the address of the variable inside the panel.
using AnimationFieldFn = void* (*)(Panel* pPanel);

struct AnimationVariableEntry
{
    const char* m_pszScriptName;   // key in layout files and queries ("alpha")
    const char* m_pszMemberName;   // for display only ("m_flAlpha")
    const char* m_pszTypeName;     // a converter's type name ("float")
    const char* m_pszDefaultValue; // as text
    int m_nFlags;                  // 0 for every entry registered here
    AnimationFieldFn m_pfnField;
    int m_nFieldBytes; // size of the variable, so no converter writes past it
};

class IPanelAnimationPropertyConverter;

struct ClassAnimationMap
{
    CUtlGrowArray<AnimationVariableEntry> m_Entries;
    ClassAnimationMap* m_pBase = nullptr;
    ClassNameFn m_pfnClassName = nullptr;
    // The converter of each entry once it was found (a type's converter stays the one first
    // registered), so that each panel made does not look its types up by name again.
    CUtlGrowArray<IPanelAnimationPropertyConverter*> m_Converters;
};

// One default key of a key-binding map. Copies duplicate the name unless it is static.
struct BoundKey
{
    BoundKey() = default;
    BoundKey(const char* pszBindingName, bool bStaticName, int nKeyCode, int nModifiers);
    BoundKey(const BoundKey& other);
    BoundKey& operator=(const BoundKey& other);
    ~BoundKey();

    uint8_t m_bStaticName = 1; // 0: m_pszBindingName is an owned copy
    const char* m_pszBindingName = nullptr;
    int m_nKeyCode = 0;
    int m_nModifiers = 0; // Shift 1, Ctrl 2, Alt 4
};

using KeyBindingThunkFn = void (*)(Panel* pPanel);

struct KeyBindingEntry
{
    const char* m_pszName;          // static text
    KeyBindingThunkFn m_pfnHandler; // may be null
    bool m_bPassKeyOn;              // the key counts as unused after the handler ran
};

struct ClassKeyBindingMap
{
    CUtlGrowArray<KeyBindingEntry> m_Bindings;
    bool m_bPrepared = false;
    ClassKeyBindingMap* m_pBase = nullptr;
    CUtlGrowArray<BoundKey> m_DefaultKeys;
    CUtlGrowArray<BoundKey> m_BoundKeys;
    ClassNameFn m_pfnClassName = nullptr;
};

// Find or create the map of a class. "tesk::Panel", "Panel" and "PANEL" name the same map.
ClassMessageMap* GetClassMessageMap(const char* pszClassName);
ClassKeyBindingMap* GetClassKeyBindingMap(const char* pszClassName);
ClassAnimationMap* GetClassAnimationMap(const char* pszClassName);

// Turns layout text into a typed variable and back. One static object per converter class.
class IPanelAnimationPropertyConverter
{
  public:
    // Writes the variable into the tree under the entry's script name.
    virtual void GetData(Panel* pPanel, KeyValues* pTree, const AnimationVariableEntry& entry) = 0;
    // Reads the tree's value under the script name into the variable.
    virtual void SetData(Panel* pPanel, KeyValues* pTree, const AnimationVariableEntry& entry) = 0;
    // Parses the entry's default text into the variable.
    virtual void InitFromDefault(Panel* pPanel, const AnimationVariableEntry& entry) = 0;

  protected:
    ~IPanelAnimationPropertyConverter() = default;
};

// A second converter for a type name is refused ("Already have converter ...").
void RegisterPropertyConverter(const char* pszTypeName, IPanelAnimationPropertyConverter* pConv);
IPanelAnimationPropertyConverter* FindPropertyConverter(const char* pszTypeName);
// The 13 built-in type names; does nothing after its first run.
void RegisterBuiltinConverters();

// The entry of that script name in the map or its bases (ignoring case), or null.
const AnimationVariableEntry* FindAnimationVariable(const char* pszScriptName,
                                                    ClassAnimationMap* pMap);
// Sets variables from the direct children of the tree; other keys are ignored.
void ApplyAnimationVariables(Panel* pPanel, ClassAnimationMap* pMap, KeyValues* pTree);
// Sets every variable of the chain to its default and clears the panel's pending flag.
void InitAnimationVariables(Panel* pPanel, ClassAnimationMap* pMap);
// The position rule of layout values: 'r'/'R' measures from the right edge (size - d), 'c'/'C'
// from the centre (d + size / 2), else d; d is scaled on proportional panels. A null text gives
// nValue.
int ComputeProportionalPos(const char* pszText, int nSize, int nValue, bool bProportional,
                           SchemeHandle hScheme);

namespace messagemap_detail {

// The few type tests the handler rows need, spelled here so that every panel header does not
// pull in the standard type traits.
template <class> constexpr bool kAlwaysFalse = false;
template <class A, class B> constexpr bool kSame = false;
template <class A> constexpr bool kSame<A, A> = true;
// Whether two member functions are declared by one class.
template <class> struct MemberOf;
template <class R, class C> struct MemberOf<R (C::*)()>
{
    using Class = C;
};
template <class F, class G>
constexpr bool kSameDeclarer = kSame<typename MemberOf<F>::Class, typename MemberOf<G>::Class>;
template <class T> constexpr bool kIsPointer = false;
template <class T> constexpr bool kIsPointer<T*> = true;
// A handler parameter as its value type: references and top-level const dropped.
template <class T> struct PlainOf
{
    using Type = T;
};
template <class T> struct PlainOf<const T>
{
    using Type = T;
};
template <class T> struct PlainOf<T&>
{
    using Type = typename PlainOf<T>::Type;
};
template <class T> struct PlainOf<T&&>
{
    using Type = typename PlainOf<T>::Type;
};
template <class T> using Plain = typename PlainOf<T>::Type;

template <class D> constexpr MessageParamType ParamTypeOf()
{
    if constexpr (kSame<D, const char*>)
        return MessageParamType::String;
    else if constexpr (kSame<D, const kchar*>)
        return MessageParamType::WideString;
    else if constexpr (kSame<D, KeyValues*>)
        return MessageParamType::KeyValues;
    else if constexpr (kSame<D, bool>)
        return MessageParamType::Bool;
    else if constexpr (kSame<D, float>)
        return MessageParamType::Float;
    else if constexpr (kSame<D, uint64_t>)
        return MessageParamType::Uint64;
    else if constexpr (kSame<D, PanelHandle>)
        return MessageParamType::Handle;
    else if constexpr (kSame<D, int> || kSame<D, kchar>)
        return MessageParamType::Int;
    else if constexpr (kIsPointer<D>)
        return MessageParamType::Pointer;
    else
        static_assert(kAlwaysFalse<D>, "no message parameter type for this handler parameter");
}

// Every parameter type that ParamTypeOf accepts: the integers travel in m_nInteger, the other
// pointers in m_pPointer.
template <class D> D ArgAs(const MessageArg& arg)
{
    if constexpr (kSame<D, const char*>)
        return arg.m_pszString;
    else if constexpr (kSame<D, const kchar*>)
        return arg.m_pwszString;
    else if constexpr (kSame<D, KeyValues*>)
        return arg.m_pKeyValues;
    else if constexpr (kSame<D, bool>)
        return arg.m_nInteger != 0;
    else if constexpr (kSame<D, float>)
        return arg.m_flValue;
    else if constexpr (kIsPointer<D>)
        return static_cast<D>(arg.m_pPointer);
    else
        return static_cast<D>(arg.m_nInteger);
}

template <class PMF> struct HandlerTraits;
template <class C, class... A> struct HandlerTraits<void (C::*)(A...)>
{
    static constexpr int kArity = sizeof...(A);
    static constexpr MessageParamType kTypes[] = {ParamTypeOf<Plain<A>>()...,
                                                  MessageParamType::None};
};

// Handlers take at most two parameters (ClassMapBuilder checks), one overload each.
template <class T, class C>
void InvokeHandler(void (C::*pfnHandler)(), T* pObject, const MessageArg*)
{
    (pObject->*pfnHandler)();
}
template <class T, class C, class A0>
void InvokeHandler(void (C::*pfnHandler)(A0), T* pObject, const MessageArg* pArgs)
{
    (pObject->*pfnHandler)(ArgAs<Plain<A0>>(pArgs[0]));
}
template <class T, class C, class A0, class A1>
void InvokeHandler(void (C::*pfnHandler)(A0, A1), T* pObject, const MessageArg* pArgs)
{
    (pObject->*pfnHandler)(ArgAs<Plain<A0>>(pArgs[0]), ArgAs<Plain<A1>>(pArgs[1]));
}

// The one place a row's panel becomes its class: rows are only ever run on panels whose class
// chain holds the row's map, so the panel is a T.
template <class T, auto PMF> void MessageThunk(Panel* pPanel, const MessageArg* pArgs)
{
    InvokeHandler(PMF, static_cast<T*>(pPanel), pArgs);
}

template <class T, auto PMF> void KeyBindingThunk(Panel* pPanel)
{
    (static_cast<T*>(pPanel)->*PMF)();
}

template <class T, auto PMember> void* FieldOf(Panel* pPanel)
{
    return &(static_cast<T*>(pPanel)->*PMember);
}

template <class C, class M> constexpr int MemberBytes(M C::*)
{
    return static_cast<int>(sizeof(M));
}

void AppendMessageRow(ClassMessageMap* pMap, const MessageMapRow& row);
void LinkBaseMessageMap(ClassMessageMap* pMap, ClassMessageMap* pBase);
// Changes whenever a row is added to any map or a map is linked to its base.
uint32_t GetMessageMapGeneration();

} // namespace messagemap_detail

// Fills one class's three maps; made by DECLARE_TESK_PANEL once per process and handed to the
// class's DeclareClassMaps.
template <class T> class ClassMapBuilder
{
  public:
    // Links the class's maps to their class-name function and to the base's maps (none for a
    // null base name).
    ClassMapBuilder(const char* pszClassName, const char* pszBaseName, ClassNameFn pfnClassName)
        : m_pMessages(GetClassMessageMap(pszClassName)),
          m_pAnimations(GetClassAnimationMap(pszClassName)),
          m_pKeyBindings(GetClassKeyBindingMap(pszClassName))
    {
        m_pMessages->m_pfnClassName = pfnClassName;
        m_pAnimations->m_pfnClassName = pfnClassName;
        m_pKeyBindings->m_pfnClassName = pfnClassName;
        if (pszBaseName) {
            messagemap_detail::LinkBaseMessageMap(m_pMessages, GetClassMessageMap(pszBaseName));
            m_pAnimations->m_pBase = GetClassAnimationMap(pszBaseName);
            m_pKeyBindings->m_pBase = GetClassKeyBindingMap(pszBaseName);
        }
    }
    // For maps that live outside the registry (a class's static message table).
    explicit ClassMapBuilder(ClassMessageMap* pMessages)
        : m_pMessages(pMessages), m_pAnimations(nullptr), m_pKeyBindings(nullptr)
    {
    }

    // What the frame walk needs to know of the class (see ClassMessageMap).
    void SetAddsToFrameUpdate(bool bAdds) { m_pMessages->m_bAddsToFrameUpdate = bAdds; }
    void SetAsksFrameWork(bool bAsks) { m_pMessages->m_bAsksFrameWork = bAsks; }
    void SetClassType(const std::type_info& type) { m_pMessages->m_pClassType = &type; }

    // A row whose parameter types follow from the handler; one name per handler parameter (a
    // KeyValues parameter named null or "" receives the whole message).
    template <auto PMF, class... NAMES> void Message(const char* pszMessage, NAMES... pszParams)
    {
        using Traits = messagemap_detail::HandlerTraits<decltype(PMF)>;
        static_assert(Traits::kArity <= 2, "message handlers take at most two parameters");
        static_assert(sizeof...(NAMES) == Traits::kArity, "one name per handler parameter");
        const char* names[] = {pszParams..., nullptr, nullptr};
        AddRow(pszMessage, &messagemap_detail::MessageThunk<T, PMF>, Traits::kArity,
               Traits::kTypes[0], names[0],
               Traits::kArity > 1 ? Traits::kTypes[1] : MessageParamType::None, names[1]);
    }
    // A row with the parameter types given (an int key read into a PanelHandle parameter, for
    // example); the handler still receives its own parameter types.
    template <auto PMF>
    void MessageAs(const char* pszMessage, MessageParamType firstType, const char* pszFirst,
                   MessageParamType secondType = MessageParamType::None,
                   const char* pszSecond = nullptr)
    {
        using Traits = messagemap_detail::HandlerTraits<decltype(PMF)>;
        static_assert(Traits::kArity >= 1 && Traits::kArity <= 2, "one or two parameters");
        AddRow(pszMessage, &messagemap_detail::MessageThunk<T, PMF>, Traits::kArity, firstType,
               pszFirst, secondType, pszSecond);
    }

    // An animation variable; TESK_ANIMATION_VARIABLE fills in the member name.
    template <auto PMember>
    void Variable(const char* pszScriptName, const char* pszMemberName, const char* pszTypeName,
                  const char* pszDefault)
    {
        AnimationVariableEntry entry{pszScriptName,
                                     pszMemberName,
                                     pszTypeName,
                                     pszDefault,
                                     0,
                                     &messagemap_detail::FieldOf<T, PMember>,
                                     messagemap_detail::MemberBytes(PMember)};
        m_pAnimations->m_Entries.AddToTail(entry);
    }

    // A named key binding (handler without parameters) and a default key for a binding name.
    template <auto PMF> void KeyBinding(const char* pszName, bool bPassKeyOn = false)
    {
        m_pKeyBindings->m_Bindings.AddToTail(
            KeyBindingEntry{pszName, &messagemap_detail::KeyBindingThunk<T, PMF>, bPassKeyOn});
    }
    void DefaultKey(const char* pszBindingName, int nKeyCode, int nModifiers)
    {
        m_pKeyBindings->m_DefaultKeys.AddToTail(
            BoundKey(pszBindingName, true, nKeyCode, nModifiers));
    }

    ClassMessageMap* GetMessageMap() const { return m_pMessages; }

  private:
    void AddRow(const char* pszMessage, MessageThunkFn pfnThunk, int nParams,
                MessageParamType firstType, const char* pszFirst, MessageParamType secondType,
                const char* pszSecond)
    {
        messagemap_detail::AppendMessageRow(
            m_pMessages, MessageMapRow{pszMessage, pfnThunk, nParams, firstType, pszFirst,
                                       secondType, pszSecond, 0, 0, 0});
    }

    ClassMessageMap* m_pMessages;
    ClassAnimationMap* m_pAnimations;
    ClassKeyBindingMap* m_pKeyBindings;
};

} // namespace tesk

#define TESK_ANIMATION_VARIABLE(maps, member, scriptName, typeName, defaultValue)                  \
    (maps).Variable<&ThisClass::member>(scriptName, #member, typeName, defaultValue)

// In the body of every panel class derived (directly or not) from tesk::Panel: the class's
// name, its three map slots, and the once-per-process registration that runs the class's
// DeclareClassMaps after its base's (on the first use of any of the class's maps). The class
// defines DeclareClassMaps in its .cpp. The macro leaves the access private.
#define DECLARE_TESK_PANEL(ClassName, BaseClassName)                                               \
  public:                                                                                          \
    using ThisClass = ClassName;                                                                   \
    using BaseClass = BaseClassName;                                                               \
    static const char* GetPanelClassName()                                                         \
    {                                                                                              \
        return #ClassName;                                                                         \
    }                                                                                              \
    static void RegisterClassMapsOnce()                                                            \
    {                                                                                              \
        static const bool s_bRegistered = [] {                                                     \
            BaseClass::RegisterClassMapsOnce();                                                    \
            tesk::ClassMapBuilder<ClassName> maps(#ClassName, BaseClass::GetPanelClassName(),      \
                                                  &ClassName::GetPanelClassName);                  \
            DeclareClassMaps(maps);                                                                \
            maps.SetClassType(typeid(ClassName));                                                  \
            namespace md = tesk::messagemap_detail;                                                \
            using PanelStep = void (tesk::Panel::*)();                                             \
            constexpr bool bPanelSteps =                                                           \
                md::kSame<decltype(&ClassName::FrameUpdate), PanelStep> &&                         \
                md::kSame<decltype(&ClassName::ApplyPendingScheme), PanelStep>;                    \
            maps.SetAddsToFrameUpdate(!bPanelSteps ||                                              \
                                      !md::kSame<decltype(&ClassName::OnFrameUpdate), PanelStep>); \
            maps.SetAsksFrameWork(                                                                 \
                bPanelSteps&& md::kSameDeclarer<decltype(&ClassName::OnFrameUpdate),               \
                                                decltype(&ClassName::HasOwnFrameWork)>);           \
            return true;                                                                           \
        }();                                                                                       \
        (void)s_bRegistered;                                                                       \
    }                                                                                              \
    tesk::ClassMessageMap* GetMessageMap() override                                                \
    {                                                                                              \
        static tesk::ClassMessageMap* s_pMap =                                                     \
            (RegisterClassMapsOnce(), tesk::GetClassMessageMap(#ClassName));                       \
        return s_pMap;                                                                             \
    }                                                                                              \
    tesk::ClassAnimationMap* GetAnimationMap() override                                            \
    {                                                                                              \
        static tesk::ClassAnimationMap* s_pMap =                                                   \
            (RegisterClassMapsOnce(), tesk::GetClassAnimationMap(#ClassName));                     \
        return s_pMap;                                                                             \
    }                                                                                              \
    tesk::ClassKeyBindingMap* GetKeyBindingMap() override                                          \
    {                                                                                              \
        static tesk::ClassKeyBindingMap* s_pMap =                                                  \
            (RegisterClassMapsOnce(), tesk::GetClassKeyBindingMap(#ClassName));                    \
        return s_pMap;                                                                             \
    }                                                                                              \
                                                                                                   \
  private:                                                                                         \
    static void DeclareClassMaps(tesk::ClassMapBuilder<ClassName>& maps)
