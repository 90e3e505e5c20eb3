// The options a setup or an uninstaller takes, read from its command line. Portable: the
// arguments are split and unquoted by the rules of the Windows C runtime, so that
// /dir="C:\Deploy Here" and "/dir=C:\Deploy Here" are the same argument.
#pragma once
#include <stdint.h>

constexpr int32_t kOptionPathSize = 1024;  // a folder or log path from the command line, with its zero
constexpr int32_t kRefusedSize = 260;      // the option that was not understood, for its message
// Added by the setup to the command line of the process it starts under an administrator's
// logon: that process neither asks for a logon again nor waits for the product's lock, which
// the first process holds for it.
constexpr const char* kAsAdministratorOption = " /asadmin";

struct CommandLineOptions {
  bool quiet;    // no window at all
  bool passive;  // the setup screen and the progress only
  bool help;     // /? or /help: the options, nothing else
  bool asAdministrator;  // /asadmin, internal: started under the administrator's logon by the setup itself
  char programDir[kOptionPathSize];  // /dir=, empty when not given
  char dataDir[kOptionPathSize];     // /datadir=
  char logPath[kOptionPathSize];     // /log=
  char refused[kRefusedSize];        // set when the command line was refused: the argument
};

// Which options are understood: the setup's all, the uninstaller's only the quiet, passive
// and log options.
enum OptionSet { SetupOptionSet, UninstallerOptionSet };

extern CommandLineOptions commandLineOptions;  // this run's, read at start-up

// Copies the next argument from cursor into out (size bytes with its zero) and moves cursor
// past it; false when no argument is left. An argument longer than out is cut, and tooLong set.
bool NextArgument(const char*& cursor, char* out, int32_t size, bool& tooLong);

// Moves cursor past the program's name, the first item, which follows simpler rules: it ends
// at the closing quote when it starts with one, otherwise at white space.
void SkipProgramName(const char*& cursor);

// Fills options from a whole command line, program name first. False: an argument is unknown
// or malformed, and options.refused names the first such; the other arguments are read all the
// same, so that the refusal can be told in the mode and the log they ask for.
bool ParseCommandLine(const char* commandLine, OptionSet set, CommandLineOptions& options);
