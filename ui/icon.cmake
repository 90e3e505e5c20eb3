# Icon group 151, the product mark, drawn by a script at build time. The product's own
# programs use the same file.
set(QX_ICON ${QX_GENERATED_DIR}/qxtarv.ico)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(OUTPUT ${QX_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QX_GENERATED_DIR}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/make_icon.py ${QX_ICON}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/make_icon.py
  COMMENT "Drawing the product icon"
  VERBATIM)
add_custom_target(qx_icon DEPENDS ${QX_ICON})
# windres reports no included files, so the resource script is rebuilt when the icon is.
set_property(SOURCE setup.rc APPEND PROPERTY OBJECT_DEPENDS ${QX_ICON})
