# One library per subsystem folder, built from the sources its CMakeLists names.
#
# A .cpp file in the folder that the list leaves out stops the configure: branches add
# files in parallel, and a file missing from the list would otherwise drop out of the
# build unnoticed (or, with a glob, a missing folder would drop a whole subsystem).
#
# The library exports its own folder and nothing else: <build>/include/<folder>/<folder>
# links to the source folder, so "engine/page_converter.h" resolves only for targets
# that link the engine, and an include against the arrows fails to compile.

# quillox_export_folder(<target> [<folder>]): the current source folder unless named.
function(quillox_export_folder target)
  set(source ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARGC GREATER 1)
    get_filename_component(source ${ARGV1} REALPATH)
  endif()
  get_filename_component(folder ${source} NAME)
  set(root ${CMAKE_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${source} ${root}/${folder} SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# quillox_library(<target> <source>... [BUILT_APART <file>...]): sources relative to
# the current folder; the folder's .cpp files are each either a source or built apart.
function(quillox_library target)
  cmake_parse_arguments(ARG "" "" "BUILT_APART" ${ARGN})
  file(GLOB present RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(REMOVE_ITEM present ${ARG_UNPARSED_ARGUMENTS} ${ARG_BUILT_APART})
  if(present)
    message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}: add ${present} to the source list of ${target}")
  endif()
  add_library(${target} STATIC ${ARG_UNPARSED_ARGUMENTS})
  quillox_export_folder(${target})
  quillox_warnings(${target})
endfunction()
