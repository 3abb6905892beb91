#pragma once

#include "device/fw_info.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The pieces that every report of vfu writes the same way.

// A missing value is null in the JSON, never an empty text that a script could compare.
QJsonValue text_or_null(const QString& text);

// The JSON's "carried" object: product, product_type and revision of the carried firmware.
QJsonObject carried_json(const FW_Info& carried);

// The version of the JSON documents' form: a script checks it before it reads on. It goes up
// only when a key changes its meaning or goes away; added keys leave it as it is.
constexpr int json_format = 1;

// Every JSON document's top: "format", "carried" (null when not known) and "units".
QJsonObject report_root(const QJsonValue& carried, const QJsonArray& units);
