// SIGTERM and SIGINT stop the server. The signal handler only writes a byte
// to a pipe; a thread that waits on the pipe does the actual stopping, since
// almost nothing is safe to call from a signal handler. Signals stay
// unblocked, so that programs the module starts inherit no blocked mask.
#ifndef ORVA_HOST_WEBAPI_SIGNALS_H
#define ORVA_HOST_WEBAPI_SIGNALS_H

#include <functional>
#include <string>
#include <thread>

namespace webapi {

bool installStopSignals(std::string& error);

// Starts the thread that runs onSignal once a stop signal came. It ends
// after onSignal, or when wakeStopWaiter is called.
std::thread startStopWaiter(std::function<void()> onSignal);
void wakeStopWaiter();

bool stopSignalReceived();

} // namespace webapi

#endif
