// Shared fixture of the file-system module's tests: loads the real trovash.so from the bin folder
// (KELM_TEST_BIN_DIR) once per process, gives each test an empty search-path list and a fresh
// temporary folder, and records what the module logs.
#pragma once

#include "kelm0/dbg.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempFolder.h"
#include "testsupport/WholeFile.h"
#include "trovash/ifilesystem.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace trovash_test {

// The module's interface, loaded on first use; null (with a test failure) when it cannot be.
IKFileSystem* GetFileSystem();
std::string GetBinFolder();

// Whole files read and written directly, bypassing the module.
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;
bool PathExists(const std::string& path);
void MakeFolder(const std::string& path);
// Names in the folder (without "." and ".."), sorted.
std::vector<std::string> ListFolder(const std::string& path);

class TrovashTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // A path inside this test's temporary folder.
    std::string Tmp(const std::string& relative = std::string()) const;
    // A new subfolder of the temporary folder (created with its parents).
    std::string Folder(const std::string& relative) const;
    // Every folder of the ID in search order, as GetSearchPath lists them.
    std::vector<std::string> SearchPath(const char* pszPathID) const;
    // The content of the file opened for reading through the module ("" when it does not open).
    std::string ReadThrough(const char* pszName, const char* pszPathID,
                            const char* pszOptions = "rb") const;

    IKFileSystem* m_pFS = nullptr;
    IFileAccess* m_pFiles = nullptr;
    CTempFolder m_Folder{"trovash"};     // removed after TearDown
    std::string m_Root;                  // this test's temporary folder
    std::unique_ptr<CLogCapture> m_pLog; // what the module logs during the test
};

} // namespace trovash_test
