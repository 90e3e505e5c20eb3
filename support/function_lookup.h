// Looking up a system function by name at run time, for the systems that lack it: the result
// goes into an entry of a table of typed pointers, which tests may fill with their own
// functions instead. Each entry is named after the function it holds (table.OpenServiceA
// holds OpenServiceA), so QX_LOOK_UP takes both the name and the type from the entry and
// neither can be given wrong. Header only: the product's programs use it as well as the setup.
#pragma once
#include <windows.h>

#include <initializer_list>

// Fills entry with the function name of library, null where the library lacks it; true when
// it was found.
template <typename Function>
inline bool LookUpFunction(HMODULE library, const char* name, Function& entry) {
  entry = reinterpret_cast<Function>(GetProcAddress(library, name));
  return entry != nullptr;
}

// Fills table.Name with the function Name of library, typed as the system declares Name: an
// entry of another type does not compile. True when it was found.
#define QX_LOOK_UP(library, table, Name) LookUpFunction<decltype(&::Name)>(library, #Name, (table).Name)

// One member of a group of functions looked up together: its name and its table entry.
struct NamedFunction {
  const char* name;
  void* entry;  // a pointer of the function's own type
};

// The group member table.Name, typed as the system declares Name: an entry of another type
// does not compile.
template <typename Function>
inline NamedFunction NamedEntry(const char* name, Function& entry) {
  return {name, &entry};
}
#define QX_FUNCTION(table, Name) NamedEntry<decltype(&::Name)>(#Name, (table).Name)

// Fills every member of the group with its function of library, null where the library lacks
// it; true when each one was found, since a group counts only whole.
inline bool LookUpGroup(HMODULE library, std::initializer_list<NamedFunction> group) {
  bool all = true;
  for (const NamedFunction& member : group) {
    FARPROC function = GetProcAddress(library, member.name);
    __builtin_memcpy(member.entry, &function, sizeof function);
    all &= function != nullptr;
  }
  return all;
}
