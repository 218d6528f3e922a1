// The input module (kavrel.so, "KavrelVersion001"): an application system that the tool
// creates, connects, initialises and shuts down, and calls nothing else of.
#pragma once

#include "appframework/iappsystem.h"

constexpr const char* KAVREL_INTERFACE_VERSION = "KavrelVersion001";
