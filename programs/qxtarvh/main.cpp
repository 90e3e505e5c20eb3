// QXTarvh.exe, the product's help program: the help text in a window.
#include <windows.h>

#include "programs/common/product.h"
#include "programs/common/product_window.h"

namespace {
enum { kHelpText = 100 };

// The title and version are spelled out here, not taken from product.h, so a new release has to
// change both places. An edit control starts a new line at "\r\n", not at a lone "\n".
const char kHelp[] =
    "QX Tarv Trial Edition\r\n"
    "Version 1.0 (Release 1.0.0.006)\r\n"
    "\r\n"
    "QX Tarv carries your mail through an HTTP gateway when the network lets no SMTP\r\n"
    "connection through.\r\n"
    "\r\n"
    "The gateway service\r\n"
    "The service \"QX Tarv Trial Edition\" (QXTARVR) starts with Windows and works in the\r\n"
    "background; it needs no window. Stop or start it in the Services list of the\r\n"
    "Control Panel. While it runs it keeps a small heartbeat file in the program folder,\r\n"
    "which only administrators may change; it never writes into the data folder.\r\n"
    "\r\n"
    "Configuration files\r\n"
    "Files with the extension .qxt are QX Tarv configuration files.\r\n"
    "\r\n"
    "Removing QX Tarv\r\n"
    "Choose \"Uninstall QX Tarv\" in the Start menu, or remove it in Add/Remove Programs.\r\n"
    "Files that you made in the data folder are kept.";

void CreateControls(HWND window) {
  // A read-only edit control asks for its colours with WM_CTLCOLORSTATIC, so WindowProc gives it
  // the same background as the labels.
  AddControl(window, "EDIT", kHelp, ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 12, 12, 456, 256,
             kHelpText);
  AddControl(window, "BUTTON", "Close", BS_DEFPUSHBUTTON | WS_TABSTOP, 388, 280, 80, 24, kCloseButton);
}
}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // The client size follows from the fixed positions in CreateControls: 388 + 80 + 12 = 480 across
  // and 280 + 24 + 12 = 316 down.
  return RunProductWindow(instance, {"QXTarvHelp", QX_PRODUCT_NAME " Help", 480, 316, CreateControls});
}
