// Windows has no stop signal a write could hold off: a GUI program is
// ended by TerminateProcess, which nothing delays, or by a close of its
// window, which the host takes only between writes.
#include "platform/stop_signals.h"

namespace zubit {

StopSignalsHeld::StopSignalsHeld() = default;
StopSignalsHeld::~StopSignalsHeld() = default;

void EndOnStopSignals(void (*)()) {}

}  // namespace zubit
