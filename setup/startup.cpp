#include "setup/startup.h"

#include <commctrl.h>

#include "core/exit_codes.h"
#include "core/run_log.h"
#include "core/setup_context.h"
#include "core/uninstaller_name.h"
#include "integration/services.h"
#include "payload/payload_layout.h"
#include "privileges/privileges.h"
#include "setup/deployment.h"
#include "setup/install_sequence.h"
#include "setup/install_undo.h"
#include "support/text.h"
#include "support/windows_support.h"
#include "ui/directories.h"
#include "ui/message_box.h"
#include "ui/setup_screen.h"

namespace {
constexpr int32_t kMaxRegistryName = 60;  // uninstallerName holds 2 * (60 + 1) + ".exe"

// The descriptor's texts are constants of the product module; a name longer than its field
// is cut rather than allowed to overrun it.
void CopyName(char* field, const char* text) {
  int32_t n = StrLen(text);
  if (n > kNameSize - 1) n = kNameSize - 1;
  MemCopy(field, text, n);
  field[n] = 0;
}

// How many bytes from address on belong to the setup's own image: the payload is trusted
// only within them.
uint32_t ImageBytesFrom(const uint8_t* address) {
  auto* base = reinterpret_cast<const uint8_t*>(moduleInstance);
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  uint32_t offset = static_cast<uint32_t>(address - base);
  uint32_t size = nt->OptionalHeader.SizeOfImage;
  return offset < size ? size - offset : 0;
}

bool LocatePayload() {
  auto* payload = reinterpret_cast<const uint8_t*>(GetProcAddress(moduleInstance, QX_PAYLOAD_EXPORT));
  if (!payload) {
    context.exitCode = kExitCorruptSetup;
    ShowErrorMessage(nullptr, "Cannot Access Source Files.");
    return false;
  }
  PayloadView view;
  if (!PayloadDigestMatches(payload, ImageBytesFrom(payload)) || !WalkPayload(payload, view)) {
    context.exitCode = kExitCorruptSetup;
    ShowErrorMessage(nullptr, "The file has been corrupted in transfer.\r\nRedownload the installer.");
    return false;
  }
  context.payloadDirectory = view.directory;
  context.entryCount = view.entryCount;
  context.payloadData = view.data;
  context.payloadEnd = view.end;
  return true;
}

bool CreateSetupWindow() {
  WNDCLASSA windowClass = {};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = SetupWindowProc;
  windowClass.hInstance = moduleInstance;
  windowClass.hIcon = LoadIconA(moduleInstance, MAKEINTRESOURCEA(151));
  windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
  windowClass.lpszClassName = "SetupScreen32";
  if (!RegisterClassA(&windowClass)) return false;
  context.mainWindow = CreateWindowExA(0, "SetupScreen32", context.setupTitle, WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT,
                                       CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, moduleInstance, nullptr);
  if (!context.mainWindow) return false;
  ShowWindow(context.mainWindow, SW_SHOWMAXIMIZED);
  return true;
}
}  // namespace


void InitModules() {
  InitCaseTable();
  LoadFreeSpaceFunction();
  InitPrivileges();
  messageCaption[0] = 0;
  InitCommonControls();
  BuildNameAlphabet();
  LoadServiceFunctions();
}

void SetupMain(ProductDescriptor& descriptor) {
  context.descriptor = &descriptor;
  context.startProduct = 0;
  CopyName(context.productName, descriptor.GetProductName());
  CopyName(context.registryName, descriptor.GetRegistryName());
  CopyName(context.versionText, descriptor.GetVersionText());

  int32_t encoded = StrLen(context.registryName);
  if (encoded > kMaxRegistryName) encoded = kMaxRegistryName;
  MakeUninstallerName(context.registryName, context.uninstallerName, encoded + 1);
  StrCat(context.uninstallerName, ".exe");

  CopyName(context.setupTitle, context.productName);
  StrAppend(context.setupTitle, sizeof messageCaption, " Setup");
  SetMessageCaption(context.setupTitle);
  CopyName(context.productTitle, descriptor.GetProductTitle());
  if (!HasFlags(AddOn)) CopyName(context.baseName, descriptor.GetBaseName());

  if (!StartRun()) return FinishRun();
  // A quiet run has no window at all: no screen, and the sequence runs here and now.
  bool quiet = runMode == RunMode::Quiet;
  if (!quiet) BuildSetupScreen(context.setupTitle, context.productTitle, context.versionText);
  if (!LocatePayload()) return FinishRun();
  if (quiet) {
    RunInstallSequence(nullptr);
    return FinishRun();
  }
  if (!CreateSetupWindow()) {
    context.exitCode = kExitFailed;
    return FinishRun();
  }
  PostMessageA(context.mainWindow, WM_RUNSETUP, 0, 0);

  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (IsDialogMessageA(context.mainWindow, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }

  ReleaseSetupScreen();
  if (context.startProduct == 1) RunProgram(context.launchPath);
  FinishRun();
}

LRESULT CALLBACK SetupWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCHITTEST:
      return HTCLIENT;  // every point is client area: the window cannot be moved or sized
    case WM_DESTROY:
      PostQuitMessage(0);
      break;
    case WM_PAINT:
      PaintSetupScreen(window);
      break;
    case WM_COMMAND:
      DestroyWindow(window);
      break;
    case WM_CLOSE:
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION:
      // While files are copied the run neither closes nor lets the session end in the middle.
      if (HoldEndDuringCopy(window, message, wParam)) return 0;
      break;
    case WM_RUNSETUP:
      // Default processing of this private message is 0 too, so every outcome answers 0.
      RunInstallSequence(window);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
