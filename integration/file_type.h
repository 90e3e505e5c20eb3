#pragma once

// Registers extension (may be null) as baseName + "." + typeWord under HKLM\Software\Classes.
void RegisterFileType(const char* extension, const char* typeWord, const char* description,
                      const char* programName, int iconIndex, bool noOpenCommand);
