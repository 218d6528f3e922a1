// The key-value text writer behind SaveToFile and RecursiveSaveToFile; private to the library.
#pragma once

#include "corelib/keyvalues.h"

#include <string>

class CKeyValuesWriter
{
  public:
    // Appends the text of the node's block at nDepth tabs; bNameEscapes: the rule its own name
    // is read with.
    static void WriteBlock(const KeyValues& node, std::string& out, int nDepth, bool bNameEscapes);
};
