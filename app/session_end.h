#pragma once

class StopSignals;

// The end of the session (log off, shut down) where the platform asks the window program first:
// it stops as on a quit request, and a stop that waits for a download holds the session open.
// Elsewhere the end of the session arrives as one of the stop signals.
void answer_session_end(StopSignals& stop_signals);
