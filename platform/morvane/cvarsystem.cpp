// The process-wide console-variable system "KEngineCvar007". It keeps borrowed pointers to the
// variables of every module, keyed by their names folded to lower case, and forgets them when
// their module unregisters or the object dies. Values of flagged variables set off the main
// thread wait in a queue until the main thread applies them.

#include "corelib/convar.h"
#include "corelib/strtools.h"
#include "kelm0/dbg.h"
#include "morvane/ikenginecvar.h"
#include "morvane/morvane.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {
// Modules register variables and commands into one map, and lookups fold the name the same way,
// with null treated as empty. CanSetDirectly tells a caller whether it is on the main thread; the
// QueueSet methods store a value for later, and ProcessQueuedValues applies the stored ones
// through each variable's IConVar. One mutex guards the registry, the queue, the callback list and
// the main thread's id. It is not recursive, so the variables' setters and the global callbacks
// run with it released.
std::string FoldName(const char* pszName)
{
    std::string folded(pszName ? pszName : "");
    for (char& c : folded)
        c = K_ToLowerASCII(c);
    return folded;
}

class CKEngineCvar final : public IKEngineCvar
{
  public:
    // The constructing thread counts as the main one until Init runs.
    CKEngineCvar() : m_MainThread(std::this_thread::get_id()) {}

    // IAppSystem
    bool Connect(InterfaceFactoryFn /*pfnFactory*/) override { return true; }
    void Disconnect() override {}
    void* GetInterface(const char* pszInterfaceName) override
    {
        const bool bOurs =
            pszInterfaceName && strcmp(pszInterfaceName, KENGINECVAR_INTERFACE_VERSION) == 0;
        // The cast picks the IKEngineCvar part of the object before the type is lost in void*, so
        // a caller must cast back to exactly that type.
        return bOurs ? static_cast<IKEngineCvar*>(this) : nullptr;
    }
    int Init() override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Whichever thread calls Init becomes the main one, and so the one whose
        // ProcessQueuedValues calls have an effect.
        m_MainThread = std::this_thread::get_id();
        return INIT_OK;
    }
    void Shutdown() override {}
    const AppSystemDependency* GetDependencyList() override { return nullptr; }

    int AcquireOwnerId() override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Ids start at 1 and are not handed out again after release, so UnregisterOwned with an
        // old id cannot remove a later module's entries.
        return m_nNextOwnerId++;
    }
    void ReleaseOwnerId(int /*nOwnerId*/) override {}

    void RegisterCommandBase(ConCommandBase* pCommand) override;
    void UnregisterCommandBase(ConCommandBase* pCommand) override;
    void UnregisterOwned(int nOwnerId) override;
    ConVar* FindConVar(const char* pszName) override;
    ConCommandBase* FindCommandBase(const char* pszName) override;
    int GetCommandBaseCount() override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return static_cast<int>(m_Registry.size());
    }

    void NotifyValueChanged(ConVar* pVar, const char* pszOldText, float flOldValue) override;
    void InstallGlobalChangeCallback(FnGlobalChangeCallback_t pfnCallback) override;
    void RemoveGlobalChangeCallback(FnGlobalChangeCallback_t pfnCallback) override;

    void EndRegistrationPass() override {}
    void AfterRegistration() override {}

    bool CanSetDirectly() override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // The lock is needed because Init may be rewriting m_MainThread on another thread.
        return std::this_thread::get_id() == m_MainThread;
    }
    void QueueSetFloat(ConVar* pVar, float flValue) override
    {
        Queue({pVar, QueuedKind::Float, flValue, 0, std::string()});
    }
    void QueueSetInt(ConVar* pVar, int nValue) override
    {
        Queue({pVar, QueuedKind::Int, 0.0f, nValue, std::string()});
    }
    void QueueSetString(ConVar* pVar, const char* pszValue) override
    {
        // The text is copied into the queue, so the caller's buffer need not outlive the call;
        // null is queued as empty text.
        Queue({pVar, QueuedKind::Text, 0.0f, 0, pszValue ? pszValue : ""});
    }
    int ProcessQueuedValues() override;

  private:
    // Kind and owner are recorded at registration, so later lookups and removals need not call
    // into the object.
    struct Entry
    {
        ConCommandBase* m_pCommand;
        ConVar* m_pVar; // null for a command
        int m_nOwnerId;
    };
    enum class QueuedKind {
        Float,
        Int,
        Text,
    };
    // Only the field that matches m_Kind carries the value; the others hold fillers.
    struct QueuedValue
    {
        ConVar* m_pVar;
        QueuedKind m_Kind;
        float m_flValue;
        int m_nValue;
        std::string m_Text;
    };

    void Queue(QueuedValue value)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Values for the same variable are not merged: queueing 1 and then 2 applies both, with 2
        // last.
        m_Queue.push_back(std::move(value));
    }
    // Drops the queued values of the variables for which the test holds; under the lock.
    template <class TEST> void DropQueued(TEST test)
    {
        m_Queue.erase(std::remove_if(m_Queue.begin(), m_Queue.end(), test), m_Queue.end());
    }

    std::mutex m_Mutex;
    std::thread::id m_MainThread;
    int m_nNextOwnerId = 1;
    std::map<std::string, Entry> m_Registry;
    std::vector<QueuedValue> m_Queue;
    std::vector<FnGlobalChangeCallback_t> m_GlobalCallbacks;
};

void CKEngineCvar::RegisterCommandBase(ConCommandBase* pCommand)
{
    if (!pCommand)
        return;
    // The virtual queries run here, once, while the object is surely alive.
    const std::string key = FoldName(pCommand->GetName());
    // The downcast relies on every ConCommandBase that is not a command being a ConVar.
    ConVar* pVar = pCommand->IsCommand() ? nullptr : static_cast<ConVar*>(pCommand);
    const int nOwnerId = pCommand->GetModuleId();
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto it = m_Registry.find(key);
    // The first object keeps the name. Names that differ only in case collide: "Foo_Bar" and
    // "foo_bar" both become "foo_bar". Registering the same object again is silently accepted.
    if (it != m_Registry.end()) {
        if (it->second.m_pCommand != pCommand)
            DevWarning("Console variable %s is already registered; the later one is ignored\n",
                       key.c_str());
        return;
    }
    m_Registry.emplace(key, Entry{pCommand, pVar, nOwnerId});
}

void CKEngineCvar::UnregisterCommandBase(ConCommandBase* pCommand)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Searches by address rather than by name. This calls nothing on the object, which may be
    // partly destroyed by now, and an ignored duplicate cannot remove the entry of the object that
    // holds its name.
    for (auto it = m_Registry.begin(); it != m_Registry.end(); ++it) {
        if (it->second.m_pCommand == pCommand) {
            ConVar* pVar = it->second.m_pVar;
            // Queued values hold bare pointers, so they must go together with the entry, or
            // ProcessQueuedValues would later reach a variable that is gone. For a command pVar is
            // null and nothing is dropped.
            DropQueued([pVar](const QueuedValue& value) { return pVar && value.m_pVar == pVar; });
            m_Registry.erase(it);
            return;
        }
    }
}

void CKEngineCvar::UnregisterOwned(int nOwnerId)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (auto it = m_Registry.begin(); it != m_Registry.end();) {
        if (it->second.m_nOwnerId != nOwnerId) {
            ++it;
            continue;
        }
        ConVar* pVar = it->second.m_pVar;
        DropQueued([pVar](const QueuedValue& value) { return pVar && value.m_pVar == pVar; });
        // Erasing from a map invalidates only the erased iterator, and erase returns the next one,
        // so the walk goes on without the increment.
        it = m_Registry.erase(it);
    }
}

ConVar* CKEngineCvar::FindConVar(const char* pszName)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto it = m_Registry.find(FoldName(pszName));
    // A command's name also gives null, because its entry has no variable. The pointer is borrowed
    // and is good only while the variable exists.
    return it == m_Registry.end() ? nullptr : it->second.m_pVar;
}

ConCommandBase* CKEngineCvar::FindCommandBase(const char* pszName)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto it = m_Registry.find(FoldName(pszName));
    return it == m_Registry.end() ? nullptr : it->second.m_pCommand;
}

void CKEngineCvar::NotifyValueChanged(ConVar* pVar, const char* pszOldText, float flOldValue)
{
    std::vector<FnGlobalChangeCallback_t> callbacks;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // The callbacks run from a copy with the lock released, so one of them may look up
        // variables or install and remove callbacks without deadlock. Such changes to the list
        // count from the next notification.
        callbacks = m_GlobalCallbacks;
    }
    for (FnGlobalChangeCallback_t pfnCallback : callbacks)
        pfnCallback(pVar->GetIConVar(), pszOldText, flOldValue);
}

void CKEngineCvar::InstallGlobalChangeCallback(FnGlobalChangeCallback_t pfnCallback)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Null is ignored, and a callback installed twice is kept once, so it runs once per change and
    // a single removal is enough.
    if (pfnCallback && std::find(m_GlobalCallbacks.begin(), m_GlobalCallbacks.end(), pfnCallback) ==
                           m_GlobalCallbacks.end())
        m_GlobalCallbacks.push_back(pfnCallback);
}

void CKEngineCvar::RemoveGlobalChangeCallback(FnGlobalChangeCallback_t pfnCallback)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_GlobalCallbacks.erase(
        std::remove(m_GlobalCallbacks.begin(), m_GlobalCallbacks.end(), pfnCallback),
        m_GlobalCallbacks.end());
}

int CKEngineCvar::ProcessQueuedValues()
{
    std::vector<QueuedValue> queue;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Off the main thread this returns 0 and leaves the queue as it was.
        if (std::this_thread::get_id() != m_MainThread)
            return 0;
        // Taking the whole queue lets the setters below run unlocked, so one that comes back into
        // this object does not deadlock. Values queued meanwhile wait for the next call.
        queue.swap(m_Queue);
    }
    for (const QueuedValue& value : queue) {
        IConVar* pFace = value.m_pVar->GetIConVar();
        switch (value.m_Kind) {
            case QueuedKind::Float:
                pFace->SetValueFloat(value.m_flValue);
                break;
            case QueuedKind::Int:
                pFace->SetValueInt(value.m_nValue);
                break;
            case QueuedKind::Text:
                pFace->SetValueText(value.m_Text.c_str());
                break;
        }
    }
    return static_cast<int>(queue.size());
}

// Never destroyed: variables of modules that unload late may still unregister at exit.
CKEngineCvar& TheCvarSystem()
{
    // Initialising a function's static is thread-safe, so racing first calls still create one
    // system.
    static CKEngineCvar* s_pSystem = new CKEngineCvar;
    return *s_pSystem;
}

// Creates nothing per call: each successful request returns the same shared object, which the
// caller must not delete. An unknown or null name gives null and IFACE_FAILED, and pReturnCode may
// be null.
void* CvarFactory(const char* pszName, int* pReturnCode)
{
    void* pInterface = TheCvarSystem().GetInterface(pszName);
    if (pReturnCode)
        *pReturnCode = pInterface ? IFACE_OK : IFACE_FAILED;
    return pInterface;
}
} // namespace

InterfaceFactoryFn Morvane_GetICVarFactory()
{
    return &CvarFactory;
}
