// The marker of a session of the local service: a file in the state's sessions folder, named
// by the process id, made by the session's first write and there while the session runs. It
// lists the content snapshots the session may leave behind when it ends without closing: each
// snapshot it is about to make, and each one it is about to drop from the store (whose file it
// removes after the commit). Recovery after a crash looks at those only.
//
// The list is written, not synced: a process that dies leaves what it wrote with the system,
// and only a crash of the system itself loses it, which starts a new boot. The marker's first
// line names the boot it was written in; a marker of another boot, an empty one (an older
// client wrote no list) or one that is not a whole list names nothing for certain, and
// recovery then looks at every snapshot.
#pragma once

#include "plovikfiles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plovik {

class CSessionMarker
{
  public:
    // Opens the marker for appending, creating it (never through a link as the last component)
    // with its first line when it is missing or empty. The caller makes its name durable.
    bool Open(const std::string& strPath);
    bool IsOpen() const { return m_File.IsOpen(); }
    // Closes the marker and removes it: nothing of the session is left to recover.
    void Remove();

    // Queues a handle for the next Flush.
    void Note(uint64_t hContent);
    // Appends the queued handles, before anything they name is made. True when nothing was
    // queued.
    bool Flush();

    // The handles a marker of this boot lists (appended to handles); false when it is not a
    // whole list of this boot.
    static bool Read(const std::string& strPath, std::vector<uint64_t>& handles);

  private:
    std::string m_strPath;
    CFileDescriptor m_File;
    std::string m_strQueued;
};

} // namespace plovik
