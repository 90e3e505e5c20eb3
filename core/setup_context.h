// The one process-wide record of installer state, zero at start, used by the one GUI thread.
#pragma once
#include <windows.h>
#include <stdint.h>

class ProductDescriptor;
struct PayloadEntry;

// The five subkeys of the Installed record, in this order.
enum InstalledCategory { Services = 0, Values = 1, Keys = 2, Files = 3, Directories = 4 };

constexpr int32_t kDirectorySize = 1024;  // programDir, dataDir and the other directory texts
constexpr int32_t kNameSize = 128;        // the descriptor's names

struct SetupContext {
  char launchPath[kDirectorySize];  // quoted main program, started after the window closed
  char programDir[kDirectorySize];
  char dataDir[kDirectorySize];  // empty: the data files go with the program files
  char startMenuDir[kDirectorySize];
  char desktopDir[kDirectorySize];
  char productName[kNameSize];
  char uninstallerName[kNameSize];
  char productTitle[kNameSize];
  char setupTitle[kNameSize];
  char baseName[kNameSize];  // empty for an add-on
  char registryName[kNameSize];
  char versionText[kNameSize];
  int32_t entryCount;
  const uint8_t* payloadData;
  HWND progressDialog;
  uint8_t startProduct;
  ProductDescriptor* descriptor;
  HKEY productKey;
  HKEY installedKey;
  const PayloadEntry* payloadDirectory;
  HKEY installedSubkeys[5];
  HWND mainWindow;
  // The end of the payload's data area: the decoder never reads at or beyond it.
  const uint8_t* payloadEnd;
  uint32_t exitCode;  // the process's exit code (core/exit_codes.h); 0 until a failure sets it
  // dataDir is the product's own: made by this install, or recorded as made by an earlier one.
  // Only such a folder is opened to every user and removed by the uninstaller.
  uint8_t ownDataFolder;
};

extern SetupContext context;
extern HINSTANCE moduleInstance;  // the setup executable; dialogs, icon and payload come from it
