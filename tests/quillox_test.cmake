# Every *_test.cpp in a tests/ folder becomes one GoogleTest executable.
# The configuration search points at folders that do not exist, so the quillox.ini and
# signature.txt of whoever runs the tests never reach them; a test that wants its own
# sets the variables itself.
set(quillox_no_config ${PROJECT_BINARY_DIR}/no-config)
function(quillox_gtests)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src IN LISTS test_sources)
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name} PRIVATE QUILLOX_BINARY_DIR="${PROJECT_BINARY_DIR}"
                                               QUILLOX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    quillox_warnings(${name})
    # Discovery passes its properties on through a script that splits every list,
    # so each variable goes in a property of its own.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 300
                                    ENVIRONMENT "XDG_CONFIG_HOME=${quillox_no_config}/home"
                                    ENVIRONMENT_MODIFICATION "XDG_CONFIG_DIRS=set:${quillox_no_config}/dirs")
  endforeach()
endfunction()
