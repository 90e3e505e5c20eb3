// The licence agreement of QX Tarv Trial Edition: plain ANSI, lines separated by CR LF.
#pragma once

extern const char kQxTarvLicence[];
