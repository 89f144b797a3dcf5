# cmake -DBUILD_DIR=<build> -DOUTPUT=<dist folder> -DVELMAROD=<program> -DTOLVARN=<tolvarn> -DRUN=<Run>
#       -DMANUAL_TOOL=<velmarod_manual> -DICON=<svg> [-DSTRIP=<strip>] -P dist.cmake
# Lays the distribution folder out: Run, Install/ with the three archives and the manifest, DOC/ with the two
# manuals, Index.htm. The archives carry what the build made; templates and damage files are taken as far as
# they stand in the build.
foreach(var BUILD_DIR OUTPUT VELMAROD TOLVARN RUN MANUAL_TOOL ICON)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "dist.cmake: ${var} is not set")
    endif()
endforeach()
find_program(TAR tar REQUIRED)
find_program(XZ xz REQUIRED)

set(stage ${OUTPUT}.stage)
file(REMOVE_RECURSE ${OUTPUT} ${stage})
file(MAKE_DIRECTORY ${OUTPUT}/Install ${OUTPUT}/DOC ${stage}/program/Bin ${stage}/systemdb/SystemDB
    ${stage}/demodb/DemoDB)

function(stage_binary from to)
    file(COPY_FILE ${from} ${to})
    if(STRIP)
        execute_process(COMMAND ${STRIP} ${to} RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "dist.cmake: ${STRIP} ${to} failed")
        endif()
    endif()
    file(CHMOD ${to} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
        WORLD_EXECUTE)
endfunction()

# The program: Bin, help, templates, damage files.
stage_binary(${VELMAROD} ${stage}/program/Bin/Velmarod)
stage_binary(${TOLVARN} ${stage}/program/Bin/tolvarn)
file(COPY_FILE ${ICON} ${stage}/program/Bin/velmarod.svg)
file(COPY ${BUILD_DIR}/help DESTINATION ${stage}/program PATTERN .copied EXCLUDE)
file(GLOB word_templates ${BUILD_DIR}/Template/*.dotx)
# The spreadsheet templates are built into Excel/ beside the program's folder; installed, they go under
# Template/Excel, where the settings the installer writes point.
file(GLOB excel_templates ${BUILD_DIR}/Excel/*.xltx)
if(NOT excel_templates)
    message(FATAL_ERROR "dist.cmake: no spreadsheet templates in ${BUILD_DIR}/Excel")
endif()
file(MAKE_DIRECTORY ${stage}/program/Template/Word ${stage}/program/Template/Excel)
foreach(template IN LISTS word_templates)
    get_filename_component(name ${template} NAME)
    file(COPY_FILE ${template} ${stage}/program/Template/Word/${name})
endforeach()
foreach(template IN LISTS excel_templates)
    get_filename_component(name ${template} NAME)
    file(COPY_FILE ${template} ${stage}/program/Template/Excel/${name})
endforeach()
file(COPY ${BUILD_DIR}/DmgFiles DESTINATION ${stage}/program)

# The system database and the demonstration database (without the record locks of a run).
file(COPY_FILE ${BUILD_DIR}/SystemDB/system.sqlite ${stage}/systemdb/SystemDB/system.sqlite)
file(COPY ${BUILD_DIR}/Demo/ DESTINATION ${stage}/demodb/DemoDB PATTERN *.lock EXCLUDE)

function(pack component archive)
    execute_process(COMMAND ${TAR} --owner=0 --group=0 --numeric-owner --sort=name -C ${stage}/${component} -cf - .
        COMMAND ${XZ} -T0 -1 -c
        OUTPUT_FILE ${OUTPUT}/Install/${archive}
        RESULTS_VARIABLE results)
    foreach(result IN LISTS results)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "dist.cmake: packing ${archive} failed")
        endif()
    endforeach()
    file(GLOB_RECURSE files ${stage}/${component}/*)
    set(size 0)
    foreach(file IN LISTS files)
        file(SIZE ${file} bytes)
        math(EXPR size "${size} + ${bytes}")
    endforeach()
    set(manifest_sizes "${manifest_sizes}size ${component} ${size}\n" PARENT_SCOPE)
endfunction()
set(manifest_sizes "")
pack(program velmarod.tar.xz)
pack(systemdb systemdb.tar.xz)
pack(demodb demodb.tar.xz)

# The manuals: the help topics printed.
set(ENV{QT_QPA_PLATFORM} offscreen)
foreach(manual "main;Manual.pdf;Velmarod. Руководство пользователя" "wear;ManualDmg.pdf;Velmarod. Ввод износа")
    list(GET manual 0 set)
    list(GET manual 1 name)
    list(GET manual 2 title)
    execute_process(COMMAND ${MANUAL_TOOL} ${BUILD_DIR}/help/${set} ${title} ${OUTPUT}/DOC/${name}
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "dist.cmake: the manual ${name} was not made")
    endif()
endforeach()
file(SIZE ${OUTPUT}/DOC/Manual.pdf manual_a)
file(SIZE ${OUTPUT}/DOC/ManualDmg.pdf manual_b)
math(EXPR manual_size "${manual_a} + ${manual_b}")

# The manifest: unpacked sizes and the checksums of the normative data files as shipped.
set(manifest "# Velmarod: sizes of the components unpacked, checksums of the normative data files\n${manifest_sizes}")
string(APPEND manifest "size manual ${manual_size}\n")
file(STRINGS ${BUILD_DIR}/DmgFiles/checksums.txt checksums)
foreach(line IN LISTS checksums)
    string(APPEND manifest "checksum ${line}\n")
endforeach()
file(WRITE ${OUTPUT}/Install/manifest.txt "${manifest}")

stage_binary(${RUN} ${OUTPUT}/Run)
file(WRITE ${OUTPUT}/Index.htm "<!DOCTYPE html>
<html lang=\"ru\">
<head><meta charset=\"utf-8\"><title>Velmarod: установочный комплект</title></head>
<body>
<h2>Velmarod - Сооружения на автомобильных дорогах</h2>
<p>Установочный комплект Velmarod для Linux.</p>
<ul>
<li><b>Run</b> - программа установки: запустите ее, чтобы установить или удалить Velmarod.</li>
<li><a href=\"DOC/Manual.pdf\">DOC/Manual.pdf</a> - руководство пользователя.</li>
<li><a href=\"DOC/ManualDmg.pdf\">DOC/ManualDmg.pdf</a> - ввод износа.</li>
<li>Install/velmarod.tar.xz - программа, шаблоны документов, справка и файлы нормативных данных.</li>
<li>Install/systemdb.tar.xz - системная база данных.</li>
<li>Install/demodb.tar.xz - демонстрационная база данных.</li>
</ul>
</body>
</html>
")
file(REMOVE_RECURSE ${stage})
list(LENGTH word_templates word_count)
list(LENGTH excel_templates excel_count)
file(GLOB dmg_files ${BUILD_DIR}/DmgFiles/*.dmg ${BUILD_DIR}/DmgFiles/*.DMG)
list(LENGTH dmg_files dmg_count)
message(STATUS "Distribution in ${OUTPUT}: ${word_count} Word templates, ${excel_count} Excel templates, ${dmg_count} damage description files")
