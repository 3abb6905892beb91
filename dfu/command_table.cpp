#include "dfu/command_table.h"

namespace {

const QString dfu_util = QStringLiteral("dfu-util");

// Every command addresses vendor 0483; the transfers also pick the bootloader's alternate
// setting and address. The callers append output files, the image or an address.
QMap<int, CommandLine> built_in_commands()
{
    return {
        {cmd_version, {dfu_util, {"-V"}}},
        {cmd_list, {dfu_util, {"-d", "0483", "-l"}}},
        {cmd_upload_OTP, {dfu_util, {"-d", "0483", "-a", "2", "-s", "0x1FFF7800:512", "-U"}}},
        {cmd_upload_FW_info, {dfu_util, {"-d", "0483", "-a", "0", "-s", "0x08000000:2048", "-U"}}},
        {cmd_upload_FW, {dfu_util, {"-d", "0483", "-a", "0"}}},
        {cmd_download_FW, {dfu_util, {"-d", "0483", "-a", "0", "-s", "0x08000000:leave", "-D"}}},
        {cmd_setup_config, {dfu_util, {}}},
        {cmd_upload_option_bytes,
         {dfu_util, {"-d", "0483", "-a", "1", "-s", "0x1FFFC000:16", "-U"}}},
    };
}

} // namespace

QMap<int, CommandLine> command_table = built_in_commands();
QString tool_directory;
