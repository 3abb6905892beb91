#include "app/session_end.h"

// The end of the session arrives as SIGTERM or SIGHUP, which StopSignals catches.
void answer_session_end(StopSignals&) {}
