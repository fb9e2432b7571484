# Where `cmake --install` puts the programs and their desktop integration, under any
# prefix: bin/, share/man/man1/, share/bash-completion/completions/, share/applications/,
# the hicolor icon theme and a shared-mime-info type for cube files.
include(GNUInstallDirs)

foreach(program panomix panomix-gui)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# Man pages are installed compressed, as Debian expects; -n keeps the name and time out
# of the gzip header so that equal pages give equal packages.
set(PANOMIX_MAN_PAGES panomix.1 panomix-gui.1)
set(_compressed_pages)
foreach(page ${PANOMIX_MAN_PAGES})
  set(_source ${PROJECT_SOURCE_DIR}/man/${page})
  set(_compressed ${PROJECT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(
    OUTPUT ${_compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" gzip ${_source} ${_compressed}
    DEPENDS ${_source}
    COMMENT "Compressing the man page ${page}"
    VERBATIM)
  list(APPEND _compressed_pages ${_compressed})
endforeach()
add_custom_target(panomix_man_pages ALL DEPENDS ${_compressed_pages})
install(FILES ${_compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${PROJECT_SOURCE_DIR}/data/completion/panomix
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

install(FILES ${PROJECT_SOURCE_DIR}/data/panomix.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The program icon's pixel sizes are the ones the dialog shows; one copy serves both.
foreach(size 16 24 32 48 64 128)
  install(FILES ${PROJECT_SOURCE_DIR}/src/app/resources/cube-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME panomix.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/panomix.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

install(FILES ${PROJECT_SOURCE_DIR}/data/panomix-mime.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
  RENAME panomix.xml)

# The changelog is compressed like the man pages, under the name Debian gives the
# changelog of a package that is its own upstream.
set(_changelog ${PROJECT_BINARY_DIR}/doc/changelog.gz)
add_custom_command(
  OUTPUT ${_changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/doc
  COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" gzip ${PROJECT_SOURCE_DIR}/data/changelog ${_changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/data/changelog
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(panomix_changelog ALL DEPENDS ${_changelog})
install(FILES ${PROJECT_SOURCE_DIR}/data/copyright ${_changelog}
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# A package leaves the databases to the system's triggers (DESTDIR is set then); a plain
# install refreshes them itself, or a double click on a .cub file would not find the
# dialog until the next refresh.
install(CODE "set(_panomix_datadir \"${CMAKE_INSTALL_DATADIR}\")")
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    find_program(_update_mime update-mime-database)
    find_program(_update_desktop update-desktop-database)
    if(_update_mime)
      execute_process(COMMAND ${_update_mime} "${CMAKE_INSTALL_PREFIX}/${_panomix_datadir}/mime"
        RESULT_VARIABLE _ignored OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(_update_desktop)
      execute_process(COMMAND ${_update_desktop} "${CMAKE_INSTALL_PREFIX}/${_panomix_datadir}/applications"
        RESULT_VARIABLE _ignored OUTPUT_QUIET ERROR_QUIET)
    endif()
  endif()
]])

# The installed texts are checked against the programs they describe.
if(PANOMIX_BUILD_TESTS AND TARGET panomix)
  set(_tests ${PROJECT_SOURCE_DIR}/tests/install)
  # The programs' option tables, which the man pages and the completion are held against.
  add_executable(option-table ${_tests}/OptionTable.cpp)
  target_link_libraries(option-table PRIVATE panomix_cli)
  if(TARGET panomix_app)
    target_link_libraries(option-table PRIVATE panomix_app)
    target_compile_definitions(option-table PRIVATE PANOMIX_WITH_DIALOG)
  endif()
  find_program(PANOMIX_MAN man)
  if(PANOMIX_MAN)
    list(TRANSFORM PANOMIX_MAN_PAGES PREPEND ${PROJECT_SOURCE_DIR}/man/ OUTPUT_VARIABLE _pages)
    add_test(NAME install.man_warnings COMMAND bash ${_tests}/man-warnings-test ${_pages})
  endif()
  find_program(PANOMIX_PYTHON3 python3)
  if(PANOMIX_PYTHON3)
    add_test(NAME install.man_options
      COMMAND ${PANOMIX_PYTHON3} ${_tests}/man-options-test ${PROJECT_SOURCE_DIR}/man
        $<TARGET_FILE:option-table> $<TARGET_FILE:panomix>
        $<$<TARGET_EXISTS:panomix-gui>:$<TARGET_FILE:panomix-gui>>)
  endif()
  add_test(NAME install.completion
    COMMAND bash ${_tests}/completion-test ${PROJECT_SOURCE_DIR}/data/completion/panomix
      $<TARGET_FILE:option-table>)
  set_tests_properties(install.completion PROPERTIES SKIP_RETURN_CODE 77)
  # The job array script run by hand, outside Slurm: it says how to submit it, and exits 2.
  add_test(NAME install.slurm_script_outside_slurm
    COMMAND bash -c "env -u SLURM_ARRAY_TASK_ID -u SLURM_ARRAY_TASK_COUNT bash \"$0\" a.ini; \
echo \"exit status $?.\"" ${PROJECT_SOURCE_DIR}/scripts/slurm-build.sbatch)
  set_tests_properties(install.slurm_script_outside_slurm PROPERTIES
    PASS_REGULAR_EXPRESSION "Submit it as a job array.*exit status 2[.]")
  get_property(_install_tests DIRECTORY PROPERTY TESTS)
  list(FILTER _install_tests INCLUDE REGEX "^install\\.")
  set_tests_properties(${_install_tests} PROPERTIES LABELS install)
endif()
