# rulmo_add_tests(LIBRARIES lib...): one GoogleTest executable per test_*.cpp of the current
# folder, named after the file, registered with CTest; Qt runs on the offscreen platform.
function(rulmo_add_tests)
  cmake_parse_arguments(ARG "" "" "LIBRARIES;SOURCES" ${ARGN})
  file(GLOB test_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  foreach(test_file ${test_files})
    get_filename_component(test_name ${test_file} NAME_WE)
    add_executable(${test_name} ${test_file} ${ARG_SOURCES})
    target_link_libraries(${test_name} PRIVATE project_options GTest::gtest GTest::gmock ${ARG_LIBRARIES})
    target_include_directories(${test_name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_definitions(${test_name} PRIVATE RULMO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                                    RULMO_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${test_name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST)
  endforeach()
endfunction()
