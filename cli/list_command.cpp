#include "cli/list_command.h"

#include "cli/cli_arguments.h"
#include "cli/console_output.h"
#include "cli/cut_records.h"
#include "cli/exit_codes.h"
#include "cli/list_report.h"
#include "cli/unit_opening.h"
#include "cli/unit_survey.h"

#include "base/work_dir.h"

namespace {

int run_list(const CliRequest& request)
{
    const bool simulator = request.has(QStringLiteral("--simulator"));
    const OpenedUnits opened = open_units(request);
    if (!opened.opened)
        return exit_failure;
    const FW_Info& carried = opened.carried;
    // Each unit's uploads go to a folder of its own in the working directory.
    QList<SurveyedUnit> units = survey_units(opened.listing, carried, work_dir.path());
    // The simulator's units are not real: they have no records.
    if (!simulator)
        mark_cut_units(units);
    write_out(request.has(QStringLiteral("--json")) ? list_json(units, carried)
                                                    : list_text(units, carried).toUtf8());
    return units.isEmpty() ? exit_no_unit : exit_done;
}

} // namespace

const Command list_command = [] {
    Command command;
    command.name = QStringLiteral("list");
    command.description = QStringList{
        QStringLiteral("every connected unit: serial, bus path, product, installed revision and "
                       "what it needs; \"current\" is what the firmware's header claims (verify "
                       "reads the whole flash back), unless this station's records say that the "
                       "unit's last upgrade was cut: then it needs the upgrade (written in part)")};
    command.usage = QStringList{QStringLiteral("list [options]")};
    command.examples = QStringList{QStringLiteral("vfu list"), QStringLiteral("vfu list --json"),
                                   QStringLiteral("vfu -s list")};
    command.options = {json_document_option()};
    command.holds_units = true;
    command.run = run_list;
    return command;
}();
