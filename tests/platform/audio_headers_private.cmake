# Builds the probes of the audio library's headers in the build tree BUILD: each of UNLISTED
# (a header by its own name, from a target that does not link audio) must fail because the header
# is not found, each of GUARDED (the same header as audio/<name>) must fail on the header's own
# refusal, and INSIDE (every header, from a target that links audio) must compile.
function(build_probe target)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target ${target}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(result ${result} PARENT_SCOPE)
    set(output "${output}" PARENT_SCOPE)
endfunction()

function(expect_refused target reason)
    build_probe(${target})
    if(result EQUAL 0)
        message(SEND_ERROR "${target} compiled: an audio header is reached without linking audio")
    elseif(NOT output MATCHES "${reason}")
        message(SEND_ERROR "${target} failed, but not because the header is out of reach:\n"
            "${output}")
    endif()
endfunction()

foreach(target IN LISTS UNLISTED)
    expect_refused(${target} "fatal error: [A-Za-z0-9]+\\.h: No such file or directory")
endforeach()
foreach(target IN LISTS GUARDED)
    expect_refused(${target} "error: #error \"platform/audio belongs to the audio library")
endforeach()
build_probe(${INSIDE})
if(NOT result EQUAL 0)
    message(SEND_ERROR "${INSIDE}, which links audio, does not compile:\n${output}")
endif()
if(NOT UNLISTED OR NOT GUARDED)
    message(SEND_ERROR "no probes given: the audio library lists no headers")
endif()
