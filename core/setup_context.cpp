/*
 * Holds the shared setup state; HasFlags needs context.descriptor set first.
 */
#include "core/setup_context.h"

#include "core/product_descriptor.h"

SetupContext context;
HINSTANCE moduleInstance;

bool HasFlags(uint32_t mask) { return (context.descriptor->GetFlags() & mask) == mask; }
