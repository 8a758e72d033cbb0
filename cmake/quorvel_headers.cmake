# quorvel_expose_headers(<target> <folder>)
#
# Gives <target>, the library built from src/<folder>, an include directory
# that holds that folder's own headers and nothing else. Code keeps writing
# #include "<folder>/<header>.hpp": the directory is a tree in the build
# folder with a link for each header directly in src/<folder> (not its
# sub-folders, which are libraries of their own). A file can therefore only
# include the headers of the libraries its target links, and a link that
# runs the wrong way between the layers is a build error.
function(quorvel_expose_headers target folder)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.hpp)
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(header IN LISTS headers)
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
