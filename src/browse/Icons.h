#pragma once
// The program's small icons, drawn in code so that no image files need to
// travel with it: the journal and equipment tree images, the history kinds
// and the command buttons.

#include <QIcon>

namespace browse
{

enum class IconId {
    Ok,
    Cancel,
    Request,
    Create,
    View,
    Edit,
    Print,
    Delete,
    History,
    Search,
    Refresh,
    Connect,
    Exit,
    References,
    Copy,
    Paste,
};

QIcon Icon(IconId id);

// The journal tree's image list: 0 top-level journal, 1 group journal below
// the top level, 2 journal without children below the top level.
QIcon JournalImage(int index);
// The equipment trees' image list: 0 to 7 by level, 5 also the root item.
QIcon EquipmentImage(int index);
// The history window's image list: 0 created, 1 changed, 2 signature, 3
// signature in order, 4 signature revoked or faulty.
QIcon HistoryImage(int index);

} // namespace browse
