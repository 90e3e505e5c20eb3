// The values of the uninstall entry that the system's list of programs and deployment tools
// read, besides its name and its uninstall command.
#pragma once
#include <windows.h>

// Writes them into the open entry key, once the product's files are all in place.
void WriteEntryDetails(HKEY entry);
