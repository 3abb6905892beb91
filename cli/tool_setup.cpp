#include "cli/tool_setup.h"

#include "base/carried_image.h"
#include "base/status_texts.h"
#include "base/work_dir.h"
#include "dfu/command_table.h"
#include "dfu/dfu_commands.h"
#include "dfu/simulator_backend.h"

#include <QStringList>

namespace {

// The service technician gets the failed checks with the advice: they tell a damaged
// installation from a wrong build.
QString carried_image_problem()
{
    const QStringList faults = carried_image_faults(work_file_path(file_name::firmware_dfu),
                                                    work_file_path(file_name::firmware_bin));
    if (faults.isEmpty())
        return QString();
    return StatusTexts::damaged_files().shown + QLatin1Char('\n') + faults.join(QLatin1Char('\n'));
}

// Returns why the tool cannot serve, or an empty text.
QString choose_tool(bool simulator)
{
    if (simulator) {
        if (!simulator_can_run())
            return StatusTexts::simulator_needs_bash().shown;
        install_simulator(false);
        return QString();
    }
    make_executable(tool_path());
    tool_directory = work_dir.path();
    return QString();
}

} // namespace

QString prepare_tool(bool simulator)
{
    // Without its private folder every file path would lose its folder.
    if (!work_dir.isValid())
        return StatusTexts::no_work_dir(work_dir_template(), work_dir.errorString()).shown;
    extract_resources({firmware_dfu, firmware_bin, dfu_util_exe}, true);
    // Even a listing judges the units against the carried image: a damaged one tells nothing.
    QString problem = carried_image_problem();
    if (problem.isEmpty())
        problem = choose_tool(simulator);
    if (!problem.isEmpty())
        return problem;
    QString reason;
    if (!execution_test(&reason))
        return StatusTexts::tool_cannot_run(reason).shown;
    return QString();
}
