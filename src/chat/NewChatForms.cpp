/*
 * Supplies the chat form used for forwarding through a shared object registered with the port,
 * then gives each new form its initial content before anyone shows it.
 */
#include "chat/NewChatForms.h"

#include "chat/NewChatController.h"

std::shared_ptr<NewChatForms> NewChatForms::install()
{
    auto forms = std::make_shared<NewChatForms>();
    NewChatFormPort::install(forms);
    return forms;
}

std::shared_ptr<ViewController> NewChatForms::newIMFormWithInitialMessage(const QString& link,
                                                                          const std::shared_ptr<FileTransfer>& file,
                                                                          const QString& imTitle,
                                                                          const QString& smsTitle)
{
    std::shared_ptr<NewChatController> form = NewChatController::initForNewIM();
    // The link wins: the file is passed on only when the link is empty.
    if (!link.isEmpty())
        form->setInitialMessage(link, imTitle, smsTitle);
    else
        form->setInitialMessage(file, imTitle, smsTitle);
    return form;
}
