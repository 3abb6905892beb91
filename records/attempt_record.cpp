/*
 * Turns attempt results into their stored names and back through one list, where a name's position
 * is its enum value, and works out the result of a record that may have no end.
 */
#include "records/attempt_record.h"

#include <QStringList>

namespace {

// In the order of the enum.
const QStringList result_names = {
    QStringLiteral("upgraded"), QStringLiteral("verified"), QStringLiteral("refused"),
    QStringLiteral("failed"),   QStringLiteral("cut"),      QStringLiteral("interrupted"),
    QStringLiteral("running"),
};

} // namespace

QString attempt_result_name(AttemptResult result)
{
    return result_names.at(int(result));
}

bool attempt_result_from_name(const QString& name, AttemptResult* result)
{
    // The match is exact and case-sensitive: "cut" is found at 4, which is AttemptResult::cut.
    const int index = result_names.indexOf(name);
    if (index < 0)
        return false;
    *result = AttemptResult(index);
    return true;
}

QStringList attempt_result_names()
{
    return result_names;
}

AttemptResult AttemptRecord::result() const
{
    if (ended)
        return end.result;
    return writer_running ? AttemptResult::running : AttemptResult::interrupted;
}
