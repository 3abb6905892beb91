#pragma once

#include "cli/command.h"

#include <QString>

class CentralAddress;
class RecordStore;

// "vfu records central|status|send": where this station's records go, and sending them now.
extern const Command records_command;

// The central address that the records file holds, as vfu records central kept it (empty text
// for none); false with *problem set when the file cannot be read, or holds one that no longer
// reads as an address.
bool kept_central_address(const RecordStore& store, QString* text, CentralAddress* address,
                          QString* problem);
