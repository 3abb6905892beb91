#pragma once

#include "cli/unit_survey.h"

#include <QByteArray>
#include <QList>
#include <QString>

// What "vfu list" prints: a table for people, or one JSON object for scripts. The JSON keys
// are documented in the README and stay as they are.
// The line that says the bus holds no unit to work on.
QString no_unit_line();

QString list_text(const QList<SurveyedUnit>& units, const FW_Info& carried);
QByteArray list_json(const QList<SurveyedUnit>& units, const FW_Info& carried);
