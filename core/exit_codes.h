// The numbers a setup or an uninstaller ends with: Windows' own error codes, which scripts and
// deployment tools already understand.
#pragma once
#include <stdint.h>

constexpr uint32_t kExitInstalled = 0;          // ERROR_SUCCESS
constexpr uint32_t kExitBadOption = 87;         // ERROR_INVALID_PARAMETER: an unknown or malformed option
constexpr uint32_t kExitFolderRefused = 267;    // ERROR_DIRECTORY: a folder the folder rule refuses
constexpr uint32_t kExitNeedsAdministrator = 740;  // ERROR_ELEVATION_REQUIRED: no rights, and no one to ask
constexpr uint32_t kExitCancelled = 1602;       // ERROR_INSTALL_USEREXIT: cancelled, or the licence declined
constexpr uint32_t kExitFailed = 1603;          // ERROR_INSTALL_FAILURE
constexpr uint32_t kExitAlreadyRunning = 1618;  // ERROR_INSTALL_ALREADY_RUNNING: another setup or uninstaller
constexpr uint32_t kExitCorruptSetup = 1620;    // ERROR_INSTALL_PACKAGE_INVALID: a damaged or incomplete setup file
constexpr uint32_t kExitRestartNeeded = 3010;   // ERROR_SUCCESS_REBOOT_REQUIRED: done, some files go at the restart
