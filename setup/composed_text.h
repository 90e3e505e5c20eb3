// The room for the texts the install composes from its folders and the product's names:
// shortcut targets and names, the uninstall entry's key and command, the final message.
#pragma once
#include <stdint.h>

// Each such text has at most 511 characters; a folder that would make one longer is refused
// before anything is written.
constexpr int32_t kComposedTextSize = 512;
