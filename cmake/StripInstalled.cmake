# Run by cmake --install (cmake/Install.cmake) with objcopy, debug_dir, component and pairs
# "built file|installed path relative to the prefix". The runtime component strips each
# installed binary; the debug component writes each built binary's debug information under its
# build ID.
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
foreach(pair ${pairs})
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 built)
  list(GET pair 1 installed)
  if(component STREQUAL "runtime")
    execute_process(COMMAND ${objcopy} --strip-unneeded --remove-section=.comment --remove-section=.note
                            "${root}/${installed}" COMMAND_ERROR_IS_FATAL ANY)
    continue()
  endif()
  # The build ID from the note, as hex: the file's name below .build-id.
  execute_process(COMMAND readelf -n "${built}" OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
  if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message(FATAL_ERROR "${built} has no build ID")
  endif()
  set(target "${root}/${debug_dir}/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug")
  get_filename_component(directory "${target}" DIRECTORY)
  file(MAKE_DIRECTORY "${directory}")
  message(STATUS "Installing: ${target}")
  execute_process(COMMAND ${objcopy} --only-keep-debug --compress-debug-sections "${built}" "${target}"
                  COMMAND_ERROR_IS_FATAL ANY)
  file(CHMOD "${target}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
