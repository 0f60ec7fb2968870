# Where an installed tree puts the pieces a host needs, and how its binaries are stripped.
#   runtime: ${libdir}/zandrel/libzandrel.so and the window helper beside it, zandrel, its
#            manual page and completion, the catalogues (everything installed without a component)
#   dev:     include/zandrel/zandrel.h and ${libdir}/pkgconfig/zandrel.pc
#   debug:   the binaries' debug information, lib/debug/.build-id/xx/yyyy.debug, where gdb
#            looks for it by build ID
# The module directory is not one the dynamic linker searches: a host links with the run path
# zandrel.pc gives, or loads the path it names.
install(TARGETS zandrel LIBRARY DESTINATION ${ZANDREL_MODULE_DIR} COMPONENT runtime)
install(FILES ${CMAKE_SOURCE_DIR}/include/zandrel/zandrel.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zandrel COMPONENT dev)
configure_file(${CMAKE_SOURCE_DIR}/cmake/zandrel.pc.in ${CMAKE_BINARY_DIR}/zandrel.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/zandrel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# The binaries as built keep their debug information; the installed ones are stripped and
# their debug information goes to the debug component (same build ID, so gdb pairs them).
find_program(ZANDREL_OBJCOPY NAMES ${CMAKE_OBJCOPY} objcopy REQUIRED)
set(zandrel_stripped
  "$<TARGET_FILE:zandrel>|${ZANDREL_MODULE_DIR}/$<TARGET_FILE_NAME:zandrel>"
  "$<TARGET_FILE:zandrel_pointer_window>|${ZANDREL_HELPER_DIR}/$<TARGET_FILE_NAME:zandrel_pointer_window>")
if(TARGET zandrel_cli)
  list(APPEND zandrel_stripped "$<TARGET_FILE:zandrel_cli>|${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:zandrel_cli>")
endif()
foreach(component runtime debug)
  install(CODE "
    set(objcopy \"${ZANDREL_OBJCOPY}\")
    set(debug_dir lib/debug)
    set(pairs \"${zandrel_stripped}\")
    set(component ${component})
    include(\"${CMAKE_SOURCE_DIR}/cmake/StripInstalled.cmake\")" COMPONENT ${component})
endforeach()
