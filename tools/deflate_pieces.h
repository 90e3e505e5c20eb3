// Raw Deflate streams made piece by piece, so that the pieces of one large file can be
// compressed at the same time and joined into one stream.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct libdeflate_compressor;

// The bytes as one raw Deflate stream when it is smaller than they are, else nothing.
std::vector<uint8_t> DeflateWhole(libdeflate_compressor* compressor, const uint8_t* data, size_t length);

// One piece of a stream: the piece's own Deflate blocks, then, unless it is the last piece,
// its final-block bit cleared and an empty stored block that ends it on a byte boundary, as a
// sync flush does. Pieces joined in order are one raw Deflate stream of the bytes joined in
// order. Each piece is decoded again and compared with its bytes before it is returned;
// throws PackError when they differ.
std::vector<uint8_t> DeflatePiece(libdeflate_compressor* compressor, const uint8_t* data, size_t length, bool last);
