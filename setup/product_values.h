// The product key: its install locations and its Installed record, which a later setup and the
// uninstaller find the product by. A product whose key, locations or record cannot be written
// could be neither found again nor removed, so it counts as not installed: each check below is
// false after its message, and the install is then undone.
#pragma once
#include <windows.h>

// Before the copy: the product key and its Installed key are created or opened (their handles
// in the context, the Installed subkeys reset), and "Location" is written at once, so that the
// files of a killed run can be found.
bool OpenProductKey();
// After the uninstall entry: "Location" and "DataLocation" (when there is a data folder), and
// every record written so far.
bool WriteProductValues();
// After the product's hook: the records it wrote.
bool InstalledRecordWritten();
