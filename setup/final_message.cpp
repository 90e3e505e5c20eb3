/*
 * Shows the closing message; the desktop icon hint is added only when the product has shortcuts
 * and context.startProduct is 0, so that field must be settled before the call.
 */
#include "setup/final_message.h"

#include "core/product_descriptor.h"
#include "core/setup_context.h"
#include "setup/composed_text.h"
#include "support/text.h"
#include "ui/message_box.h"

void ShowFinalMessage(HWND window) {
  char text[kComposedTextSize];
  StrJoin(text, kComposedTextSize, context.productTitle, " successfully installed.", nullptr);
  if (HasFlags(ProgramShortcuts) && context.startProduct == 0) {
    // Composed on its own first because it names the product twice.
    char howToStart[kComposedTextSize];
    StrJoin(howToStart, kComposedTextSize, "\r\n\r\nYou can start ", context.productName,
            " by double-clicking\r\non the ", context.productName, " icon on your desktop.", nullptr);
    StrAppend(text, kComposedTextSize, howToStart);
  }
  ShowInfoMessage(window, text);
}
