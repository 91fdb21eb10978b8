# One test executable per *_test.cpp that a tests/ folder lists:
#   quillox_gtests(LIBS <lib>... TESTS <file>... [RUNS_CLI])    GoogleTest
#   quillox_qtests(LIBS <lib>... TESTS <file>... [RUNS_CLI])    Qt Test, offscreen
# A *_test.cpp the list leaves out stops the configure, so no test goes unbuilt
# unnoticed. RUNS_CLI: the tests start quillox-cli (QUILLOX_CLI is its path), so
# building them builds it first.
#
# The configuration search points at folders that do not exist, so the quillox.ini and
# signature.txt of whoever runs the tests never reach them; a test that wants its own
# sets the variables itself.
set(quillox_no_config ${PROJECT_BINARY_DIR}/no-config)

function(quillox_test_executables out)
  cmake_parse_arguments(ARG "RUNS_CLI" "" "LIBS;TESTS" ${ARGN})
  file(GLOB present RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  list(REMOVE_ITEM present ${ARG_TESTS})
  if(present)
    message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}: add ${present} to the folder's TESTS")
  endif()
  set(names)
  foreach(src IN LISTS ARG_TESTS)
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} quillox_test_support)
    target_compile_definitions(${name} PRIVATE QUILLOX_BINARY_DIR="${PROJECT_BINARY_DIR}"
                                               QUILLOX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    if(ARG_RUNS_CLI)
      target_compile_definitions(${name} PRIVATE QUILLOX_CLI="$<TARGET_FILE:quillox-cli>")
      add_dependencies(${name} quillox-cli)
    endif()
    quillox_warnings(${name})
    list(APPEND names ${name})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

function(quillox_gtests)
  quillox_test_executables(names ${ARGN})
  foreach(name IN LISTS names)
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
    # Discovery passes its properties on through a script that splits every list,
    # so each variable goes in a property of its own.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 60
                                    ENVIRONMENT "XDG_CONFIG_HOME=${quillox_no_config}/home"
                                    ENVIRONMENT_MODIFICATION "XDG_CONFIG_DIRS=set:${quillox_no_config}/dirs")
  endforeach()
endfunction()

# Run on the offscreen platform with a time limit, so no test can wait for a person.
function(quillox_qtests)
  quillox_test_executables(names ${ARGN})
  foreach(name IN LISTS names)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE quillox_gui_test_support Qt6::Test Qt6::Widgets)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 60
                         ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QPA_FONTDIR=/usr/share/fonts/truetype/dejavu;XDG_CONFIG_HOME=${quillox_no_config}/home;XDG_CONFIG_DIRS=${quillox_no_config}/dirs")
  endforeach()
endfunction()
