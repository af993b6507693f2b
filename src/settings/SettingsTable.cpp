/*
 * Describes the settings pages as data: the choices a row offers, the rows of each section, the
 * sections behind each root entry, and the defaults key for each tag. Settings walks rootGroups()
 * to build its cells and calls each row's reader for the value to show. When the user changes a
 * row, tagKey() leads from the row's tag to the key and the kind of write allowed. Reading goes
 * mostly through Preferences and writing through the key table, so a row's reader and its tag must
 * concern the same setting. Values travel as text in both directions.
 */
#include "settings/SettingsTable.h"

#include "foundation/Localized.h"
#include "foundation/Preferences.h"
#include "foundation/Util.h"
#include "platform/core/UserDefaults.h"

#include <climits>

namespace {

using Choice = SettingsTable::Choice;
using ChoiceList = SettingsTable::ChoiceList;
using Images = SettingsTable::ChoiceImages;
using Kind = SettingsTable::Kind;
using Writer = SettingsTable::Writer;

// The "1" is what Settings::createRowCell compares with to turn a switch on, so both places must
// use the same text.
QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Plain decimal digits without grouping, so 1440 becomes "1440" and equals the value of the 24
// hour choice.
QString number(int value)
{
    return QString::number(value);
}

// "All messages" reads back as the largest count; the row shows the "0" it stored.
QString loadCount(int value)
{
    // Without this, INT_MAX would become "2147483647", which neither kShow nor kRefresh contains,
    // and the row would show no selection. A count of 50 passes through as "50".
    return value == INT_MAX ? QStringLiteral("0") : QString::number(value);
}

// Values are minutes written as text: 3 days is 3 x 1440 = 4320 and 7 days is 10080. The first
// choice, "-1", is a marker and not a length of time. A stored number outside this list leaves the
// row without a selection.
const ChoiceList kSessionTimeout{{
    {"setting.label.logout.on.exit", "Logout on Exit", "-1"},
    {"setting.label.10.minutes", "10 Minutes", "10"},
    {"setting.label.20.minutes", "20 Minutes", "20"},
    {"setting.label.30.minutes", "30 Minutes", "30"},
    {"setting.label.1.hour", "1 Hour", "60"},
    {"setting.label.2.hours", "2 Hours", "120"},
    {"setting.label.4.hours", "4 Hours", "240"},
    {"setting.label.8.hours", "8 Hours", "480"},
    {"setting.label.12.hours", "12 Hours", "720"},
    {"setting.label.24.hours", "24 Hours", "1440"},
    {"setting.label.3.days", "3 Days", "4320"},
    {"setting.label.7.days", "7 Days", "10080"},
}};

// Minutes again, with two special values: "0" for off and 2147483647, the largest 32-bit int, for
// going away at once. That marker still fits an int, so number() prints it back exactly and the
// choice is found.
const ChoiceList kAutoAway{{
    {"setting.label.off", "Off", "0"},
    {"setting.label.immediately.on.exit", "Immediately On Exit", "2147483647"},
    {"setting.label.5.minutes", "5 Minutes", "5"},
    {"setting.label.10.minutes", "10 Minutes", "10"},
    {"setting.label.20.minutes", "20 Minutes", "20"},
    {"setting.label.30.minutes", "30 Minutes", "30"},
    {"setting.label.1.hour", "1 Hour", "60"},
}};

// Preferences::pushAlertType() is compared with these values unchanged, so their spelling has to
// match what it returns.
const ChoiceList kPushType{{
    {"setting.label.push.apns", "Push", "pns"},
    {"setting.label.push.email", "Email", "email"},
    {"setting.label.push.none", "None", "none"},
}};

// Three of the values are sound file names, while "off" and "theme" are plain words. They share
// one setting, so a new sound must not take either word as its value.
const ChoiceList kRinger{{
    {"setting.label.off", "Off", "off"},
    {"setting.label.theme", "Theme", "theme"},
    {"setting.label.ring", "Ring", "ringer.caf"},
    {"setting.label.pop", "Pop", "pop.caf"},
    {"setting.label.tritone", "Tri-Tone", "tritone.caf"},
}};

// The value is stored and the title is only shown, so a title can be reworded or translated
// without touching saved preferences.
const ChoiceList kSortBy{{
    {"setting.label.status", "Status", "status"},
    {"setting.label.display.name", "Display Name", "displayName"},
}};

// The stored values differ from the titles. Changing a value would leave users who had saved the
// old one with no selected choice.
const ChoiceList kSkin{{
    {"setting.label.desktop", "Desktop", "Zol"},
    {"setting.label.iphone", "Compact", "Zol2"},
}};

// Images::StatusIcons makes the row show a picture for each choice. The value "shapes" is also
// tested by name in choiceImages in Settings.cpp, so the two must change together.
const ChoiceList kStatusIcons{{
                                  {"setting.label.bubble.lights", "Bubble Lights", "lights"},
                                  {"setting.label.colored.shapes", "Colored Shapes", "shapes"},
                              },
                              Images::StatusIcons};

// A row finds its current choice by value and not by position, so "0" can stand last here and
// first in the lists below.
const ChoiceList kPreviewInList{{
    {"setting.label.1.message", "1 Message", "1"},
    {"setting.label.2.messages", "2 Messages", "2"},
    {"setting.label.3.messages", "3 Messages", "3"},
    {"setting.label.4.messages", "4 Messages", "4"},
    {"setting.label.5.messages", "5 Messages", "5"},
    {"setting.label.all.messages", "Allow Messages", "0"},
}};

// Values for the first load of messages. The row reads its number through loadCount(), which is
// what makes the "0" choice match an unlimited count.
const ChoiceList kShow{{
    {"setting.label.all.messages", "Allow Messages", "0"},
    {"setting.label.25.messages", "25 Messages", "25"},
    {"setting.label.50.messages", "50 Messages", "50"},
    {"setting.label.100.messages", "100 Messages", "100"},
}};

// Kept apart from kShow because later loads also offer 200 messages; it is read through
// loadCount() as well.
const ChoiceList kRefresh{{
    {"setting.label.all.messages", "Allow Messages", "0"},
    {"setting.label.25.messages", "25 Messages", "25"},
    {"setting.label.50.messages", "50 Messages", "50"},
    {"setting.label.100.messages", "100 Messages", "100"},
    {"setting.label.200.messages", "200 Messages", "200"},
}};

// Shared by both bubble rows, so a colour added here appears in both. Each value is also part of
// an image name, as in balloon_green.png.
const std::vector<Choice> kBubbleColors{
    {"setting.label.blue", "Blue", "blue"},       {"setting.label.gray", "Gray", "gray"},
    {"setting.label.green", "Green", "green"},    {"setting.label.orange", "Orange", "orange"},
    {"setting.label.pink", "Pink", "pink"},       {"setting.label.purple", "Purple", "purple"},
    {"setting.label.yellow", "Yellow", "yellow"},
};
// Both lists are initialised from kBubbleColors, which must therefore stay defined above them.
// They differ only in whether the balloon picture is mirrored.
const ChoiceList kIncomingBubble{kBubbleColors, Images::BalloonsMirrored};
const ChoiceList kOutgoingBubble{kBubbleColors, Images::Balloons};

// The saved value is compared with what Preferences::soundThemePrefix() returns, so these words
// must agree with that function.
const ChoiceList kSoundTheme{{
    {"setting.label.default", "Default", "default"},
    {"setting.label.aim", "AIM", "aim"},
    {"setting.label.msn", "MSN", "msn"},
    {"setting.label.yahoo", "Yahoo", "yahoo"},
}};

// The reader of this row does not return the stored text but picks one of these two values from a
// yes or no answer; see advancedSection().
const ChoiceList kSendFile{{
    {"setting.label.direct.preferred", "Direct Send Preferred", "directpreferred"},
    {"setting.label.post.link", "Post Link", "postlink"},
}};

// The values run from 0 to 4 in the order of the titles and are compared with
// Preferences::logLevel() as text, so level 2 selects Info.
const ChoiceList kLogLevel{{
    {"setting.label.trace", "Trace", "0"},
    {"setting.label.debug", "Debug", "1"},
    {"setting.label.info", "Info", "2"},
    {"setting.label.error", "Error", "3"},
    {"setting.label.silent", "Silent", "4"},
}};

using Section = SettingsTable::Section;
using Row = SettingsTable::Row;

// Each row gives, in this order, tag, title key, fallback title, kind, reuse identifier, choice
// list and reader. Only Choice rows have a list; the others pass nullptr. Rows appear in the order
// written here, whatever their tags, and the reader runs when the cell is built, not when this
// table is.
Section sessionSection()
{
    return {"setting.section.session",
            "Session",
            {
                {35, "setting.title.session.timeout", "Session Timeout", Kind::Choice, "sessiontimeout",
                 &kSessionTimeout, [] { return number(Preferences::sessionTimeoutMinutes()); }},
                {28, "setting.title.auto.away", "Auto Away", Kind::Choice, "autoawayminutes", &kAutoAway,
                 [] { return number(Preferences::autoAwayMinutes()); }},
                {29, "setting.title.auto.away.message", "Message", Kind::Text, "autoawaymessage", nullptr,
                 [] { return Preferences::autoAwayMessage(); }},
            }};
}

// The switches use flag(), while the notification, address and sound rows pass on the text from
// Preferences. The sound row stands here although its tag, 22, lies among the sound tags: changing
// it makes Settings::onValueChanged play the background sample.
Section pushSection()
{
    return {"setting.section.push",
            "Push Alerts",
            {
                {32, "setting.title.alert.each.msg", "Alert Each Msg", Kind::Switch, "alerteachmsg", nullptr,
                 [] { return flag(Preferences::isPopupOnEveryPushMessage()); }},
                {34, "setting.title.preview.alert", "Preview", Kind::Switch, "previewalert", nullptr,
                 [] { return flag(Preferences::isPreviewEnabledForPushAlerts()); }},
                {31, "setting.title.ex.disconnect", "Exclude Disconnect", Kind::Switch, "excludedisconnect",
                 nullptr, [] { return flag(Preferences::isExcludeDisconnectsOnPush()); }},
                {33, "setting.title.alert.on.msg.sent", "Alert On Msg Sent", Kind::Switch, "alertonmsgsent",
                 nullptr, [] { return flag(Preferences::isAlertOnBackgroundSend()); }},
                {40, "setting.title.push.type", "Notification", Kind::Choice, "pushtype", &kPushType,
                 [] { return Preferences::pushAlertType(); }},
                {41, "setting.title.push.email.address", "Push Email Address", Kind::Text, "pushemail",
                 nullptr, [] { return Preferences::pushEmailNotificationAddress(); }},
                {22, "setting.title.ringer", "Sound", Kind::Choice, "ringerChat", &kRinger,
                 [] { return Preferences::ringerSound(); }},
            }};
}

// Mixes switches with choices whose readers return text. The sort, layout and icon values must
// come back in the exact spelling of their lists, or the row opens without a selection.
Section friendsSection()
{
    return {"setting.section.friends",
            "Friends List",
            {
                {1, "setting.title.meta.contacts", "Meta Contacts", Kind::Switch, "metacontacts", nullptr,
                 [] { return flag(Preferences::isMetaView()); }},
                {2, "setting.title.use.groups", "Use Groups", Kind::Switch, "usegroups", nullptr,
                 [] { return flag(Preferences::isBuddyListGrouped()); }},
                {3, "setting.title.hide.offline", "Hide Offline", Kind::Switch, "hideoffline", nullptr,
                 [] { return flag(Preferences::isHideOfflineBuddies()); }},
                {4, "setting.title.sort.by", "Sort By", Kind::Choice, "sortby", &kSortBy,
                 [] { return Preferences::sortBy(); }},
                {5, "setting.title.bl.layout", "Buddy List Layout", Kind::Choice, "skin", &kSkin,
                 [] { return Preferences::skinName(); }},
                {27, "setting.title.status.icons", "Status Icons", Kind::Choice, "statusicon", &kStatusIcons,
                 [] { return Preferences::statusIconTheme(); }},
            }};
}

// The two load counts go through loadCount() and the preview count through number(), so only the
// first two turn INT_MAX into "0". The bubble rows use separate lists and keys but the same
// colours.
Section chatsSection()
{
    return {"setting.section.chats",
            "Chats",
            {
                {8, "setting.title.meta.chats", "Enable Meta Chats", Kind::Switch, "metachats", nullptr,
                 [] { return flag(Preferences::isMetaChatEnabled()); }},
                {9, "setting.title.preview.in.list", "Preview In List", Kind::Choice, "previewinlist",
                 &kPreviewInList, [] { return number(Preferences::maxUnreadMessageCountInChatList()); }},
                {13, "setting.title.show", "Show", Kind::Choice, "show", &kShow,
                 [] { return loadCount(Preferences::initialMessageLoadCount()); }},
                {14, "setting.title.refresh", "Refresh", Kind::Choice, "refresh", &kRefresh,
                 [] { return loadCount(Preferences::subsequentMessageLoadCount()); }},
                {6, "setting.title.incoming.bubble", "Incoming Bubble Color", Kind::Choice, "incomingcolor",
                 &kIncomingBubble, [] { return Preferences::incomingBubbleColor(); }},
                {7, "setting.title.outgoing.bubble", "Outgoing Bubble Color", Kind::Choice, "outgoingcolor",
                 &kOutgoingBubble, [] { return Preferences::outgoingBubbleColor(); }},
                {11, "setting.title.emoticons", "Emoticons", Kind::Switch, "emoticons", nullptr,
                 [] { return flag(Preferences::isEnableEmoticons()); }},
                {12, "setting.title.show.icon", "Show Icon", Kind::Switch, "showicon", nullptr,
                 [] { return flag(Preferences::isShowBuddyIconInChat()); }},
            }};
}

// Two plain switches; their tags 15 and 16 lead to separate keys, so each can be changed without
// the other.
Section keyboardSection()
{
    return {"setting.section.keyboard",
            "Keyboard",
            {
                {15, "setting.title.auto.correct", "Auto Correct", Kind::Switch, "autocorrect", nullptr,
                 [] { return flag(Preferences::isKeyboardAutocorrect()); }},
                {16, "setting.title.auto.cap", "Auto Capitalize", Kind::Switch, "autocap", nullptr,
                 [] { return flag(Preferences::isKeyboardAutocapitalization()); }},
            }};
}

// Tags 18 to 21 are also written as numbers in the switch statements of Settings.cpp, where they
// start a sample sound or a vibration. Renumbering a row here means changing those cases too.
Section soundsSection()
{
    return {"setting.section.sounds",
            "Sounds",
            {
                {18, "setting.title.sound.theme", "Sound Theme", Kind::Choice, "soundtheme", &kSoundTheme,
                 [] { return Preferences::soundThemePrefix(); }},
                {19, "setting.title.send.sound", "Send IM Sound", Kind::Switch, "sendsound", nullptr,
                 [] { return flag(Preferences::isSoundOnSend()); }},
                {20, "setting.title.receive.sound", "Receive IM Sound", Kind::Switch, "receivesound", nullptr,
                 [] { return flag(Preferences::isSoundOnReceive()); }},
                {21, "setting.title.vibrate", "Vibrate", Kind::Switch, "vibrate", nullptr,
                 [] { return flag(Preferences::isVibrateOn()); }},
            }};
}

// Holds the one row with the SwitchOrValue writer, tag 38, which is shown as a switch, and the
// server row, whose tag makes Settings check the address before storing it.
Section advancedSection()
{
    return {"setting.section.advanced",
            "Advanced",
            {
                {24, "setting.title.save.photo", "Save Photo", Kind::Switch, "savephoto", nullptr,
                 [] { return flag(Preferences::isSaveCameraPicToPhotoRoll()); }},
                {23, "setting.title.send.file", "Send File", Kind::Choice, "sendfile", &kSendFile,
                 [] {
                     // Preferences gives only a bool here, so it is turned back into one of the
                     // two values of kSendFile. The spelling must be the same as there for the
                     // choice to be found.
                     return Preferences::isAttemptNativeSendFileFirst() ? QStringLiteral("directpreferred")
                                                                        : QStringLiteral("postlink");
                 }},
                {37, "setting.title.log.level", "Log Level", Kind::Choice, "logLevel", &kLogLevel,
                 [] { return number(Preferences::logLevel()); }},
                {38, "setting.label.exchange.workaround", "Exchange Workaround", Kind::Switch,
                 "exchangeworkaround", nullptr,
                 [] { return flag(Preferences::isUsingExchangeWorkaroundForMeta()); }},
                // The stored text as it is, not the address the session falls back to.
                {SettingsTable::kServerTag, "setting.title.server.url", "Server", Kind::Text, "serverurl",
                 nullptr,
                 [] {
                     // The key has to equal the bootstrapUrl entry in tagKeys(), because this row
                     // reads the defaults directly while the write goes through that table.
                     const QString stored =
                         UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("bootstrapUrl"));
                     return stored.isNull() ? QString(QLatin1String("")) : stored;
                 }},
            }};
}

} // namespace

// Connects each tag to the defaults key it writes and to the handler allowed to write it. Switch
// entries are stored as bools and Value entries as strings; SwitchOrValue is accepted by both
// handlers.
const std::vector<SettingsTable::TagKey>& SettingsTable::tagKeys()
{
    // The position is the lookup: tag n must stand at index n - 1, without gaps. That is why tag
    // 30 keeps an entry with no key and no writer, which both handlers refuse. Add new tags at the
    // end; removing or inserting one in the middle would send later tags to the wrong keys.
    static const std::vector<TagKey> table{
        {1, "metaContact", Writer::Switch},
        {2, "buddyListGrouped", Writer::Switch},
        {3, "hideOfflineBuddies", Writer::Switch},
        {4, "sortBy", Writer::Value},
        {5, "skin", Writer::Value},
        {6, "incomingBubbleColor", Writer::Value},
        {7, "outgoingBubbleColor", Writer::Value},
        {8, "metaChat", Writer::Switch},
        {9, "maxUnreadInMulti", Writer::Value},
        {10, "useFlip", Writer::Value},
        {11, "enableEmoticons", Writer::Switch},
        {12, "chatShowIcon", Writer::Switch},
        {13, "initialMessageLoadCount", Writer::Value},
        {14, "subsequentMessageLoadCount", Writer::Value},
        {15, "keyboardAutocorrect", Writer::Switch},
        {16, "keyboardAutocapitalization", Writer::Switch},
        {17, "allowLandscape", Writer::Switch},
        {18, "soundThemePrefix", Writer::Value},
        {19, "soundOnSend", Writer::Switch},
        {20, "soundOnReceive", Writer::Switch},
        {21, "vibrateOn", Writer::Switch},
        {22, "ringerWhenInactive", Writer::Value},
        {23, "sendFilePreference", Writer::Value},
        {24, "savePhotos", Writer::Switch},
        {25, "colorScheme", Writer::Value},
        {26, "tableCellDividerStyle", Writer::Value},
        {27, "statusIcons", Writer::Value},
        {28, "autoAwayMinutes", Writer::Value},
        {29, "autoAwayMessage", Writer::Value},
        {30, nullptr, Writer::None},
        {31, "excludeDisconnects", Writer::Switch},
        {32, "popupEveryMsg", Writer::Switch},
        {33, "alertOnBackgroundSend", Writer::Switch},
        {34, "previewEnabled", Writer::Switch},
        {35, "sessionTimeout", Writer::Value},
        {36, "hdVideoPlayback", Writer::Switch},
        {37, "logLevel", Writer::Value},
        {38, "exchangeWorkaround", Writer::SwitchOrValue},
        {39, "bootstrapUrl", Writer::Value},
        {40, "notification", Writer::Value},
        {41, "pushEmailAddress", Writer::Value},
    };
    return table;
}

// Returns null for an unknown tag, so callers must test the result, and the key too, since an
// entry may have none.
const SettingsTable::TagKey* SettingsTable::tagKey(int tag)
{
    const std::vector<TagKey>& table = tagKeys();
    // Tag 1 gives index 0 and tag 41 gives index 40, the last one. Tag 0, negative tags and 42
    // give null; the lower bound is tested before the cast to an unsigned type.
    return tag >= 1 && size_t(tag) <= table.size() ? &table[size_t(tag - 1)] : nullptr;
}

// The outer vector holds the sections of the root page and the inner ones their rows, so "about"
// forms a section of its own. An entry with sections opens a sub-page; one without needs its reuse
// identifier handled in Settings::willSelectCell.
const std::vector<std::vector<SettingsTable::Entry>>& SettingsTable::rootGroups()
{
    // Built on the first call and kept until the program ends, so pointers to its rows stay valid.
    // It holds title keys and readers, not finished titles or values, so a tree built later still
    // shows the preferences of its own moment.
    static const std::vector<std::vector<Entry>> groups{
        {
            {"label.session.and.push",
             "Session and Push",
             "sessionAndPush",
             {sessionSection(), pushSection()}},
            {"label.buddylist.and.chats",
             "Buddy List and Chats",
             "buddyListAndChats",
             {friendsSection(), chatsSection()}},
            {"label.keyboard.and.sound",
             "Keyboard and Sound",
             "kbAndSound",
             {keyboardSection(), soundsSection()}},
            {"setting.title.wallpaper", "Wallpaper", "setwallpaper", {}},
            {"label.miscellaneous", "Advanced", "advanced", {advancedSection()}},
        },
        {
            {"label.about", "About PelluneIM", "about", {}},
        },
    };
    return groups;
}

// Flattens the tree into one list, in page order, leaving out the levels above the rows. Entries
// without sections, such as the wallpaper, add nothing.
std::vector<const SettingsTable::Row*> SettingsTable::allRows()
{
    std::vector<const Row*> rows;
    for (const auto& group : rootGroups())
        for (const Entry& entry : group)
            for (const Section& section : entry.sections)
                for (const Row& row : section.rows)
                    rows.push_back(&row);
    return rows;
}

// The single way from a title key to shown text, used for the table's titles and for the alert in
// Settings. The fallback is passed along with the key for localized() to use.
QString SettingsTable::text(const char* key, const char* fallback)
{
    return localized(key, fallback);
}
