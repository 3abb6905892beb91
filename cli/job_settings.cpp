#include "cli/job_settings.h"

#include "base/work_dir.h"
#include "cli/cli_arguments.h"
#include "cli/unit_opening.h"

JobSettings job_settings(const CliRequest& request, const FW_Info& carried)
{
    JobSettings settings;
    settings.write = request.command->name != QLatin1String("verify");
    settings.force = request.has(QStringLiteral("--force"));
    settings.allow_blank_otp = request.has(QStringLiteral("--allow-blank-otp"));
    settings.carried = carried;
    settings.image_path = work_file_path(file_name::firmware_bin);
    settings.upload_root = work_dir.path();
    settings.listing_log = listing_log(request);
    return settings;
}

QList<OptionUse> job_options(bool writes)
{
    QList<OptionUse> options = {
        {QStringLiteral("--operator"), QStringLiteral("who works the bench, for the records")},
        {QStringLiteral("--station"),
         QStringLiteral("the bench, for the records (default: the host name)")},
    };
    if (writes) {
        options += {
            {QStringLiteral("--force"),
             QStringLiteral("rewrite units that hold the carried revision too")},
            {QStringLiteral("--allow-blank-otp"),
             QStringLiteral("write units whose identity area is blank")},
        };
    }
    return options;
}
