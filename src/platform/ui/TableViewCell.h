#pragma once

#include "platform/graphics/Color.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/TableViewTypes.h"
#include "platform/ui/View.h"

#include <QString>

#include <memory>
#include <optional>

class Button;
class ImageView;
class Label;
class TableView;

// A row of a table: a content view that the row's own views go into, the standard labels and
// image of its style, an accessory at the right (disclosure chevron, detail button, check mark
// or a view of its own), a background and a selected background, and the editing furniture: the
// delete or insert control at the left, the reorder grip at the right and the delete button a
// swipe opens. Cells are reused by identifier: prepareForReuse clears what a row left behind.
class TableViewCell : public View {
public:
    using Ptr = std::shared_ptr<TableViewCell>;

    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default,
                           const QString& reuseIdentifier = QString());
    // The default style with a frame.
    TableViewCell(const QRectF& frame, const QString& reuseIdentifier);
    ~TableViewCell() override;

    TableViewCellStyle style() const { return style_; }
    const QString& reuseIdentifier() const { return reuseIdentifier_; }
    // The table showing the cell now, or none.
    TableView* tableView() const { return table_; }

    View* contentView() const { return contentView_.get(); }
    Label* textLabel();
    // None in the default style.
    Label* detailTextLabel();
    ImageView* imageView();

    View* backgroundView() const { return backgroundView_.get(); }
    void setBackgroundView(const View::Ptr& view);
    View* selectedBackgroundView();
    void setSelectedBackgroundView(const View::Ptr& view);
    // The colour of the row; in a grouped table it fills the rounded group shape.
    void setBackgroundColor(const Color& color) override;
    const Color& backgroundColor() const { return cellColor_; }

    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType type);
    View* accessoryView() const { return accessoryView_.get(); }
    void setAccessoryView(const View::Ptr& view);
    TableViewCellAccessoryType editingAccessoryType() const { return editingAccessoryType_; }
    void setEditingAccessoryType(TableViewCellAccessoryType type);
    View* editingAccessoryView() const { return editingAccessoryView_.get(); }
    void setEditingAccessoryView(const View::Ptr& view);

    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle style);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { setSelected(selected, false); }
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { setHighlighted(highlighted, false); }
    virtual void setHighlighted(bool highlighted, bool animated);
    // Return on the row when its table takes no selection there: a row whose taps go to a view
    // inside it does what that tap does; a row with a switch turns it over. Answers whether it
    // did anything.
    virtual bool activateFromKeyboard();

    bool isEditing() const { return editing_; }
    void setEditing(bool editing) { setEditing(editing, false); }
    virtual void setEditing(bool editing, bool animated);
    bool showsReorderControl() const { return showsReorderControl_; }
    void setShowsReorderControl(bool shows);
    bool shouldIndentWhileEditing() const { return indentWhileEditing_; }
    void setShouldIndentWhileEditing(bool indent);
    bool showingDeleteConfirmation() const { return showingDeleteConfirmation_; }
    int indentationLevel() const { return indentationLevel_; }
    void setIndentationLevel(int level);
    qreal indentationWidth() const { return indentationWidth_; }
    void setIndentationWidth(qreal width);

    // The views of the editing furniture, for tests and custom layouts; none until needed.
    Button* editingControl() const { return editingControl_.get(); }
    Button* deleteConfirmationButton() const { return deleteButton_.get(); }
    View* reorderControl() const { return reorderControl_.get(); }

    virtual void prepareForReuse();
    void layoutSubviews() override;

private:
    friend class TableView;

    void setUp();
    // What the table tells the cell about where it stands.
    void setTableContext(TableView* table, TableViewStyle style, TableViewCellGroupPosition position, qreal margin,
                         TableViewCellSeparatorStyle separator, const Color& separatorColor);
    void setEditingStyle(TableViewCellEditingStyle style);
    void setShowingDeleteConfirmation(bool showing, const QString& title);
    void updateHighlight();
    void updateAccessory();
    View::Ptr makeAccessory(TableViewCellAccessoryType type);
    void layoutStandardViews();

    TableViewCellStyle style_;
    QString reuseIdentifier_;
    TableView* table_ = nullptr;
    TableViewStyle tableStyle_ = TableViewStyle::Plain;
    TableViewCellGroupPosition position_ = TableViewCellGroupPosition::Single;
    qreal margin_ = 0;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    Color separatorColor_;
    Color cellColor_;

    View::Ptr contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    View::Ptr backgroundView_;
    View::Ptr defaultBackground_;
    View::Ptr selectedBackgroundView_;
    View::Ptr separator_;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    TableViewCellAccessoryType editingAccessoryType_ = TableViewCellAccessoryType::None;
    View::Ptr accessoryView_;
    View::Ptr editingAccessoryView_;
    View::Ptr shownAccessory_;
    bool shownAccessoryIsOwn_ = false;
    std::shared_ptr<Button> editingControl_;
    std::shared_ptr<Button> deleteButton_;
    View::Ptr reorderControl_;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Blue;
    TableViewCellEditingStyle editingStyle_ = TableViewCellEditingStyle::None;
    int indentationLevel_ = 0;
    qreal indentationWidth_ = 10;
    bool selected_ = false;
    bool highlighted_ = false;
    bool editing_ = false;
    bool showsReorderControl_ = false;
    bool indentWhileEditing_ = true;
    bool showingDeleteConfirmation_ = false;
    // In a reuse pool. A cell put there during a layout stays shown until the layout ends, with
    // the row it showed, so the same row can take it back without it leaving the screen.
    bool waiting_ = false;
    std::optional<IndexPath> lastRow_;
    // While the table refills and places a cell, its highlight is shown once, when placed: a
    // selected row taken back is not unselected and selected again on screen.
    bool holdHighlight_ = false;
    bool highlightStale_ = false;
};
