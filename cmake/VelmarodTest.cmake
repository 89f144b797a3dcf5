# velmarod_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One Qt Test executable, registered with CTest, run on the offscreen platform
# with a private settings home so no test touches the user's files; in a
# sanitizer build any report fails it, leaks included.
function(velmarod_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    add_test(NAME ${name} COMMAND ${name})
    set(environment QT_QPA_PLATFORM=offscreen LC_ALL=C VELMAROD_HOME=${CMAKE_CURRENT_BINARY_DIR}/${name}.home)
    if(VELMAROD_SANITIZE)
        list(APPEND environment ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 300)
endfunction()
