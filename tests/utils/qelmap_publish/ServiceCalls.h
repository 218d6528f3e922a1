// The local service as the tool's tests drive it, without a file system of their own: its
// settings in a state root, pumping its callbacks, and entries published and read directly
// through the client library.
#pragma once

#include "plovik/plovik_api.h"

#include <functional>
#include <string>

namespace tool_test {

// Writes the service's settings ("key" "value" lines, the user first) into the state root and
// starts the client library there.
bool StartLocalService(const std::string& strStateRoot, uint64_t nUserId,
                       const std::string& strSettings = std::string());

// Runs the callbacks until the condition holds (at most about two seconds).
bool PumpServiceUntil(const std::function<bool()>& done);

// Writes a map and a preview to the cloud and publishes them; 0 on failure.
PublishedFileId_t PublishEntryDirectly(const std::string& strTitle,
                                       const std::string& strDescription,
                                       const std::string& strPreviewData = "preview bytes");
RemoteStorageGetPublishedFileDetailsResult_t FetchDetails(PublishedFileId_t nId);

} // namespace tool_test
