// The maker's names, the same for every product the engine installs: the publisher, the
// Start-menu folder and the registry key under which each product keeps its own key.
#pragma once

#define QX_MAKER_NAME "QX Software"
// Below HKEY_LOCAL_MACHINE; a product's key is this + "\\" + its registryName.
#define QX_MAKER_KEY "Software\\" QX_MAKER_NAME
