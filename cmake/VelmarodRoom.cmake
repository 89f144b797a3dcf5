# velmarod_add_room(<layer> <room> SOURCES <files...> [DEPS <targets...>])
# One folder of a layer as one static library, velmarod_<layer>_<room>. Its headers are included as
# "<layer>/<room>/name.h", and only by targets that link it: the library's include root holds a link to
# this folder alone, so a room cannot reach a header of a room it does not depend on.
function(velmarod_add_room layer room)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    string(REPLACE "/" "_" name "${layer}_${room}")
    set(target velmarod_${name})
    add_library(${target} STATIC ${ARG_SOURCES})
    set(root ${CMAKE_BINARY_DIR}/include/${name})
    get_filename_component(parent ${root}/${layer}/${room} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${layer}/${room} SYMBOLIC)
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# velmarod_add_layer(<layer> <rooms...>): velmarod_<layer>, the whole layer for the program, the tests and
# the benchmarks.
function(velmarod_add_layer layer)
    add_library(velmarod_${layer} INTERFACE)
    foreach(room IN LISTS ARGN)
        string(REPLACE "/" "_" name "${layer}_${room}")
        target_link_libraries(velmarod_${layer} INTERFACE velmarod_${name})
    endforeach()
endfunction()
