#pragma once

#include "base/status_texts.h"
#include "device/device_info.h"
#include "device/fw_info.h"
#include "device/unit_verdict.h"
#include "dfu/dfu_commands.h"

#include <QList>
#include <QString>

// One unit as the survey found it.
struct SurveyedUnit
{
    QString serial; // empty for a unit that the tool was not allowed to open
    QString path;   // on the bus, as the tool lists it; empty when unknown
    DeviceInfo info;
    UnitNeed need = UnitNeed::cannot_be_opened;
    StatusText advice;          // why and what to do, as the window says it; empty when all is well
    QString detail;             // the tool's own words on a failed identification
    QStringList same_serial_as; // the places of other units that report the same serial
    // Its header names the carried revision, but its last write on record was cut.
    bool written_in_part = false;
};

// Identifies every unit of the listing, each into files of its own in a folder named by its
// serial (and place) under upload_root, and judges what it needs against the carried firmware.
QList<SurveyedUnit> survey_units(const UnitListing& listing, const FW_Info& carried,
                                 const QString& upload_root);

// Identifies one unit of a listing as survey_units does, into the same files.
SurveyedUnit survey_listed_unit(const ListedUnit& listed, const FW_Info& carried,
                                const QString& upload_root);
