# The command line of pdf-rewrite, without the corpus:
#   cmake -DREWRITE=... -DGENERATE=... -DWORK=... -P pdf_rewrite_cli_test.cmake
# Usage errors exit with 2, refusals with 1 and a result line, and neither touches a file that
# OUT already names; a generated file is rewritten (exit 0) into a file that starts like a PDF.
foreach(var REWRITE GENERATE WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "pdf_rewrite_cli_test.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(failures "")

# expect(NAME STATUS OUTPUT_REGEX ARGS...)
function(expect name status pattern)
  execute_process(COMMAND ${REWRITE} ${ARGN} RESULT_VARIABLE got OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
  if(NOT got STREQUAL status OR NOT out MATCHES "${pattern}")
    set(failures "${failures}\n${name}: status ${got} (expected ${status}), output: ${out}${err}" PARENT_SCOPE)
  endif()
endfunction()

set(keep "${WORK}/keep.pdf")
set(keep_text "an existing output that a failed run must leave alone\n")
file(WRITE ${keep} "${keep_text}")
file(WRITE ${WORK}/not-a-pdf.pdf "plain text\n")

expect(help 0 "^usage: pdf-rewrite IN OUT" --help)
expect(no-arguments 2 "^$")
expect(one-argument 2 "^$" ${keep})
expect(three-arguments 2 "^$" ${keep} ${WORK}/a.pdf ${WORK}/b.pdf)
expect(same-name 2 "^$" ${keep} ${keep})
expect(same-file-by-another-name 2 "^$" ${keep} ${WORK}/./keep.pdf)
expect(missing-input 1 "^Load: 0x8[0-9A-F]+ [A-Z_]+\n$" ${WORK}/missing.pdf ${keep})
expect(not-a-pdf 1 "^Load: 0x8[0-9A-F]+ [A-Z_]+\n$" ${WORK}/not-a-pdf.pdf ${keep})
file(READ ${keep} after)
if(NOT after STREQUAL keep_text)
  set(failures "${failures}\nan existing OUT was changed by a failed run")
endif()

execute_process(COMMAND ${GENERATE} 20 ${WORK}/small.pdf RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  set(failures "${failures}\nmake-many-objects failed: ${made}")
endif()
expect(rewrite 0 "^SaveToFile: 0x0000000[01] S_(OK|FALSE)\n$" ${WORK}/small.pdf ${keep})
file(READ ${keep} head LIMIT 8 HEX)
if(NOT head STREQUAL "255044462d312e34") # "%PDF-1.4"
  set(failures "${failures}\nthe rewritten file does not start with its source's header: ${head}")
endif()
file(GLOB left ${WORK}/keep.pdf.*)
if(left)
  set(failures "${failures}\nfiles left beside OUT: ${left}")
endif()

file(REMOVE_RECURSE ${WORK})
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
