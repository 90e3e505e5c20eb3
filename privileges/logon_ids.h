// The control ids of the administrator logon's template BECOMEADM, shared by the template
// (windres reads this file too: plain #defines only), the dialog's code and its tests. Its
// buttons are IDOK and IDCANCEL.
#pragma once

#define BECOMEADM_PROMPT 101
#define BECOMEADM_USER_NAME 102
#define BECOMEADM_PASSWORD 103
