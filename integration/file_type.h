#pragma once

#include "support/register_args.h"

// Registers extension (may be null) as baseName + "." + typeWord under HKLM\Software\Classes,
// with the icon iconIndex (0 to 9) of programDir + (programName or baseName) + ".exe" and,
// unless noOpenCommand, an open command that passes the file to that program.
QX_REGISTER_ARGS void RegisterFileType(const char* extension, const char* typeWord, const char* description,
                                       const char* programName, int iconIndex, bool noOpenCommand);
