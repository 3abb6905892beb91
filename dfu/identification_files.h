#pragma once

#include <QString>

// Where the identification of a unit puts what it reads from it. Units handled side by side
// each need files of their own.
struct IdentificationFiles
{
    QString otp;          // the OTP area
    QString fw_info;      // the first 2048 bytes of the flash
    QString option_bytes; // read only when the flash could not be read or written
};
