# The desktop file names the client by its installed path, so the launcher that reads it starts
# this client whatever PATH holds.
file(READ "${PELLUNE_DESKTOP_ENTRY}" entry)
string(REGEX REPLACE "(^|\n)Exec=pellune " "\\1Exec=${CMAKE_INSTALL_PREFIX}/bin/pellune " entry "${entry}")
string(REGEX REPLACE "(^|\n)TryExec=pellune(\n|$)" "\\1TryExec=${CMAKE_INSTALL_PREFIX}/bin/pellune\\2" entry "${entry}")
file(WRITE "${PELLUNE_DESKTOP_STAGE}/pellune.desktop" "${entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     FILES "${PELLUNE_DESKTOP_STAGE}/pellune.desktop")
