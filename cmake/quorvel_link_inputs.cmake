# quorvel_write_link_inputs(<target> <file>)
#
# Writes to <file>, at generate time, the objects of <target> itself and the
# static libraries of this project it links, directly or through other
# libraries: one absolute path a line. scripts/check_one_definition reads
# it, so the check works alike for every generator (Makefiles, Ninja).
# Imported libraries (the system's) are left out.
function(quorvel_write_link_inputs target file)
  set(seen "")
  set(archives "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(dependencies ${current} ${property})
      if(NOT dependencies)
        continue()
      endif()
      foreach(dependency IN LISTS dependencies)
        # A static library's private links reach its users as $<LINK_ONLY:…>.
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dependency "${dependency}")
        if(NOT TARGET ${dependency} OR dependency IN_LIST seen)
          continue()
        endif()
        list(APPEND seen ${dependency})
        get_target_property(imported ${dependency} IMPORTED)
        if(imported)
          continue()
        endif()
        list(APPEND queue ${dependency})
        get_target_property(type ${dependency} TYPE)
        if(type STREQUAL "STATIC_LIBRARY")
          list(APPEND archives "$<TARGET_FILE:${dependency}>")
        endif()
      endforeach()
    endforeach()
  endwhile()
  list(JOIN archives "\n" archive_lines)
  file(GENERATE OUTPUT ${file}
    CONTENT "$<JOIN:$<TARGET_OBJECTS:${target}>,\n>\n${archive_lines}\n")
endfunction()
