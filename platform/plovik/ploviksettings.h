// Settings of the local service: one key-value text file in the state root, read at start-up.
// Keys are matched ignoring case; unknown keys are ignored, bad values keep their defaults.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace plovik {

// The operations that fault switches can name.
enum class Operation {
    WriteCloudFile,
    GetCloudQuota,
    PublishFile,
    SubmitPublishedFileUpdate,
    DeletePublishedFile,
    EnumerateUserPublishedFiles,
    GetPublishedFileDetails,
    DownloadUGC,
    Count
};
const char* OperationName(Operation eOperation);

struct Settings
{
    std::string strUserName = "player";
    uint64_t nUserId = 72057594037927937ull; // 2^56 + 1
    uint32_t nAppId = 97101;
    int64_t nQuotaBytes = 100 * 1024 * 1024;
    int nLatencyMs = 0;
    // How long one RunCallbacks may go on with requests made by the handlers it ran.
    int nCallbackBudgetMs = 4;
    int32_t nServiceEnvironment = 1; // EPlovikServiceEnvironment
    bool bServiceRunning = true;
    // The next id or handle handed out is at least this (lets tests reach the top bit).
    uint64_t nFirstPublishedFileId = 0;
    uint64_t nFirstContentHandle = 0;
    // Fault switches, indexed by Operation: the call returns 0/false, the result says failure,
    // or the result arrives with the I/O-failure flag.
    bool rgbRefuse[int(Operation::Count)] = {};
    bool rgbFail[int(Operation::Count)] = {};
    bool rgbIOFail[int(Operation::Count)] = {};
    // Every write of the state fails as the disk would (no state changes).
    bool bFailDiskWrites = false;
};

// The text of a settings file with the defaults, written when the root has none.
std::string DefaultSettingsText();

// Applies the pairs of a settings text to the settings. Returns false when the text cannot be
// parsed (the settings then stay as they were), with the line of the first error in
// *pnErrorLine (may be null).
bool ApplySettingsText(const std::string& strText, Settings& settings, int* pnErrorLine = nullptr);

// The reading seam: the leaf key-value pairs of a key-value text (the core library's format:
// "key" "value", blocks in braces, comments, conditions), flattened in file order. Syntax errors
// are reported by the reader, which keeps what it read before them; false when there was one,
// with its line (from 1) in *pnErrorLine (may be null).
bool ReadKeyValuePairs(const std::string& strText,
                       std::vector<std::pair<std::string, std::string>>& pairs,
                       int* pnErrorLine = nullptr);

} // namespace plovik
