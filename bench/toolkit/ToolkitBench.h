// Shared by the toolkit's benchmarks: connects this executable's interface globals to the UI
// core loaded by the frame-scene support and starts the control library (once).
#pragma once

namespace toolkit_bench {

// False when the UI core or the control library did not start.
bool StartToolkit();

} // namespace toolkit_bench
