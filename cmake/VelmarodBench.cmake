# velmarod_add_bench(<name> [SOURCES <files...>] [LIBS <targets...>] [PROGRAM <folder>] [SOURCE_ROOT]
#                    [DEFINES <definitions...>] [DEPENDS <targets...>] [PLAIN])
# One benchmark executable, linked with Google Benchmark (PLAIN: a helper program the benchmarks start, without
# it); SOURCES is <name>.cpp unless given. SOURCE_ROOT lets it include any header by its path from the source root.
# PROGRAM: it runs the program in its process on a copy of the build's database folder <folder> (Demo, Scale50k),
# named by VELMAROD_DEMO_DIR beside the system database VELMAROD_SYSTEM_DB, with the test support headers and the
# databases built first. Benchmarks are not registered with CTest: `make bench` runs them.
function(velmarod_add_bench name)
    cmake_parse_arguments(ARG "SOURCE_ROOT;PLAIN" "PROGRAM" "SOURCES;LIBS;DEFINES;DEPENDS" ${ARGN})
    if(NOT ARG_SOURCES)
        set(ARG_SOURCES ${name}.cpp)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    if(NOT ARG_PLAIN)
        target_link_libraries(${name} PRIVATE benchmark::benchmark)
    endif()
    if(ARG_SOURCE_ROOT OR ARG_PROGRAM)
        target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    endif()
    if(ARG_PROGRAM)
        target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
        target_compile_definitions(${name} PRIVATE VELMAROD_DEMO_DIR="${CMAKE_BINARY_DIR}/${ARG_PROGRAM}"
            VELMAROD_SYSTEM_DB="${CMAKE_BINARY_DIR}/SystemDB/system.sqlite")
        add_dependencies(${name} velmarod_databases)
    endif()
    if(ARG_DEFINES)
        target_compile_definitions(${name} PRIVATE ${ARG_DEFINES})
    endif()
    if(ARG_DEPENDS)
        add_dependencies(${name} ${ARG_DEPENDS})
    endif()
endfunction()
