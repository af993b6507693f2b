# What `cmake --install` puts under the prefix: the client, its web engine module, its
# resources, its icon and its desktop file (DESTDIR stages them elsewhere). Registering the
# pellune: handler is the Makefile's, for a real install only.
install(TARGETS ${PELLUNE_INSTALLED_CLIENT} RUNTIME DESTINATION bin)
# Where the program looks for it: bin/../lib/pellune.
install(TARGETS pellune_webengine LIBRARY DESTINATION lib/pellune)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ DESTINATION share/pellune/resources)
install(FILES ${CMAKE_SOURCE_DIR}/resources/big_zw@2x.png DESTINATION share/icons/hicolor/96x96/apps
        RENAME pellune.png)
install(CODE "set(PELLUNE_DESKTOP_ENTRY \"${CMAKE_SOURCE_DIR}/dist/pellune.desktop\")
set(PELLUNE_DESKTOP_STAGE \"${CMAKE_BINARY_DIR}/desktop-entry\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake)
