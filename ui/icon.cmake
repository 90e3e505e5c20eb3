# The product mark, drawn by a script at build time: every image for the product's own
# programs (qxtarv.ico), and for icon group 151 of the setup only the 16-colour images at
# 16 and 32 pixels, which every Windows version shows (qxtarv_setup.ico; see the script).
set(QX_ICON ${QX_GENERATED_DIR}/qxtarv.ico)
set(QX_SETUP_ICON ${QX_GENERATED_DIR}/qxtarv_setup.ico)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(OUTPUT ${QX_ICON} ${QX_SETUP_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QX_GENERATED_DIR}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/make_icon.py ${QX_ICON}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/make_icon.py ${QX_SETUP_ICON} 16:4 32:4
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/make_icon.py
  COMMENT "Drawing the product icon"
  VERBATIM)
add_custom_target(qx_icon DEPENDS ${QX_ICON} ${QX_SETUP_ICON})
# windres reports no included files, so the resource script is rebuilt when the icon is.
set_property(SOURCE setup.rc APPEND PROPERTY OBJECT_DEPENDS ${QX_SETUP_ICON})
