#pragma once

#include "dfu/identification_files.h"
#include "dfu/unit_selector.h"

#include <QString>

// Every unit's files go to a folder of its own, named after its USB serial. The serial comes
// from the unit itself; the listing passes only hex serials today, but the folder does not
// rely on that: only letters, digits, "-" and "_" are used as they are, every other byte of
// its UTF-8 form as "%" and two hex digits. Two serials never share a folder, and no folder
// lies outside the root.
QString unit_folder_name(const QString& serial);

// The unit's folder under root, made if missing, and its identification files there. Units
// that share a serial get a folder each: the name holds the unit's place as well, when known.
IdentificationFiles unit_files(const QString& root, const UnitSelector& unit);
