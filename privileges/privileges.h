// The privilege subsystem's start-up: security functions and the logon state.
#pragma once

void InitPrivileges();
