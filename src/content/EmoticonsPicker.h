#pragma once

#include "platform/core/Lifetime.h"
#include "platform/ui/View.h"

#include <memory>
#include <vector>

class Button;
class Emoticon;
class EmoticonButton;
class ImageView;
class Label;
class ScrollView;

// A panel that slides up over the bottom of its parent with the pictures of one service's
// emoticon table as buttons; tapping one types its first code into the chat input on screen.
// The pressed picture shows with its code at the top right; a toggle at the top left shows the
// whole table or the service's own pictures only (the table's hidden rows left out), and the red
// cross closes the panel. There is one shared panel, made on first use and kept; only the small-
// screen layout opens it, so on the tablet the class operations find none and do nothing.
class EmoticonsPicker : public View {
public:
    static constexpr qreal kCellSize = 40;
    static constexpr double kSlideSeconds = 0.2;
    static constexpr double kShowDelay = 0.05;
    // Until a chat window's service is known: the full table.
    static constexpr int kInitialService = 9;

    EmoticonsPicker();
    explicit EmoticonsPicker(const QRectF& frame);
    ~EmoticonsPicker() override;

    // The shared panel; null until one was made.
    static EmoticonsPicker* sharedPicker();
    // Makes the shared panel, hidden and without size, in the view, unless it exists.
    static void initializeWithParent(View* parent);
    // True while there is no panel or it is hidden.
    static bool isPickerHidden();
    // Takes the visible chat's service, places the panel along the bottom of its parent (162
    // points high in a parent wider than 400, else 216) and shows it, sliding up when animated;
    // the chat input gives the keyboard up. Made in the screens' place when there is none yet.
    static void showPickerAnimated(bool animated);
    // Slides the panel down by its height; the chat input on screen takes the keyboard back. The
    // panel hides when the slide has ended.
    static void hidePickerAnimated();
    static void hidePicker();
    // Around a rotation: a shown panel turns transparent, then shows at the new size.
    static bool hideBeforeRotation();
    static bool showAfterRotation();
    // For tests: the shared panel goes, and the next use makes a new one.
    static void releaseForTesting();

    // Fills the buttons when needed, and brings the panel to the front of its parent, unhidden.
    void show();
    void hide();
    int service() const { return service_; }
    // A change drops the buttons; a shown panel makes them again.
    void setService(int service);
    bool isServiceSpecific() const { return serviceSpecific_; }
    void setServiceSpecific(bool serviceSpecific);
    void doServiceSpecific();
    void doShowAll();
    // The pressed picture and its first code; none clears both.
    void setHighlightedEmoticon(const std::shared_ptr<Emoticon>& emoticon);

    ScrollView* scrollview() const { return scrollview_.get(); }
    Button* doneButton() const { return doneButton_.get(); }
    Button* showAllButton() const { return showAllButton_.get(); }
    Label* label() const { return label_.get(); }
    ImageView* selectedImageView() const { return selectedImageView_.get(); }
    const std::vector<std::shared_ptr<EmoticonButton>>& buttons() const { return buttons_; }

    void layoutSubviews() override;
    void drawRect(Graphics& g, const QRectF& rect) override;

private:
    static std::shared_ptr<EmoticonsPicker>& shared();
    void setUp();
    void removeButtons();
    void makeButtons();
    void layoutButtons();
    void updateToggle();

    std::shared_ptr<ScrollView> scrollview_;
    std::shared_ptr<Button> doneButton_;
    std::shared_ptr<Button> showAllButton_;
    std::shared_ptr<Label> label_;
    std::shared_ptr<ImageView> selectedImageView_;
    std::vector<std::shared_ptr<EmoticonButton>> buttons_;
    int service_ = kInitialService;
    bool serviceSpecific_ = true;
    Lifetime lifetime_;
};
