#pragma once

#include <QString>

#include <vector>

// The settings tree as data: every page, section and row with its title (localization key and
// English text), its kind, the tag that names its user-defaults key, how its shown value is read
// and, for choice rows, the choices. Settings builds the cells from it; the tag table says what
// each tag writes.
class SettingsTable {
public:
    enum class Writer {
        None,          // the tag writes nothing
        Switch,        // a switch stores its state as a boolean
        Value,         // a choice or text row stores its value, a text, as it is
        SwitchOrValue, // either way
    };
    struct TagKey {
        int tag;
        const char* key;
        Writer writer;
    };

    struct Choice {
        const char* titleKey;
        const char* title;
        const char* value;
    };
    enum class ChoiceImages { None, StatusIcons, Balloons, BalloonsMirrored };
    struct ChoiceList {
        std::vector<Choice> choices;
        ChoiceImages images = ChoiceImages::None;
    };

    enum class Kind { Switch, Choice, Text };
    struct Row {
        int tag;
        const char* titleKey;
        const char* title;
        Kind kind;
        const char* reuseIdentifier;
        // Choice rows: their list.
        const ChoiceList* choices = nullptr;
        // The value shown when the tree is built: a choice's stored value or the text; for a
        // switch "1" or "0".
        QString (*shownValue)() = nullptr;
    };
    struct Section {
        const char* titleKey;
        const char* title;
        std::vector<Row> rows;
    };
    // A root row: a sub-page with its sections, or (no sections) a plain row whose tap the tree
    // knows by its reuse identifier.
    struct Entry {
        const char* titleKey;
        const char* title;
        const char* reuseIdentifier;
        std::vector<Section> sections;
    };

    static constexpr int kServerTag = 39;

    static const std::vector<TagKey>& tagKeys();
    // None for a tag not in the table.
    static const TagKey* tagKey(int tag);
    // The root page: its groups, each a list of entries.
    static const std::vector<std::vector<Entry>>& rootGroups();
    // Every row of every sub-page, in page order.
    static std::vector<const Row*> allRows();

    // The localized texts.
    static QString text(const char* key, const char* fallback);
};
