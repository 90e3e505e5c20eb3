// A calling convention for the engine's own functions that many places call: their first
// three arguments travel in registers (EAX, EDX, ECX), which makes every call shorter. Never
// for a Windows function, a callback or a function whose address is taken: those keep the
// system's convention. Portable: elsewhere than on 32-bit x86 it changes nothing.
#pragma once

#if defined(__i386__)
#define QX_REGISTER_ARGS __attribute__((regparm(3)))
#else
#define QX_REGISTER_ARGS
#endif
