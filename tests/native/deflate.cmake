# The Deflate decoder against zlib and libdeflate, against hand-built streams, and against the
# reference decoder it replaced.
add_portable_library(qx_deflate_reference deflate_reference.cpp)
target_link_libraries(qx_deflate_reference PUBLIC qx_payload qx_text)
target_link_libraries(qx_deflate_reference_checked PUBLIC qx_payload_checked qx_text_checked)
add_native_test(deflate_test deflate_test.cpp deflate_corpus.cpp
  LIBS qx_deflate_reference_checked qx_payload_checked ZLIB::ZLIB PkgConfig::LIBDEFLATE)

# The LZMA decoder and the x86 branch converter against liblzma.
pkg_check_modules(LIBLZMA REQUIRED IMPORTED_TARGET liblzma)
add_native_test(lzma_test lzma_test.cpp lzma_reference.cpp deflate_corpus.cpp LIBS qx_payload_checked PkgConfig::LIBLZMA)
