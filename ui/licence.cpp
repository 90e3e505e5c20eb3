#include "ui/licence.h"

#include "core/product_descriptor.h"
#include "core/setup_context.h"
#include "ui/control_ids.h"
#include "ui/dialog_support.h"

namespace {
INT_PTR CALLBACK LicenceProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      CentreWindow(dialog);
      InvalidateRect(context.mainWindow, nullptr, TRUE);  // the setup screen behind the dialog
      SetDlgItemTextA(dialog, LICENCE_TEXT, context.descriptor->GetLicenseText());
      return TRUE;  // Windows sets the focus itself
    case WM_COMMAND:
      // The result is the button's id: accepted (1); declined (2), from the Cancel button, Escape,
      // and Enter through the default button.
      if (LOWORD(wParam) == LICENCE_ACCEPT || LOWORD(wParam) == LICENCE_DECLINE) EndDialog(dialog, LOWORD(wParam));
      return 0;
    case WM_CLOSE:
      EndDialog(dialog, LICENCE_DECLINE);
      return 0;
  }
  return 0;
}
}  // namespace

int ShowLicence(HWND owner) { return static_cast<int>(RunDialog("LICENSE", owner, LicenceProc, 0)); }
