// The module's objects, one of each, made on first use by teskmodule.cpp. A file that calls into
// one includes that object's own header too. Frame-loop thread only.
#pragma once

namespace tesk2 {

class CLocalize;
class CMessageQueue;
class CPanelStore;
class CTeskCore;
class CTeskInput;
class CTeskSystem;
class CTeskTest;

CPanelStore& Store();
CMessageQueue& Queue();
CTeskCore& Core();
CTeskInput& Input();
CTeskSystem& System();
CTeskTest& Test();
CLocalize& Localize();

} // namespace tesk2
