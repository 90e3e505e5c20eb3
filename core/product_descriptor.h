// The interface through which the product module configures the engine. The engine never
// names the product: every name, the licence, the flags and three hooks come from here.
#pragma once
#include <windows.h>
#include <stdint.h>

enum ProductFlags : uint32_t {
  RunAfterSetup = 1,     // start the main program when the setup window has closed
  ProgramShortcuts = 2,  // Start-menu and desktop shortcuts for the main program
  HasHelp = 4,           // extract the help and give it a Start-menu shortcut
  AddOn = 16,            // install into the existing installation named by registryName
  HelpIsProgram = 32,    // with HasHelp: the help is baseName + "h.exe", not baseName + ".hlp"
};

// The order of the operations is the order of the object's table of operations.
class ProductDescriptor {
 public:
  virtual const char* GetProductName() = 0;
  virtual const char* GetProductTitle() = 0;
  virtual const char* GetVersionText() = 0;
  virtual const char* GetRegistryName() = 0;
  virtual const char* GetBaseName() = 0;
  virtual const char* GetLicenseText() = 0;
  virtual uint32_t GetFlags() = 0;
  virtual bool BeforeInstall() = 0;  // false cancels the setup before anything is written
  virtual int32_t GetExtraStepCount() = 0;
  virtual bool CopyExtraFiles() = 0;  // its result is the copy's result
  virtual void AfterInstall(HKEY productKey) = 0;
  virtual void Reserved() {}  // never called
  // The version that the uninstall entry shows and deployment tools compare, such as
  // "1.0.0.6"; empty: the entry has none.
  virtual const char* GetDisplayVersion() { return ""; }
};

// True when every bit of mask is set in the descriptor's flags; asks GetFlags every time.
bool HasFlags(uint32_t mask);

// The product module's one descriptor object, created before SetupMain runs.
ProductDescriptor& CreateProductDescriptor();
