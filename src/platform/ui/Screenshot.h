#pragma once

#include <QString>

#include <functional>

class View;

// Pictures of views for people to look at: test runs keep them as artifacts.
class Screenshot {
public:
    // PELLUNE_TEST_ARTIFACTS when set, else a folder in the temporary directory.
    static QString artifactsFolder();
    // Lays the view's tree out and saves its rendering as "<name>.png" in the artifacts folder
    // (characters other than letters, digits, '.', '-' and '_' become '_'). Answers the file's
    // path, empty when it could not be written.
    static QString save(View& view, const QString& name);
    // Looks at every view saved, before it is saved (tests check what screens say).
    static void setInspector(std::function<void(View& view, const QString& name)> inspector);
};
