// The announcement to running programs that a product's setup starts, or that its uninstaller
// removes it: a DDE initiate for the application "QXINSTALL" with the product's name as topic,
// sent to every top-level window. The product's own programs close when they see it, so that
// their files can be replaced or removed.
#pragma once
#include <windows.h>

// sender: the announcing window, or null. Each window is given a short time to take the
// message, and a window whose program has stopped reading its messages is skipped, so that
// no other program on the desktop can hold the announcer up.
void AnnounceToPrograms(HWND sender, const char* productName);
