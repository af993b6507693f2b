#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ControlTypes.h"
#include "platform/ui/TableViewTypes.h"
#include "platform/ui/TextInputTraits.h"
#include "session/ZWError.h"
#include "shell/ActionCell.h"
#include "shell/ActionSheetLauncher.h"
#include "shell/Alerts.h"
#include "shell/BadgePainter.h"
#include "shell/CellFactory.h"
#include "shell/EditScreenCloser.h"
#include "shell/KeyboardGeometry.h"
#include "shell/ServiceIcons.h"
#include "shell/StatusIcons.h"
#include "shell/UsernameFieldWords.h"
#include "shell/ViewEffects.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <any>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

class Account;
class ActionSheet;
class BarButtonItem;
class Button;
class DropDownSectionCell;
class EditNameValueSelectionCell;
class LabelImageCell;
class LabelNameValueCell;
class GradientBgView;
class Graphics;
class Notification;
class PelluneNavigationController;
class PelluneException;
class ScrollView;
class TableViewCell;
class TableViewController;
class View;
class ViewController;

// The interface kit's toolbox, shared by every screen so they look and behave alike: the error
// and info alerts (Alerts), the per-service words of account forms (UsernameFieldWords), status
// and service icons (StatusIcons, ServiceIcons), action sheets announced before they show
// (ActionSheetLauncher), the keyboard's geometry (KeyboardGeometry), the count badge
// (BadgePainter), reflections and shadows (ViewEffects), a few cell makers and setters
// (CellFactory), and closing an edit screen however it was shown (EditScreenCloser). The names
// are those of the topics' classes, reached through this one.
//
// The application window is the key window; it stands for the whole screen.
class GUIUtil : public Alerts,
                public UsernameFieldWords,
                public StatusIcons,
                public ServiceIcons,
                public ActionSheetLauncher,
                public EditScreenCloser,
                public KeyboardGeometry,
                public BadgePainter,
                public ViewEffects,
                public CellFactory {
public:
    static qreal navbarHeightForController(const ViewController*) { return 44; }
};
