# "cmake --install build" (with --prefix and DESTDIR as usual): the program and its manual page,
# in section 6 where distributions file games and chess engines. Configure with
# -DCMAKE_INSTALL_BINDIR=games for a /usr/games layout.
include(GNUInstallDirs)
install(TARGETS tarvolo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/doc/tarvolo.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# Installs into temporary directories and runs the installed program; needs no GoogleTest.
if(TARVOLO_TESTS)
  enable_testing()
  add_test(NAME install_and_run
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DBINDIR=${CMAKE_INSTALL_BINDIR}
            -DMANDIR=${CMAKE_INSTALL_MANDIR} -P ${CMAKE_SOURCE_DIR}/tests/install/install_test.cmake)
  set_tests_properties(install_and_run PROPERTIES LABELS install)
endif()
