#include "support/announcement.h"

#include <dde.h>

namespace {
// How long one window is given; the product's own programs take the message at once.
constexpr UINT kWindowTimeoutMs = 2000;
}  // namespace

void AnnounceToPrograms(HWND sender, const char* productName) {
  ATOM application = GlobalAddAtomA("QXINSTALL");
  ATOM topic = GlobalAddAtomA(productName);
  DWORD_PTR ignored;
  SendMessageTimeoutA(HWND_BROADCAST, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(sender), MAKELPARAM(application, topic),
                      SMTO_ABORTIFHUNG, kWindowTimeoutMs, &ignored);
  GlobalDeleteAtom(application);
  GlobalDeleteAtom(topic);
}
