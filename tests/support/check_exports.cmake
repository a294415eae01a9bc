# Checks the dynamic symbol table of the engine library: the creators are exported and the
# library never imports setlocale.
execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE defined RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
foreach(symbol CreateMemoryData CreateMemoryDataByRef CreateMemoryPartData CreateMemoryDataCollection
               CreateAttachedDocument CreatePdfDocument CreateTrimoraParam CreateTrimoraParams GetTrimoraUtil
               CreateTrimoraFileNameChange CreateTrimoraFileNameChanges CreateTrimoraQueue
               RequalifyTrimoraParams ApplyTrimoraQuality GetTrimoraEnvironment LoadTrimoraQueueSettings)
  if(NOT defined MATCHES "T ${symbol}\n")
    message(FATAL_ERROR "${symbol} is not exported")
  endif()
endforeach()
foreach(symbol TrimoraParam_ClassName TrimoraParamForImage_ClassName TrimoraParamForDocument_ClassName)
  if(NOT defined MATCHES "[DR] ${symbol}\n")
    message(FATAL_ERROR "${symbol} is not exported")
  endif()
endforeach()
execute_process(COMMAND nm -D ${LIBRARY} OUTPUT_VARIABLE all)
if(all MATCHES "setlocale")
  message(FATAL_ERROR "the engine library uses setlocale")
endif()
