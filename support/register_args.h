// QX_REGISTER_ARGS: the setup's own helpers that are called from everywhere take their first
// three arguments in registers on 32-bit x86, where each call would otherwise store every
// argument on the stack (4 to 8 bytes of code apiece). Never for a Windows function or a
// callback that Windows calls. Portable: no Windows header; elsewhere it means nothing.
#pragma once

#if defined(__i386__)
#define QX_REGISTER_ARGS __attribute__((regparm(3)))
#else
#define QX_REGISTER_ARGS
#endif
