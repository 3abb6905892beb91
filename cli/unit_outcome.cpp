#include "cli/unit_outcome.h"

QString stopped_before_start()
{
    return QStringLiteral("Not started: vfu was stopped.");
}

QString result_name(UnitResult result)
{
    switch (result) {
    case UnitResult::upgraded:
        return QStringLiteral("upgraded");
    case UnitResult::verified:
        return QStringLiteral("verified");
    case UnitResult::refused:
        return QStringLiteral("refused");
    case UnitResult::cut:
        return QStringLiteral("cut");
    // Leaves the switch for the shared return, which also answers a value outside the enum.
    case UnitResult::failed:
        break;
    }
    return QStringLiteral("failed");
}
