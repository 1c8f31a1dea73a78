# Brings the desktop's caches of document types and applications under
# CMAKE_INSTALL_PREFIX up to date, once Kelvane's files were put there or
# taken away, with the tools that are installed: a plain build's packages
# need not bring them. Not for a package staged into DESTDIR: its triggers
# do it.
if("$ENV{DESTDIR}" STREQUAL "")
    find_program(KELVANE_UPDATE_MIME update-mime-database)
    find_program(KELVANE_UPDATE_DESKTOP update-desktop-database)
    if(KELVANE_UPDATE_MIME)
        execute_process(COMMAND ${KELVANE_UPDATE_MIME} "${CMAKE_INSTALL_PREFIX}/${KELVANE_DATADIR}/mime")
    endif()
    if(KELVANE_UPDATE_DESKTOP)
        execute_process(COMMAND ${KELVANE_UPDATE_DESKTOP} "${CMAKE_INSTALL_PREFIX}/${KELVANE_DATADIR}/applications")
    endif()
endif()
