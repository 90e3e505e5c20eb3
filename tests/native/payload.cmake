# The payload's formats: MD5, the layout, the Deflate decoder against zlib and libdeflate,
# against hand-built streams and against the reference decoder it replaced, and the LZMA
# decoder and the x86 branch converter against liblzma.
add_native_test(md5_test payload/md5_test.cpp LIBS qx_payload_checked)
add_native_test(payload_layout_test payload/payload_layout_test.cpp LIBS qx_payload_checked)

add_portable_library(qx_deflate_reference payload/deflate_reference.cpp)
target_link_libraries(qx_deflate_reference PUBLIC qx_payload qx_text)
target_link_libraries(qx_deflate_reference_checked PUBLIC qx_payload_checked qx_text_checked)
add_native_test(deflate_test payload/deflate_test.cpp payload/deflate_corpus.cpp
  LIBS qx_deflate_reference_checked qx_payload_checked ZLIB::ZLIB PkgConfig::LIBDEFLATE)

pkg_check_modules(LIBLZMA REQUIRED IMPORTED_TARGET liblzma)
add_native_test(lzma_test payload/lzma_test.cpp payload/lzma_reference.cpp payload/deflate_corpus.cpp
  LIBS qx_payload_checked PkgConfig::LIBLZMA)
