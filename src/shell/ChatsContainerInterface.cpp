/*
 * Gives the interface's virtual destructor its single out-of-line definition.
 */
#include "shell/ChatsContainerInterface.h"

ChatsContainerInterface::~ChatsContainerInterface() = default;
