# Builds the Windows programs with the mingw-w64 toolchain in build/windows and joins their
# Wine tests to this build's ctest run.
include(ExternalProject)
set(QX_WINDOWS_BINARY_DIR ${CMAKE_BINARY_DIR}/windows)
ExternalProject_Add(windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${QX_WINDOWS_BINARY_DIR}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-i686.cmake
    -DCMAKE_BUILD_TYPE=MinSizeRel
    -DQX_PACK=$<TARGET_FILE:qxpack>
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  DEPENDS qxpack
  USES_TERMINAL_BUILD ON)
file(WRITE ${CMAKE_BINARY_DIR}/windows-tests.cmake "subdirs(\"${QX_WINDOWS_BINARY_DIR}\")\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/windows-tests.cmake)
