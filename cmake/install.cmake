# cmake --install: the engine library with its public headers, a pkg-config file and a CMake
# package configuration, and the programs, which find the library through $ORIGIN/../lib.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TRIMORA_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/PdfTrimora)
file(RELATIVE_PATH TRIMORA_BIN_TO_LIB ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set_target_properties(trimora pdf-rewrite PdfTrimora PROPERTIES INSTALL_RPATH "$ORIGIN/${TRIMORA_BIN_TO_LIB}")

# The platform library is private to the program: it lies in the program's folder below the
# library folder, beside the add-in, and the engine library finds it there (the package names it
# only so that a program linking the engine library is linked with it found; it has no headers).
set_target_properties(PdfTrimoraCore PROPERTIES INSTALL_RPATH "$ORIGIN/PdfTrimora")
install(TARGETS PdfTrimoraCore EXPORT PdfTrimoraTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS PdfTrimoraPlatform EXPORT PdfTrimoraTargets LIBRARY DESTINATION ${TRIMORA_MODULE_DIR})
install(TARGETS trimora pdf-rewrite PdfTrimora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The mail add-in is a module, not a library to link: it goes into the program's private folder
# below the library folder (and finds the engine library one level up, the platform library
# beside it), where mailhost looks for it first and the registration records it. mailhost links
# the platform library too, through the mail client.
set_target_properties(mailhost PROPERTIES INSTALL_RPATH "$ORIGIN/${TRIMORA_BIN_TO_LIB};$ORIGIN/${TRIMORA_BIN_TO_LIB}/PdfTrimora")
set_target_properties(PdfTrimoraOutlookAddin PROPERTIES INSTALL_RPATH "$ORIGIN/..;$ORIGIN")
install(TARGETS mailhost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS PdfTrimoraOutlookAddin LIBRARY DESTINATION ${TRIMORA_MODULE_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/trimora DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h")

set(TRIMORA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/PdfTrimora)
install(EXPORT PdfTrimoraTargets NAMESPACE PdfTrimora:: DESTINATION ${TRIMORA_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/PdfTrimoraConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/PdfTrimoraConfig.cmake INSTALL_DESTINATION ${TRIMORA_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/PdfTrimoraConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/PdfTrimoraConfig.cmake ${PROJECT_BINARY_DIR}/PdfTrimoraConfigVersion.cmake
        DESTINATION ${TRIMORA_CMAKE_DIR})

# Relocatable: the prefix is found from the .pc file's own folder.
file(RELATIVE_PATH TRIMORA_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
configure_file(${CMAKE_CURRENT_LIST_DIR}/pdftrimora.pc.in ${PROJECT_BINARY_DIR}/pdftrimora.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/pdftrimora.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The desktop program's data folder: its help page and the installed version, which the about box
# shows and the update check sends.
set(TRIMORA_DATA_DIR ${CMAKE_INSTALL_DATADIR}/PdfTrimora)
install(FILES ${PROJECT_SOURCE_DIR}/app/help/index.html DESTINATION ${TRIMORA_DATA_DIR}/Help)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/PdfTrimora.version CONTENT "${PROJECT_VERSION}\n")
install(FILES ${PROJECT_BINARY_DIR}/PdfTrimora.version DESTINATION ${TRIMORA_DATA_DIR} RENAME version)

# The reference of the programs, which their help texts point to.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The front page and docs/ keep their places, so that the links between them hold.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${CMAKE_INSTALL_DOCDIR} FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
