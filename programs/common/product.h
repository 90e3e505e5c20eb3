// The sample product's names, shared by its programs.
#pragma once

#include "core/maker.h"

#define QX_PRODUCT_NAME "QX Tarv"
#define QX_PRODUCT_TITLE "QX Tarv Trial Edition"
#define QX_VERSION_TEXT "Version 1.0 (Release 1.0.0.006)"
#define QX_PRODUCT_KEY QX_MAKER_KEY "\\QX Tarv"
#define QX_SERVICE_NAME "QXTARVR"
#define QX_PRODUCT_ICON 151
