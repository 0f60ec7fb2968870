# Debian packages through CPack (scripts/package): one package per install component.
#   zandrel          the library module, its window helper, zandrel, manual page, completion,
#                    catalogues; dependencies from the shared libraries they link
#   zandrel-dev      the header and the pkg-config file
#   zandrel-dbg      the debug information of the three binaries
#   python3-zandrel  the Python binding
# With ZANDREL_DEBIAN_DOCS each package also gets the documentation Debian asks of every
# package: its copyright file and changelog, and the manual page compressed.
option(ZANDREL_DEBIAN_DOCS "Install the documentation files of the Debian packages" OFF)
set(zandrel_maintainer "libzandrel maintainers <maintainers@users.noreply.c-seed-463c5579.example>")
set(zandrel_packages runtime zandrel dev zandrel-dev debug zandrel-dbg python python3-zandrel)

if(ZANDREL_DEBIAN_DOCS)
  string(TIMESTAMP zandrel_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(pairs ${zandrel_packages})
  while(pairs)
    list(POP_FRONT pairs component package)
    set(doc ${CMAKE_BINARY_DIR}/debian-doc/${package})
    file(MAKE_DIRECTORY ${doc})
    configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/copyright ${doc}/copyright COPYONLY)
    file(WRITE ${doc}/changelog
      "${package} (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
      "  * Release ${PROJECT_VERSION}.\n\n"
      " -- ${zandrel_maintainer}  ${zandrel_date}\n")
    add_custom_command(OUTPUT ${doc}/changelog.gz COMMAND gzip -9nkf ${doc}/changelog DEPENDS ${doc}/changelog)
    list(APPEND zandrel_doc_files ${doc}/changelog.gz)
    install(FILES ${doc}/copyright ${doc}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
            COMPONENT ${component})
  endwhile()
  add_custom_target(zandrel_debian_docs ALL DEPENDS ${zandrel_doc_files})
  # Debian ships manual pages compressed; runs after tools/zandrel installed the page.
  install(CODE "execute_process(COMMAND gzip -9nf \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1/zandrel.1\" COMMAND_ERROR_IS_FATAL ANY)"
          COMPONENT runtime)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zandrel)
set(CPACK_PACKAGE_VENDOR "libzandrel")
set(CPACK_PACKAGE_CONTACT "${zandrel_maintainer}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev debug python)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME zandrel)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "mouse test component for hardware-diagnostics front ends
libzandrel is a test component that a diagnostics front end loads with dlopen:
it finds the machine's mice in the kernel's input-device list and runs the
Mouse Pointer Test in a full-screen window. This package holds the library
module, its window helper, the command-line front end zandrel and the
translation catalogues.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME zandrel-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "zandrel (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_DESCRIPTION "mouse test component for hardware-diagnostics front ends - development files
The C and C++ header of libzandrel, with its prescribed entry points and the
zandrel_ layer for hosts in any language, and the pkg-config file that names
the library module, its window helper and the catalogue directory.")

set(CPACK_DEBIAN_DEBUG_PACKAGE_NAME zandrel-dbg)
set(CPACK_DEBIAN_DEBUG_PACKAGE_SECTION debug)
set(CPACK_DEBIAN_DEBUG_PACKAGE_DEPENDS "zandrel (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEBUG_DESCRIPTION "mouse test component for hardware-diagnostics front ends - debug information
The debug information of the library module, its window helper and zandrel,
kept under their build IDs, where gdb finds it.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-zandrel)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3, zandrel (>= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "mouse test component for hardware-diagnostics front ends - Python binding
A pure Python module over libzandrel's C layer: zandrel.Component identifies
the mice, runs the Mouse Pointer Test and answers its prompts.")
include(CPack)
