#pragma once

#include "report/report_figures.h"

#include <QtGlobal>

#include <array>

// How long each phase of an attempt takes the unit itself, for an image of image_bytes: the
// part's own time, which no tool or bench can go below, as a line to read the measured times
// against. In milliseconds, in the order of ReportRow::phase_ms (identify, write, return, read
// back).
std::array<qint64, phase_count> unit_pace_ms(qint64 image_bytes);
