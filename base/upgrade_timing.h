#pragma once

// How long both programs wait, after a whole write, for the unit to come back on the bus in its
// bootloader before they give up on reading it back.
constexpr int unit_return_wait_ms = 20000;
