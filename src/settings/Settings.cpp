/*
 * Builds the settings rows from SettingsTable, answers the table's questions about them, carries
 * out taps and writes each change to the user defaults. The first section count builds the whole
 * tree at once, with the rows of the sub-pages stored inside their SubSettingsCell. A tap pushes a
 * screen, starts an editor or wraps the stored rows in a new page. An edit comes back through
 * onSwitchValueChanged or onValueChanged, which turn the cell's tag into a defaults key with
 * SettingsTable::tagKey. Rows call back into the Settings that built them, so that object has to
 * outlive every page showing its rows.
 */
#include "settings/Settings.h"

#include "foundation/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextInputTraits.h"
#include "platform/ui/ViewController.h"
#include "settings/AboutController.h"
#include "settings/SelectWallpaperController.h"
#include "settings/SettingsController.h"
#include "settings/SubSettingsCell.h"
#include "shell/AlertUtils.h"
#include "shell/Alerts.h"
#include "shell/CellFactory.h"
#include "shell/EditNameValueEditTextCell.h"
#include "shell/EditNameValuePushSelectionCell.h"
#include "shell/EditNameValueSwitchCell.h"
#include "shell/ReloginHandler.h"
#include "shell/UICache.h"

#include <QUrl>

namespace {

using Kind = SettingsTable::Kind;
using Writer = SettingsTable::Writer;

// The name label looks the same in all three kinds of row; white is for the highlighted state.
void styleName(Label& name)
{
    name.setFont(UICache::boldSystemFontOfSize(16));
    name.setTextColor(Color::blackColor());
    name.setHighlightedTextColor(Color::whiteColor());
}

// Gives one image per choice, in the order of the choices, so that image and choice share an
// index. A list marked None gives an empty vector.
std::vector<Image> choiceImages(const SettingsTable::ChoiceList& list)
{
    std::vector<Image> images;
    for (const SettingsTable::Choice& choice : list.choices) {
        const QString value = QString::fromLatin1(choice.value);
        switch (list.images) {
        case SettingsTable::ChoiceImages::StatusIcons:
            // Only the value "shapes" picks the second picture; any other value gets
            // status_icons.png.
            images.push_back(Image::named(value == QLatin1String("shapes")
                                              ? QStringLiteral("status_icons_cb.png")
                                              : QStringLiteral("status_icons.png")));
            break;
        case SettingsTable::ChoiceImages::Balloons:
            // The stored value is part of the file name: "blue" loads balloon_blue.png. A new
            // colour therefore needs an image of that name.
            images.push_back(Image::named(QStringLiteral("balloon_%1.png").arg(value)));
            break;
        case SettingsTable::ChoiceImages::BalloonsMirrored:
            // Incoming balloons use the same files as the outgoing ones, flipped, so no second set
            // of images is needed.
            images.push_back(Image::named(QStringLiteral("balloon_%1.png").arg(value)).flippedHorizontally());
            break;
        case SettingsTable::ChoiceImages::None:
            break;
        }
    }
    return images;
}

// A delayed call that outlives the screen: the test sounds and the relogin prompt.
void later(double seconds, std::function<void()> call)
{
    // The empty Owner ties the call to no object. Callers must therefore pass functions that
    // capture nothing belonging to the screen, as the captureless lambdas below do.
    RunLoop::performLater(Owner(), seconds, std::move(call));
}

// Runs one write against the standard defaults and saves straight after it. Both change handlers
// go through here, so no setting waits for a later save.
void store(const std::function<void(UserDefaults&)>& write)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    write(defaults);
    // A failed save is only logged: the write itself has been made by then, and the caller is not
    // told.
    if (!defaults.synchronize())
        Log::error([&] { return QStringLiteral("settings not saved to %1").arg(defaults.filePath()); });
}

} // namespace

std::shared_ptr<Settings> Settings::initWithFirstSectionIndex(int firstSectionIndex,
                                                              std::shared_ptr<Navigator> navigator)
{
    // The constructor is private, so std::make_shared cannot reach it and the object is created
    // with new.
    return std::shared_ptr<Settings>(new Settings(firstSectionIndex, std::move(navigator)));
}

// Wraps rows that already exist; no cell is created here. The page starts at section 0, and
// without a root it has no navigator.
std::shared_ptr<Settings> Settings::initWithSettingsGroup(std::vector<SettingsGroup> groups,
                                                          std::shared_ptr<Settings> root)
{
    std::shared_ptr<Settings> page(new Settings(0, root ? root->navigator_ : nullptr));
    page->groups_ = std::move(groups);
    // Marks the page as built, or the first section count would replace its groups with those of
    // the root page.
    page->built_ = true;
    // Moved only now, because the navigator was read from root above. The rows' switch actions and
    // delegates point at the root, which this reference keeps alive.
    page->root_ = std::move(root);
    return page;
}

Settings::Settings(int firstSectionIndex, std::shared_ptr<Navigator> navigator)
    : firstSectionIndex_(firstSectionIndex), navigator_(std::move(navigator))
{
    InstanceCount::created("Settings");
}

Settings::~Settings()
{
    InstanceCount::destroyed("Settings");
}

// Builds at most once per object. Later calls keep the existing cells, including what the user has
// changed in them.
void Settings::checkSettings()
{
    if (!built_)
        createFullPageSettingsCells();
}

// Turns each table entry into one root row: a plain cell when the entry has no sections, otherwise
// a SubSettingsCell carrying the finished rows of its sub-page. Calling it again discards the old
// groups and reads all preferences anew.
void Settings::createFullPageSettingsCells()
{
    built_ = true;
    groups_.clear();
    for (const auto& group : SettingsTable::rootGroups()) {
        SettingsGroup section;
        for (const SettingsTable::Entry& entry : group) {
            const QString title = SettingsTable::text(entry.titleKey, entry.title);
            const QString identifier = QString::fromLatin1(entry.reuseIdentifier);
            // Entries without sections, such as "about" and "setwallpaper", are recognised later
            // by their reuse identifier in willSelectCell.
            if (entry.sections.empty()) {
                section.rows.push_back(CellFactory::tableViewCellWithTitle(title, identifier));
                continue;
            }
            auto cell = std::make_shared<SubSettingsCell>(identifier);
            cell->setTitle(title);
            cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
            CellFactory::setFont(UICache::boldSystemFontOfSize(16), *cell);
            // The sub-page's rows are made here, not when it opens, so they show the preferences
            // as they were when the root was built.
            cell->setElements(createSectionCells(entry));
            section.rows.push_back(cell);
        }
        groups_.push_back(std::move(section));
    }
}

// Keeps the table's order for sections and rows. Titles are looked up here, at build time, so the
// cells hold finished text.
std::vector<SettingsGroup> Settings::createSectionCells(const SettingsTable::Entry& entry)
{
    std::vector<SettingsGroup> sections;
    for (const SettingsTable::Section& source : entry.sections) {
        SettingsGroup section;
        section.title = SettingsTable::text(source.titleKey, source.title);
        for (const SettingsTable::Row& row : source.rows)
            section.rows.push_back(createRowCell(row));
        sections.push_back(std::move(section));
    }
    return sections;
}

// Makes the cell for one table row and connects its changes to this object. The tag set on the
// cell or its switch is the sole link back to the defaults key, so each kind has to set it.
std::shared_ptr<TableViewCell> Settings::createRowCell(const SettingsTable::Row& row)
{
    const QString title = SettingsTable::text(row.titleKey, row.title);
    const QString identifier = QString::fromLatin1(row.reuseIdentifier);
    // Read once, as text, for every kind of row. A row without a reader gets an empty string,
    // which leaves a switch off.
    const QString value = row.shownValue != nullptr ? row.shownValue() : QString();
    switch (row.kind) {
    case Kind::Switch: {
        auto cell = std::make_shared<EditNameValueSwitchCell>(QRectF(), identifier);
        cell->name()->setText(title);
        styleName(*cell->name());
        Switch* control = cell->value();
        // Only "1" means on, which is what the table's flag() returns for true.
        control->setOn(value == QLatin1String("1"));
        control->setTag(row.tag);
        // The lambda holds a bare this, so the action is bound to lifetime_ of this object. The
        // tag belongs to the switch, since onSwitchValueChanged receives the switch and not the
        // cell.
        control->addAction(
            ControlEventValueChanged, [this, control] { onSwitchValueChanged(control); }, lifetime_);
        cell->setAlignOutside(true);
        return cell;
    }
    case Kind::Choice: {
        // Values and display titles are filled side by side and must stay the same length: an
        // index into one is used for the other. A Choice row must bring its list.
        QVariantList values;
        QStringList displays;
        for (const SettingsTable::Choice& choice : row.choices->choices) {
            values.append(QString::fromLatin1(choice.value));
            displays.append(SettingsTable::text(choice.titleKey, choice.title));
        }
        // The current value is matched as text. A session timeout of 60 gives "60", index 4 in its
        // list; 45 is not listed, gives -1 and becomes kNoSelection.
        const qsizetype index = values.indexOf(value);
        auto cell = std::make_shared<EditNameValuePushSelectionCell>(
            title, values, index < 0 ? EditNameValuePushSelectionCell::kNoSelection : int(index), displays,
            std::vector<Image>{}, identifier);
        styleName(*cell->name());
        cell->setAlignOutside(true);
        // The delegate is this Settings, the one that builds the row, even when the row is later
        // shown on a sub-page.
        cell->setOnSelectionChangeDelegate(this);
        cell->setShowCancelButton(false);
        cell->setTag(row.tag);
        if (row.choices->images != SettingsTable::ChoiceImages::None) {
            cell->setSelectionImages(choiceImages(*row.choices));
            cell->setShowImageInValue(true);
        }
        return cell;
    }
    case Kind::Text: {
        auto cell = std::make_shared<EditNameValueEditTextCell>(title, value, QString(), identifier);
        styleName(*cell->name());
        cell->setAlignOutside(true);
        cell->setOnTextChangeDelegate(this);
        cell->setTag(row.tag);
        return cell;
    }
    }
    // Reached only by a Kind without a case above. A new Kind needs its own case, or its rows come
    // out null.
    return nullptr;
}

// This is the one table question that builds the tree. The others are const and find no groups
// until it has been asked.
int Settings::numberOfSettingsSections(TableView*)
{
    checkSettings();
    return int(groups_.size());
}

const SettingsGroup* Settings::settingsGroupAtSection(int section) const
{
    // Table sections are shifted by firstSectionIndex_: with a first index of 2, section 3 is
    // group 1. Sections below the first index are refused before the group is read.
    const int index = section - firstSectionIndex_;
    if (section < firstSectionIndex_ || index >= int(groups_.size()))
        return nullptr;
    const SettingsGroup& group = groups_[size_t(index)];
    return group.rows.empty() ? nullptr : &group;
}

int Settings::numberOfRowsInSection(TableView*, int section) const
{
    const SettingsGroup* group = settingsGroupAtSection(section);
    return group != nullptr ? int(group->rows.size()) : 0;
}

std::shared_ptr<TableViewCell> Settings::cellForRowAtIndexPath(TableView*, const IndexPath& path) const
{
    const SettingsGroup* group = settingsGroupAtSection(path.section);
    // The row is checked against the group as well, so a path outside the tree gives null and the
    // screen can fall back to its base class.
    if (group == nullptr || path.row < 0 || path.row >= int(group->rows.size()))
        return nullptr;
    return group->rows[size_t(path.row)];
}

// Root sections get an empty header, because createFullPageSettingsCells sets no title on them.
QString Settings::titleForHeaderInSection(TableView*, int section) const
{
    const SettingsGroup* group = settingsGroupAtSection(section);
    return group != nullptr ? group->title : QString();
}

// Chooses the action by reuse identifier first and by cell type after that. The result is nullopt
// on every path, so the whole effect of a tap happens inside this call.
std::optional<IndexPath> Settings::willSelectCell(TableView*, TableViewCell* cell, const IndexPath&,
                                                  ViewController& controller)
{
    if (cell == nullptr)
        return std::nullopt;
    NavigationController* navigation = controller.navigationController();
    if (cell->reuseIdentifier() == QLatin1String("about")) {
        if (navigation != nullptr)
            navigation->pushViewController(std::make_shared<AboutController>(navigator_), true);
    } else if (cell->reuseIdentifier() == QLatin1String("setwallpaper")) {
        if (navigation != nullptr)
            navigation->pushViewController(std::make_shared<SelectWallpaperController>(), true);
    } else if (auto* choice = dynamic_cast<EditNameValuePushSelectionCell*>(cell)) {
        choice->cellSelectedOnViewController(controller);
    } else if (auto* text = dynamic_cast<EditNameValueEditTextCell*>(cell)) {
        // Copied into the lambda by value, so the lambda does not depend on the cell or on this
        // object when it is called.
        const bool server = text->tag() == SettingsTable::kServerTag;
        text->cellSelectedOnViewController(controller, [server](View*, TextInputTraits* traits) {
            if (!server || traits == nullptr)
                return;
            // A web address must be typed exactly, so correction and capitals are turned off for
            // the server row alone.
            traits->setAutocorrectionType(TextAutocorrectionType::No);
            traits->setAutocapitalizationType(TextAutocapitalizationType::None);
            traits->setKeyboardType(KeyboardType::URL);
        });
    } else if (auto* sub = dynamic_cast<SubSettingsCell*>(cell)) {
        showSubSettings(sub->elements(), sub->title(), controller);
    }
    return std::nullopt;
}

void Settings::showSubSettings(const std::vector<SettingsGroup>& groups, const QString& title,
                               ViewController& controller)
{
    NavigationController* navigation = controller.navigationController();
    if (navigation == nullptr)
        return;
    // A page opened from a sub-page gets the original root too, not the sub-page, so there is one
    // owner of the callbacks however deep the pages go.
    auto page = initWithSettingsGroup(groups, root_ ? root_ : shared_from_this());
    auto screen = SettingsController::initWithSettings(page);
    screen->setTitle(title);
    navigation->pushViewController(screen, true);
}

// Writes the switch's new state under the key of its tag, then plays the matching sample for tags
// 19 to 21. The write comes first, since the samples depend on the setting just changed.
void Settings::onSwitchValueChanged(Switch* control)
{
    if (control == nullptr)
        return;
    const bool on = control->isOn();
    const int tag = control->tag();
    const SettingsTable::TagKey* entry = SettingsTable::tagKey(tag);
    // Tags out of range, without a key or meant for text values are logged and dropped, so a
    // wrongly tagged switch cannot overwrite a text setting.
    if (entry == nullptr || entry->key == nullptr ||
        (entry->writer != Writer::Switch && entry->writer != Writer::SwitchOrValue)) {
        Log::error([&] { return QStringLiteral("no switch setting for tag %1").arg(tag); });
        return;
    }
    const QString key = QString::fromLatin1(entry->key);
    store([&](UserDefaults& defaults) { defaults.setBool(on, key); });
    // Each plays only when its setting is on, so switching one off is silent.
    switch (tag) {
    case 19:
        later(0.1, [] { AlertUtils::testSendSound(); });
        break;
    case 20:
        later(0.1, [] { AlertUtils::testReceiveSound(); });
        break;
    case 21:
        later(0.1, [] { AlertUtils::testVibrate(); });
        break;
    default:
        break;
    }
}

// Ignores whitespace at the ends but refuses a space inside. A bare host name has no scheme and
// fails, as do a user name, a query or a fragment; a port or a path is not refused.
bool Settings::isAcceptableServerAddress(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.contains(QLatin1Char(' ')))
        return false;
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty() && url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

// Receives the new value of choice and text rows. The two references are the answer to the cell:
// updateCellValue says whether it takes the value over, finish whether the editing is done.
void Settings::onValueChanged(NameValueCell* cell, const QVariant& value, bool& updateCellValue, bool& finish)
{
    finish = true;
    // NameValueCell is cast across to View to reach the tag. A cell that is no View gets tag 0,
    // for which tagKey has no entry.
    const auto* view = dynamic_cast<View*>(cell);
    const int tag = view != nullptr ? view->tag() : 0;
    const SettingsTable::TagKey* entry = SettingsTable::tagKey(tag);
    const QString text = value.toString();
    if (tag == SettingsTable::kServerTag && !isAcceptableServerAddress(text)) {
        // The session would have nowhere to sign on: the stored address stays.
        Log::info(QStringLiteral("relay server address refused"));
        Alerts::showError(
            SettingsTable::text("setting.title.server.url", "Server"),
            SettingsTable::text("error.server.url.invalid",
                                "Enter the server's web address, such as https://relay.example.com."));
        updateCellValue = false;
        finish = false;
        return;
    }
    // The counterpart of the test for switches: Writer::Value and Writer::SwitchOrValue pass. Tag
    // 38 is the entry that both handlers accept.
    if (entry != nullptr && entry->key != nullptr &&
        (entry->writer == Writer::Value || entry->writer == Writer::SwitchOrValue)) {
        const QString key = QString::fromLatin1(entry->key);
        store([&](UserDefaults& defaults) { defaults.setString(text, key); });
    } else {
        Log::error([&] { return QStringLiteral("no value setting for tag %1").arg(tag); });
    }
    switch (tag) {
    case 18:
        // Finish stays false for the sound theme, so another one can be tried after the sample has
        // played.
        finish = false;
        later(0.3, [] { AlertUtils::testReceiveSound(); });
        break;
    case 22:
        finish = false;
        // The ringer sound has its own sample; like the theme's, it is queued after the new value
        // has been stored.
        later(0.3, [] { AlertUtils::testBackgroundSound(); });
        break;
    case 25:
        finish = false;
        break;
    case SettingsTable::kServerTag:
        // Only an accepted and stored address gets here. The prompt is queued rather than called
        // inside the cell's callback.
        later(0, [] { ReloginHandler::create()->promptForRelogin(); });
        break;
    default:
        break;
    }
    updateCellValue = true;
}
