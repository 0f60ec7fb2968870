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

# The Python binding, where the system's Python finds it: Debian's python3 reads
# /usr/lib/python3/dist-packages and, for other prefixes, PREFIX/lib/python3.N/dist-packages.
find_program(ZANDREL_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
set(python_version 3)
if(ZANDREL_SYSTEM_PYTHON)
  execute_process(COMMAND ${ZANDREL_SYSTEM_PYTHON} -c "import sys; print('%d.%d' % sys.version_info[:2])"
                  OUTPUT_VARIABLE python_version OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(python_default lib/python3/dist-packages)
else()
  set(python_default lib/python${python_version}/dist-packages)
endif()
set(ZANDREL_PYTHON_DIR ${python_default} CACHE STRING "Where the Python package zandrel is installed, below the prefix")
# The installed package finds the installed library module relative to itself.
file(RELATIVE_PATH library_from_python ${CMAKE_INSTALL_PREFIX}/${ZANDREL_PYTHON_DIR}/zandrel
     ${CMAKE_INSTALL_FULL_LIBDIR}/zandrel/libzandrel.so)
file(WRITE ${CMAKE_BINARY_DIR}/python/zandrel/_installed.py
     "# Written by the build: where the library module is, seen from this package.\n"
     "LIBRARY_FROM_PACKAGE = \"${library_from_python}\"\n")
install(FILES ${CMAKE_SOURCE_DIR}/python/zandrel/__init__.py ${CMAKE_BINARY_DIR}/python/zandrel/_installed.py
        DESTINATION ${ZANDREL_PYTHON_DIR}/zandrel COMPONENT python)
