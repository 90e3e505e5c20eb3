# The Deflate decoder against zlib and libdeflate, and against hand-built streams.
add_native_test(deflate_test deflate_test.cpp deflate_corpus.cpp
  LIBS qx_payload_checked ZLIB::ZLIB PkgConfig::LIBDEFLATE)
