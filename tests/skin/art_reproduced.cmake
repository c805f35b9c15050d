# Redraws every picture with the art generator into a scratch tree and holds it to the committed
# pictures byte for byte: the generator, its fonts or its libraries may not drift from the tree,
# and nothing it draws may be missing from the tree or the other way round.
# cmake -DARTGEN=<generator> -DSOURCE=<source tree> -DSCRATCH=<folder> -P art_reproduced.cmake
cmake_minimum_required(VERSION 3.25)
foreach(variable ARTGEN SOURCE SCRATCH)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "${variable} is not given")
    endif()
endforeach()

file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${ARTGEN} ${SCRATCH}
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the art generator failed: ${status}")
endif()

set(differences)
foreach(folder app/art btns)
    file(GLOB drawn RELATIVE ${SCRATCH}/${folder} ${SCRATCH}/${folder}/*)
    file(GLOB committed RELATIVE ${SOURCE}/${folder}
        ${SOURCE}/${folder}/*.jpg ${SOURCE}/${folder}/*.png ${SOURCE}/${folder}/*.qrc)
    foreach(name IN LISTS committed)
        if(NOT name IN_LIST drawn)
            list(APPEND differences "${folder}/${name}: committed, not drawn")
        endif()
    endforeach()
    foreach(name IN LISTS drawn)
        if(NOT name IN_LIST committed)
            list(APPEND differences "${folder}/${name}: drawn, not committed")
            continue()
        endif()
        execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
            ${SCRATCH}/${folder}/${name} ${SOURCE}/${folder}/${name}
            RESULT_VARIABLE differs)
        if(NOT differs EQUAL 0)
            list(APPEND differences "${folder}/${name}: drawn otherwise than committed")
        endif()
    endforeach()
endforeach()

if(differences)
    list(JOIN differences "\n  " listed)
    message(FATAL_ERROR "the art generator does not reproduce the tree:\n  ${listed}\n"
        "(the target regenerate_art redraws the committed pictures)")
endif()
message(STATUS "every committed picture redrawn byte for byte")
