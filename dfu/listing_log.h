#pragma once

// Whether the listing's runs are logged as well (their start, and what they say on standard
// error): quiet for the window, which lists the bus every few hundred milliseconds; a
// command-line front end logs them when asked for its diagnostics. Every other run is logged.
enum class ListingLog
{
    quiet,
    logged,
};
