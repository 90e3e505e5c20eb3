#include "core/command_line.h"

#include "support/text.h"

CommandLineOptions commandLineOptions;

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Appends c to out while there is room; counts what would not fit.
struct ArgumentWriter {
  char* out;
  int32_t size;
  int32_t length = 0;
  bool tooLong = false;
  void Put(char c) {
    if (length < size - 1)
      out[length++] = c;
    else
      tooLong = true;
  }
};

// text with the option's name removed when it starts with name, case ignored, and then
// ends or goes on with "=": value points after the "=", or at the empty end.
bool MatchOption(const char* text, const char* name, const char*& value, bool& hasValue) {
  int32_t n = StrLen(name);
  char head[16];
  if (n >= static_cast<int32_t>(sizeof head) || StrLen(text) < n) return false;
  MemCopy(head, text, n);
  head[n] = 0;
  if (StrCompareText(head, name) != 0) return false;
  if (text[n] == 0) {
    hasValue = false;
    value = text + n;
    return true;
  }
  if (text[n] != '=') return false;
  hasValue = true;
  value = text + n + 1;
  return true;
}

// A folder or file option: a value must be there, and not empty.
bool TakePath(const char* value, bool hasValue, char* field) {
  if (!hasValue || !value[0] || StrLen(value) >= kOptionPathSize) return false;
  StrCopy(field, value);
  return true;
}

bool TakeOption(const char* text, OptionSet set, CommandLineOptions& options) {
  if (text[0] != '/' && text[0] != '-') return false;
  const char* name = text + 1;
  const char* value;
  bool hasValue;
  bool setup = set == SetupOptionSet;
  if (MatchOption(name, "quiet", value, hasValue) || (setup && MatchOption(name, "s", value, hasValue))) {
    options.quiet = true;
    return !hasValue;
  }
  if (MatchOption(name, "passive", value, hasValue)) {
    options.passive = true;
    return !hasValue;
  }
  if (MatchOption(name, "log", value, hasValue)) return TakePath(value, hasValue, options.logPath);
  if (!setup) return false;
  if (MatchOption(name, "?", value, hasValue) || MatchOption(name, "help", value, hasValue)) {
    options.help = true;
    return !hasValue;
  }
  if (MatchOption(name, "asadmin", value, hasValue)) {
    options.asAdministrator = true;
    return !hasValue;
  }
  if (MatchOption(name, "dir", value, hasValue)) return TakePath(value, hasValue, options.programDir);
  if (MatchOption(name, "datadir", value, hasValue)) return TakePath(value, hasValue, options.dataDir);
  return false;
}
}  // namespace

void SkipProgramName(const char*& cursor) {
  while (IsBlank(*cursor)) ++cursor;
  if (*cursor == '"') {
    ++cursor;
    while (*cursor && *cursor != '"') ++cursor;
    if (*cursor) ++cursor;
  } else {
    while (*cursor && !IsBlank(*cursor)) ++cursor;
  }
}

bool NextArgument(const char*& cursor, char* out, int32_t size, bool& tooLong) {
  while (IsBlank(*cursor)) ++cursor;
  if (!*cursor) return false;
  ArgumentWriter writer = {out, size};
  bool quoted = false;
  while (*cursor && (quoted || !IsBlank(*cursor))) {
    if (*cursor == '\\') {
      int32_t backslashes = 0;
      while (*cursor == '\\') {
        ++backslashes;
        ++cursor;
      }
      if (*cursor == '"') {
        // 2n backslashes and a quote: n backslashes, and the quote opens or closes;
        // 2n + 1: n backslashes and a quote of the argument's own.
        for (int32_t i = 0; i < backslashes / 2; ++i) writer.Put('\\');
        if (backslashes % 2) {
          writer.Put('"');
          ++cursor;
        }
      } else {
        for (int32_t i = 0; i < backslashes; ++i) writer.Put('\\');
      }
      continue;
    }
    if (*cursor == '"') {
      ++cursor;
      // Inside quotes a doubled quote stands for one, and the quotes stay open.
      if (quoted && *cursor == '"') {
        writer.Put('"');
        ++cursor;
      } else {
        quoted = !quoted;
      }
      continue;
    }
    writer.Put(*cursor++);
  }
  out[writer.length] = 0;
  tooLong = writer.tooLong;
  return true;
}

bool ParseCommandLine(const char* commandLine, OptionSet set, CommandLineOptions& options) {
  options = CommandLineOptions{};
  const char* cursor = commandLine ? commandLine : "";
  SkipProgramName(cursor);
  char argument[kOptionPathSize + 16];
  bool tooLong;
  // The arguments after a refused one are still read: the mode and the log they ask for
  // are those in which the refusal is told.
  while (NextArgument(cursor, argument, sizeof argument, tooLong)) {
    if ((tooLong || !TakeOption(argument, set, options)) && !options.refused[0]) {
      argument[kRefusedSize - 1] = 0;  // named in a message, cut to fit it
      StrCopy(options.refused, argument[0] ? argument : "\"\"");
    }
  }
  return !options.refused[0];
}
