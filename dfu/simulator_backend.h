#pragma once

#include <QString>

// The absolute path of the simulator folder (a build-time setting).
QString simulator_dir();
QString simulator_file(const QString& name);
QString simulator_script();
// Whether this platform can run the script (Windows needs a bash on PATH).
bool simulator_can_run();
// Makes a command run the simulator script with the given sub-command.
void simulate_command(int command, const QString& sub_command, bool fast_progress);
void install_simulator(bool fast_progress);
// Puts the simulator into a prepared situation; returns the script's exit code.
int setup_simulation_config(const QString& name);
