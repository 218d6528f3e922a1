// The marker of a session of the local service: a file in the state's sessions folder, named
// by the process id, there while the session runs. It lists the content snapshots the session
// may leave behind when it ends without closing: each snapshot it is about to make, and each
// one it is about to drop from the store (whose file it removes after the commit). Recovery
// after a crash looks at those only. A marker that is empty (an older client wrote no list) or
// that is not a whole list names nothing for certain; recovery then looks at every snapshot.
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
    // with its header when it is missing or empty. The caller makes its name durable.
    bool Open(const std::string& strPath);
    bool IsOpen() const { return m_File.IsOpen(); }
    // Closes the marker and removes it: nothing of the session is left to recover.
    void Remove();

    // Queues a handle for the next Flush.
    void Note(uint64_t hContent);
    // Appends the queued handles and syncs the marker's data, so that the list is on the disk
    // before anything it names is. True when nothing was queued.
    bool Flush();

    // The handles a marker lists (appended to handles); false when it is not a whole list.
    static bool Read(const std::string& strPath, std::vector<uint64_t>& handles);

  private:
    std::string m_strPath;
    CFileDescriptor m_File;
    std::string m_strQueued;
};

} // namespace plovik
