# Installs the build tree into a fresh prefix, then builds a small program against it twice, with
# find_package and with pkg-config, and runs both; the installed trimora runs without any
# library path set. Arguments: BUILD (the build tree), WORK (a scratch folder), SOURCE (this folder).
file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
foreach(installed include/trimora/exports.h include/trimora/types.h bin/trimora bin/pdf-rewrite bin/mailhost)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()
file(GLOB_RECURSE libraries ${prefix}/*/libPdfTrimoraCore.so.0)
if(NOT libraries)
  message(FATAL_ERROR "libPdfTrimoraCore.so.0 not installed")
endif()

# find_package
run(${CMAKE_COMMAND} -S ${SOURCE}/consumer -B ${WORK}/with-cmake -G Ninja -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK}/with-cmake)
run(${WORK}/with-cmake/consumer)

# pkg-config
file(GLOB_RECURSE pc_files ${prefix}/*/pdftrimora.pc)
get_filename_component(pc_dir "${pc_files}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run(pkg-config --cflags --libs pdftrimora)
string(STRIP "${run_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
string(REGEX MATCH "-L([^ ;]+)" libdir_flag "${flags}")
run(c++ -std=c++20 ${SOURCE}/consumer/consumer.cpp ${flags} -Wl,-rpath,${CMAKE_MATCH_1} -o ${WORK}/with-pkg-config)
run(${WORK}/with-pkg-config)

# The installed command finds its library beside it, through $ORIGIN.
set(ENV{LD_LIBRARY_PATH} "")
run(${prefix}/bin/trimora --help)
run(ldd ${prefix}/bin/trimora)
if(NOT run_output MATCHES "${prefix}/[^\n]*libPdfTrimoraCore.so.0")
  message(FATAL_ERROR "the installed trimora does not load the installed library:\n${run_output}")
endif()

# The installed add-in loads the installed library, and mailhost finds the installed add-in.
file(GLOB_RECURSE addin_files ${prefix}/*/libPdfTrimoraOutlookAddin.so)
if(NOT addin_files)
  message(FATAL_ERROR "libPdfTrimoraOutlookAddin.so not installed")
endif()
run(ldd ${addin_files})
if(NOT run_output MATCHES "${prefix}/[^\n]*libPdfTrimoraCore.so.0")
  message(FATAL_ERROR "the installed add-in does not load the installed library:\n${run_output}")
endif()
set(ENV{XDG_CONFIG_HOME} ${WORK}/config)
run(${prefix}/bin/mailhost register)
if(NOT run_output MATCHES "registered: ${prefix}/")
  message(FATAL_ERROR "the installed mailhost does not register the installed add-in:\n${run_output}")
endif()
run(${prefix}/bin/mailhost unregister)
