/*
 * Finds what an option does for one command; the pointer returned points into that command's own
 * list.
 */
#include "cli/command.h"

#include <algorithm>

const OptionUse* Command::use_of(const QString& option) const
{
    const auto found =
        std::find_if(options.begin(), options.end(),
                     [&option](const OptionUse& use) { return use.option == option; });
    return found == options.end() ? nullptr : &*found;
}
