// The one function behind every export of the stub libraries: they stand for system libraries
// that lack some functions, and nothing calls them.
extern "C" int Stub() { return 0; }
