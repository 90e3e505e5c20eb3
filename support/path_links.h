// Whether a path leads through a junction, a symbolic link or a mount point: a folder that
// an ordinary user could have made, or replaced, so that it leads somewhere else.
#pragma once

// True when a folder on the way to path is a junction, a symbolic link or a mount point. The
// folders on the way are the prefixes of path that end before a backslash (or slash) after
// its root ("C:\", or "\\server\share\"), so a path that ends with a backslash has its last
// folder checked too. The check fails closed: a folder whose attributes cannot be read for
// any reason but its absence counts as a link, and so does a path without a drive or network
// root, or one too long to check. Once a folder does not exist, nothing below it does.
bool PathPassesThroughLink(const char* path);
