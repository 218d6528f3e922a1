// KeyValues: a named tree of typed values (none/children, string, int, float, pointer, wide
// string, colour, uint64). A node owns its children; deleting a node also deletes every sibling
// after it. Names are symbols of the process-wide key-value system: lookups ignore case, output
// keeps the spelling. Nodes live in the key-value system's node memory, so they are created with
// new and freed only with DeleteTree. A tree belongs to one thread; loading takes a process-wide
// lock. Member functions need a node: callers check for null themselves.
#pragma once

#include "corelib/color.h"
#include "morvane/ikeyvaluessystem.h"

#include <cstddef>
#include <cstdint>

class CUtlByteStream;
class IKFileSystem;
class IFileAccess;
template <class T> class CUtlGrowArray;

// A key name looked up once, for code that makes the same keys over and over (a message per
// row or per move): nodes made with it take its symbols without a look-up. Symbols stay valid
// for the life of the process.
class KeyValuesName
{
  public:
    explicit KeyValuesName(const char* pszName);
    HKeySymbol Exact() const { return m_Exact; }
    HKeySymbol Caseless() const { return m_Caseless; }

  private:
    HKeySymbol m_Exact;
    HKeySymbol m_Caseless;
};

class KeyValues
{
  public:
    enum KeyValueType : uint8_t {
        TYPE_NONE = 0, // holds children or nothing
        TYPE_STRING = 1,
        TYPE_INT = 2,
        TYPE_FLOAT = 3,
        TYPE_PTR = 4, // not owned
        TYPE_WSTRING = 5,
        TYPE_COLOR = 6,
        TYPE_UINT64 = 7,
    };

    // Answers a "$NAME" condition of the text format; null means the built-in values.
    using GetSymbolProc_t = bool (*)(const char* pszName);

    explicit KeyValues(const char* pszName);
    explicit KeyValues(const KeyValuesName& name);
    // The node, then values of named children, as the setters do.
    KeyValues(const char* pszName, const char* pszKey, const char* pszValue);
    KeyValues(const char* pszName, const char* pszKey, const kchar* pwszValue);
    KeyValues(const char* pszName, const char* pszKey, int nValue);
    KeyValues(const char* pszName, const char* pszKey1, const char* pszValue1, const char* pszKey2,
              const char* pszValue2);
    KeyValues(const char* pszName, const char* pszKey1, int nValue1, const char* pszKey2,
              int nValue2);

    KeyValues(const KeyValues&) = delete;
    KeyValues& operator=(const KeyValues&) = delete;

    // Node memory comes from the key-value system (KeyValues::Allocate).
    static void* operator new(size_t nSize);
    static void operator delete(void* pMemory);
    static void* Allocate(size_t nSize);

    // ---- Names ----
    const char* KeyName() const;
    // The case-insensitive symbol.
    HKeySymbol KeySymbol() const { return static_cast<HKeySymbol>(m_nKeyNameWord & 0xFFFFFF); }
    HKeySymbol CaseSensitiveKeySymbol() const
    {
        return static_cast<HKeySymbol>(m_nKeyNameWord >> 24 | uint32_t(m_nKeyNameHigh) << 8);
    }
    void Rename(const char* pszName);

    // ---- Links ----
    KeyValues* FirstChild() const { return m_pSub; }
    KeyValues* NextSibling() const { return m_pPeer; }
    // Replaces the next link only (the old sibling chain is not freed).
    void SetNextSibling(KeyValues* pSibling) { m_pPeer = pSibling; }
    // The first direct child with this case-insensitive symbol, or null.
    KeyValues* FindBySymbol(HKeySymbol symbol) const;
    // A direct child named so (ignoring case), or null; no path rules.
    KeyValues* FindChild(const char* pszName) const;
    // Links pNode (and the siblings after it) as the last child.
    void AppendChild(KeyValues* pNode);
    // A new last child with this name and this node's uses-escapes flag.
    KeyValues* NewChild(const char* pszName);
    // The child of that name (ignoring case), made after the others when there is none: what a
    // setter's path of one key finds.
    KeyValues* FindOrNewChild(const KeyValuesName& name);
    // Unlinks a direct child and clears its next link; nothing when it is not a child.
    void DetachChild(KeyValues* pChild);
    // '/'-separated path below this node (null or "" = this node); with bCreate, missing keys
    // are created on the way and the nodes that get children become TYPE_NONE.
    KeyValues* FindByPath(const char* pszPath, bool bCreate = false);

    // ---- Typed getters: the default when the path does not exist ----
    int ReadInt(const char* pszPath = nullptr, int nDefault = 0);
    uint64_t ReadUint64(const char* pszPath = nullptr, uint64_t nDefault = 0);
    float ReadFloat(const char* pszPath = nullptr, float flDefault = 0.0f);
    void* ReadPointer(const char* pszPath = nullptr, void* pDefault = nullptr);
    // Numbers are converted in place to a string node; the text belongs to the node and lives
    // until the node changes.
    const char* ReadString(const char* pszPath = nullptr, const char* pszDefault = "");
    // The same for wide text: the node becomes a wide-string node.
    const kchar* ReadWideString(const char* pszPath = nullptr, const kchar* pwszDefault = u"");
    Color ReadColor(const char* pszPath = nullptr, const Color& defaultColor = Color(0, 0, 0, 0));
    // TYPE_NONE when the path does not exist.
    KeyValueType ValueType(const char* pszPath = nullptr);
    // True when the path is absent, or its node has no value and no children.
    bool IsEmptyAt(const char* pszPath = nullptr);

    // ---- Typed setters: missing keys on the path are created ----
    void WriteString(const char* pszPath, const char* pszValue);
    void WriteWideString(const char* pszPath, const kchar* pwszValue);
    void WriteInt(const char* pszPath, int nValue);
    void WriteFloat(const char* pszPath, float flValue);
    void WritePointer(const char* pszPath, void* pValue);
    void WriteColor(const char* pszPath, const Color& value);
    void WriteUint64(const char* pszPath, uint64_t nValue);

    // ---- Copying, merging, deleting ----
    // Name, type, value and deep copies of the children; not the following siblings.
    KeyValues* DeepCopy() const;
    // pOther's children become deep copies of this node's children (its old ones are freed).
    void CopyChildrenTo(KeyValues* pOther) const;
    // Children of pOther whose name (exact bytes) this node has are merged into that child;
    // others are appended as deep copies. Values already here are kept.
    void MergeTree(const KeyValues* pOther);
    // Keys (at any depth) whose name ends in the suffix (ignoring case) replace their sibling
    // with the base name and take its name. False for a null suffix or a node without children.
    bool ApplyNameSuffix(const char* pszSuffix);
    // Frees children, following siblings and strings; the node stays, TYPE_NONE.
    void ClearTree();
    // ClearTree, then frees the node itself. Detach a node first to delete it alone.
    void DeleteTree();

    bool UsesEscapes() const { return m_bHasEscapes != 0; }
    void SetUsesEscapes(bool bUsesEscapes) { m_bHasEscapes = bUsesEscapes ? 1 : 0; }

    // ---- Text format ----
    // Reads the whole file and parses it into this node (and new siblings after it). False when
    // the file cannot be opened or is empty. pbSyntaxError, when given, tells whether the text (or
    // a file it includes) had a syntax error; what was read before the error is kept either way.
    bool LoadFile(IKFileSystem* pFileSystem, const char* pszFileName, const char* pszPathID,
                  GetSymbolProc_t pfnCondition = nullptr, bool* pbSyntaxError = nullptr);
    // Parses text (up to its first NUL). Syntax errors are reported and end the block; what was
    // read is kept. Always true.
    bool LoadFromBuffer(const char* pszResourceName, const char* pszText,
                        IKFileSystem* pFileSystem = nullptr, const char* pszPathID = nullptr,
                        GetSymbolProc_t pfnCondition = nullptr);
    // As LoadFromBuffer without files; returns the line (from 1) where the first syntax error of
    // the text was found, or 0 when it had none. What was read before it is kept either way.
    int LoadFromBufferAndFindError(const char* pszResourceName, const char* pszText);
    bool LoadFromBuffer(const char* pszResourceName, CUtlByteStream& buffer,
                        IKFileSystem* pFileSystem = nullptr, const char* pszPathID = nullptr,
                        GetSymbolProc_t pfnCondition = nullptr);
    // Writes the tree as text (through a temporary file renamed over the target). False, with a
    // message, when the tree cannot be written so that it reads back the same, or when a write,
    // the close or the rename fails.
    bool SaveToFile(IKFileSystem* pFileSystem, const char* pszFileName,
                    const char* pszPathID = nullptr);
    // Writes this node's block at nDepth tabs to the open file (through pFileSystem) and/or to
    // the buffer. False when a write failed or the tree holds text the reader cannot give back
    // (nothing more is written then).
    bool RecursiveSaveToFile(IKFileSystem* pFileSystem, void* hFile, CUtlByteStream* pBuffer,
                             int nDepth);
    // Whether every name and text of the tree can be written so that it reads back the same;
    // the first offending key is reported with Warning when bReport is set.
    bool CanSaveAsText(bool bReport) const;

    // The condition (with or without its brackets) with this callback; a condition that cannot
    // be parsed is reported and counts as false.
    static bool TestCondition(const char* pszCondition, GetSymbolProc_t pfnCondition);

  private:
    ~KeyValues() = default;

    friend class CKeyValuesParser;
    friend class CKeyValuesWriter;

    // A node named by the two symbols of a name (the reader looks names up itself).
    KeyValues(HKeySymbol exact, HKeySymbol caseless);
    KeyValues* FindOrAddChild(HKeySymbol exact, HKeySymbol caseless);
    void Init();
    void SetName(const char* pszName);
    void SetSymbols(HKeySymbol exact, HKeySymbol caseless);
    void FreeStrings();
    void FreeChildrenAndStrings();
    void AssignString(const char* pszValue);
    void AssignWideString(const kchar* pwszValue);
    void CopyValueFrom(const KeyValues& other);
    const char* ReadStringConverting(const char* pszDefault);
    const kchar* ReadWideConverting(const kchar* pwszDefault);
    bool FormatNumber(char* pszBuffer, size_t nSize) const;
    bool ApplyNameSuffixToChild(KeyValues* pChild, const char* pszSuffix);
    void ParseIncludedKeys(const char* pszResourceName, const char* pszIncludedName,
                           IKFileSystem* pFileSystem, const char* pszPathID,
                           CUtlGrowArray<KeyValues*>& trees, GetSymbolProc_t pfnCondition);
    void MergeBaseTrees(CUtlGrowArray<KeyValues*>& baseTrees);
    bool ParseText(const char* pszResourceName, const char* pText, int nLength, int* pnUsed,
                   IKFileSystem* pFileSystem, const char* pszPathID, GetSymbolProc_t pfnCondition,
                   bool* pbSyntaxError = nullptr, int* pnErrorLine = nullptr);
    bool CanSaveNode(bool bNameEscapes, bool bIsRoot, bool bReport) const;

    // Bits 0..23: the case-insensitive symbol; bits 24..31: the low 8 bits of the
    // case-sensitive symbol, whose bits 8..23 are in m_nKeyNameHigh.
    uint32_t m_nKeyNameWord;
    uint8_t m_iDataType;       // KeyValueType
    uint8_t m_bHasEscapes : 1; // the writer and reader treat backslash escapes in this tree
    uint8_t m_bTextOnHeap : 1; // m_pszValue is a heap block, not node memory
    uint16_t m_nKeyNameHigh;
    char* m_pszValue;   // owned
    kchar* m_pwszValue; // owned
    union {             // one pointer-sized slot
        int m_iValue;
        float m_flValue;
        void* m_pValue; // not owned
        uint8_t m_Color[4];
        uint64_t m_nUint64;
    };
    KeyValues* m_pPeer; // next sibling
    KeyValues* m_pSub;  // first child, owned
};

// Owns a tree: deletes it (the root and the siblings after it) when the owner goes or takes
// another tree. Move-only; it may hold null. Release hands the tree on without deleting it.
class KeyValuesOwner
{
  public:
    KeyValuesOwner() = default;
    explicit KeyValuesOwner(KeyValues* pTree) : m_pTree(pTree) {}
    KeyValuesOwner(KeyValuesOwner&& other) noexcept : m_pTree(other.Release()) {}
    KeyValuesOwner& operator=(KeyValuesOwner&& other) noexcept
    {
        Reset(other.Release());
        return *this;
    }
    KeyValuesOwner(const KeyValuesOwner&) = delete;
    KeyValuesOwner& operator=(const KeyValuesOwner&) = delete;
    ~KeyValuesOwner() { Reset(); }

    // Deletes the tree held so far and holds pTree.
    void Reset(KeyValues* pTree = nullptr)
    {
        KeyValues* pOld = m_pTree;
        m_pTree = pTree;
        if (pOld && pOld != pTree)
            pOld->DeleteTree();
    }
    // Gives the tree up without deleting it; the owner then holds null.
    KeyValues* Release()
    {
        KeyValues* pTree = m_pTree;
        m_pTree = nullptr;
        return pTree;
    }

    KeyValues* Get() const { return m_pTree; }
    KeyValues* operator->() const { return m_pTree; }
    KeyValues& operator*() const { return *m_pTree; }
    explicit operator bool() const { return m_pTree != nullptr; }

  private:
    KeyValues* m_pTree = nullptr;
};
