// CKelm2PlovikApp: a layer of the application classes between the Plovik group and the toolkit
// layer; it adds nothing of its own.
#pragma once

#include "appframework/PlovikAppSystemGroup.h"

class CKelm2PlovikApp : public CPlovikAppSystemGroup
{
  public:
    explicit CKelm2PlovikApp(IKFileSystem* pFileSystem = nullptr,
                             CAppSystemGroup* pUnused = nullptr)
        : CPlovikAppSystemGroup(pFileSystem, pUnused)
    {
    }
};
