#include "setup/product_shortcuts.h"

#include "core/install_journal.h"
#include "core/maker.h"
#include "core/product_descriptor.h"
#include "core/setup_context.h"
#include "integration/shortcuts.h"
#include "setup/composed_text.h"
#include "setup/step_refusal.h"
#include "support/shell_functions.h"
#include "support/text.h"
#include "support/windows_support.h"

bool PrepareShortcutFolders() {
  GetShellFolder("Programs", context.startMenuDir);
  if (context.startMenuDir[0]) {
    StrCat(context.startMenuDir, QX_MAKER_NAME);
    // Only a folder this run makes is noted for the undo, never a file that stands there.
    DWORD refusal = ERROR_SUCCESS;
    if (GetFileAttributesA(context.startMenuDir) == INVALID_FILE_ATTRIBUTES && !NoteCreatedFolder(context.startMenuDir))
      refusal = GetLastError();
    else if (!CreateDirectoryA(context.startMenuDir, nullptr))
      refusal = GetLastError();
    if (!DirectoryExists(context.startMenuDir)) {
      ShowStepRefusal("Start menu folder ", context.startMenuDir, "created", refusal);
      return false;
    }
    AddBackslash(context.startMenuDir);
  }
  GetShellFolder("Desktop", context.desktopDir);
  return true;
}

namespace {
// A shortcut without arguments; false after the message when its file cannot be written.
bool Shortcut(const char* target, const char* name, const char* folder, const char* kind) {
  DWORD refusal = CreateShortcut(target, nullptr, name, folder, kind);
  if (refusal == ERROR_SUCCESS) return true;
  char path[kDirectorySize + kNameSize];
  StrJoin(path, sizeof path, folder, name, ".lnk", nullptr);
  ShowStepRefusal("shortcut ", path, "created", refusal);
  return false;
}
}  // namespace

bool CreateProductShortcuts() {
  if (!LoadShellFunctions()) return true;
  shellFunctions.CoInitialize(nullptr);
  // The folders were checked to leave room for every target.
  char target[kComposedTextSize];
  char name[kComposedTextSize];
  bool made = true;
  if (HasFlags(ProgramShortcuts)) {
    StrJoin(target, kComposedTextSize, context.programDir, context.baseName, ".exe", nullptr);
    made = Shortcut(target, context.productName, context.startMenuDir, "Application") &&
           Shortcut(target, context.productName, context.desktopDir, "Icon");
  }
  if (made && HasFlags(HasHelp)) {
    StrJoin(target, kComposedTextSize, context.programDir, context.baseName, HasFlags(HelpIsProgram) ? "h.exe" : ".hlp",
            nullptr);
    StrJoin(name, kComposedTextSize, context.productName, " Help", nullptr);
    made = Shortcut(target, name, context.startMenuDir, "Help");
  }
  if (made) {
    StrJoin(target, kComposedTextSize, context.programDir, context.uninstallerName, nullptr);
    StrJoin(name, kComposedTextSize, "Uninstall ", context.productName, nullptr);
    made = Shortcut(target, name, context.startMenuDir, "Uninstaller");
  }
  shellFunctions.CoUninitialize();
  return made;
}
