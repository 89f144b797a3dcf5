# cmake -DCOMMON=<dir> -DOWN=<dir> -DSTAGE=<dir> -DOUTPUT=<file.dotx> -P pack.cmake
# The package's parts: common/ with the form's own files over it, zipped with [Content_Types].xml first.
file(REMOVE_RECURSE ${STAGE})
file(COPY ${COMMON}/ DESTINATION ${STAGE})
file(COPY ${OWN}/ DESTINATION ${STAGE})
file(GLOB_RECURSE parts RELATIVE ${STAGE} ${STAGE}/*)
list(REMOVE_ITEM parts "[Content_Types].xml")
list(SORT parts)
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
file(REMOVE ${OUTPUT}.part)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUTPUT}.part --format=zip "[Content_Types].xml" ${parts}
    WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "Cannot pack ${OUTPUT}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
