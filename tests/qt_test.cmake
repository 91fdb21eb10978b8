# Every *_test.cpp in a GUI tests/ folder becomes one Qt Test executable, run on the
# offscreen platform with a time limit, so no test can wait for a person. Their
# configuration search is kept from the user's folders as the GoogleTest ones' is.
include(${CMAKE_CURRENT_LIST_DIR}/quillox_test.cmake)
function(quillox_qtests)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src IN LISTS test_sources)
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test Qt6::Widgets)
    target_compile_definitions(${name} PRIVATE QUILLOX_BINARY_DIR="${PROJECT_BINARY_DIR}"
                                               QUILLOX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    quillox_warnings(${name})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 120
                         ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QPA_FONTDIR=/usr/share/fonts/truetype/dejavu;XDG_CONFIG_HOME=${quillox_no_config}/home;XDG_CONFIG_DIRS=${quillox_no_config}/dirs")
  endforeach()
endfunction()
