# cmake -DCLANG_FORMAT=<program> -DSOURCE_DIR=<root> -P CheckFormat.cmake
# Fails, naming the files, when a C++ source of the project is not as .clang-format says.
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/app/*.h ${SOURCE_DIR}/app/*.cpp
    ${SOURCE_DIR}/bench/*.h ${SOURCE_DIR}/bench/*.cpp
    ${SOURCE_DIR}/documents/*.h ${SOURCE_DIR}/documents/*.cpp
    ${SOURCE_DIR}/framework/*.h ${SOURCE_DIR}/framework/*.cpp
    ${SOURCE_DIR}/installer/*.h ${SOURCE_DIR}/installer/*.cpp
    ${SOURCE_DIR}/loadcalc/*.h ${SOURCE_DIR}/loadcalc/*.cpp
    ${SOURCE_DIR}/passport/*.h ${SOURCE_DIR}/passport/*.cpp
    ${SOURCE_DIR}/platform/*.h ${SOURCE_DIR}/platform/*.cpp
    ${SOURCE_DIR}/tests/*.h ${SOURCE_DIR}/tests/*.cpp
    ${SOURCE_DIR}/tools/*.h ${SOURCE_DIR}/tools/*.cpp
    ${SOURCE_DIR}/wear/*.h ${SOURCE_DIR}/wear/*.cpp)
if(NOT CLANG_FORMAT)
    message(FATAL_ERROR "clang-format is not installed: scripts/install-deps installs it")
endif()
set(unformatted "")
foreach(source IN LISTS sources)
    execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${source}
        WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    if(NOT result EQUAL 0)
        string(APPEND unformatted "  ${source}\n")
    endif()
endforeach()
if(unformatted)
    message(FATAL_ERROR "Not formatted (run clang-format -i on them):\n${unformatted}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files formatted")
