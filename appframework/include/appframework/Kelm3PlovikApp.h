// CKelm3PlovikApp: a layer of the application classes above CKelm2PlovikApp; it adds nothing
// of its own.
#pragma once

#include "appframework/Kelm2PlovikApp.h"

class CKelm3PlovikApp : public CKelm2PlovikApp
{
  public:
    explicit CKelm3PlovikApp(IKFileSystem* pFileSystem = nullptr,
                             CAppSystemGroup* pUnused = nullptr)
        : CKelm2PlovikApp(pFileSystem, pUnused)
    {
    }
};
