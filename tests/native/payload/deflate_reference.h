// The setup's first Deflate decoder, one bit at a time down explicit code trees: small and
// plain, kept as the reference that the fast decoder in payload/inflate.h must agree with on
// every input (status, written, dropped, every byte, and the runs handed to a sink).
#pragma once
#include "payload/inflate.h"

InflateResult ReferenceInflate(uint8_t* destination, const uint8_t* source, const uint8_t* sourceEnd, int32_t size,
                               const InflateMemory& memory);
InflateResult ReferenceInflateToSink(const InflateSink& sink, uint8_t* window, int32_t windowSize,
                                     const uint8_t* source, const uint8_t* sourceEnd, int32_t size,
                                     const InflateMemory& memory);
