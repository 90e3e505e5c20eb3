#pragma once

// Registers extension (may be null) as baseName + "." + typeWord under HKLM\Software\Classes,
// with the icon iconIndex (0 to 9) of programDir + (programName or baseName) + ".exe" and,
// unless noOpenCommand, an open command that passes the file to that program. A key or value
// the registry refuses fails the install (message, exit code) and gives false; texts that would
// not fit write nothing, as before, and give true.
bool RegisterFileType(const char* extension, const char* typeWord, const char* description,
                      const char* programName, int iconIndex, bool noOpenCommand);
