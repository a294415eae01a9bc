# One hostile-input case for pdf-rewrite: cmake -DREWRITE=... -DINPUT=... -DOUTPUT=... -P rewrite_replay.cmake
# Passes when pdf-rewrite ends within 30 s with its result line and exit status 0 or 1; a
# crash, a sanitizer report (which ends the process before the result line) or a hang fails.
# The output file is removed afterwards.
foreach(var REWRITE INPUT OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "rewrite_replay.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE ${OUTPUT})
execute_process(COMMAND ${REWRITE} ${INPUT} ${OUTPUT}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
file(REMOVE ${OUTPUT})

if(NOT status MATCHES "^[01]$" OR NOT out MATCHES "^[A-Za-z]+: 0x[0-9A-F]+ [A-Z_]+\n$")
  message(FATAL_ERROR "pdf-rewrite ${INPUT}: ${status}\n${out}${err}")
endif()
message(STATUS "${out}")
