#pragma once
// TEQRefForm: the equipment chooser holder. It keeps the tree that the
// equipment choosers of record forms drop down, a copy of the main window's
// equipment tree refilled at every log-on and refresh.

#include "MagCommon.h"

#include <QObject>

namespace editing
{

class TEQRefForm : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    catalogue::EquipmentChooserTree chooser;
};

} // namespace editing
