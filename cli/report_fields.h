#pragma once

#include "device/fw_info.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The pieces that every report of vfu writes the same way.

// A missing value is null in the JSON, never an empty text that a script could compare.
QJsonValue text_or_null(const QString& text);

// The status texts hold the reason on their first line and what to do on the others.
QString reason_of(const QString& advice);
QString fix_of(const QString& advice);

// The JSON's "carried" object: product, product_type and revision of the carried firmware.
QJsonObject carried_json(const FW_Info& carried);
