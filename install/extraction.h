// Payload entries to files: one entry under a given name, and the engine's fixed copy list.
#pragma once

// Writes the entry sourceName (matched ignoring ASCII case) as programDir (or dataDir, when
// toDataDir and dataDir is set) + targetName; records it under "Files" first when record.
// True when the file was written completely; every failure has been shown to the user.
bool ExtractPayloadFile(const char* sourceName, const char* targetName, bool toDataDir, bool record);
bool ExtractFile(const char* targetName, bool toDataDir, bool record);  // entry named like the file
bool CopyProductFiles();  // the uninstaller, main program and help, then CopyExtraFiles
