// Which install folders the setup may close or open, told from their text alone. Every path
// here is absolute, in its full long form and ends with a backslash (as the install folders
// are once settled); letters compare without regard to ASCII case. Portable: no Windows
// header, so the same code is tested natively.
#pragma once

// True when folder is inner itself or one of the folders that hold it.
bool FolderHolds(const char* folder, const char* inner);

// A drive's root ("C:\") or a network share's ("\\server\share\").
bool IsRootFolder(const char* folder);

// The program folder is closed, with everything in it, to all but administrators: never a
// root, nor the Windows or system folder or a folder that holds them.
bool MayCloseProgramFolder(const char* programDir, const char* windowsDir, const char* systemDir);

// The data folder is opened to every user: never a root, nor a folder that holds the program
// folder, nor the Windows or system folder, anything inside them or a folder that holds them.
bool MayOpenDataFolder(const char* dataDir, const char* programDir, const char* windowsDir,
                       const char* systemDir);
