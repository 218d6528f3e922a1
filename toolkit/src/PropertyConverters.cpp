// The property converters of animation variables (layout text <-> typed member) and their
// registry. Every converter checks the variable's size before it writes, so a variable
// registered under the wrong type name stays untouched instead of being overrun.
#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "corelib/utlstringdict.h"
#include "kelm0/dbg.h"
#include "tesk/iteskpanel.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "toolkit/MessageMap.h"
#include "toolkit/Panel.h"

#include <cstdlib>
#include <cstring>

namespace tesk {

namespace {

CUtlStringDictionary<IPanelAnimationPropertyConverter*, int>& ConverterRegistry()
{
    static CUtlStringDictionary<IPanelAnimationPropertyConverter*, int> s_Converters(
        CaselessKeyLess);
    return s_Converters;
}

template <class T> T* FieldAs(Panel* pPanel, const AnimationVariableEntry& entry)
{
    return entry.m_nFieldBytes == static_cast<int>(sizeof(T))
               ? static_cast<T*>(entry.m_pfnField(pPanel))
               : nullptr;
}

// The node that holds the variable's value: the child of that name, or the tree itself when it
// is the value (ApplyInfo hands over the node).
KeyValues* ValueNode(KeyValues* pTree, const AnimationVariableEntry& entry)
{
    if (KeyValues* pChild = pTree->FindChild(entry.m_pszScriptName))
        return pChild;
    if (!pTree->FirstChild() && K_CompareNoCase(pTree->KeyName(), entry.m_pszScriptName) == 0)
        return pTree;
    return nullptr;
}

const char* ReadText(KeyValues* pTree, const AnimationVariableEntry& entry)
{
    KeyValues* pNode = ValueNode(pTree, entry);
    return pNode ? pNode->ReadString() : "";
}

ITeskScheme* SchemeOf(Panel* pPanel)
{
    return g_pTeskScheme ? g_pTeskScheme->GetSchemeData(pPanel->GetScheme()) : nullptr;
}

int Scale(Panel* pPanel, int nValue)
{
    return g_pTeskScheme->ScaleProportional(pPanel->GetScheme(), nValue);
}

int Unscale(Panel* pPanel, int nValue)
{
    return g_pTeskScheme->UnscaleProportional(pPanel->GetScheme(), nValue);
}

// Plain numbers: "float" and "int".
template <class T> struct ScalarText;
template <> struct ScalarText<float>
{
    static float Read(KeyValues* pNode) { return pNode->ReadFloat(); }
    static void Write(KeyValues* pTree, const char* pszName, float flValue)
    {
        pTree->WriteFloat(pszName, flValue);
    }
    static float Parse(const char* pszText) { return static_cast<float>(std::atof(pszText)); }
};
template <> struct ScalarText<int>
{
    static int Read(KeyValues* pNode) { return pNode->ReadInt(); }
    static void Write(KeyValues* pTree, const char* pszName, int nValue)
    {
        pTree->WriteInt(pszName, nValue);
    }
    static int Parse(const char* pszText) { return std::atoi(pszText); }
};

template <class T> class CScalarProperty final : public IPanelAnimationPropertyConverter
{
  public:
    void GetData(Panel* pPanel, KeyValues* pTree, const AnimationVariableEntry& entry) override
    {
        if (T* pValue = FieldAs<T>(pPanel, entry))
            ScalarText<T>::Write(pTree, entry.m_pszScriptName, *pValue);
    }
    void SetData(Panel* pPanel, KeyValues* pTree, const AnimationVariableEntry& entry) override
    {
        KeyValues* pNode = ValueNode(pTree, entry);
        if (T* pValue = FieldAs<T>(pPanel, entry))
            *pValue = pNode ? ScalarText<T>::Read(pNode) : T(0);
    }
    void InitFromDefault(Panel* pPanel, const AnimationVariableEntry& entry) override
    {
        if (T* pValue = FieldAs<T>(pPanel, entry))
            *pValue = ScalarText<T>::Parse(entry.m_pszDefaultValue);
    }
};
using CFloatProperty = CScalarProperty<float>;
using CIntProperty = CScalarProperty<int>;

class CBoolProperty final : public IPanelAnimationPropertyConverter
{
  public:
    void GetData(Panel* pPanel, KeyValues* pTree, const AnimationVariableEntry& entry) override
    {
        if (bool* pValue = FieldAs<bool>(pPanel, entry))
            pTree->WriteInt(entry.m_pszScriptName, *pValue ? 1 : 0);
    }
    void SetData(Panel* pPanel, KeyValues* pTree, const AnimationVariableEntry& entry) override
    {
        KeyValues* pNode = ValueNode(pTree, entry);
        if (bool* pValue = FieldAs<bool>(pPanel, entry))
            *pValue = pNode && pNode->ReadInt() != 0;
    }
    void InitFromDefault(Panel* pPanel, const AnimationVariableEntry& entry) override
    {
        if (bool* pValue = FieldAs<bool>(pPanel, entry))
            *pValue = K_CompareNoCase(entry.m_pszDefaultValue, "true") == 0 ||
                      std::atoi(entry.m_pszDefaultValue) != 0;
    }
};

class CColorProperty final : public IPanelAnimationPropertyConverter
{
  public:
    void GetData(Panel* pPanel, KeyValues* pTree, const AnimationVariableEntry& entry) override
    {
        if (Color* pValue = FieldAs<Color>(pPanel, entry))
            pTree->WriteColor(entry.m_pszScriptName, *pValue);
    }
    void SetData(Panel* pPanel, KeyValues* pTree, const AnimationVariableEntry& entry) override
    {
        ITeskScheme* pScheme = SchemeOf(pPanel);
        Color* pValue = FieldAs<Color>(pPanel, entry);
        if (!pScheme || !pValue)
            return;
        KeyValues* pNode = ValueNode(pTree, entry);
        if (!pNode) {
            *pValue = Color(0, 0, 0, 0);
            return;
        }
        const Color fromColor = pNode->ReadColor();
        if (pNode->ValueType() == KeyValues::TYPE_COLOR) {
            *pValue = fromColor;
            return;
        }
        const char* pszText = pNode->ReadString();
        *pValue = *pszText ? pScheme->GetColor(pszText, Color(0, 0, 0, 0)) : Color(0, 0, 0, 0);
    }
    void InitFromDefault(Panel* pPanel, const AnimationVariableEntry& entry) override
    {
        ITeskScheme* pScheme = SchemeOf(pPanel);
        Color* pValue = FieldAs<Color>(pPanel, entry);
        if (pScheme && pValue)
            *pValue = pScheme->GetColor(entry.m_pszDefaultValue, Color(0, 0, 0, 0));
    }
};

// A converter whose variable is set from a text: the tree's value or the default.
class CTextSetProperty : public IPanelAnimationPropertyConverter
{
  public:
    void SetData(Panel* pPanel, KeyValues* pTree, const AnimationVariableEntry& entry) final
    {
        SetText(pPanel, entry, ReadText(pTree, entry));
    }
    void InitFromDefault(Panel* pPanel, const AnimationVariableEntry& entry) final
    {
        SetText(pPanel, entry, entry.m_pszDefaultValue);
    }

  protected:
    virtual void SetText(Panel* pPanel, const AnimationVariableEntry& entry,
                         const char* pszText) = 0;
};

// The variable is a character array; copies are cut to it and always terminated.
class CStringProperty final : public CTextSetProperty
{
  public:
    void GetData(Panel* pPanel, KeyValues* pTree, const AnimationVariableEntry& entry) override
    {
        if (entry.m_nFieldBytes <= 0)
            return;
        const char* pszValue = static_cast<const char*>(entry.m_pfnField(pPanel));
        char szCopy[1024];
        K_CopyString(szCopy, pszValue, entry.m_nFieldBytes < 1024 ? entry.m_nFieldBytes : 1024);
        pTree->WriteString(entry.m_pszScriptName, szCopy);
    }

  private:
    void SetText(Panel* pPanel, const AnimationVariableEntry& entry, const char* pszText) override
    {
        if (entry.m_nFieldBytes > 0)
            K_CopyString(static_cast<char*>(entry.m_pfnField(pPanel)), pszText,
                         entry.m_nFieldBytes);
    }
};

class CHFontProperty final : public CTextSetProperty
{
  public:
    void GetData(Panel* pPanel, KeyValues* pTree, const AnimationVariableEntry& entry) override
    {
        ITeskScheme* pScheme = SchemeOf(pPanel);
        if (HFont* pValue = FieldAs<HFont>(pPanel, entry); pValue && pScheme)
            pTree->WriteString(entry.m_pszScriptName, pScheme->GetFontName(*pValue));
    }

  private:
    void SetText(Panel* pPanel, const AnimationVariableEntry& entry, const char* pszName) override
    {
        ITeskScheme* pScheme = SchemeOf(pPanel);
        if (HFont* pValue = FieldAs<HFont>(pPanel, entry); pValue && pScheme)
            *pValue = pScheme->GetFont(pszName, pPanel->IsProportional());
    }
};

class CTextureIdProperty final : public CTextSetProperty
{
  public:
    void GetData(Panel* pPanel, KeyValues* pTree, const AnimationVariableEntry& entry) override
    {
        textureid* pValue = FieldAs<textureid>(pPanel, entry);
        if (!pValue)
            return;
        char szName[512] = "";
        if (*pValue == INVALID_TEXTURE ||
            !g_pTeskSurface->GetTextureFile(*pValue, szName, sizeof(szName)))
            szName[0] = '\0';
        pTree->WriteString(entry.m_pszScriptName, szName);
    }

  private:
    void SetText(Panel* pPanel, const AnimationVariableEntry& entry, const char* pszName) override
    {
        textureid* pValue = FieldAs<textureid>(pPanel, entry);
        if (!pValue)
            return;
        if (!pszName || !*pszName) {
            *pValue = INVALID_TEXTURE;
            return;
        }
        // A texture of that name already holds what its file gave (or nothing, when it could not
        // be read): every panel names the same corner textures when it is made.
        textureid nTexture = g_pTeskSurface->FindTexture(pszName);
        if (nTexture == INVALID_TEXTURE) {
            nTexture = g_pTeskSurface->CreateTexture(false);
            g_pTeskSurface->SetTextureFile(nTexture, pszName, 0, true);
        }
        *pValue = nTexture;
    }
};

class CProportionalFloatProperty final : public IPanelAnimationPropertyConverter
{
  public:
    void GetData(Panel* pPanel, KeyValues* pTree, const AnimationVariableEntry& entry) override
    {
        if (float* pValue = FieldAs<float>(pPanel, entry))
            pTree->WriteFloat(entry.m_pszScriptName,
                              static_cast<float>(Unscale(pPanel, static_cast<int>(*pValue))));
    }
    void SetData(Panel* pPanel, KeyValues* pTree, const AnimationVariableEntry& entry) override
    {
        KeyValues* pNode = ValueNode(pTree, entry);
        if (float* pValue = FieldAs<float>(pPanel, entry))
            *pValue = static_cast<float>(
                Scale(pPanel, static_cast<int>(pNode ? pNode->ReadFloat() : 0.0f)));
    }
    void InitFromDefault(Panel* pPanel, const AnimationVariableEntry& entry) override
    {
        if (float* pValue = FieldAs<float>(pPanel, entry))
            *pValue = static_cast<float>(
                Scale(pPanel, static_cast<int>(std::atof(entry.m_pszDefaultValue))));
    }
};

class CProportionalIntProperty : public IPanelAnimationPropertyConverter
{
  public:
    void GetData(Panel* pPanel, KeyValues* pTree, const AnimationVariableEntry& entry) override
    {
        if (int* pValue = FieldAs<int>(pPanel, entry))
            pTree->WriteInt(entry.m_pszScriptName, Unscale(pPanel, *pValue));
    }
    void SetData(Panel* pPanel, KeyValues* pTree, const AnimationVariableEntry& entry) override
    {
        KeyValues* pNode = ValueNode(pTree, entry);
        if (int* pValue = FieldAs<int>(pPanel, entry))
            *pValue = Scale(pPanel, pNode ? pNode->ReadInt() : 0);
    }
    void InitFromDefault(Panel* pPanel, const AnimationVariableEntry& entry) override
    {
        if (int* pValue = FieldAs<int>(pPanel, entry))
            *pValue = Scale(pPanel, std::atoi(entry.m_pszDefaultValue));
    }

  protected:
    ~CProportionalIntProperty() = default;
};

// Positions measured from the panel's own width (x) or height (y).
class CProportionalPosProperty final : public CProportionalIntProperty
{
  public:
    explicit CProportionalPosProperty(bool bHorizontal) : m_bHorizontal(bHorizontal) {}

    void SetData(Panel* pPanel, KeyValues* pTree, const AnimationVariableEntry& entry) override
    {
        Set(pPanel, entry, ReadText(pTree, entry));
    }
    void InitFromDefault(Panel* pPanel, const AnimationVariableEntry& entry) override
    {
        Set(pPanel, entry, entry.m_pszDefaultValue);
    }

  private:
    void Set(Panel* pPanel, const AnimationVariableEntry& entry, const char* pszText) const
    {
        int* pValue = FieldAs<int>(pPanel, entry);
        if (!pValue)
            return;
        int nWide = 0, nTall = 0;
        g_pTeskPanel->GetSize(pPanel->GetPanelHandle(), nWide, nTall);
        *pValue = ComputeProportionalPos(pszText, m_bHorizontal ? nWide : nTall,
                                         pszText ? std::atoi(pszText) : 0, pPanel->IsProportional(),
                                         pPanel->GetScheme());
    }

    bool m_bHorizontal;
};

class CProportionalPlainIntProperty final : public CProportionalIntProperty
{
};

} // namespace

void RegisterPropertyConverter(const char* pszTypeName, IPanelAnimationPropertyConverter* pConv)
{
    auto& registry = ConverterRegistry();
    if (registry.Find(pszTypeName) != registry.InvalidIndex()) {
        Msg("Already have converter for type %s, ignoring...\n", pszTypeName);
        return;
    }
    registry.Insert(pszTypeName, pConv);
}

IPanelAnimationPropertyConverter* FindPropertyConverter(const char* pszTypeName)
{
    auto& registry = ConverterRegistry();
    const int nIndex = pszTypeName ? registry.Find(pszTypeName) : registry.InvalidIndex();
    return nIndex != registry.InvalidIndex() ? registry[nIndex] : nullptr;
}

void RegisterBuiltinConverters()
{
    static bool s_bRegistered = false;
    if (s_bRegistered)
        return;
    s_bRegistered = true;
    static CFloatProperty s_Float;
    static CIntProperty s_Int;
    static CColorProperty s_Color;
    static CBoolProperty s_Bool;
    static CStringProperty s_String;
    static CHFontProperty s_Font;
    static CProportionalFloatProperty s_ProportionalFloat;
    static CProportionalPlainIntProperty s_ProportionalInt;
    static CProportionalPosProperty s_ProportionalXPos(true);
    static CProportionalPosProperty s_ProportionalYPos(false);
    static CTextureIdProperty s_TextureId;
    RegisterPropertyConverter("float", &s_Float);
    RegisterPropertyConverter("int", &s_Int);
    RegisterPropertyConverter("Color", &s_Color);
    RegisterPropertyConverter("bool", &s_Bool);
    RegisterPropertyConverter("char", &s_String);
    RegisterPropertyConverter("string", &s_String);
    RegisterPropertyConverter("HFont", &s_Font);
    RegisterPropertyConverter("tesk::HFont", &s_Font);
    RegisterPropertyConverter("proportional_float", &s_ProportionalFloat);
    RegisterPropertyConverter("proportional_int", &s_ProportionalInt);
    RegisterPropertyConverter("proportional_xpos", &s_ProportionalXPos);
    RegisterPropertyConverter("proportional_ypos", &s_ProportionalYPos);
    RegisterPropertyConverter("textureid", &s_TextureId);
}

int ComputeProportionalPos(const char* pszText, int nSize, int nValue, bool bProportional,
                           SchemeHandle hScheme)
{
    if (!pszText)
        return nValue;
    enum class From { Start, Centre, Right } from = From::Start;
    if (pszText[0] == 'c' || pszText[0] == 'C')
        from = From::Centre;
    else if (pszText[0] == 'r' || pszText[0] == 'R')
        from = From::Right;
    int nDistance = std::atoi(from == From::Start ? pszText : pszText + 1);
    if (bProportional)
        nDistance = g_pTeskScheme->ScaleProportional(hScheme, nDistance);
    switch (from) {
        case From::Right:
            return nSize - nDistance;
        case From::Centre:
            return nDistance + nSize / 2;
        case From::Start:
            break;
    }
    return nDistance;
}

} // namespace tesk
