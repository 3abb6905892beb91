/*
 * Names the script itself as the program, without checking that it exists.
 */
#include "dfu/script_start.h"

ScriptStart script_start(const QString& script)
{
    return {script, {}};
}
