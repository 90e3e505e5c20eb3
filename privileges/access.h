// Access on what the setup creates. The data-files directory is opened to every user for
// modification; the program directory, which holds a service that runs as LocalSystem, is
// given a protected ACL that only administrators and the system may change.
#pragma once

void GrantDataDirectoryAccess(const char* path);  // inherited modify entry for Everyone
void ProtectProgramDirectory(const char* path);   // Administrators, SYSTEM full; Users read and execute
