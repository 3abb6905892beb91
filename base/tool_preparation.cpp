#include "base/tool_preparation.h"

#include "base/carried_image.h"
#include "base/work_dir.h"
#include "dfu/command_table.h"
#include "dfu/dfu_commands.h"
#include "dfu/simulator_backend.h"

#include <QDebug>
#include <QDir>
#include <QStorageInfo>
#include <QStringList>

namespace {

void use_tool(bool simulator)
{
    if (simulator)
        install_simulator(false);
    else
        tool_directory = work_dir.path();
}

// The service technician gets the failed checks with the advice: they tell a damaged
// installation from a wrong build.
StatusText carried_image_problem()
{
    const QStringList faults = carried_image_faults(work_file_path(file_name::firmware_dfu),
                                                    work_file_path(file_name::firmware_bin));
    if (faults.isEmpty())
        return StatusText();
    return StatusTexts::with_lines(StatusTexts::damaged_files(), faults);
}

// Unpacks the carried files into the working folder; says which one could not be, and how much
// room the temporary folder lacks. A file that is missing or short makes every later check
// fail for a cause that is not its own: the image would seem damaged, the tool unable to run.
StatusText unpack_carried_files()
{
    const QList<FileId> files{firmware_dfu, firmware_bin, dfu_util_exe};
    const qint64 needed = unpacked_size(files, work_dir.path());
    const qint64 free_before = QStorageInfo(work_dir.path()).bytesAvailable();
    UnpackFailure failure;
    if (extract_resources(files, true, &failure)) {
        make_executable(tool_path());
        return StatusText();
    }
    // Room that seemed enough and was not (a quota, another program writing): the user can
    // still make room for every file.
    const qint64 lacking = needed > free_before ? needed - free_before : needed;
    return StatusTexts::cannot_unpack(failure.name, QDir::tempPath(), failure.cause, lacking);
}

// Why the program cannot work with a unit, or an empty text. Without its private folder
// nothing is unpacked or run: every file path would lose its folder.
StatusText prepare_tool(bool simulator, CarriedCheck check, bool* unpacked)
{
    use_tool(simulator);
    if (!work_dir.isValid()) {
        qInfo() << "Failed to create temporary directory:" << work_dir.errorString();
        return StatusTexts::no_work_dir(work_dir_template(), work_dir.errorString());
    }
    StatusText unpack_problem = unpack_carried_files();
    *unpacked = unpack_problem.isEmpty();
    if (!*unpacked)
        return unpack_problem;
    if (check == CarriedCheck::now) {
        StatusText damaged = carried_image_problem();
        if (!damaged.isEmpty())
            return damaged;
    }
    if (simulator && !simulator_can_run())
        return StatusTexts::simulator_needs_bash();
    QString reason;
    if (!execution_test(&reason))
        return StatusTexts::tool_cannot_run(reason);
    return StatusText();
}

} // namespace

PreparedTool prepare_tool_and_firmware(bool simulator, CarriedCheck check)
{
    PreparedTool prepared;
    prepared.problem = prepare_tool(simulator, check, &prepared.unpacked);
    // Without the working folder nothing was unpacked to read. The first call reads the
    // unpacked image; later calls return what it read.
    if (work_dir.isValid())
        prepared.carried = desired_FW_info(work_file_path(file_name::firmware_bin));
    return prepared;
}
