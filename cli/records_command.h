#pragma once

struct CliRequest;

// vfu records central|status|send: where this station's records go, and sending them now.
int run_records(const CliRequest& request);
