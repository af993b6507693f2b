#pragma once

#include "platform/graphics/Image.h"
#include "platform/ui/IndexPath.h"
#include "shell/EditSelectionDelegate.h"
#include "shell/EditTextDelegate.h"
#include "shell/UITableViewPelluneController.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

// A pick-one list that marks the current choice with a checkmark, optionally topped by a row
// that opens a text editor for a value not in the list. It tells its delegate of a choice and,
// when the delegate agrees, closes half a second later so the checkmark is seen.
class EditSelectionController : public UITableViewPelluneController, public EditTextDelegate {
public:
    static constexpr double kCloseDelay = 0.5;

    EditSelectionController(const QString& title, const QString& prompt, const QStringList& displayTexts,
                            const std::vector<QVariant>& objects);
    ~EditSelectionController() override;

    // Marks the row of the object; one that is not in the list changes nothing.
    void setSelectedObject(const QVariant& object);
    const std::optional<IndexPath>& selectedIndex() const { return selectedIndex_; }
    // One image per row; a null image for none.
    void setDisplayImages(const std::vector<Image>& images);
    void setNewOptionDisplay(const QString& display, const QString& title, const QString& prompt,
                             bool multiLine);
    void setShowCancelButton(bool show);

    EditSelectionDelegate* delegate() const { return delegate_; }
    void setDelegate(EditSelectionDelegate* delegate) { delegate_ = delegate; }
    const QVariant& contextObject() const { return contextObject_; }
    void setContextObject(const QVariant& context) { contextObject_ = context; }
    bool hasNewOption() const { return !newOptionDisplay_.isNull(); }
    std::optional<IndexPath> indexPathForNewItem() const;

    void launchFromViewController(ViewController& controller);
    void doClose();

    bool editTextSaved(EditTextController* editor, const QString& savedText) override;
    bool editTextCancelled(EditTextController* editor) override;

    void viewDidLoad() override;

    int numberOfSectionsInTableView(TableView* tableView) override;
    int numberOfRowsInSection(TableView* tableView, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* tableView,
                                                         const IndexPath& indexPath) override;
    QString titleForHeaderInSection(TableView* tableView, int section) override;
    void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

private:
    int objectSection() const { return hasNewOption() ? 1 : 0; }
    void styleRow(TableViewCell& cell, bool marked) const;
    void reloadIfLoaded();

    std::vector<Image> displayImages_;
    QStringList displayTexts_;
    std::vector<QVariant> objects_;
    QString prompt_;
    QVariant contextObject_;
    EditSelectionDelegate* delegate_ = nullptr;
    std::optional<IndexPath> selectedIndex_;
    QString newOptionDisplay_;
    QString newOptionTitle_;
    QString newOptionPrompt_;
    bool newOptionMultiline_ = false;
};
